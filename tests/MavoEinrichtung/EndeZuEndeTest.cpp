// The whole way on one machine: an empty disk mounted under /run/media/<user>, the check, the setup with
// the stand-in service started by the stand-in systemctl, the running service, stopping it again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;

TEST(EndeZuEnde, VonDerLeerenPlatteZumLaufendenDienst) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("ende-zu-ende", "Mein Heim %x");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 12;
  regie.werte["volumes"] = {"Testplatte"};
  regie.schreibe();
  const fs::path platte = "/run/media/anna/Testplatte";
  test::haengeEin(platte, "8m");
  const auto paket = test::machePaket(heim.wurzel / "paket", test::standinBytes());
  test::Treiber t(test::vorgaben(heim, paket));

  t.fuehre(t->pruefe());
  EXPECT_EQ(t->schritt().get(), Schritt::nichtEingerichtet());
  ASSERT_EQ(t->kandidaten().get().size(), 1u);
  const auto kandidat = t->kandidaten().get()[0];
  EXPECT_EQ(kandidat.name, "Testplatte");
  EXPECT_EQ(kandidat.pfad, platte.string());
  EXPECT_FALSE(kandidat.hatMediathek);
  EXPECT_GT(kandidat.freiBytes.value_or(0), 0);

  test::Mitschrift<Schritt> schritte(t->schritt());
  t.fuehre(t->richteEin(kandidat));
  EXPECT_EQ(
      schritte.werte,
      (std::vector<Schritt>{
          Schritt::richteEin("Programm wird abgelegt …"), Schritt::richteEin("Mediathek wird angelegt …"),
          Schritt::richteEin("Dienst wird angemeldet …"), Schritt::richteEin("Filme werden eingelesen …"),
          Schritt::laeuft(Bestand{12, {"Testplatte"}, "192.168.1.20"})}));
  EXPECT_TRUE(fs::exists(platte / ".mavo" / "library.json"));
  const auto aufrufe = systemctl.aufrufe();
  ASSERT_GE(aufrufe.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(aufrufe.begin(), aufrufe.begin() + 3),
            (std::vector<std::string>{"--user stop de.tarnbek.mavo.server.service", "--user daemon-reload",
                                      "--user enable --now de.tarnbek.mavo.server.service"}));

  const auto orte = heim.orte();
  std::string urteil;
  EXPECT_EQ(test::laufe({"systemd-analyze", "verify", orte.unitDatei.string()}, &urteil), 0) << urteil;
  struct stat st {};
  ASSERT_EQ(::stat(orte.programm.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The service's output went to the logs the unit names.
  EXPECT_NE(mavo::test::liesDatei(orte.dienstLog).find("Bibliotheksdienst auf 127.0.0.1:7847"),
            std::string::npos);

  t.fuehre(t->pruefe());
  EXPECT_EQ(t->ordner().get().size(), 2u);
  EXPECT_EQ(t->freigaben().get().size(), 2u);

  t.fuehre(t->haltAn());
  t.fuehre(t->pruefe());
  EXPECT_EQ(t->schritt().get(), Schritt::ohneMediathek());
  EXPECT_EQ(systemctl.aufrufe().back(), "--user show -p SubState --value de.tarnbek.mavo.server.service");
}

}  // namespace
}  // namespace mavo::einrichtung
