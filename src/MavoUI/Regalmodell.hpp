// `Regalmodell`: the home rows for QML. It holds the rows and the stage built from the client model's ten
// inputs and builds them again only when one of those inputs changes (once per change, not per redraw).
// Building grows with the library and runs on a worker (`baueZeilen`); the interface's thread only folds
// the result in (`uebernimm`). Rows are folded in by id: a row that stays keeps its delegate, its tile list
// and its scroll position.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <vector>

#include "MavoClient/Geteilt.hpp"
#include "MavoClient/GemerkteMediathek.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "MavoUI/Kachelliste.hpp"

namespace mavo::ui {

class Regalmodell : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Die Zeilen macht das Modell.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // No row at all before the stage is split off: the home shows a spinner without text.
  Q_PROPERTY(bool leer READ leer NOTIFY countChanged)
  // The stage: {titel, unterzeile, bild, ersatz, anteil (undefined without progress), ziel}; undefined
  // when none shows.
  Q_PROPERTY(QVariant buehne READ buehne NOTIFY buehneChanged)
  // How often the rows were built; a test and the benchmark read it.
  Q_PROPERTY(int aufbauten READ aufbauten NOTIFY aufgebaut)

 public:
  enum Rolle {
    IdRolle = Qt::UserRole,
    ArtRolle,       // the kind's raw value
    TitelRolle,     // the kind's localised title
    BreitRolle,     // wide tiles: continue watching, up next, epochs
    EintraegeRolle, // Kachelliste*
    SpruengeRolle,  // [{label, entryID}]
    SprungsymbolRolle,  // the box-set row shows a symbol instead of "ABC"
  };

  // What the rows are built from, as the client model holds it.
  struct Eingaben {
    client::Bestand items;
    client::Adresse artworkBase;
    client::Geteilt<std::vector<model::ContinueEntry>> continueWatching;
    std::int64_t artworkVersion = 0;
    client::Geteilt<model::StoredFacts> facts;
    std::vector<model::GenreSummary> genres;
    std::vector<model::BoxSet> boxSets;
    client::ShelfPreferences preferences;
    client::Geteilt<client::Zahlentabelle> watch;
    client::Geteilt<client::Zahlentabelle> watchDates;
  };

  // The watch maps in the builder's form, converted once per change of the model's map. One per model,
  // used by one build at a time.
  struct Umwandlung {
    client::Geteilt<client::Zahlentabelle> watchQuelle;
    client::Anteile watch;
    client::Geteilt<client::Zahlentabelle> datenQuelle;
    client::Anteile daten;
    bool umgewandelt = false;
  };
  // What one build hands back to be folded in.
  struct Bau {
    std::optional<client::ShelfEntry> buehne;
    std::vector<client::Shelf> zeilen;
    std::vector<std::vector<client::Shelf::Jump>> spruenge;  // of each row, in the same order
    bool leer = true;  // no row at all before the stage was split off
  };

  explicit Regalmodell(QObject* eltern = nullptr);
  ~Regalmodell() override;

  // Builds rows and stage from the inputs; any thread, no state of a Regalmodell touched.
  static Bau baueZeilen(const Eingaben& eingaben, Umwandlung& umwandlung);
  // Folds a build in; the interface's thread.
  void uebernimm(Bau bau);
  // Both at once, here; for tests.
  void baue(const Eingaben& eingaben);

  int count() const { return static_cast<int>(zeilen_.size()); }
  bool leer() const { return regaleLeer_; }
  QVariant buehne() const { return buehne_; }
  int aufbauten() const { return aufbauten_; }
  const std::optional<client::ShelfEntry>& buehnenEintrag() const { return buehnenEintrag_; }

  // The row with that id, for tests; -1 when none.
  Q_INVOKABLE int stelle(const QString& id) const;

  int rowCount(const QModelIndex& eltern = {}) const override;
  QVariant data(const QModelIndex& index, int rolle) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();
  void buehneChanged();
  void aufgebaut();

 private:
  friend struct RegalZugang;
  // A row keeps only its head; its tiles live once, in its tile list. `neu` carries a new build's tiles
  // until the list takes them over.
  struct Zeile {
    std::string id;
    client::Shelf::Kind kind = client::Shelf::Kind::continueWatching;
    std::vector<client::Shelf::Jump> spruenge;
    Kachelliste* kacheln = nullptr;
    std::vector<client::ShelfEntry> neu;
  };
  std::vector<Zeile> zeilen_;
  std::optional<client::ShelfEntry> buehnenEintrag_;
  QVariant buehne_;
  bool regaleLeer_ = true;
  int aufbauten_ = 0;
  Umwandlung umwandlung_;
};

}  // namespace mavo::ui
