// Painting of the ground: one layer in the item's size, then laid into the rounded outline with antialiased
// edges (a clip path would cut the corners hard).
#include "MavoUI/Bildflaeche.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mavo::ui {

// Composes the item's picture in memory from base colour, picture and gradient, then cuts the
// corners. Each setter drops an equal value, otherwise stores the new one, emits its change signal
// and calls erneuere(). The grey copy is kept beside the picture and rebuilt when either the
// picture or the grey flag changes, so mache only chooses between the two.
Bildflaeche::Bildflaeche(QQuickItem* eltern) : Texturbild(eltern) {}

template <class T>
void Bildflaeche::aendere(T& feld, const T& neu) {
  if (feld == neu) return;
  feld = neu;
  emit aussehenChanged();
  erneuere();
}

void Bildflaeche::setzeGrundfarbe(const QColor& f) {
  aendere(grundfarbe_, f);
}
void Bildflaeche::setzeModus(Modus m) {
  aendere(modus_, m);
}
void Bildflaeche::setzeBildrahmen(const QRectF& r) {
  aendere(bildrahmen_, r);
}
void Bildflaeche::setzeVerlaufVon(const QColor& f) {
  aendere(verlaufVon_, f);
}
void Bildflaeche::setzeVerlaufBis(const QColor& f) {
  aendere(verlaufBis_, f);
}
void Bildflaeche::setzeVerlaufWaagerecht(bool w) {
  aendere(verlaufWaagerecht_, w);
}
void Bildflaeche::setzeVerlaufDeckkraft(qreal d) {
  aendere(verlaufDeckkraft_, d);
}
void Bildflaeche::setzeEckenradius(qreal r) {
  aendere(eckenradius_, r);
}

// Does not go through aendere, because the grey copy must match the flag before the signal and
// erneuere().
void Bildflaeche::setzeGrau(bool g) {
  if (g == grau_) return;
  grau_ = g;
  erneuereGrau();
  emit aussehenChanged();
  erneuere();
}

void Bildflaeche::setzeBild(const QImage& bild) {
  // Compares the identity of the image data, not its pixels: cheap, but an equal picture loaded
  // separately counts as new.
  if (bild.cacheKey() == bild_.cacheKey()) return;
  bild_ = bild;
  erneuereGrau();
  emit bildChanged();
  erneuere();
}

void Bildflaeche::erneuereGrau() {
  grauBild_ = grau_ && !bild_.isNull() ? vergraut(bild_) : QImage();
}

QImage Bildflaeche::vergraut(const QImage& bild) {
  // Unpremultiplied, so that luma is taken from the plain colour and alpha can be scaled on its
  // own.
  QImage aus = bild.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < aus.height(); ++y) {
    auto* zeile = reinterpret_cast<QRgb*>(aus.scanLine(y));
    for (int x = 0; x < aus.width(); ++x) {
      const QRgb p = zeile[x];
      double l = (0.2126 * qRed(p) + 0.7152 * qGreen(p) + 0.0722 * qBlue(p)) / 255.0;
      // Black (0) becomes 0.164, thus 42 of 255; white (1) becomes 1.214 and is clamped to 255
      // below.
      l = ((l + 0.18) - 0.5) * 1.05 + 0.5;
      const int w = static_cast<int>(std::lround(std::clamp(l, 0.0, 1.0) * 255.0));
      zeile[x] = qRgba(w, w, w, static_cast<int>(std::lround(qAlpha(p) * 0.85)));
    }
  }
  return aus.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QRectF Bildflaeche::platz(QSizeF bildgroesse, const QRectF& rahmen, Modus modus) {
  // Also keeps the divisions below from meeting a zero width or height.
  if (bildgroesse.isEmpty() || rahmen.isEmpty()) return rahmen;
  const double sx = rahmen.width() / bildgroesse.width();
  const double sy = rahmen.height() / bildgroesse.height();
  // A 200 × 100 picture in a 100 × 100 frame has sx 0.5 and sy 1: filling gives 200 × 100 starting
  // at x = −50, fitting gives 100 × 50 starting at y = 25.
  const double s = modus == Fuellen ? std::max(sx, sy) : std::min(sx, sy);
  const QSizeF g = bildgroesse * s;
  return {rahmen.center() - QPointF(g.width() / 2, g.height() / 2), g};
}

