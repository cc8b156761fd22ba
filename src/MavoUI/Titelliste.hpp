// `Titelliste`: all media items of the library as a list model (tens of thousands of rows never become a
// JavaScript array), with the lookups the destination pages need: an item by id and the episodes of a
// series by its key, from indexes rebuilt once per change of the items on a worker (a lookup before that
// has ended builds them here).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QStringList>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "MavoClient/SeriesGrouping.hpp"

namespace mavo::ui {

class Titelliste : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Die Titelliste macht das Modell.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // Counts the changes of the items; bindings that look items up depend on it.
  Q_PROPERTY(int stand READ stand NOTIFY standChanged)

 public:
  enum Rolle { IdRolle = Qt::UserRole, TitelRolle, DateinameRolle, SerieRolle, StaffelRolle, FolgeRolle, JahrRolle };

  explicit Titelliste(QObject* eltern = nullptr);

  void setzeTitel(client::Bestand bestand);
  const client::Bestand& bestand() const { return bestand_; }

  int stand() const { return stand_; }
  int count() const { return bestand_ ? static_cast<int>(bestand_->size()) : 0; }
  // The place of the first item with that id; -1 when there is none.
  Q_INVOKABLE int stelle(const QString& id) const;
  // The first item with that id (nullptr when none).
  const model::MediaItem* titel(const std::string& id) const;
  // The episodes whose series name gives this key, in the items' order; films never.
  std::vector<client::Medium> folgen(const std::string& schluessel) const;
  // Their ids, for QML.
  Q_INVOKABLE QStringList folgenIds(const QString& schluessel) const;

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();
  void standChanged();

 private:
  struct Index {
    std::unordered_map<std::string, std::size_t> nachId;
    std::unordered_map<std::string, std::vector<std::size_t>> nachSerie;
  };
  static std::shared_ptr<const Index> baueIndex(const client::Bestand& bestand);
  const Index& indizes() const;

  client::Bestand bestand_;
  int stand_ = 0;
  mutable std::shared_ptr<const Index> index_;
};

}  // namespace mavo::ui
