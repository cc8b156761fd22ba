// The setup model's QML adaptor over the real model: the step and its payload as properties, the lists as
// list models, and operations answered by number, never inside the call that started them.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <optional>

#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Umfeld.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

namespace test = einrichtung::test;

// The end of operation `auftrag` from the spy; nothing when it did not come.
std::optional<QVariant> ende(QSignalSpy& spy, int auftrag) {
  std::optional<QVariant> ergebnis;
  (void)QTest::qWaitFor(
      [&] {
        for (const auto& signal : spy)
          if (signal.at(0).toInt() == auftrag) ergebnis = signal.at(1);
        return ergebnis.has_value();
      },
      mavo::test::geduldMs);
  return ergebnis;
}

TEST(EinrichtungAdapter, LaufenderDienstAlsEigenschaftenUndListen) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("adapter-dienst");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 42;
  regie.werte["volumes"] = {"Testplatte", "Zweite"};
  regie.schreibe();
  test::Dienst dienst;
  einrichtung::Einrichtung modell(hauptausfuehrer(), oberflaechenuhr(), test::vorgaben(heim, std::nullopt));
  EinrichtungAdapter adapter(modell);
  QSignalSpy schritte(&adapter, &EinrichtungAdapter::schrittChanged);
  QSignalSpy beendet(&adapter, &EinrichtungAdapter::beendet);
  EXPECT_EQ(adapter.schritt(), "pruefe");

  const int auftrag = adapter.pruefe();
  EXPECT_EQ(beendet.count(), 0);
  const auto ergebnis = ende(beendet, auftrag);
  ASSERT_TRUE(ergebnis);
  EXPECT_FALSE(ergebnis->isValid());
  EXPECT_EQ(adapter.schritt(), "laeuft");
  EXPECT_GE(schritte.count(), 1);
  EXPECT_EQ(adapter.bestandTitel(), 42);
  EXPECT_EQ(adapter.bestandPlatten(), (QStringList{"Testplatte", "Zweite"}));
  EXPECT_EQ(adapter.schrittText(), "");
  EXPECT_TRUE(adapter.gesperrtePlatten().isEmpty());
  EXPECT_FALSE(adapter.meldung().isValid());

  const auto& ordner = modell.ordner().get();
  ASSERT_FALSE(ordner.empty());
  ASSERT_EQ(adapter.ordner()->count(), static_cast<int>(ordner.size()));
  for (int i = 0; i < adapter.ordner()->count(); ++i) {
    const auto zeile = adapter.ordner()->zeile(i);
    EXPECT_EQ(zeile["name"].toString().toStdString(), ordner[i].name);
    EXPECT_EQ(zeile["role"].toString().toStdString(), ordner[i].role);
    EXPECT_EQ(zeile["isSet"].toBool(), ordner[i].isSet);
    EXPECT_EQ(zeile["items"].toLongLong(), ordner[i].items);
  }
  EXPECT_EQ(adapter.freigaben()->count(), static_cast<int>(modell.freigaben().get().size()));
  EXPECT_EQ(adapter.fundorte()->count(), static_cast<int>(modell.fundorte().get().size()));
  EXPECT_EQ(adapter.tmdb(), modell.zugaenge().get().tmdb);

  // A disk no longer offered: nothing happens, but the end is still reported.
  const int platte = adapter.richteEin(QStringLiteral("/run/media/niemand/Weg"));
  const auto keinEinrichten = ende(beendet, platte);
  ASSERT_TRUE(keinEinrichten);
  EXPECT_FALSE(keinEinrichten->isValid());
  EXPECT_EQ(adapter.schritt(), "laeuft");

  // The blocking query runs on a worker; its answer comes back by number.
  systemctl.antworte("show", 0, "running\n");
  const int frage = adapter.dienstLaeuft();
  EXPECT_NE(frage, platte);
  const auto laeuft = ende(beendet, frage);
  ASSERT_TRUE(laeuft);
  EXPECT_TRUE(laeuft->toBool());
}

TEST(EinrichtungAdapter, OhneDienstUndOhneProgrammNichtEingerichtet) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("adapter-leer");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  einrichtung::Einrichtung modell(hauptausfuehrer(), oberflaechenuhr(), test::vorgaben(heim, std::nullopt));
  EinrichtungAdapter adapter(modell);
  QSignalSpy beendet(&adapter, &EinrichtungAdapter::beendet);
  ASSERT_TRUE(ende(beendet, adapter.pruefe()));
  EXPECT_EQ(adapter.schritt(), "nichtEingerichtet");
  EXPECT_EQ(adapter.bestandTitel(), 0);
  EXPECT_TRUE(adapter.bestandPlatten().isEmpty());
  EXPECT_EQ(adapter.ordner()->count(), 0);
  const auto laeuft = ende(beendet, adapter.dienstLaeuft());
  ASSERT_TRUE(laeuft);
  EXPECT_FALSE(laeuft->toBool());
}

TEST(EinrichtungAdapter, EndeEinesAuftragsErreichtEinenGegangenenAdapterNicht) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("adapter-weg");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  einrichtung::Einrichtung modell(hauptausfuehrer(), oberflaechenuhr(), test::vorgaben(heim, std::nullopt));
  {
    EinrichtungAdapter adapter(modell);
    adapter.pruefe();
    adapter.dienstLaeuft();
  }
  // The check and the query end after the adaptor went; nothing of it is touched.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return modell.schritt().get() != einrichtung::Schritt::pruefe(); }, 120000));
  QTest::qWait(300);
}

}  // namespace
}  // namespace mavo::ui
