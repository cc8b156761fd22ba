// `Trefferliste`: the hits of the search area for the current term, as tiles. The hits are computed once
// per change of the term and once per change of the library's content (however many of its fields change
// in one turn of the loop), never when the grid redraws; a new list is folded in by id, so tiles that stay
// keep their delegates. What the search reads is prepared on a worker whenever the library changes; a term
// typed before it is ready is searched once it is, and the hits shown until then stay.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoUI/Kachelliste.hpp"

namespace mavo::client {
class AppModel;
}

namespace mavo::ui {

class Trefferliste : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString begriff READ begriff WRITE setzeBegriff NOTIFY begriffChanged)
  // The term trimmed of blanks and tabs has fewer than two characters: nothing is asked.
  Q_PROPERTY(bool zuKurz READ zuKurz NOTIFY zuKurzChanged)
  Q_PROPERTY(mavo::ui::Kachelliste* kacheln READ kacheln CONSTANT)
  // How often the client model was searched; tests read it.
  Q_PROPERTY(int suchlaeufe READ suchlaeufe NOTIFY gesucht)

 public:
  // Over the process's client model, following its changes through the interface's executor.
  explicit Trefferliste(QObject* eltern = nullptr);
  Trefferliste(client::AppModel* modell, plattform::Ausfuehrer ausfuehrer, QObject* eltern);
  ~Trefferliste() override;

  const QString& begriff() const { return begriff_; }
  void setzeBegriff(const QString& begriff);
  bool zuKurz() const { return zuKurz_; }
  Kachelliste* kacheln() const { return kacheln_; }
  int suchlaeufe() const { return suchlaeufe_; }

  // The term as searched: white space other than line breaks removed at both ends.
  static QString getrimmt(const QString& begriff);

 signals:
  void begriffChanged();
  void zuKurzChanged();
  void gesucht();

 private:
  // Searches unless the trimmed term is the one last searched and the library did not change since.
  void suche(bool bestandGeaendert);
  // Searches again once the current turn of the loop is done.
  void vormerken();
  // Has the model prepare its search on a worker, then searches what waits.
  void bereiteVor();

  client::AppModel* modell_;
  plattform::Ausfuehrer ausfuehrer_;
  Kachelliste* kacheln_;
  QString begriff_;
  QString gesuchterBegriff_;
  bool zuKurz_ = true;
  bool vorgemerkt_ = false;
  bool bereitetVor_ = false;
  // A search waits for the preparation; it follows a change of the library.
  bool wartet_ = false;
  bool wartetGeaendert_ = false;
  int suchlaeufe_ = 0;
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
  std::vector<plattform::Beobachtung> beobachtungen_;
};

}  // namespace mavo::ui
