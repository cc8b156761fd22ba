// `Zeilenordnung`: the row settings' list of home-row kinds in the user's full order, each with its title and
// whether it is hidden, and the stage switch. It holds nothing of its own: it follows the client model's row
// preferences, and every change hands a whole changed copy of them to the model, which stores it.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QString>
#include <vector>

#include "MavoClient/Shelf.hpp"
#include "MavoPlattform/Beobachtbar.hpp"

namespace mavo::client {
class AppModel;
}

namespace mavo::ui {

class Zeilenordnung : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The first title to continue watching stands on the stage.
  Q_PROPERTY(bool buehne READ buehne WRITE setzeBuehne NOTIFY buehneChanged)

 public:
  enum Rolle { ArtRolle = Qt::UserRole, TitelRolle, VerstecktRolle };

  struct Zeile {
    client::Shelf::Kind art;
    QString titel;
    bool versteckt = false;
    bool operator==(const Zeile&) const = default;
  };

  // Over the process's client model (the adaptor's).
  explicit Zeilenordnung(QObject* eltern = nullptr);
  Zeilenordnung(client::AppModel& modell, QObject* eltern = nullptr);

  int count() const { return static_cast<int>(zeilen_.size()); }
  bool buehne() const;
  void setzeBuehne(bool an);
  const std::vector<Zeile>& zeilen() const { return zeilen_; }

  // A drag of the row at `von` dropped before the row that stood at `nach` (the row count: at the end), both
  // counted in the displayed list as it was before the drag.
  Q_INVOKABLE void verschiebe(int von, int nach);
  // Hides a shown row, shows a hidden one.
  Q_INVOKABLE void schalteUm(int zeile);

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();
  void buehneChanged();

 private:
  template <class>
  friend struct Zeilenzugang;
  void uebernimm();

  client::AppModel& modell_;
  std::vector<Zeile> zeilen_;
  bool buehne_ = true;
  plattform::Beobachtung beobachtung_;
};

}  // namespace mavo::ui
