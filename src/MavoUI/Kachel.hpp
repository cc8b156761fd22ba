// `Kachel`: what a poster tile shows of one shelf entry (title lines, picture addresses, the drawn face,
// the watch marks), as a QML value made from a ShelfEntry; and `Kacheln`, which makes such values in QML
// from a plain map.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "MavoModel/TileStyle.hpp"

namespace mavo::client {
struct ShelfEntry;
}

namespace mavo::ui {

struct Kachel {
  Q_GADGET
  QML_VALUE_TYPE(kachel)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString subtitle MEMBER subtitle)
  Q_PROPERTY(QUrl artworkURL MEMBER artworkURL)
  Q_PROPERTY(QUrl fallbackArtworkURL MEMBER fallbackArtworkURL)
  Q_PROPERTY(QUrl backdropURL MEMBER backdropURL)
  // The drawn face: present for genres, epochs and box sets.
  Q_PROPERTY(bool hatStil READ hatStil)
  Q_PROPERTY(QColor stilVon READ stilVon)
  Q_PROPERTY(QColor stilBis READ stilBis)
  Q_PROPERTY(QString stilSymbol READ stilSymbol)
  Q_PROPERTY(bool stilWaagerecht READ stilWaagerecht)
  // The fraction of the progress stripe; undefined when the tile shows none.
  Q_PROPERTY(QVariant fortschritt READ fortschrittWert)
  // Whether the title counts as watched (the check mark).
  Q_PROPERTY(bool gesehen MEMBER gesehen)

 public:
  QString title;
  QString subtitle;
  QUrl artworkURL;
  QUrl fallbackArtworkURL;
  QUrl backdropURL;
  std::optional<model::TileStyle> kachelstil;
  std::optional<double> fortschritt;
  bool gesehen = false;

  bool hatStil() const { return kachelstil.has_value(); }
  QColor stilVon() const;
  QColor stilBis() const;
  QString stilSymbol() const;
  bool stilWaagerecht() const { return kachelstil && kachelstil->horizontal; }
  QVariant fortschrittWert() const { return fortschritt ? QVariant(*fortschritt) : QVariant(); }

  // The tile of a shelf entry: its title lines and addresses, its drawn face, its progress stripe, and a
  // check mark when it counts as watched.
  static Kachel aus(const client::ShelfEntry& entry);

  bool operator==(const Kachel&) const = default;
};

class Kacheln : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Keys: "title", "subtitle", "artworkURL", "fallbackArtworkURL", "backdropURL", "fortschritt" (a
  // number), "gesehen", and for a drawn face "genre" (a name), "epoch" (an id, with "position" and
  // "count"), "boxSet" (a kind, with "name"), or "stil" ({"von": [r, g, b], "bis": [r, g, b], "symbol",
  // "waagerecht"}).
  Q_INVOKABLE static mavo::ui::Kachel aus(const QVariantMap& felder);
};

}  // namespace mavo::ui
