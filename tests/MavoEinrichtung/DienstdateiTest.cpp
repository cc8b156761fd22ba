// The systemd user unit: its settings, systemd's own verdict on it, and paths it cannot hold.
#include <gtest/gtest.h>

#include "MavoEinrichtung/Dienstdatei.hpp"
#include "MavoEinrichtung/Fehler.hpp"
#include "MavoPlattform/Orte.hpp"
#include "Umfeld.hpp"

namespace mavo::einrichtung {
namespace {

using test::Heim;
namespace fs = std::filesystem;

// Each expected line is searched in the text that dienstdatei builds from heim.orte(), and the
// last two checks then pin those paths to fixed places under the home.
TEST(Dienstdatei, StartetDasInstallierteProgrammUndHaengtAnDieProtokolleAn) {
  Heim heim("unit-einfach");
  const auto orte = heim.orte();
  const auto text = dienstdatei(orte);
  // systemd splits ExecStart at blanks, so the program's path must stand in double quotes. The
  // newline at the end of the search text makes "serve" the only argument.
  EXPECT_NE(text.find("ExecStart=\"" + orte.programm.string() + "\" serve\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("StandardOutput=append:" + (heim.heim / ".local/state/MavoPro/dienst.log").string() + "\n"),
      std::string::npos);
  EXPECT_NE(text.find("StandardError=append:" +
                      (heim.heim / ".local/state/MavoPro/dienst-fehler.log").string() + "\n"),
            std::string::npos);
  // StartLimitIntervalSec=0 switches off systemd's limit on starts, so Restart=always keeps trying
  // every 30 seconds instead of giving up after a burst of failures. The newline ends each value:
  // RestartSec=300 would not match.
  for (const char* zeile :
       {"Restart=always\n", "RestartSec=30\n", "StartLimitIntervalSec=0\n", "WantedBy=default.target\n"})
    EXPECT_NE(text.find(zeile), std::string::npos) << zeile;
  EXPECT_EQ(orte.unitDatei, heim.heim / ".config/systemd/user/de.tarnbek.mavo.server.service");
  EXPECT_EQ(orte.programm, heim.heim / ".local/share/MavoPro/bin/mavo-server");
}

// systemd's own verdict on a unit file: its exit status, with what it printed.
int pruefeMitSystemd(const fs::path& unit, std::string& ausgabe) {
  // The path reaches the shell as $0 and is never parsed as shell text, so quotes, dollars and
  // blanks in it survive. With exec the status is that of systemd-analyze itself, and 2>&1 puts
  // its complaints into the collected output.
  return test::laufe({"sh", "-c", "exec systemd-analyze verify \"$0\" 2>&1", unit.string()}, &ausgabe);
}

// A home name has two permitted outcomes: a unit that systemd accepts without a word, or a refusal
// with the fixed text. For a refusal, a unit written by hand then shows that systemd would not
// have taken the path either.
TEST(Dienstdatei, SystemdNimmtJedeGeschriebeneUnitOderSieWirdAbgelehnt) {
  struct Fall {
    const char* heimname;
    bool abgelehnt;
  };
  // Written raw, %x is a specifier and $x or ${HOME} a variable to systemd, so these names pass
  // only if dienstdatei escapes them. Quotes and the backslash are refused in any position.
  const Fall faelle[] = {
      {"Mein Heim", false}, {"Prozent %x %%", false}, {"Dollar $x ${HOME}", false}, {"Semi;kolon", false},
      {"Zitat \"x\"", true},  {"O'Brien", true},          {"Rück\\strich", true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.heimname);
    Heim heim("unit-verify", f.heimname);
    const auto orte = heim.orte();
    fs::create_directories(orte.installOrdner);
    // systemd-analyze verify also checks that the program of ExecStart exists and is executable.
    // Without this file at mode 0755, good units would fail too.
    plattform::schreibeAtomar(orte.programm, test::standinBytes(), 0755, true);
    const auto unit = heim.wurzel / "de.tarnbek.mavo.server.service";
    std::string ausgabe;
    try {
      const auto text = dienstdatei(orte);
      // Catches a name marked as refused for which dienstdatei returned a text; without it such a
      // case could end without the refusal being missed.
      EXPECT_FALSE(f.abgelehnt) << text;
      plattform::schreibeAtomar(unit, text);
      EXPECT_EQ(pruefeMitSystemd(unit, ausgabe), 0) << ausgabe << text;
      // systemd can warn about a line, ignore it and still exit with 0, so the output has to be
      // empty as well.
      EXPECT_EQ(ausgabe, "") << text;
    } catch (const Fehler& e) {
      EXPECT_TRUE(f.abgelehnt);
      EXPECT_EQ(e.art(), Fehler::Art::befehlGescheitert);
      EXPECT_EQ(std::string(e.what()), "Der Dienst lässt sich nicht anmelden: systemd startet kein Programm aus „" +
                                           orte.programm.string() + "“, denn der Pfad enthält \", ' oder \\.");
      // Quoted and escaped as systemd reads it, it still refuses such a program: the refusal spares the
      // user a unit that never starts.
      std::string maskiert;
      // Only the double quote and the backslash need a backslash inside double quotes: Rück\strich
      // becomes Rück\\strich, while O'Brien stays as it is.
      for (char c : orte.programm.string()) {
        if (c == '"' || c == '\\') maskiert += '\\';
        maskiert += c;
      }
      plattform::schreibeAtomar(unit, "[Service]\nExecStart=\"" + maskiert + "\" serve\n");
      EXPECT_NE(pruefeMitSystemd(unit, ausgabe), 0);
      EXPECT_NE(ausgabe.find("Executable name contains special characters"), std::string::npos) << ausgabe;
    }
  }
}

// A line break in a path would end its line in the unit, and systemd would read the rest as a line
// of its own. A tab is refused by the same rule and with the same text.
TEST(Dienstdatei, PfadMitSteuerzeichenScheitert) {
  for (const char* heimname : {"Mein\nHeim", "Tab\tHeim"}) {
    Heim heim("unit-steuerzeichen", heimname);
    try {
      dienstdatei(heim.orte());
      ADD_FAILURE() << "kein Fehler für " << heimname;
    } catch (const Fehler& f) {
      EXPECT_EQ(f.art(), Fehler::Art::befehlGescheitert);
      EXPECT_STREQ(
          f.what(),
          "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien enthält ein Steuerzeichen.");
    }
  }
}

TEST(Dienstdatei, HeimDasKeinSauberesUtf8IstScheitertBevorEtwasGeschriebenWird) {
  struct Fall {
    const char* name;
    // The bytes are written in octal because an octal escape ends after three digits. A
    // hexadecimal escape would swallow a following "a" as a further digit.
    std::string heimname;
    bool abgelehnt;
  };
  // Octal escapes: the bytes 0xff; 0xc3 alone; 0xc0 0xaf ("/" in two bytes); U+D800; U+FDD0; "ü"; U+1F3AC.
  const Fall faelle[] = {
      {"ungültiges Byte", "h\377a", true},           {"abgebrochene Folge", "h\303", true},
      {"überlange Form", "h\300\257a", true},        {"UTF-16-Surrogat", "h\355\240\200a", true},
      {"Nichtzeichen", "h\357\267\220a", true},      {"Umlaut", "J\303\274rgen", false},
      {"vier Bytes", "Film\360\237\216\254", false},
  };
  const std::string text =
      "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien ist kein gültiges UTF-8.";
  // Accepted names end at the continue after systemd's verdict. Refused ones go through three
  // stages: dienstdatei alone, the whole setup, and systemd's view of a unit written by hand.
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Heim heim("unit-utf8", f.heimname);
    const auto orte = heim.orte();
    const auto unit = heim.wurzel / "de.tarnbek.mavo.server.service";
    std::string ausgabe;
    if (!f.abgelehnt) {
      // The text is built before any folder exists: dienstdatei works from the paths alone and
      // does not need the program in place.
      const auto unittext = dienstdatei(orte);
      fs::create_directories(orte.installOrdner);
      plattform::schreibeAtomar(orte.programm, test::standinBytes(), 0755, true);
      plattform::schreibeAtomar(unit, unittext);
      EXPECT_EQ(pruefeMitSystemd(unit, ausgabe), 0) << ausgabe << unittext;
      EXPECT_EQ(ausgabe, "") << unittext;
      continue;
    }
    try {
      dienstdatei(orte);
      ADD_FAILURE() << "kein Fehler";
    } catch (const Fehler& e) {
      EXPECT_EQ(e.art(), Fehler::Art::befehlGescheitert);
      EXPECT_EQ(std::string(e.what()), text);
    }
    // The setup stops at its first step, before anything is written.
    {
      test::Systemctl systemctl(heim.wurzel / "systemctl");
      test::Treiber t(test::vorgaben(heim, test::machePaket(heim.wurzel / "paket", "#!/bin/sh\n")));
      t.fuehre(t->richteEin(Kandidat{"Testplatte", "/run/media/anna/Testplatte", std::nullopt, true}));
      // Comparing the whole step including its text shows that the setup failed because of the
      // path and not because of the bundle.
      EXPECT_EQ(t->schritt().get(), Schritt::fehler(text));
      EXPECT_FALSE(fs::exists(heim.heim / ".local"));
      EXPECT_FALSE(fs::exists(orte.unitDatei));
      // An empty list means that not even the stop, the first call of a registration, was sent.
      EXPECT_TRUE(systemctl.aufrufe().empty());
    }
    // systemd would ignore such a line, and the unit would have no program to start.
    fs::create_directories(orte.installOrdner);
    // This has to come after the checks above: the install folder lies under .local, whose absence
    // they have just verified.
    plattform::schreibeAtomar(orte.programm, test::standinBytes(), 0755, true);
    plattform::schreibeAtomar(unit, "[Service]\nExecStart=\"" + orte.programm.string() + "\" serve\n");
    EXPECT_NE(pruefeMitSystemd(unit, ausgabe), 0);
    EXPECT_NE(ausgabe.find("String is not UTF-8 clean, ignoring assignment"), std::string::npos) << ausgabe;
  }
}

// The home is clean, but the folder the unit goes to is not: systemd would never find the unit there. The
// setup refuses with the same text before anything is written, and so does registering on its own.
TEST(Dienstdatei, KonfigordnerDerKeinSauberesUtf8IstScheitertBevorEtwasGeschriebenWird) {
  const std::string text =
      "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien ist kein gültiges UTF-8.";
  Heim heim("unit-konfig-utf8");
  const auto konfig = heim.wurzel / "konfig\377";
  // The variable must be set before heim.orte() is called, since the paths are worked out there.
  // It moves the unit out of the home.
  heim.werte["XDG_CONFIG_HOME"] = konfig.string();
  const auto orte = heim.orte();
  // The byte 0xff is carried into the path unchanged, so the refusal below comes from dienstdatei
  // checking the unit's destination and not from an altered path.
  EXPECT_EQ(orte.unitDatei, konfig / "systemd/user/de.tarnbek.mavo.server.service");
  try {
    dienstdatei(orte);
    ADD_FAILURE() << "kein Fehler";
  } catch (const Fehler& e) {
    EXPECT_EQ(e.art(), Fehler::Art::befehlGescheitert);
    EXPECT_EQ(std::string(e.what()), text);
  }
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Treiber t(test::vorgaben(heim, test::machePaket(heim.wurzel / "paket", "#!/bin/sh\n")));
  t.fuehre(t->richteEin(Kandidat{"Testplatte", "/run/media/anna/Testplatte", std::nullopt, true}));
  EXPECT_EQ(t->schritt().get(), Schritt::fehler(text));
  EXPECT_FALSE(fs::exists(heim.heim / ".local"));
  // Both places have to be untouched: .local for the program and logs, and the moved configuration
  // folder for the unit.
  EXPECT_FALSE(fs::exists(konfig));
  EXPECT_TRUE(systemctl.aufrufe().empty());
}

}  // namespace
}  // namespace mavo::einrichtung
