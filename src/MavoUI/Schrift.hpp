// Fonts of the text styles, scaled by the text scale: `Schrift.gestuft(stil, faktor)`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QFont>
#include <QObject>
#include <QString>

namespace mavo::ui {

class Schrift : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Pixel size and weight of a text style ("largeTitle", "title", "title2", "title3", "headline",
  // "subheadline", "body", "callout", "footnote", "caption", "caption2"); any other name is body.
  Q_INVOKABLE static int groesse(const QString& stil);
  static QFont::Weight gewicht(const QString& stil);

  // Exactly 1.0: the style's own font. Any other factor: the regular weight at the style's size times the
  // factor, rounded to whole pixels. A factor that gives no usable size (NaN, infinite, 0 or below) keeps
  // the style's size, in the regular weight. `fett` makes the result bold.
  Q_INVOKABLE static QFont gestuft(const QString& stil, double faktor, bool fett = false);
  // A bold copy of a font.
  Q_INVOKABLE static QFont fett(QFont schrift);
};

}  // namespace mavo::ui
