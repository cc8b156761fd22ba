// The check: the step from what it finds, its notifications, and the once-per-run update of the service.
#include <gtest/gtest.h>

#include "MavoEinrichtung/Dienstdatei.hpp"
#include "MavoModel/Zugangsstand.hpp"
#include "MavoPlattform/Orte.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;
using test::Heim;
using test::Treiber;

const std::string testplatte = "/run/media/anna/Testplatte";

// The marker by which a disk counts as carrying a library; the tests here need no content beyond
// an empty object.
void legeMediathekAn(const fs::path& platte) {
  fs::create_directories(platte / ".mavo");
  mavo::test::schreibeDatei(platte / ".mavo" / "library.json", "{}");
}

// Puts only the program in place and writes no unit, so a service installed this way counts as
// never registered until a test adds the unit file.
void installiere(const Dienstorte& orte, const std::string& programm = "#!/bin/sh\nexit 0\n") {
  fs::create_directories(orte.installOrdner);
  plattform::schreibeAtomar(orte.programm, programm, 0755, true);
}

// An answer from the service decides the step alone: nothing is installed in this home, yet the
// step is laeuft with the title count and disk names the service reported.
TEST(Pruefung, AntwortenderDienstGiltAuchOhneInstalliertesProgramm) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("pruefung-antwortet");
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 7;
  regie.werte["volumes"] = {"Testplatte"};
  regie.schreibe();
  test::Dienst dienst;
  Treiber t(test::vorgaben(heim, std::nullopt));
  t.fuehre(t->pruefe());
  EXPECT_EQ(t->schritt().get(), Schritt::laeuft(Bestand{7, {"Testplatte"}, "192.168.1.20"}));
  // The lists come along; the disks are not looked at.
  ASSERT_EQ(t->ordner().get().size(), 2u);
  EXPECT_EQ(t->ordner().get()[0].name, "Filme");
  EXPECT_EQ(t->freigaben().get().size(), 2u);
  EXPECT_EQ(t->zugaenge().get(), Zugaenge{});
  EXPECT_TRUE(t->kandidaten().get().empty());
}

// No service is started here, so the step comes from the installed program, the access report, the
// disk's library and what systemctl show prints.
TEST(Pruefung, StillerDienstNachDerTabelle) {
  MAVO_IM_EIGENEN_NETZ();
  test::haengeEin(testplatte, "8m");
  // Taken once and cut to whole seconds, so that the report's age is exactly the number in the
  // table.
  const auto jetzt = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  struct Fall {
    const char* name;
    bool installiert;
    bool mediathek;
    std::optional<int> gesperrtVorSekunden;
    const char* show;
    Schritt erwartet;
  };
  // The order of precedence: without a program nothing else counts. Then a report up to and
  // including 120 s old means missing access, but only for a disk that carries a library; at 121 s
  // it is stale and systemd's state decides. A running service is reading in; for a dead one the
  // library tells ohneMediathek from nichtEingerichtet.
  const Fall faelle[] = {
      {"ohne Programm, Platte mit Mediathek", false, true, 10, "running", Schritt::nichtEingerichtet()},
      {"gesperrt vor 120 s", true, true, 120, "running", Schritt::zugriffFehlt({"Testplatte"})},
      {"gesperrt vor 121 s", true, true, 121, "running", Schritt::liestEin()},
      {"gesperrt, aber Platte ohne Mediathek", true, false, 0, "running", Schritt::liestEin()},
      {"läuft nicht, Platte mit Mediathek", true, true, std::nullopt, "dead", Schritt::ohneMediathek()},
      {"läuft nicht, keine Mediathek", true, false, std::nullopt, "dead", Schritt::nichtEingerichtet()},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Heim heim("pruefung-still");
    test::Systemctl systemctl(heim.wurzel / "systemctl");
    systemctl.antworte("show", 0, f.show);
    // The disk stays mounted over all cases, so the marker of the case before must go first.
    fs::remove_all(fs::path(testplatte) / ".mavo");
    if (f.mediathek) legeMediathekAn(testplatte);
    const auto orte = heim.orte();
    if (f.installiert) installiere(orte);
    if (f.gesperrtVorSekunden) {
      fs::create_directories(orte.zugang.parent_path());
      // The report also names a path that does not exist; the expected step lists Testplatte
      // alone, so such a path is dropped.
      model::Zugangsstand{jetzt - std::chrono::seconds(*f.gesperrtVorSekunden),
                          {"/gibt/es/nicht", testplatte}}
          .schreibe(orte.zugang);
    }
    auto v = test::vorgaben(heim, std::nullopt);
    // The model's wall clock stands still at the same instant; otherwise a slow run could turn 120
    // s into 121 s and change the case.
    v.wanduhr = [jetzt] { return jetzt; };
    Treiber t(std::move(v));
    t.fuehre(t->pruefe());
    EXPECT_EQ(t->schritt().get(), f.erwartet) << t->schritt().get().beschreibung();
    ASSERT_EQ(t->kandidaten().get().size(), 1u);
    EXPECT_EQ(t->kandidaten().get()[0].name, "Testplatte");
    EXPECT_EQ(t->kandidaten().get()[0].hatMediathek, f.mediathek);
  }
}