void Bildflaeche::rundeEcken(QImage& bild, qreal radius) {
  radius = std::min({radius, bild.width() / 2.0, bild.height() / 2.0});
  // Pixels a corner's stamp covers; beyond them the picture is whole. Stamps never overlap.
  const int r = std::min({static_cast<int>(std::ceil(radius)), bild.width() / 2, bild.height() / 2});
  if (r <= 0 || radius <= 0) return;
  // The top-leading corner of a rounded rectangle, antialiased; the others are its mirror images. Cutting
  // only the corners costs a fraction of laying the whole picture into a rounded path.
  QImage ecke(r, r, QImage::Format_ARGB32_Premultiplied);
  ecke.fill(Qt::transparent);
  {
    QPainter p(&ecke);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Larger than twice the stamp, so the other three roundings fall outside it and the radius is
    // not reduced.
    p.drawRoundedRect(QRectF(0, 0, 2 * r + 2, 2 * r + 2), radius, radius);
  }
  const qreal dpr = bild.devicePixelRatio();
  // With ratio 1 the painter's coordinates are pixels, as the stamps need; the old ratio returns
  // once painting has ended.
  bild.setDevicePixelRatio(1);
  QPainter p(&bild);
  // Multiplies the picture by the stamp's alpha; the stamp's own colour does not matter.
  p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
  const int w = bild.width();
  const int h = bild.height();
  p.drawImage(QPoint(0, 0), ecke);
  p.drawImage(QPoint(w - r, 0), ecke.mirrored(true, false));
  p.drawImage(QPoint(0, h - r), ecke.mirrored(false, true));
  p.drawImage(QPoint(w - r, h - r), ecke.mirrored(true, true));
  p.end();
  bild.setDevicePixelRatio(dpr);
}

QImage Bildflaeche::mache(QSize pixel, qreal dpr) {
  // The painter works in item coordinates, so the pixel size is divided by the ratio.
  const QRectF ganz(QPointF(0, 0), QSizeF(pixel) / dpr);
  QImage ebene(pixel, QImage::Format_ARGB32_Premultiplied);
  ebene.setDevicePixelRatio(dpr);
  ebene.fill(grundfarbe_.isValid() ? grundfarbe_ : QColor(Qt::transparent));
  {
    // This painter must end with the block, before rundeEcken opens its own on the same image.
    QPainter p(&ebene);
    const QImage& quelle = grau_ && !grauBild_.isNull() ? grauBild_ : bild_;
    if (!quelle.isNull()) {
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      const QRectF rahmen = bildrahmen_.isEmpty() ? ganz : bildrahmen_;
      const QSizeF groesse = QSizeF(quelle.size()) / quelle.devicePixelRatio();
      p.drawImage(platz(groesse, rahmen, modus_), quelle);
    }
    if (verlaufDeckkraft_ > 0) {
      // The end point is (width, 0) for the horizontal gradient and (width, height) for the
      // diagonal one.
      QLinearGradient verlauf(0, 0, ganz.width(), verlaufWaagerecht_ ? 0 : ganz.height());
      verlauf.setColorAt(0, verlaufVon_);
      verlauf.setColorAt(1, verlaufBis_);
      p.setOpacity(std::min<qreal>(verlaufDeckkraft_, 1));
      p.fillRect(ganz, verlauf);
    }
  }
  // The radius is in item units; 12 at ratio 2 cuts 24 pixels.
  if (eckenradius_ > 0) rundeEcken(ebene, eckenradius_ * dpr);
  return ebene;
}

}  // namespace mavo::ui
