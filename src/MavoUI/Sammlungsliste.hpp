// `Sammlungsliste`: the titles of one collection page (a genre, an epoch or a box set) as tiles, in the
// order the page's sort criterion and direction give. The entries are loaded once; they are sorted once
// per change of the list, the criterion or the direction, never when the grid redraws. The tiles are kept
// in their sorted order only: the sort breaks every tie by the unique id, so its result does not depend on
// the order it starts from.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <vector>

#include "MavoClient/Shelf.hpp"
#include "MavoClient/ShelfSorting.hpp"
#include "MavoUI/Kachelliste.hpp"
#include "MavoUI/ZielWert.hpp"

namespace mavo::client {
class AppModel;
}

namespace mavo::ui {

class Sammlungsliste : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The collection: a genre, epoch or box-set target.
  Q_PROPERTY(mavo::ui::ZielWert ziel READ ziel WRITE setzeZiel NOTIFY zielChanged)
  // "year", "title", "rating", "runtime". Another criterion also resets the direction to its start direction.
  Q_PROPERTY(QString merkmal READ merkmal WRITE setzeMerkmal NOTIFY merkmalChanged)
  Q_PROPERTY(bool aufsteigend READ aufsteigend WRITE setzeAufsteigend NOTIFY aufsteigendChanged)
  // True until the first load has finished.
  Q_PROPERTY(bool laeuft READ laeuft NOTIFY laeuftChanged)
  Q_PROPERTY(bool leer READ leer NOTIFY leerChanged)
  Q_PROPERTY(mavo::ui::Kachelliste* kacheln READ kacheln CONSTANT)
  // The picker's options in their order: [{wert, label}].
  Q_PROPERTY(QVariantList merkmale READ merkmale CONSTANT)
  // How often the entries were sorted and how often they were asked for; tests read them.
  Q_PROPERTY(int sortierungen READ sortierungen NOTIFY sortiert)
  Q_PROPERTY(int ladevorgaenge READ ladevorgaenge NOTIFY ladevorgaengeChanged)

 public:
  // Over the process's client model (none: every load gives an empty list).
  explicit Sammlungsliste(QObject* eltern = nullptr);
  Sammlungsliste(client::AppModel* modell, QObject* eltern);

  const ZielWert& ziel() const { return ziel_; }
  void setzeZiel(const ZielWert& ziel);
  QString merkmal() const;
  void setzeMerkmal(const QString& merkmal);
  void setzeMerkmal(client::SortCriterion merkmal);
  bool aufsteigend() const { return aufsteigend_; }
  void setzeAufsteigend(bool aufsteigend);
  bool laeuft() const { return laeuft_; }
  bool leer() const { return kacheln_->count() == 0; }
  Kachelliste* kacheln() const { return kacheln_; }
  static QVariantList merkmale();
  int sortierungen() const { return sortierungen_; }
  int ladevorgaenge() const { return ladevorgaenge_; }

  // Loads the entries unless they are already here (or on their way).
  Q_INVOKABLE void laden();
  // After a match correction: the library loads again, then the list is replaced; the old tiles stay
  // meanwhile.
  Q_INVOKABLE void nachBerichtigung();

  // Takes a loaded list (unsorted) and ends the first load.
  void uebernimm(std::vector<client::ShelfEntry> eintraege);

 signals:
  void zielChanged();
  void merkmalChanged();
  void aufsteigendChanged();
  void laeuftChanged();
  void leerChanged();
  void sortiert();
  void ladevorgaengeChanged();

 private:
  void sortiere();

  client::AppModel* modell_;
  Kachelliste* kacheln_;
  ZielWert ziel_;
  client::SortCriterion merkmal_ = client::SortCriterion::year;
  bool aufsteigend_ = client::startsAscending(client::SortCriterion::year);
  bool laeuft_ = true;
  bool unterwegs_ = false;
  int sortierungen_ = 0;
  int ladevorgaenge_ = 0;
};

}  // namespace mavo::ui
