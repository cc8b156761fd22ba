// Pictures made at test time: PNG bytes of a plain colour, optionally with one row in another colour.
#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <optional>
#include <string>

namespace mavo::test {

inline std::string pngBytes(int breite, int hoehe, const QColor& farbe,
                            std::optional<int> zeile = std::nullopt, const QColor& zeilenfarbe = Qt::red) {
  QImage bild(breite, hoehe, QImage::Format_RGB32);
  bild.fill(farbe);
  if (zeile && *zeile >= 0 && *zeile < hoehe)
    for (int x = 0; x < breite; ++x) bild.setPixelColor(x, *zeile, zeilenfarbe);
  QByteArray bytes;
  QBuffer puffer(&bytes);
  puffer.open(QIODevice::WriteOnly);
  bild.save(&puffer, "PNG");
  return bytes.toStdString();
}

}  // namespace mavo::test
