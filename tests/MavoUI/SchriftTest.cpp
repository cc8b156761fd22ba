// Text styles scaled by the text scale.
#include <gtest/gtest.h>

#include <limits>

#include "MavoUI/Schrift.hpp"

namespace mavo::ui {
namespace {

// Checks the pixel size and weight that Schrift::gestuft returns for a style name and a factor.
// The first test walks a table whose rows pair those two inputs with the expected font; the second
// covers the optional third argument, which asks for bold. Sizes are the style's base size times
// the factor, rounded to whole pixels with halves going up.
struct Fall {
  const char* stil;
  double faktor;
  int pixel;
  QFont::Weight gewicht;
};

TEST(Schrift, GestuftNachStilUndFaktor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Fall faelle[] = {
      {"headline", 1.0, 13, QFont::DemiBold},  // the style's own font
      {"headline", 2.0, 26, QFont::Normal},    // scaled: regular, whatever the style's weight
      {"title", 1.0, 22, QFont::Normal},       {"title", 1.0000001, 22, QFont::Normal},
      {"largeTitle", 1.25, 33, QFont::Normal},                                      // 32.5 rounds up
      {"title2", 1.0, 17, QFont::Normal},      {"title3", 1.5, 23, QFont::Normal},  // 22.5
      {"subheadline", 1.0, 11, QFont::Normal}, {"body", 1.75, 23, QFont::Normal},   // 22.75
      {"callout", 1.0, 12, QFont::Normal},     {"footnote", 1.0, 10, QFont::Normal},
      {"caption", 1.0, 10, QFont::Normal},     {"caption2", 2.0, 20, QFont::Normal},
      {"gibtsnicht", 1.0, 13, QFont::Normal},  // sized like body
      {"headline", nan, 13, QFont::Normal},    // no usable size: the style's, regular
      {"headline", 0.0, 13, QFont::Normal},    {"headline", -1.0, 13, QFont::Normal},
  };
  for (const auto& f : faelle) {
    // All rows share the two checks below, so the trace puts style and factor into a failure
    // message; without it a failing row could not be told apart.
    SCOPED_TRACE(std::string(f.stil) + " × " + std::to_string(f.faktor));
    const QFont s = Schrift::gestuft(QString::fromLatin1(f.stil), f.faktor);
    EXPECT_EQ(s.pixelSize(), f.pixel);
    EXPECT_EQ(s.weight(), f.gewicht);
  }
}

TEST(Schrift, FettMachtJedeStufeFett) {
  EXPECT_TRUE(Schrift::gestuft(QStringLiteral("caption"), 1.5, true).bold());
  EXPECT_FALSE(Schrift::gestuft(QStringLiteral("caption"), 1.5).bold());
}

}  // namespace
}  // namespace mavo::ui
