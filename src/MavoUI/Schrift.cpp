// The size table of the text styles: the point sizes of the desktop the styles come from, taken as pixels.
#include "MavoUI/Schrift.hpp"

#include <QGuiApplication>
#include <cmath>
#include <utility>

namespace mavo::ui {

namespace {

struct Stil {
  const char16_t* name;
  int groesse;
  QFont::Weight gewicht;
};

constexpr Stil stile[] = {
    {u"largeTitle", 26, QFont::Normal}, {u"title", 22, QFont::Normal},
    {u"title2", 17, QFont::Normal},     {u"title3", 15, QFont::Normal},
    {u"headline", 13, QFont::DemiBold}, {u"subheadline", 11, QFont::Normal},
    {u"body", 13, QFont::Normal},       {u"callout", 12, QFont::Normal},
    {u"footnote", 10, QFont::Normal},   {u"caption", 10, QFont::Normal},
    {u"caption2", 10, QFont::Normal},
};

const Stil& finde(const QString& name) {
  for (const auto& s : stile)
    if (name == QStringView(s.name)) return s;
  return stile[6];  // body
}

}  // namespace

int Schrift::groesse(const QString& stil) {
  return finde(stil).groesse;
}

QFont::Weight Schrift::gewicht(const QString& stil) {
  return finde(stil).gewicht;
}

QFont Schrift::gestuft(const QString& stil, double faktor, bool fett) {
  const Stil& s = finde(stil);
  QFont schrift = QGuiApplication::font();
  if (faktor == 1.0) {
    schrift.setPixelSize(s.groesse);
    schrift.setWeight(s.gewicht);
  } else {
    const double groesse = s.groesse * faktor;
    const bool brauchbar = std::isfinite(groesse) && groesse > 0;
    schrift.setPixelSize(brauchbar ? std::max(1, static_cast<int>(std::lround(std::min(groesse, 4096.0))))
                                   : s.groesse);
    schrift.setWeight(QFont::Normal);
  }
  if (fett) schrift.setBold(true);
  return schrift;
}

QFont Schrift::fett(QFont schrift) {
  schrift.setBold(true);
  return schrift;
}

}  // namespace mavo::ui
