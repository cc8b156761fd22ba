// `Regeln`: the components' rules that QML bindings call, each defined in C++ beside its component.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace mavo::ui {

class Regeln : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Breitbild::verschiebung.
  Q_INVOKABLE static double verschiebung(double breite, double hoehe);
  // AufklappbarerText::zeigeKnopf.
  Q_INVOKABLE static bool zeigeKnopf(double sichtbareHoehe, double ganzeHoehe, bool offen);
  // The width of a progress bar on a tile: the content width × anteil, but at least streifen × 2.4.
  Q_INVOKABLE static double balkenbreite(double breite, double anteil, double streifen);
  // A share that draws a progress bar on the banner: present, a number and above 0.
  Q_INVOKABLE static bool zeigtAnteil(const QVariant& anteil);
};

}  // namespace mavo::ui
