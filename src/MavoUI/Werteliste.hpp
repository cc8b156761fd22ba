// `Werteliste`: a list model of small records for QML, one named role per field. A model's list (disks,
// folders, roles) is handed over whole; rows that stay keep their delegates, rows that differ are reported
// as changed, and only the difference in length is inserted or removed.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QVariantMap>

namespace mavo::ui {

class Werteliste : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  // One value per role, in the order of the roles.
  using Zeile = QList<QVariant>;

  explicit Werteliste(QList<QByteArray> rollen, QObject* eltern = nullptr);

  void setzeZeilen(QList<Zeile> zeilen);

  int count() const { return static_cast<int>(zeilen_.size()); }
  // A row as role name to value; empty outside the list.
  Q_INVOKABLE QVariantMap zeile(int index) const;

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  QList<QByteArray> rollen_;
  QList<Zeile> zeilen_;
};

}  // namespace mavo::ui