TEST(Pruefung, GleicherSchrittUndGleicheListenMeldenNichts) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("pruefung-meldungen");
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  systemctl.antworte("show", 0, "running");
  installiere(heim.orte());
  Treiber t(test::vorgaben(heim, std::nullopt));
  test::Mitschrift<Schritt> schritte(t->schritt());
  test::Mitschrift<std::vector<Kandidat>> kandidaten(t->kandidaten());
  t.fuehre(t->pruefe());
  t.fuehre(t->pruefe());
  // Two checks with the same finding report one step. The candidate list was empty and stays so,
  // which is no change and is not reported.
  EXPECT_EQ(schritte.werte, std::vector<Schritt>{Schritt::liestEin()});
  EXPECT_TRUE(kandidaten.werte.empty());

  // Now the service answers with settings the test controls.
  auto einstellungen = [](std::int64_t filme) {
    // Only the count of Filme varies, so two such bodies differ in the folder list and in nothing
    // else.
    model::LibrarySettings s;
    s.folders = {{"Filme", "movies", true, filme}, {"Serien", "series", false, 4}};
    s.hasTMDbToken = true;
    return s.alsJson().dump();
  };
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["regeln"] = model::Json::array(
      {{{"methode", "GET"}, {"pfad", "/api/settings"}, {"status", 200}, {"koerper", einstellungen(3)}}});
  regie.schreibe();
  test::Dienst dienst;
  test::Mitschrift<std::vector<model::FolderSetting>> ordner(t->ordner());
  test::Mitschrift<Zugaenge> zugaenge(t->zugaenge());
  t.fuehre(t->pruefe());
  t.fuehre(t->pruefe());
  // The second step is the one for the answering service. The repeated check adds neither a step
  // nor a list.
  EXPECT_EQ(schritte.werte.size(), 2u);
  EXPECT_EQ(ordner.werte.size(), 1u);
  EXPECT_EQ(zugaenge.werte, (std::vector<Zugaenge>{Zugaenge{true, false, false}}));

  // The count goes from 3 to 4: the folder list alone is reported again, while step and access
  // stay silent. Each value is thus compared on its own.
  regie.werte["regeln"][0]["koerper"] = einstellungen(4);
  regie.schreibe();
  t.fuehre(t->pruefe());
  ASSERT_EQ(ordner.werte.size(), 2u);
  EXPECT_EQ(ordner.werte[1][0].items, 4);
  EXPECT_EQ(schritte.werte.size(), 2u);
  EXPECT_EQ(zugaenge.werte.size(), 1u);
}

TEST(Pruefung, AktualisiertDenDienstEinmalJeLauf) {
  MAVO_IM_EIGENEN_NETZ();
  const std::string alt = "#!/bin/sh\necho alt\n";
  const std::string neu = "#!/bin/sh\necho neu\n";
  struct Fall {
    const char* name;
    bool angemeldet;
    std::string gebuendelt;
    bool fremdSigniert;
    std::string danach;
    std::size_t neustarts;
  };
  // The program is replaced only when all three hold: it differs from the bundled one, the bundle
  // is signed with the expected key, and the unit file exists. Each later row breaks one of them
  // and must leave the old program and cause no restart.
  const Fall faelle[] = {
      {"anders und signiert", true, neu, false, neu, 1},
      {"gleich", true, alt, false, alt, 0},
      {"fremd signiert", true, neu, true, alt, 0},
      {"nie angemeldet", false, neu, false, alt, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Heim heim("pruefung-update");
    test::Systemctl systemctl(heim.wurzel / "systemctl");
    systemctl.antworte("restart", 0, "");
    const auto orte = heim.orte();
    installiere(orte, alt);
    if (f.angemeldet) {
      fs::create_directories(orte.unitOrdner);
      mavo::test::schreibeDatei(orte.unitDatei, dienstdatei(orte));
    }
    const auto paket = test::machePaket(heim.wurzel / "paket", f.gebuendelt, {"ffmpeg"},
                                        f.fremdSigniert ? test::fremderSchluessel() : test::testschluessel());
    Treiber t(test::vorgaben(heim, paket));
    // Both checks run in one life of the model, and the restarts counted below cover the two
    // together, so an update repeated by the second check would show as 2.
    t.fuehre(t->pruefe());
    t.fuehre(t->pruefe());
    EXPECT_EQ(mavo::test::liesDatei(orte.programm), f.danach);
    std::size_t neustarts = 0;
    for (const auto& a : systemctl.aufrufe())
      neustarts += a == "--user restart de.tarnbek.mavo.server.service";
    EXPECT_EQ(neustarts, f.neustarts);
    // The rest of the bundle travels with the program: ffmpeg appears only where an update took
    // place.
    EXPECT_EQ(fs::exists(orte.installOrdner / "ffmpeg"), f.neustarts == 1);
  }
}

}  // namespace
}  // namespace mavo::einrichtung
