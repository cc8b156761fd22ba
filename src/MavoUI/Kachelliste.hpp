// `Kachelliste`: the tiles of one home row (or any list of shelf entries) as a list model: per tile its id,
// what the tile shows, what choosing it opens and what a match correction on it corrects. A new list is
// folded in by id, so tiles that stay keep their delegates and the strip its scroll position.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <functional>
#include <vector>

#include "MavoClient/Shelf.hpp"

namespace mavo::ui {

class Kachelliste : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Kachellisten macht das Modell.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Rolle {
    IdRolle = Qt::UserRole,
    KachelRolle,     // Kachel: what the tile shows
    ZielRolle,       // ziel: what choosing it opens
    KorrekturRolle,  // the correction target as a map, or undefined (see zuordnungsziel)
    TitelRolle,
  };

  explicit Kachelliste(QObject* eltern = nullptr);

  // Folds a new list in by id. With `bekannteUnveraendert` the caller vouches that a tile whose id is
  // already shown has not changed (a new search over the same library): such tiles are kept without
  // comparing them.
  void setzeEintraege(std::vector<client::ShelfEntry> eintraege, bool bekannteUnveraendert = false);
  // The same tiles in the order `ordnung` gives them, as one reset: when most tiles move, following each
  // move costs far more than building the few visible delegates again.
  void ordneNeu(
      const std::function<std::vector<client::ShelfEntry>(std::vector<client::ShelfEntry>)>& ordnung);
  const std::vector<client::ShelfEntry>& eintraege() const { return eintraege_; }

  int count() const { return static_cast<int>(eintraege_.size()); }
  // The place of the tile with that id; -1 when no tile has it.
  Q_INVOKABLE int stelle(const QString& id) const;

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  template <class>
  friend struct Zeilenzugang;
  std::vector<client::ShelfEntry> eintraege_;
};

// What "Zuordnung berichtigen" on a tile corrects: {"fall": "serie", "schluessel", "name", "id":
// "serie:<key>"} for a series or an episode (its series), {"fall": "film", "mediaID", "name", "id":
// "film:<id>"} for a film; undefined for genres, epochs and box sets, which offer no correction.
QVariant zuordnungsziel(const client::ShelfEntry& eintrag);

}  // namespace mavo::ui
