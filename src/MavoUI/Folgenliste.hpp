// `Folgenliste`: the episode rows of a series page as a list model, in season order, each row carrying its
// season's heading (the list draws a section header where it changes). Rows are prepared by the page's
// owner; a new list is folded in by id, so a changed watch mark redraws one row and keeps the others.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QString>
#include <QVariant>
#include <string>
#include <vector>

namespace mavo::ui {

struct Folgenzeile {
  std::string id;     // the media id
  QString abschnitt;  // the season's heading
  QString titel;      // "5. Title"
  QString dauer;      // "45 min", or empty
  QString bild;       // the still
  QString ersatz;     // the series poster
  QVariant anteil;    // the stripe's fraction, or undefined
  bool gesehen = false;
  bool operator==(const Folgenzeile&) const = default;
};

class Folgenliste : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Folgenlisten macht die Serienseite.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Rolle {
    IdRolle = Qt::UserRole,
    AbschnittRolle,
    TitelRolle,
    DauerRolle,
    BildRolle,
    ErsatzRolle,
    AnteilRolle,
    GesehenRolle
  };

  explicit Folgenliste(QObject* eltern = nullptr);

  void setzeZeilen(std::vector<Folgenzeile> zeilen);
  const std::vector<Folgenzeile>& zeilen() const { return zeilen_; }
  int count() const { return static_cast<int>(zeilen_.size()); }

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  template <class>
  friend struct Zeilenzugang;
  std::vector<Folgenzeile> zeilen_;
};

}  // namespace mavo::ui
