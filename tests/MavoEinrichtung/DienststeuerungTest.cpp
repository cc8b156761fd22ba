// Children and systemctl: collected output, the running test, the registration calls in order.
#include <gtest/gtest.h>

#include "MavoEinrichtung/Dienststeuerung.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoEinrichtung/Fehler.hpp"
#include "MavoPlattform/Prozess.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

// A status other than 0 is returned and not thrown. Blanks and line breaks go at both ends of the
// joined output only: "  eins", a break, "zwei" and two breaks become "eins", a break and "zwei".
TEST(FuehreAus, GibtStatusUndGetrimmteAusgabeBeiderStroeme) {
  auto e = Einrichtung::fuehreAus("/bin/sh", {"-c", "printf '  eins\\n'; printf 'zwei\\n\\n' >&2; exit 3"});
  EXPECT_EQ(e.status, 3);
  EXPECT_EQ(e.ausgabe, "eins\nzwei");
}

TEST(FuehreAus, UngueltigesUTF8WirdErsetzt) {
  auto e = Einrichtung::fuehreAus("/bin/sh", {"-c", "printf 'a\\377b'"});
  // The byte 0xff becomes U+FFFD, which is EF BF BD in UTF-8. The literal is split because "b" is
  // a hex digit and would otherwise be read as part of the last escape.
  EXPECT_EQ(e.ausgabe,
            "a\xEF\xBF\xBD"
            "b");
}

// A mebibyte is more than a pipe usually holds, so the output must be read while the child runs.
// Waiting for its end first would block both sides.
TEST(FuehreAus, EinMebibyteAusgabeKommtGanz) {
  auto e = Einrichtung::fuehreAus("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' x"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.ausgabe, std::string(1048576, 'x'));
}

TEST(FuehreAus, NichtStartbaresProgrammWirft) {
  // A program that cannot be started is an exception, which keeps it apart from one that ran and
  // returned an error status.
  EXPECT_THROW(Einrichtung::fuehreAus("/gibt/es/nicht", {}), plattform::ProzessFehler);
}

TEST(Dienststeuerung, FindetSystemctlAufDemPfad) {
  EXPECT_EQ(Dienststeuerung::findeSystemctl("relativ:" + test::testpfad.string() + ":/usr/bin"),
            test::attrappe);
  // If no entry of the path has a systemctl, the fixed location is returned and not an error.
  EXPECT_EQ(Dienststeuerung::findeSystemctl("/gibt/es/nicht"), "/usr/bin/systemctl");
  // The tests put the stand-in first on PATH.
  EXPECT_EQ(Dienststeuerung::standard().systemctl(), test::attrappe);
}

// Both conditions must hold, and the output must equal "running" once its line break is trimmed.
// The case "not running" would pass a mere search for the word.
TEST(Dienststeuerung, DienstLaeuftNurBeiStatusNullUndRunning) {
  test::Systemctl systemctl(test::frischerOrdner("systemctl-laeuft"));
  struct Fall {
    int status;
    const char* ausgabe;
    bool laeuft;
  };
  const Fall faelle[] = {{0, "running\n", true},
                         {0, "exited\n", false},
                         {1, "running\n", false},
                         {0, "", false},
                         {0, "not running", false}};
  for (const auto& f : faelle) {
    systemctl.antworte("show", f.status, f.ausgabe);
    EXPECT_EQ(Einrichtung::dienstLaeuft(), f.laeuft) << f.status << " " << f.ausgabe;
  }
  EXPECT_EQ(systemctl.aufrufe().back(), "--user show -p SubState --value de.tarnbek.mavo.server.service");
}

TEST(Dienststeuerung, OhneSystemctlLaeuftNichtsUndNeustartSchweigt) {
  Dienststeuerung ohne("/gibt/es/nicht/systemctl");
  EXPECT_FALSE(ohne.laeuft());
  // Restarting and stopping swallow the failed start, since an exception here would fail the test.
  // Only registering reports it.
  ohne.starteNeu();
  ohne.haltAn();
  EXPECT_THROW(ohne.meldeAn(), plattform::ProzessFehler);
}

TEST(Dienststeuerung, AnmeldenHaeltAnLaedtNeuUndAktiviert) {
  test::Systemctl systemctl(test::frischerOrdner("systemctl-anmelden"));
  // The stop that comes first may fail: there is nothing to stop the first time.
  systemctl.antworte("stop", 5, "Failed to stop de.tarnbek.mavo.server.service: Unit not loaded.");
  systemctl.antworte("enable", 0, "Created symlink.");
  Dienststeuerung steuerung(test::attrappe);
  steuerung.meldeAn();
  // The order matters: daemon-reload makes systemd read the new unit before it is enabled, and
  // --now leaves a running service alone, so without the stop the old program would go on running.
  EXPECT_EQ(systemctl.aufrufe(),
            (std::vector<std::string>{"--user stop de.tarnbek.mavo.server.service", "--user daemon-reload",
                                      "--user enable --now de.tarnbek.mavo.server.service"}));
}

TEST(Dienststeuerung, GescheitertesNeuladenOderAktivierenWirftDieAusgabe) {
  for (const char* befehl : {"daemon-reload", "enable"}) {
    test::Systemctl systemctl(test::frischerOrdner("systemctl-scheitert"));
    systemctl.antworte(befehl, 1, "Failed to connect to bus: No medium found\n");
    try {
      Dienststeuerung(test::attrappe).meldeAn();
      ADD_FAILURE() << befehl;
    } catch (const Fehler& f) {
      EXPECT_EQ(f.art(), Fehler::Art::befehlGescheitert);
      EXPECT_STREQ(f.what(), "Failed to connect to bus: No medium found");
    }
  }
}

TEST(Dienststeuerung, NeustartUndAnhaltenRufenSystemctl) {
  test::Systemctl systemctl(test::frischerOrdner("systemctl-neustart"));
  // The restart fails, yet starteDienstNeu returns normally and the stop after it is still sent.
  systemctl.antworte("restart", 1, "kaputt");
  Einrichtung::starteDienstNeu();
  Dienststeuerung(test::attrappe).haltAn();
  EXPECT_EQ(systemctl.aufrufe(), (std::vector<std::string>{"--user restart de.tarnbek.mavo.server.service",
                                                           "--user stop de.tarnbek.mavo.server.service"}));
}

}  // namespace
}  // namespace mavo::einrichtung
