// Tile values for QML.
#include "MavoUI/Kachel.hpp"

#include <QVariantList>

#include "MavoClient/Shelf.hpp"
#include "MavoUI/Erscheinung.hpp"

namespace mavo::ui {

QColor Kachel::stilVon() const {
  return kachelstil ? farbe(kachelstil->from) : QColor();
}

QColor Kachel::stilBis() const {
  return kachelstil ? farbe(kachelstil->to) : QColor();
}

QString Kachel::stilSymbol() const {
  return kachelstil ? QString::fromStdString(kachelstil->symbol) : QString();
}

namespace {

QUrl adresse(const std::optional<std::string>& url) {
  return url ? QUrl::fromEncoded(QByteArray::fromStdString(*url)) : QUrl();
}

}  // namespace

Kachel Kachel::aus(const client::ShelfEntry& entry) {
  Kachel k;
  k.title = QString::fromStdString(entry.title);
  k.subtitle = QString::fromStdString(entry.subtitle);
  k.artworkURL = adresse(entry.artworkURL);
  k.fallbackArtworkURL = adresse(entry.fallbackArtworkURL);
  k.backdropURL = adresse(entry.backdropURL);
  k.kachelstil = entry.kachelstil();
  k.fortschritt = entry.fortschritt();
  k.gesehen = entry.watch.isWatched();
  return k;
}

namespace {

model::RGB rgbAus(const QVariant& wert) {
  const QVariantList l = wert.toList();
  if (l.size() != 3) return {};
  return {l[0].toDouble(), l[1].toDouble(), l[2].toDouble()};
}

}  // namespace

Kachel Kacheln::aus(const QVariantMap& felder) {
  Kachel k;
  k.title = felder.value(QStringLiteral("title")).toString();
  k.subtitle = felder.value(QStringLiteral("subtitle")).toString();
  k.artworkURL = felder.value(QStringLiteral("artworkURL")).toUrl();
  k.fallbackArtworkURL = felder.value(QStringLiteral("fallbackArtworkURL")).toUrl();
  k.backdropURL = felder.value(QStringLiteral("backdropURL")).toUrl();
  if (felder.contains(QStringLiteral("fortschritt")))
    k.fortschritt = felder.value(QStringLiteral("fortschritt")).toDouble();
  k.gesehen = felder.value(QStringLiteral("gesehen")).toBool();
  if (felder.contains(QStringLiteral("genre"))) {
    k.kachelstil = model::TileStyles::genre(felder.value(QStringLiteral("genre")).toString().toStdString());
  } else if (felder.contains(QStringLiteral("epoch"))) {
    k.kachelstil = model::TileStyles::epoch(felder.value(QStringLiteral("epoch")).toString().toStdString(),
                                            felder.value(QStringLiteral("position")).toLongLong(),
                                            felder.value(QStringLiteral("count")).toLongLong());
  } else if (felder.contains(QStringLiteral("boxSet"))) {
    k.kachelstil = model::TileStyles::boxSet(felder.value(QStringLiteral("boxSet")).toString().toStdString(),
                                             felder.value(QStringLiteral("name")).toString().toStdString());
  } else if (felder.contains(QStringLiteral("stil"))) {
    const QVariantMap s = felder.value(QStringLiteral("stil")).toMap();
    k.kachelstil =
        model::TileStyle{rgbAus(s.value(QStringLiteral("von"))), rgbAus(s.value(QStringLiteral("bis"))),
                         s.value(QStringLiteral("symbol")).toString().toStdString(),
                         s.value(QStringLiteral("waagerecht")).toBool()};
  }
  return k;
}

}  // namespace mavo::ui
