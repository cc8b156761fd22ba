// The whole way on one machine: an empty disk mounted under /run/media/<user>, the check, the setup with
// the stand-in service started by the stand-in systemctl, the running service, stopping it again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;

// What the setup left under the home. Every folder it made is the user's alone (0700): the service's
// program, the service's own access-state file and the logs lie in them. The unit stays 0644 as systemd's
// own tools write units: the service manager reads it, and it holds only the program's and the logs' paths.
// The installed programs are executable (0755) and the bundle's texts keep their bundled mode; none holds
// anything of the user's. The logs are written by the service manager, not by the program.
void pruefeRechte(const test::Heim& heim, const Dienstorte& orte) {
  const auto modus = [](const fs::path& pfad) {
    struct stat st {};
    return ::lstat(pfad.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  std::size_t ordner = 0, dateien = 0;
  for (auto it = fs::recursive_directory_iterator(heim.heim); it != fs::recursive_directory_iterator();
       ++it) {
    const auto pfad = it->path();
    if (it->is_directory()) {
      ++ordner;
      EXPECT_EQ(modus(pfad), 0700u) << pfad;
      continue;
    }
    ++dateien;
    const auto oben = pfad.parent_path();
    if (pfad == orte.unitDatei) {
      EXPECT_EQ(modus(pfad), 0644u) << pfad;
    } else if (oben == orte.installOrdner) {
      EXPECT_TRUE(modus(pfad) == 0755u || (modus(pfad) & 0133) == 0)
          << pfad << " " << std::oct << modus(pfad);
    } else {
      // The logs and the service's own files, which the program does not write.
      EXPECT_TRUE(oben == orte.logOrdner || pfad == orte.zugang) << pfad;
    }
  }
  // .config, systemd, user, .local, share, MavoPro, bin, state, MavoPro.
  EXPECT_EQ(ordner, 9u);
  EXPECT_GE(dateien, 7u);
}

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
  pruefeRechte(heim, orte);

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
