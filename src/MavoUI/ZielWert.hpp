// Navigation targets in QML: `ziel`, a value type over client::Ziel that views pass around and compare, and
// the singleton `Ziele` that makes one of each case (a view that knows its subject builds the case itself).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <optional>

#include "MavoClient/Ziel.hpp"

namespace mavo::ui {

class ZielWert {
  Q_GADGET
  QML_VALUE_TYPE(ziel)
  // "film", "serie", "genre", "epoche", "sammlung"; empty for no target.
  Q_PROPERTY(QString fall READ fall)
  // The media id, the series key, the genre name, the epoch's id or the box set's name.
  Q_PROPERTY(QString schluessel READ schluessel)
  // An epoch's years; 0 for the other cases.
  Q_PROPERTY(qint64 von READ von)
  Q_PROPERTY(qint64 bis READ bis)
  // A box set's kind ("collection", "director", "network") and title count; empty and 0 otherwise.
  Q_PROPERTY(QString art READ art)
  Q_PROPERTY(qint64 anzahl READ anzahl)
  Q_PROPERTY(bool gueltig READ gueltig)

 public:
  ZielWert() = default;
  explicit ZielWert(client::Ziel ziel) : ziel_(std::move(ziel)) {}

  const std::optional<client::Ziel>& ziel() const { return ziel_; }

  QString fall() const;
  QString schluessel() const;
  qint64 von() const;
  qint64 bis() const;
  QString art() const;
  qint64 anzahl() const;
  bool gueltig() const { return ziel_.has_value(); }

  // Same target (QML's `===` compares these values by this).
  Q_INVOKABLE bool gleich(const mavo::ui::ZielWert& anderer) const { return ziel_ == anderer.ziel_; }
  bool operator==(const ZielWert& o) const { return ziel_ == o.ziel_; }

 private:
  std::optional<client::Ziel> ziel_;
};

class Ziele : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static mavo::ui::ZielWert film(const QString& mediaID);
  Q_INVOKABLE static mavo::ui::ZielWert serie(const QString& schluessel);
  Q_INVOKABLE static mavo::ui::ZielWert genre(const QString& name);
  Q_INVOKABLE static mavo::ui::ZielWert epoche(const QString& id, qint64 von, qint64 bis);
  // A kind that names no box-set kind gives no target.
  Q_INVOKABLE static mavo::ui::ZielWert sammlung(const QString& art, const QString& name, qint64 anzahl);
};

}  // namespace mavo::ui
