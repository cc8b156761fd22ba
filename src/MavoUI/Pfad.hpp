// `Pfad`: the navigation path of a window's detail column, a list of targets that the library views append
// to and the window's navigation stack follows (one page per target above the area's root). It lives with
// the window content that makes it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <vector>

#include "MavoClient/Ziel.hpp"
#include "MavoUI/ZielWert.hpp"

namespace mavo::ui {

class Pfad : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  // The number of targets; 0 shows the area's root.
  Q_PROPERTY(int tiefe READ tiefe NOTIFY tiefeChanged)

 public:
  enum Rolle { ZielRolle = Qt::UserRole, FallRolle, SchluesselRolle };

  explicit Pfad(QObject* eltern = nullptr);

  int tiefe() const { return static_cast<int>(ziele_.size()); }
  const std::vector<client::Ziel>& ziele() const { return ziele_; }

  // Appends a target; no target is not appended.
  Q_INVOKABLE void haengeAn(const mavo::ui::ZielWert& ziel);
  // Removes the last `anzahl` targets (all when there are fewer).
  Q_INVOKABLE void nimmWeg(int anzahl = 1);
  // Keeps the first `tiefe` targets.
  Q_INVOKABLE void kuerzeAuf(int tiefe);
  Q_INVOKABLE void leere();
  // The target at that place; no target outside the path.
  Q_INVOKABLE mavo::ui::ZielWert ziel(int index) const;
  // The last target; no target for an empty path.
  Q_INVOKABLE mavo::ui::ZielWert letztes() const;

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void tiefeChanged();

 private:
  std::vector<client::Ziel> ziele_;
};

}  // namespace mavo::ui
