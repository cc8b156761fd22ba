// QML's access to the module's catalogue.
#include "MavoUI/Texte.hpp"

#include <cmath>
#include <vector>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Formatierung.hpp"
#include "MavoPlattform/Zahlformat.hpp"

namespace mavo::ui {

namespace {

plattform::Formatwert wert(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      return std::int64_t{v.toLongLong()};
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (std::isfinite(d) && std::abs(d) < 9.2e18) return std::int64_t{std::llround(d)};
      return v.toString().toStdString();
    }
    default:
      return v.toString().toStdString();
  }
}

}  // namespace

QString Texte::t(const QString& schluessel) {
  return QString::fromStdString(texte().text(schluessel.toStdString()));
}

QString Texte::f(const QString& schluessel, const QVariant& a, const QVariant& b, const QVariant& c,
                 const QVariant& d) {
  std::vector<plattform::Formatwert> werte;
  for (const QVariant* v : {&a, &b, &c, &d}) {
    if (!v->isValid()) break;
    werte.push_back(wert(*v));
  }
  return QString::fromStdString(plattform::formatiere(texte().text(schluessel.toStdString()), werte));
}

QString Texte::zahl(double anzahl) {
  if (!std::isfinite(anzahl) || std::abs(anzahl) >= 9.2e18) return QString::number(anzahl);
  return QString::fromStdString(plattform::ganzzahl(std::llround(anzahl)));
}

QString Texte::gross(const QString& text) {
  return QString::fromStdString(model::text::gross(text.toStdString()));
}

}  // namespace mavo::ui
