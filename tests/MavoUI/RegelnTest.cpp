// The pure rules of the banner, the expandable text and the tile marks.
#include <gtest/gtest.h>

#include <QVariant>
#include <limits>

#include "MavoUI/AufklappbarerText.hpp"
#include "MavoUI/Breitbild.hpp"
#include "MavoUI/Regeln.hpp"

namespace mavo::ui {
namespace {

TEST(Breitbild, Verschiebung) {
  struct Fall {
    double w, hoehe, v;
  } const faelle[] = {
      {1600, 300, 90},  // h = 900, d = 600: at most a tenth of h
      {1600, 880, 20},  // d = 20 is less than 90
      {400, 300, 0},    // h = 225 is below the banner: not shifted
      {1600, 900, 0},   // exactly 16:9
      {0, 300, 0},
  };
  for (const auto& f : faelle)
    EXPECT_DOUBLE_EQ(Breitbild::verschiebung(f.w, f.hoehe), f.v) << f.w << " " << f.hoehe;
}

TEST(AufklappbarerText, ZeigeKnopf) {
  struct Fall {
    double v, g;
    bool offen, knopf;
  } const faelle[] = {
      {100, 101, false, false},                           // exactly one point more: fits
      {100, 101.5, false, true}, {100, 100, true, true},  // unfolded: always
      {0, 0, false, false},                               // not measured yet
      {80, 200, false, true},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(AufklappbarerText::zeigeKnopf(f.v, f.g, f.offen), f.knopf)
        << f.v << " " << f.g << " " << f.offen;
}

TEST(Regeln, Balkenbreite) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_DOUBLE_EQ(Regeln::balkenbreite(150, 0, 4), 9.6);     // at least streifen × 2.4
  EXPECT_DOUBLE_EQ(Regeln::balkenbreite(150, 0.05, 4), 9.6);  // 7.5 is not wider
  EXPECT_DOUBLE_EQ(Regeln::balkenbreite(150, 0.5, 4), 75);
  EXPECT_DOUBLE_EQ(Regeln::balkenbreite(150, 1, 4), 150);
  EXPECT_DOUBLE_EQ(Regeln::balkenbreite(150, 1.2, 4), 180);  // not clamped
  EXPECT_DOUBLE_EQ(Regeln::balkenbreite(150, nan, 4), 9.6);
}

TEST(Regeln, ZeigtAnteil) {
  EXPECT_FALSE(Regeln::zeigtAnteil(QVariant()));
  EXPECT_FALSE(Regeln::zeigtAnteil(QVariant(0.0)));
  EXPECT_FALSE(Regeln::zeigtAnteil(QVariant(-1.0)));
  EXPECT_FALSE(Regeln::zeigtAnteil(QVariant(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(Regeln::zeigtAnteil(QVariant(QStringLiteral("x"))));
  EXPECT_TRUE(Regeln::zeigtAnteil(QVariant(0.01)));
  EXPECT_TRUE(Regeln::zeigtAnteil(QVariant(1.7)));
}

}  // namespace
}  // namespace mavo::ui
