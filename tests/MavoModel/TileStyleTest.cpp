// Tile faces: the genre table, derived colours with the worked examples, the epoch band, box sets.
#include <gtest/gtest.h>

#include "MavoModel/TileStyle.hpp"

using namespace mavo::model;

namespace {

// Checks tile styles, each made of two gradient colours, a symbol and a direction flag, for
// genres, epochs and box sets. Computed colours are compared channel by channel within 1e-9,
// because their expected values are worked out by another route and may differ in the last bits.
// Styles that come from the same computation are compared exactly. Most epoch cases name their
// colours as stops read back from the code under test, so a few stops are also pinned to literal
// values.
void erwarteFarbe(const RGB& ist, const RGB& soll, const char* was) {
  EXPECT_NEAR(ist.r, soll.r, 1e-9) << was;
  EXPECT_NEAR(ist.g, soll.g, 1e-9) << was;
  EXPECT_NEAR(ist.b, soll.b, 1e-9) << was;
}

// Stop i of the epoch band, read back through a single-epoch style.
RGB stopp(int i) {
  // With eight epochs, position i starts exactly on stop i of the band, so nothing is blended.
  return TileStyles::epoch("x", i, 8).from;
}

}  // namespace

TEST(TileStyles, GenreTabelle) {
  const TileStyle drama{{0.16, 0.22, 0.45}, {0.07, 0.09, 0.2}, "theatermasks.fill", false};
  EXPECT_EQ(TileStyles::genre("Drama"), drama);
  EXPECT_EQ(TileStyles::genre("DRAMA"), drama);
  EXPECT_EQ(TileStyles::genre("drama"), drama);
  // Case is ignored but blanks are not trimmed: this name misses the table and gets derived
  // colours with the fallback symbol.
  EXPECT_NE(TileStyles::genre(" drama"), drama);
  EXPECT_EQ(TileStyles::genre(" drama").symbol, "film.fill");
  EXPECT_EQ(TileStyles::genre("Krimi").symbol, "film.fill");
  EXPECT_EQ(TileStyles::genre("Science Fiction").symbol, "sparkles");
  EXPECT_EQ(TileStyles::genre("TV Movie").symbol, "tv.fill");
  EXPECT_EQ(TileStyles::genre("sports").symbol, "sportscourt.fill");
  EXPECT_EQ(TileStyles::genre("Legal").symbol, "building.columns.fill");
  EXPECT_EQ(TileStyles::fallbackSymbol, "film.fill");
}

TEST(TileStyles, AbgeleiteteFarben) {
  struct Fall {
    const char* name;
    // Both ends use saturation 0.55, with brightness 0.62 and then 0.28, and `to` lies 0.08 of a
    // turn further on. "abc" has hue 3 degrees: green is 0.279 + 0.341 * 0.05 = 0.29605, then
    // 0.126 + 0.154 * 0.53 = 0.20762.
    RGB from, to;
  } faelle[] = {
      {"abc", {0.62, 0.29605, 0.279}, {0.28, 0.20762, 0.126}},
      // Hue 341: sector 5 for `from`; `to` wraps past a full turn into sector 0.
      {"",
       {0.62, 0.279, 0.279 + 0.341 * 19.0 / 60},
       {0.28, 0.126 + 0.154 * (341.0 / 360 + 0.08 - 1) * 6, 0.126}},
  };
  for (const auto& f : faelle) {
    auto s = TileStyles::genre(f.name);
    erwarteFarbe(s.from, f.from, f.name);
    erwarteFarbe(s.to, f.to, f.name);
    EXPECT_EQ(s.symbol, "film.fill");
    EXPECT_FALSE(s.horizontal);
  }
  // The same two channels as finished numbers, so that a slip in the formulas above would show.
  EXPECT_NEAR(TileStyles::genre("").from.b, 0.386983, 1e-6);
  EXPECT_NEAR(TileStyles::genre("").to.g, 0.151153, 1e-6);
  EXPECT_EQ(TileStyles::genre("ABC"), TileStyles::genre("abc"));
  // Case folding reaches beyond ASCII; otherwise these two would derive different colours.
  EXPECT_EQ(TileStyles::genre("ÄRGER"), TileStyles::genre("ärger"));
  EXPECT_NE(TileStyles::genre("abd"), TileStyles::genre("abc"));
}

