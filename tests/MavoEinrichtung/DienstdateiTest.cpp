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

TEST(Dienstdatei, StartetDasInstallierteProgrammUndHaengtAnDieProtokolleAn) {
  Heim heim("unit-einfach");
  const auto orte = heim.orte();
  const auto text = dienstdatei(orte);
  EXPECT_NE(text.find("ExecStart=\"" + orte.programm.string() + "\" serve\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("StandardOutput=append:" + (heim.heim / ".local/state/MavoPro/dienst.log").string() + "\n"),
      std::string::npos);
  EXPECT_NE(text.find("StandardError=append:" +
                      (heim.heim / ".local/state/MavoPro/dienst-fehler.log").string() + "\n"),
            std::string::npos);
  for (const char* zeile :
       {"Restart=always\n", "RestartSec=30\n", "StartLimitIntervalSec=0\n", "WantedBy=default.target\n"})
    EXPECT_NE(text.find(zeile), std::string::npos) << zeile;
  EXPECT_EQ(orte.unitDatei, heim.heim / ".config/systemd/user/de.tarnbek.mavo.server.service");
  EXPECT_EQ(orte.programm, heim.heim / ".local/share/MavoPro/bin/mavo-server");
}

TEST(Dienstdatei, SystemdNimmtEinHeimMitLeerzeichenUndProzent) {
  Heim heim("unit-verify", "Mein Heim %x");
  const auto orte = heim.orte();
  fs::create_directories(orte.installOrdner);
  plattform::schreibeAtomar(orte.programm, test::standinBytes(), 0755, true);
  const auto text = dienstdatei(orte);
  EXPECT_NE(text.find("Mein Heim %%x"), std::string::npos);
  const auto unit = heim.wurzel / "de.tarnbek.mavo.server.service";
  plattform::schreibeAtomar(unit, text);
  std::string ausgabe;
  EXPECT_EQ(test::laufe({"systemd-analyze", "verify", unit.string()}, &ausgabe), 0) << ausgabe << text;
}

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

TEST(Dienstdatei, AnfuehrungszeichenUndRueckstrichImProgrammpfadWerdenMaskiert) {
  Heim heim("unit-zeichen", "a\\b\"c");
  const auto text = dienstdatei(heim.orte());
  EXPECT_NE(text.find("a\\\\b\\\"c/.local/share/MavoPro/bin/mavo-server\" serve"), std::string::npos) << text;
}

}  // namespace
}  // namespace mavo::einrichtung
