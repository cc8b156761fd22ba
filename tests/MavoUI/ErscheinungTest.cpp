// Colours and names of the appearance settings.
#include <gtest/gtest.h>

#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoUI/Erscheinung.hpp"

namespace mavo::ui {
namespace {

TEST(Erscheinung, FarbeAusAnteilen) {
  EXPECT_EQ(farbe(1, 1, 1), QColor(255, 255, 255, 255));
  EXPECT_EQ(farbe(0, 0, 0), QColor(0, 0, 0, 255));
}

TEST(Erscheinung, Akzentfarben) {
  struct Fall {
    model::AccentColor akzent;
    int r, g, b;
  } const faelle[] = {
      {model::AccentColor::weiss, 255, 255, 255}, {model::AccentColor::bernstein, 255, 194, 61},
      {model::AccentColor::rot, 240, 82, 77},     {model::AccentColor::orange, 255, 148, 51},
      {model::AccentColor::gruen, 92, 209, 112},  {model::AccentColor::tuerkis, 77, 209, 204},
      {model::AccentColor::blau, 92, 158, 255},   {model::AccentColor::violett, 173, 128, 242},
      {model::AccentColor::rosa, 255, 122, 173},  {model::AccentColor::schwarz, 0, 0, 0},
  };
  for (const auto& f : faelle) {
    const QColor c = akzentfarbe(f.akzent);
    EXPECT_NEAR(c.red(), f.r, 1) << model::rawValue(f.akzent);
    EXPECT_NEAR(c.green(), f.g, 1) << model::rawValue(f.akzent);
    EXPECT_NEAR(c.blue(), f.b, 1) << model::rawValue(f.akzent);
    EXPECT_EQ(c.alpha(), 255);
  }
}

TEST(Erscheinung, Namen) {
  plattform::katalog().setzeSprachen({"de"});
  EXPECT_EQ(anzeigename(model::AccentColor::gruen), QStringLiteral("Grün"));
  EXPECT_EQ(anzeigename(model::Appearance::light), QStringLiteral("Hell"));
  EXPECT_EQ(anzeigename(model::Appearance::black), QStringLiteral("Schwarz"));
  plattform::katalog().folgeUmgebung();
}

TEST(Erscheinung, EbenenUndPaletten) {
  EXPECT_NEAR(ebene(Qt::black, 0).alphaF(), 1.0, 0.001);
  EXPECT_NEAR(ebene(Qt::black, 1).alphaF(), 0.72, 0.001);
  EXPECT_NEAR(ebene(Qt::black, 2).alphaF(), 0.64, 0.001);
  EXPECT_NEAR(ebene(Qt::black, 3).alphaF(), 0.1, 0.001);
  const QPalette hell = palette(model::Appearance::light);
  const QPalette dunkel = palette(model::Appearance::dark);
  EXPECT_GT(hell.color(QPalette::Window).lightness(), dunkel.color(QPalette::Window).lightness());
  EXPECT_GT(dunkel.color(QPalette::WindowText).lightness(), hell.color(QPalette::WindowText).lightness());
  EXPECT_EQ(palette(model::Appearance::black), dunkel);
}

// A colour is moved only as far as the contrast asked for; one that cannot darken or lighten is mixed.
TEST(Erscheinung, LesbarBisZumVerlangtenKontrast) {
  struct Fall {
    QColor farbe, grund;
    double mindestens;
  } const faelle[] = {
      {QColor(255, 194, 61), QColor(0xec, 0xec, 0xec), zeichenKontrast},
      {QColor(255, 194, 61), QColor(0xec, 0xec, 0xec), lesbarerKontrast},
      {QColor(Qt::black), QColor(0x1e, 0x1e, 0x1e), zeichenKontrast},
      {QColor(Qt::black), QColor(Qt::black), lesbarerKontrast},
      {QColor(Qt::white), QColor(Qt::white), zeichenKontrast},
      {QColor(0, 0x58, 0xd0), QColor(0x1e, 0x1e, 0x1e), zeichenKontrast},
  };
  for (const auto& f : faelle) {
    const QColor l = lesbar(f.farbe, f.grund, f.mindestens);
    EXPECT_GE(kontrast(l, f.grund), f.mindestens) << f.farbe.name().toStdString();
    // Not all the way to black or white.
    EXPECT_NE(l, textAuf(f.grund)) << f.farbe.name().toStdString();
  }
  // Already readable: unchanged.
  EXPECT_EQ(lesbar(QColor(255, 149, 0), QColor(0x1e, 0x1e, 0x1e)), QColor(255, 149, 0));
  EXPECT_EQ(ueberdeckt(QColor(0, 0, 0, 0), QColor(Qt::white)), QColor(Qt::white));
  EXPECT_EQ(ueberdeckt(QColor(Qt::black), QColor(Qt::white)), QColor(Qt::black));
}

}  // namespace
}  // namespace mavo::ui
