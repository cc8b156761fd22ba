// The tray menu: its status line for every step, its commands in order without shortcuts, and, over the
// real setup model with the stand-in service on 127.0.0.1:7847, the line of a running service and
// "Nachsehen" asking the service once.
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <string>
#include <vector>

#include "MavoServerApp/MenueInhalt.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Umfeld.hpp"

namespace mavo::app {
namespace {

using einrichtung::Bestand;
using einrichtung::Schritt;
namespace test = einrichtung::test;

// The static function is called without a model or a menu. The counts cover the grouping: 1 and 0
// stay bare, 12345 becomes 12.345 and 1234567 gets two dots, and "Titel" is the same word for one
// as for many. Volumes and address of the Bestand stay out of the line, and so does a failure's
// own text: fehler("Der Dienst antwortet nicht.") reads just "Nicht eingerichtet".
TEST(MenueInhalt, StatuszeileJeSchritt) {
  const std::vector<std::pair<Schritt, std::string>> faelle{
      {Schritt::laeuft(Bestand{12345, {"Platte"}, "10.0.0.2"}), "Läuft · 12.345 Titel"},
      {Schritt::laeuft(Bestand{1, {}, ""}), "Läuft · 1 Titel"},
      {Schritt::laeuft(Bestand{0, {}, ""}), "Läuft · 0 Titel"},
      {Schritt::laeuft(Bestand{1234567, {}, ""}), "Läuft · 1.234.567 Titel"},
      {Schritt::richteEin("Programm wird abgelegt …"), "Wird eingerichtet …"},
      {Schritt::liestEin(), "Wird eingerichtet …"},
      {Schritt::zugriffFehlt({"Filme", "Serien"}), "Der Dienst darf die Platte nicht lesen"},
      {Schritt::fehler("Der Dienst antwortet nicht."), "Nicht eingerichtet"},
      {Schritt::pruefe(), "Nicht eingerichtet"},
      {Schritt::nichtEingerichtet(), "Nicht eingerichtet"},
      {Schritt::ohneMediathek(), "Nicht eingerichtet"},
  };
  // Several steps share one line of text, so a failure prints the step's description to tell which
  // row it was.
  for (const auto& [schritt, zeile] : faelle)
    EXPECT_EQ(MenueInhalt::statuszeile(schritt), zeile) << schritt.beschreibung();
}

// The order of the members matters: systemctl and regie take their paths from heim.wurzel, and
// members are built in the order of declaration, so heim has to stay first.
struct Umgebung {
  test::Heim heim;
  test::Systemctl systemctl;
  test::Regie regie;

  explicit Umgebung(const std::string& name, std::int64_t titel)
      : heim(name), systemctl(heim.wurzel / "systemctl"), regie(heim.wurzel / "dienst") {
    heim.setzeProzess();
    regie.werte["anzahl"] = titel;
    regie.werte["volumes"] = {"Testplatte"};
    regie.schreibe();
  }
};

// No Dienst runs and no check is started here, so the status line stays at "Nicht eingerichtet"
// although the Regie names 3 titles.
TEST(MenueInhalt, BefehleInIhrerOrdnungOhneKurzbefehle) {
  Umgebung u("menue-befehle", 3);
  // Model, adaptor and menu are each built from the one before; declared in this order, they are
  // destroyed in reverse.
  einrichtung::Einrichtung modell(ui::hauptausfuehrer(), ui::oberflaechenuhr(),
                                  test::vorgaben(u.heim, std::nullopt));
  ui::EinrichtungAdapter adapter(modell);
  int geoeffnet = 0;
  MenueInhalt menue(adapter, [&] { ++geoeffnet; });

  const auto aktionen = menue.menue().actions();
  // An assertion that stops the test, because the lines below index up to 5.
  ASSERT_EQ(aktionen.size(), 6);
  EXPECT_EQ(aktionen[0], menue.statusAktion());
  EXPECT_TRUE(aktionen[1]->isSeparator());
  EXPECT_EQ(aktionen[2], menue.oeffnenAktion());
  EXPECT_EQ(aktionen[3], menue.nachsehenAktion());
  EXPECT_TRUE(aktionen[4]->isSeparator());
  EXPECT_EQ(aktionen[5], menue.beendenAktion());
  EXPECT_EQ(menue.statusAktion()->text(), "Nicht eingerichtet");
  EXPECT_FALSE(menue.statusAktion()->isEnabled());
  EXPECT_EQ(menue.oeffnenAktion()->text(), "Fenster öffnen");
  EXPECT_EQ(menue.nachsehenAktion()->text(), "Nachsehen");
  EXPECT_EQ(menue.beendenAktion()->text(), "Mavo Pro Server beenden");
  for (auto* a : aktionen) {
    EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
    if (a != menue.statusAktion() && !a->isSeparator()) EXPECT_TRUE(a->isEnabled());
  }
  EXPECT_EQ(menue.symbol().toolTip(), "Mavo Pro Server");
  EXPECT_FALSE(menue.symbol().icon().isNull());
  // Compares addresses: the tray symbol must open the very menu whose entries were checked above.
  EXPECT_EQ(menue.symbol().contextMenu(), &menue.menue());

  // No events are processed between the trigger and the count, so the callback has to run within
  // trigger() itself.
  menue.oeffnenAktion()->trigger();
  EXPECT_EQ(geoeffnet, 1);
}

TEST(MenueInhalt, LaufenderDienstUndNachsehen) {
  MAVO_IM_EIGENEN_NETZ();
  Umgebung u("menue-dienst", 12345);
  test::Dienst dienst;
  einrichtung::Einrichtung modell(ui::hauptausfuehrer(), ui::oberflaechenuhr(),
                                  test::vorgaben(u.heim, std::nullopt));
  ui::EinrichtungAdapter adapter(modell);
  MenueInhalt menue(adapter, [] {});

  // Set up before the first check starts, so that its end can't be missed. The spy keeps every
  // signal, so endete() also answers for a task that ended before it was asked.
  QSignalSpy beendet(&adapter, &ui::EinrichtungAdapter::beendet);
  // Whether the adaptor's task of that number or a later one has ended.
  const auto endete = [&](int auftrag) {
    for (const auto& e : beendet)
      if (e.at(0).toInt() >= auftrag) return true;
    return false;
  };
  // The returned number identifies this check in the signal's first argument.
  const int erste = adapter.pruefe();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return menue.statusAktion()->text() == "Läuft · 12.345 Titel"; }, 120000))
      << menue.statusAktion()->text().toStdString();
  EXPECT_FALSE(menue.statusAktion()->isEnabled());
  // The check reads the settings after the answer: counted once it has ended.
  ASSERT_TRUE(QTest::qWaitFor([&] { return endete(erste); }, 120000));
  // Taken as a base, so the test doesn't depend on how many requests the first check made.
  const auto vorher = u.regie.anzahl("GET", "/api/library");

  // "Nachsehen" checks once: its task is the adaptor's next.
  menue.nachsehenAktion()->trigger();
  // Relies on task numbers rising by one with no other task in between: if the first check was 1,
  // this waits for 2. If the command started nothing, the wait would time out and fail.
  ASSERT_TRUE(QTest::qWaitFor([&] { return endete(erste + 1); }, 120000));
  EXPECT_EQ(u.regie.anzahl("GET", "/api/library"), vorher + 1);
  EXPECT_EQ(menue.statusAktion()->text(), "Läuft · 12.345 Titel");
}

}  // namespace
}  // namespace mavo::app
