// Forwarders of the rules to QML.
#include "MavoUI/Regeln.hpp"

#include <QVariant>
#include <cmath>

#include "MavoUI/AufklappbarerText.hpp"
#include "MavoUI/Breitbild.hpp"

namespace mavo::ui {

// Gives QML bindings plain functions for layout and visibility rules, two forwarded to their
// components and two worked out here.
double Regeln::verschiebung(double breite, double hoehe) {
  return Breitbild::verschiebung(breite, hoehe);
}

bool Regeln::zeigeKnopf(double sichtbareHoehe, double ganzeHoehe, bool offen) {
  return AufklappbarerText::zeigeKnopf(sichtbareHoehe, ganzeHoehe, offen);
}

double Regeln::balkenbreite(double breite, double anteil, double streifen) {
  const double b = breite * anteil;
  const double mindestens = streifen * 2.4;
  // A width of 200 with share 0.02 and streifen 4 gives 4, so the minimum 9.6 applies; NaN or
  // infinity ends there too.
  return std::isfinite(b) && b > mindestens ? b : mindestens;
}

bool Regeln::zeigtAnteil(const QVariant& anteil) {
  if (!anteil.isValid() || anteil.isNull()) return false;
  bool zahl = false;
  const double a = anteil.toDouble(&zahl);
  return zahl && a > 0;
}

}  // namespace mavo::ui
