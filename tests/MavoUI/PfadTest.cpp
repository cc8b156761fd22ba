// The navigation path as a list model and the QML form of targets: appending, taking off, cutting back,
// the row signals a stack follows, and the targets the factory makes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "MavoUI/Pfad.hpp"
#include "MavoUI/ZielWert.hpp"

namespace mavo::ui {
namespace {

// Checks each factory function against the full set of fields, so a field that a kind of target
// does not use must read 0 or empty. The lines after the loop cover invalid targets and equality.
TEST(ZielWert, FabrikUndFelder) {
  struct Fall {
    ZielWert wert;
    const char* fall;
    const char* schluessel;
    qint64 von, bis;
    const char* art;
    qint64 anzahl;
  };
  // Must outlive the table, whose first row keeps a pointer into this string.
  const std::string id(64, 'a');
  const Fall faelle[] = {
      {Ziele::film(QString::fromStdString(id)), "film", id.c_str(), 0, 0, "", 0},
      {Ziele::serie("nordlicht"), "serie", "nordlicht", 0, 0, "", 0},
      {Ziele::genre("Drama"), "genre", "Drama", 0, 0, "", 0},
      {Ziele::epoche("1970s", 1970, 1979), "epoche", "1970s", 1970, 1979, "", 0},
      {Ziele::sammlung("network", "Arte", 12), "sammlung", "Arte", 0, 0, "network", 12},
  };
  for (const auto& f : faelle) {
    EXPECT_TRUE(f.wert.gueltig()) << f.fall;
    EXPECT_EQ(f.wert.fall(), f.fall);
    EXPECT_EQ(f.wert.schluessel(), QString::fromUtf8(f.schluessel));
    EXPECT_EQ(f.wert.von(), f.von);
    EXPECT_EQ(f.wert.bis(), f.bis);
    EXPECT_EQ(f.wert.art(), f.art);
    EXPECT_EQ(f.wert.anzahl(), f.anzahl);
  }
  // The kind of collection is checked when the target is made: "network" gives a valid one above,
  // "reihe" does not.
  EXPECT_FALSE(Ziele::sammlung("reihe", "x", 1).gueltig());
  EXPECT_FALSE(ZielWert().gueltig());
  EXPECT_EQ(ZielWert().fall(), "");
  EXPECT_TRUE(Ziele::genre("x").gleich(Ziele::genre("x")));
  EXPECT_FALSE(Ziele::genre("x").gleich(Ziele::serie("x")));
  // Equality includes the count: the same collection with 4 and with 5 entries is two different
  // targets.
  EXPECT_FALSE(Ziele::sammlung("collection", "Alien", 4).gleich(Ziele::sammlung("collection", "Alien", 5)));
}

TEST(Pfad, AnhaengenAbnehmenKuerzenUndLeeren) {
  Pfad pfad;
  // A spy records only what is emitted after it is made, so all three come before the first
  // append.
  QSignalSpy tiefe(&pfad, &Pfad::tiefeChanged);
  QSignalSpy dazu(&pfad, &Pfad::rowsInserted);
  QSignalSpy weg(&pfad, &Pfad::rowsRemoved);

  pfad.haengeAn(Ziele::genre("Drama"));
  pfad.haengeAn(Ziele::serie("nordlicht"));
  pfad.haengeAn(Ziele::epoche("1990s", 1990, 1999));
  EXPECT_EQ(pfad.tiefe(), 3);
  EXPECT_EQ(pfad.rowCount(), 3);
  EXPECT_EQ(dazu.count(), 3);
  EXPECT_EQ(tiefe.count(), 3);
  EXPECT_TRUE(pfad.letztes().gleich(Ziele::epoche("1990s", 1990, 1999)));
  EXPECT_TRUE(pfad.ziel(1).gleich(Ziele::serie("nordlicht")));
  // An index outside the rows, past the end or negative, gives an invalid target instead of
  // failing.
  EXPECT_FALSE(pfad.ziel(3).gueltig());
  EXPECT_FALSE(pfad.ziel(-1).gueltig());
  EXPECT_EQ(pfad.data(pfad.index(1), Pfad::FallRolle).toString(), "serie");
  EXPECT_EQ(pfad.data(pfad.index(1), Pfad::SchluesselRolle).toString(), "nordlicht");
  EXPECT_TRUE(pfad.data(pfad.index(0), Pfad::ZielRolle).value<ZielWert>().gleich(Ziele::genre("Drama")));
  EXPECT_EQ(pfad.roleNames().value(Pfad::ZielRolle), "ziel");

  // No target is not appended.
  pfad.haengeAn(ZielWert());
  EXPECT_EQ(pfad.tiefe(), 3);
  EXPECT_EQ(dazu.count(), 3);

  pfad.nimmWeg();
  EXPECT_EQ(pfad.tiefe(), 2);
  ASSERT_EQ(weg.count(), 1);
  // Arguments 1 and 2 of rowsRemoved are the first and last row, both inclusive; argument 0 is the
  // parent. Taking one target off three removes row 2 alone.
  EXPECT_EQ(weg[0][1].toInt(), 2);
  EXPECT_EQ(weg[0][2].toInt(), 2);
  // Cutting to more than the present depth changes nothing and emits nothing.
  pfad.kuerzeAuf(5);
  EXPECT_EQ(pfad.tiefe(), 2);
  EXPECT_EQ(weg.count(), 1);
  // Asking for more than there is takes off what is left: both rows go in a single removal, so the
  // spy moves from 1 to 2.
  pfad.nimmWeg(10);
  EXPECT_EQ(pfad.tiefe(), 0);
  EXPECT_EQ(weg.count(), 2);
  // Emptying an empty path emits no signal, so a stack that follows the rows sees no removal.
  pfad.leere();
  EXPECT_EQ(weg.count(), 2);
  EXPECT_FALSE(pfad.letztes().gueltig());
}

}  // namespace
}  // namespace mavo::ui
