// The episode rows: roles as the series page reads them, and a new list folded in by id, so a changed mark
// redraws its one row and rows that stay keep their delegates.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MavoUI/Folgenliste.hpp"

namespace mavo::ui {
namespace {

Folgenzeile zeile(std::string id, QString abschnitt, QVariant anteil = {}, bool gesehen = false) {
  return {std::move(id),          std::move(abschnitt),   "1. Titel",        "45 min",
          "http://127.0.0.1:1/b", "http://127.0.0.1:1/e", std::move(anteil), gesehen};
}

TEST(Folgenliste, RollenWieDieSeiteSieLiest) {
  Folgenliste l;
  l.setzeZeilen({zeile("a", "Staffel 1", 0.5), zeile("b", "Zusatzmaterial", {}, true)});
  ASSERT_EQ(l.rowCount(), 2);
  const auto namen = l.roleNames();
  const auto wert = [&](int zeile, const char* rolle) { return l.data(l.index(zeile), namen.key(rolle)); };
  EXPECT_EQ(wert(0, "mediaID").toString(), "a");
  EXPECT_EQ(wert(0, "abschnitt").toString(), "Staffel 1");
  EXPECT_EQ(wert(0, "titel").toString(), "1. Titel");
  EXPECT_EQ(wert(0, "dauer").toString(), "45 min");
  EXPECT_DOUBLE_EQ(wert(0, "anteil").toDouble(), 0.5);
  EXPECT_FALSE(wert(1, "anteil").isValid());
  EXPECT_TRUE(wert(1, "gesehen").toBool());
  EXPECT_EQ(wert(1, "abschnitt").toString(), "Zusatzmaterial");
}

TEST(Folgenliste, NeueMarkeAendertNurIhreZeile) {
  Folgenliste l;
  l.setzeZeilen({zeile("a", "Staffel 1"), zeile("b", "Staffel 1"), zeile("c", "Staffel 2")});
  QSignalSpy zurueck(&l, &QAbstractItemModel::modelReset);
  QSignalSpy geaendert(&l, &QAbstractItemModel::dataChanged);
  QSignalSpy entfernt(&l, &QAbstractItemModel::rowsRemoved);
  QSignalSpy anzahl(&l, &Folgenliste::countChanged);
  l.setzeZeilen({zeile("a", "Staffel 1"), zeile("b", "Staffel 1", {}, true), zeile("c", "Staffel 2")});
  EXPECT_EQ(zurueck.count(), 0);
  ASSERT_EQ(geaendert.count(), 1);
  EXPECT_EQ(geaendert.at(0).at(0).value<QModelIndex>().row(), 1);
  l.setzeZeilen({zeile("a", "Staffel 1"), zeile("c", "Staffel 2")});
  EXPECT_EQ(entfernt.count(), 1);
  EXPECT_EQ(anzahl.count(), 1);
  EXPECT_EQ(zurueck.count(), 0);
}

}  // namespace
}  // namespace mavo::ui
