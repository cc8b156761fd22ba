// The module's catalogue: read once from the resources; the German texts go into the process catalogue.
#include "MavoUI/Texte.hpp"

#include <QFile>
#include <mutex>
#include <nlohmann/json.hpp>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoUI/Modul.hpp"

namespace mavo::ui {

namespace {

Texte::Katalogdatei lies() {
  Texte::Katalogdatei aus;
  QFile datei(QString::fromLatin1(modulordner) + QStringLiteral("texte/MavoUI.json"));
  if (!datei.open(QIODevice::ReadOnly)) return aus;
  const QByteArray bytes = datei.readAll();
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!json.is_object()) return aus;
  for (const auto& [sprache, texte] : json.items()) {
    if (!texte.is_object()) continue;
    for (const auto& [schluessel, wert] : texte.items())
      if (wert.is_string()) aus[sprache][schluessel] = wert.get<std::string>();
  }
  return aus;
}

const Texte::Katalogdatei& geladen() {
  static const Texte::Katalogdatei datei = [] {
    auto d = lies();
    if (auto it = d.find("de"); it != d.end())
      for (const auto& [schluessel, text] : it->second) plattform::katalog().trageEin(schluessel, text);
    return d;
  }();
  return datei;
}

}  // namespace

const Texte::Katalogdatei& Texte::katalogdatei() {
  return geladen();
}

std::string Texte::text(std::string_view schluessel) {
  geladen();
  return plattform::lokalisiert(schluessel);
}

QString Texte::t(const QString& schluessel) {
  return QString::fromStdString(text(schluessel.toStdString()));
}

QString Texte::f(const QString& schluessel, const QVariant& a, const QVariant& b, const QVariant& c,
                 const QVariant& d) {
  QVariantList werte;
  for (const QVariant* w : {&a, &b, &c, &d}) {
    if (!w->isValid()) break;
    werte.push_back(*w);
  }
  return fuelle(t(schluessel), werte);
}

QString Texte::fuelle(const QString& muster, const QVariantList& werte) {
  QString aus;
  aus.reserve(muster.size());
  qsizetype naechster = 0;
  for (qsizetype i = 0; i < muster.size(); ++i) {
    if (muster[i] != u'%') {
      aus += muster[i];
      continue;
    }
    const QStringView rest = QStringView(muster).mid(i);
    if (rest.startsWith(u"%%")) {
      aus += u'%';
      i += 1;
    } else if (rest.startsWith(u"%lld") && naechster < werte.size()) {
      const QVariant& w = werte[naechster++];
      const bool ganz = w.typeId() == QMetaType::Int || w.typeId() == QMetaType::LongLong ||
                        w.typeId() == QMetaType::UInt || w.typeId() == QMetaType::ULongLong;
      aus += QString::number(ganz ? w.toLongLong() : qRound64(w.toDouble()));
      i += 3;
    } else if (rest.startsWith(u"%@") && naechster < werte.size()) {
      aus += werte[naechster++].toString();
      i += 1;
    } else {
      aus += u'%';
    }
  }
  return aus;
}

QString Texte::gross(const QString& text) {
  return QString::fromStdString(model::text::gross(text.toStdString()));
}

}  // namespace mavo::ui
