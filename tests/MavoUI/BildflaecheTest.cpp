// The painted ground: the grey effect and where a picture lands in its frame.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mavo::ui
