// The painted ground: the grey effect, where a picture lands in its frame, and the rounded corners.
#include <gtest/gtest.h>

#include <QPainter>
#include <cstdlib>

#include "MavoUI/Bildflaeche.hpp"

namespace mavo::ui {
namespace {

TEST(Bildflaeche, GrauNachLumaHelligkeitKontrastDeckkraft) {
  struct Fall {
    QColor ein;
    int grau;  // (luma + 0.18 − 0.5) × 1.05 + 0.5, in 0…255
  } const faelle[] = {
      {Qt::red, 99},     // luma 0.2126
      {Qt::black, 42},   // 0.18 brighter, then contrast
      {Qt::white, 255},  // clamped
      {Qt::blue, 61},
  };
  for (const auto& f : faelle) {
    QImage bild(2, 2, QImage::Format_ARGB32);
    bild.fill(f.ein);
    const QImage grau = Bildflaeche::vergraut(bild).convertToFormat(QImage::Format_ARGB32);
    const QColor p = grau.pixelColor(0, 0);
    EXPECT_NEAR(p.red(), f.grau, 1) << f.ein.name().toStdString();
    EXPECT_EQ(p.red(), p.green());
    EXPECT_EQ(p.green(), p.blue());
    EXPECT_NEAR(p.alpha(), 217, 1);  // 0.85
  }
}

TEST(Bildflaeche, PlatzImRahmen) {
  const QRectF rahmen(0, 0, 150, 225);
  EXPECT_EQ(Bildflaeche::platz(QSizeF(300, 300), rahmen, Bildflaeche::Fuellen), QRectF(-37.5, 0, 225, 225));
  EXPECT_EQ(Bildflaeche::platz(QSizeF(300, 300), rahmen, Bildflaeche::Einpassen), QRectF(0, 37.5, 150, 150));
  EXPECT_EQ(Bildflaeche::platz(QSizeF(1600, 900), QRectF(0, -90, 1600, 900), Bildflaeche::Fuellen),
            QRectF(0, -90, 1600, 900));
  EXPECT_EQ(Bildflaeche::platz(QSizeF(), rahmen, Bildflaeche::Fuellen), rahmen);
}

// The corners cut by the disc quarters look like the picture laid into an antialiased rounded rectangle.
TEST(Bildflaeche, RundeEckenWieEinGerundetesRechteck) {
  struct Fall {
    QSize groesse;
    qreal radius;
  } const faelle[] = {
      {{150, 225}, 8},
      {{300, 450}, 16},  // twice the pixel ratio
      {{20, 10}, 8},     // more than half the height: a half disc at each end
      {{7, 7}, 2.5},     // a radius between pixels
  };
  for (const auto& f : faelle) {
    QImage bild(f.groesse, QImage::Format_ARGB32_Premultiplied);
    bild.fill(QColor(200, 80, 40));
    QImage erwartet(f.groesse, QImage::Format_ARGB32_Premultiplied);
    erwartet.fill(Qt::transparent);
    {
      QPainter p(&erwartet);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QBrush(bild));
      const qreal r = std::min({f.radius, f.groesse.width() / 2.0, f.groesse.height() / 2.0});
      p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(f.groesse)), r, r);
    }
    Bildflaeche::rundeEcken(bild, f.radius);
    int abweichung = 0;
    for (int y = 0; y < bild.height(); ++y)
      for (int x = 0; x < bild.width(); ++x)
        abweichung = std::max(abweichung, std::abs(qAlpha(bild.pixel(x, y)) - qAlpha(erwartet.pixel(x, y))));
    const std::string fall = std::to_string(f.groesse.width()) + "x" + std::to_string(f.groesse.height());
    EXPECT_LE(abweichung, 24) << fall;
    if (f.radius >= 4) {  // the outermost pixel lies wholly outside the rounding
      EXPECT_EQ(qAlpha(bild.pixel(0, 0)), 0) << fall;
      EXPECT_EQ(qAlpha(bild.pixel(bild.width() - 1, bild.height() - 1)), 0) << fall;
    }
    EXPECT_EQ(bild.pixelColor(bild.width() / 2, bild.height() / 2), QColor(200, 80, 40)) << fall;
  }
}

}  // namespace
}  // namespace mavo::ui
