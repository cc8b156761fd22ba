// The list model of small records: a whole list in, only the differences out (changed rows, added or
// removed ones at the end), the rows by role name.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MavoUI/Werteliste.hpp"

namespace mavo::ui {
namespace {

// Feeds Werteliste whole lists one after another and counts the signals each one causes. Rows are
// compared by position, so the spies' totals build on one another from step to step and the order
// of the steps matters. The end checks reading by role and by row, including places that do not
// exist.
TEST(Werteliste, NurUnterschiedeWerdenGemeldet) {
  Werteliste liste({"name", "zahl"});
  QSignalSpy dazu(&liste, &Werteliste::rowsInserted);
  QSignalSpy weg(&liste, &Werteliste::rowsRemoved);
  QSignalSpy geaendert(&liste, &Werteliste::dataChanged);
  QSignalSpy anzahl(&liste, &Werteliste::countChanged);

  liste.setzeZeilen({{"a", 1}, {"b", 2}});
  EXPECT_EQ(liste.count(), 2);
  EXPECT_EQ(dazu.count(), 1);
  EXPECT_EQ(anzahl.count(), 1);

  // Row 1 goes from 2 to 3 and is reported as changed; "c" is new at row 2. Row 0 is equal and
  // stays silent.
  liste.setzeZeilen({{"a", 1}, {"b", 3}, {"c", 4}});
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(geaendert[0][0].toModelIndex().row(), 1);
  EXPECT_EQ(dazu.count(), 2);
  EXPECT_EQ(dazu[1][1].toInt(), 2);

  liste.setzeZeilen({{"a", 1}, {"b", 3}, {"c", 4}});
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(anzahl.count(), 2);

  // Row 0 becomes "x" as a change, not as a removal and an insertion; rows 1 to 2 go in a single
  // removal.
  liste.setzeZeilen({{"x", 1}});
  EXPECT_EQ(weg.count(), 1);
  EXPECT_EQ(weg[0][1].toInt(), 1);
  EXPECT_EQ(weg[0][2].toInt(), 2);
  EXPECT_EQ(geaendert.count(), 2);
  EXPECT_EQ(liste.count(), 1);

  const auto rollen = liste.roleNames();
  EXPECT_EQ(rollen.value(Qt::UserRole), "name");
  EXPECT_EQ(rollen.value(Qt::UserRole + 1), "zahl");
  EXPECT_EQ(liste.data(liste.index(0), Qt::UserRole).toString(), "x");
  EXPECT_FALSE(liste.data(liste.index(0), Qt::UserRole + 2).isValid());
  EXPECT_EQ(liste.zeile(0), (QVariantMap{{"name", "x"}, {"zahl", 1}}));
  EXPECT_TRUE(liste.zeile(1).isEmpty());

  liste.setzeZeilen({});
  EXPECT_EQ(liste.count(), 0);
  EXPECT_EQ(weg.count(), 2);
}

}  // namespace
}  // namespace mavo::ui