TEST(TileStyles, Epochen) {
  struct Fall {
    std::int64_t position, anzahl;
    RGB from, to;
  } faelle[] = {
      {0, 8, stopp(0), stopp(1)},
      {7, 8, stopp(7), TileStyles::epoch("x", 8, 8).from},
      {0, 1, stopp(0), TileStyles::epoch("x", 8, 8).from},
      {0, 0, stopp(0), TileStyles::epoch("x", 8, 8).from},
      {0, -3, stopp(0), TileStyles::epoch("x", 8, 8).from},
      {3, 3, TileStyles::epoch("x", 8, 8).from, TileStyles::epoch("x", 8, 8).from},
      {-2, 8, stopp(0), stopp(0)},
  };
  // Literal anchors: the cases use epoch() on both sides and would not notice a wrong band.
  const RGB stopp0{0.36, 0.29, 0.2}, stopp8{0.15, 0.6, 0.42};
  erwarteFarbe(stopp(0), stopp0, "Stopp 0");
  erwarteFarbe(TileStyles::epoch("x", 8, 8).from, stopp8, "Stopp 8");
  erwarteFarbe(stopp(4), {0.68, 0.2, 0.5}, "Stopp 4");
  for (const auto& f : faelle) {
    auto s = TileStyles::epoch("2020s", f.position, f.anzahl);
    erwarteFarbe(s.from, f.from, "von");
    erwarteFarbe(s.to, f.to, "bis");
    EXPECT_TRUE(s.horizontal);
  }
  // Three epochs: position 1 starts two thirds of the way from stop 2 to stop 3.
  erwarteFarbe(TileStyles::epoch("x", 1, 3).from,
               {0.8 + 2.0 / 3 * (0.6 - 0.8), 0.45 + 2.0 / 3 * (0.26 - 0.45), 0.18 + 2.0 / 3 * (0.16 - 0.18)},
               "drei Epochen");
  // Extreme arguments stay at the ends of the band.
  erwarteFarbe(TileStyles::epoch("x", INT64_MAX, INT64_MAX).to, stopp8, "gross");
  // Neither INT64_MAX + 1 above nor INT64_MIN * 8 fits into 64 bits, so integer arithmetic would
  // overflow here.
  erwarteFarbe(TileStyles::epoch("x", INT64_MIN, 2).from, stopp0, "klein");

  EXPECT_EQ(TileStyles::epoch("2020s", 7, 8).symbol, "4k.tv.fill");
  EXPECT_EQ(TileStyles::epoch("classics", 0, 8).symbol, "movieclapper");
  EXPECT_EQ(TileStyles::epoch("1980s", 3, 8).symbol, "gamecontroller.fill");
  // The symbol follows the name, not the position: this has the same position as "1980s" but gets
  // another symbol.
  EXPECT_EQ(TileStyles::epoch("irgendwas", 3, 8).symbol, "4k.tv.fill");
}

TEST(TileStyles, BoxSets) {
  auto netz = TileStyles::boxSet("network", "HBO");
  auto regie = TileStyles::boxSet("director", "HBO");
  // The kind is part of the text the colours come from, so one name under two kinds looks
  // different.
  EXPECT_NE(netz.from, regie.from);
  EXPECT_EQ(netz.symbol, "antenna.radiowaves.left.and.right");
  EXPECT_EQ(regie.symbol, "person.fill.viewfinder");
  EXPECT_EQ(TileStyles::boxSet("collection", "Alien").symbol, "square.stack.3d.up.fill");
  EXPECT_EQ(TileStyles::boxSet("studio", "x").symbol, "antenna.radiowaves.left.and.right");
  EXPECT_FALSE(netz.horizontal);
  // The colours are those derived from the joined text.
  EXPECT_EQ(netz.from, TileStyles::genre("networkHBO").from);
  // Kind and name are joined without a separator, and the capitals make no difference to the
  // colour.
  EXPECT_EQ(netz.to, TileStyles::genre("networkHBO").to);
}
