// The home rows: built once per input change, folded in by id.
#include "MavoUI/Regalmodell.hpp"

#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>

#include "MavoClient/Ziel.hpp"
#include "MavoUI/Listenabgleich.hpp"
#include "MavoUI/ZielWert.hpp"

namespace mavo::ui {

namespace {

// Builds the home rows and the stage from the inputs and folds them into the list model.
// baueZeilen() does the costly part without touching a model; uebernimm() then compares the result
// with the held rows by id and passes it to gleicheAb(), which reports its edits through
// RegalZugang. Each held row owns its head, while its tiles live in a Kachelliste that outlasts
// the builds as long as the row stays. The model is the parent of these lists, and lists that lose
// their row are deleted later.
QString q(const std::string& s) {
  return QString::fromStdString(s);
}

bool breit(client::Shelf::Kind art) {
  // Only these three rows get wide tiles; the kind's own wide flag is not used here.
  const auto roh = art.rawValue();
  return roh == "continueWatching" || roh == "upNext" || roh == "epochs";
}

QVariantList spruenge(const std::vector<client::Shelf::Jump>& sprungliste) {
  QVariantList aus;
  for (const auto& s : sprungliste) aus.push_back(QVariantMap{{"label", q(s.label)}, {"entryID", q(s.entryID)}});
  return aus;
}

QVariant buehneAus(const std::optional<client::ShelfEntry>& e) {
  if (!e) return {};
  // The backdrop wins over the artwork; with neither, "bild" is an empty string.
  const auto bild = e->backdropURL ? e->backdropURL : e->artworkURL;
  return QVariantMap{{"titel", q(e->title)},
                     {"unterzeile", q(e->subtitle)},
                     {"bild", bild ? q(*bild) : QString()},
                     {"ersatz", e->fallbackArtworkURL ? q(*e->fallbackArtworkURL) : QString()},
                     {"anteil", e->progress ? QVariant(*e->progress) : QVariant()},
                     {"ziel", QVariant::fromValue(ZielWert(client::Ziel(*e)))}};
}

}  // namespace

// Translates the edits of the row list into the model's begin and end signals. Tile lists that
// lose their row are gathered in `weg` and scheduled for deletion only in the destructor, after
// the edits are done; the QPointer skips a list that has died by then.
struct RegalZugang : Listenzugang {
  explicit RegalZugang(Regalmodell& m) : modell(m) {}
  void entferne(int von, int bis) override {
    modell.beginRemoveRows({}, von, bis);
    // The lists are noted while the rows still exist; afterwards nothing would lead to them.
    for (int i = von; i <= bis; ++i) weg.push_back(modell.zeilen_[static_cast<std::size_t>(i)].kacheln);
  }
  void endeEntfernen() override { modell.endRemoveRows(); }
  void fuegeEin(int von, int bis) override { modell.beginInsertRows({}, von, bis); }
  void endeEinfuegen() override { modell.endInsertRows(); }
  // Qt takes the target as the row to insert before, counted before the move: moving row 1 behind
  // row 2 needs nach = 3. It refuses a move to the row's own place (nach = von or von + 1) with
  // false, and then endMoveRows() must not follow.
  bool verschiebe(int von, int nach) override { return modell.beginMoveRows({}, von, von, {}, nach); }
  void endeVerschieben() override { modell.endMoveRows(); }
  void geaendert(int zeile) override {
    const auto stelle = modell.index(zeile);
    emit modell.dataChanged(stelle, stelle);
  }
  void setzeZurueck(bool anfang) override {
    if (anfang) {
      modell.beginResetModel();
      // Noted before the rows are replaced, so that the second call can tell which lists no row
      // holds any more.
      for (auto& z : modell.zeilen_) vorReset.push_back(z.kacheln);
      return;
    }
    // Rows taken over whole come without a tile list; each gets a fresh one. Lists no row keeps go.
    for (auto& z : modell.zeilen_) {
      if (z.kacheln) continue;
      z.kacheln = new Kachelliste(&modell);
      z.kacheln->setzeEintraege(std::move(z.neu));
      z.neu = {};
    }
    for (auto* k : vorReset) {
      const bool bleibt = std::any_of(modell.zeilen_.begin(), modell.zeilen_.end(),
                                      [k](const Regalmodell::Zeile& z) { return z.kacheln == k; });
      if (!bleibt) weg.push_back(k);
    }
    modell.endResetModel();
  }
  ~RegalZugang() override {
    for (auto& k : weg)
      if (k) k->deleteLater();
  }
  Regalmodell& modell;
  std::vector<QPointer<Kachelliste>> weg;
  std::vector<Kachelliste*> vorReset;
};

Regalmodell::Regalmodell(QObject* eltern) : QAbstractListModel(eltern) {}

Regalmodell::~Regalmodell() = default;

namespace {

const client::Anteile& anteile(const client::Geteilt<client::Zahlentabelle>& tabelle,
                               client::Geteilt<client::Zahlentabelle>& quelle, client::Anteile& ziel,
                               bool umgewandelt) {
  // The flag forces the first conversion, when `quelle` and `ziel` hold nothing converted yet.
  // After that the stored result serves as long as the table is still the same one.
  if (umgewandelt && tabelle.selbes(quelle)) return ziel;
  quelle = tabelle;
  ziel = client::Anteile(tabelle->begin(), tabelle->end());
  return ziel;
}

}  // namespace

Regalmodell::Bau Regalmodell::baueZeilen(const Eingaben& e, Umwandlung& u) {
  const auto& watch = anteile(e.watch, u.watchQuelle, u.watch, u.umgewandelt);
  const auto& daten = anteile(e.watchDates, u.datenQuelle, u.daten, u.umgewandelt);
  // Set only after both calls: set earlier, it could let the second table skip its first
  // conversion.
  u.umgewandelt = true;
  // Without items the build goes on with an empty library.
  const auto items = e.items ? e.items : client::teile({});
  auto regale = client::ShelfBuilder::shelves(items, e.artworkBase, *e.continueWatching, e.artworkVersion, *e.facts,
                                              e.genres, e.boxSets, e.preferences, watch, daten);
  Bau bau;
  // Read before the move below gives `regale` away, so a shelf that goes to the stage still
  // counts.
  bau.leer = regale.empty();
  auto geteilt = client::ShelfBuilder::buehneUndZeilen(std::move(regale), e.preferences.buehne);
  bau.buehne = std::move(geteilt.buehne);
  bau.zeilen = std::move(geteilt.zeilen);
  bau.spruenge.reserve(bau.zeilen.size());
  // The jump marks are worked out here to keep that work off the interface's thread; uebernimm()
  // pairs them with the rows by position.
  for (const auto& r : bau.zeilen) bau.spruenge.push_back(r.jumps());
  return bau;
}

void Regalmodell::baue(const Eingaben& e) {
  uebernimm(baueZeilen(e, umwandlung_));
}

void Regalmodell::uebernimm(Bau bau) {
  ++aufbauten_;
  const bool warLeer = regaleLeer_;
  regaleLeer_ = bau.leer;
  // An equal stage keeps its QVariant and sends no signal, so its bindings are not evaluated
  // again.
  if (bau.buehne != buehnenEintrag_) {
    buehnenEintrag_ = std::move(bau.buehne);
    buehne_ = buehneAus(buehnenEintrag_);
    emit buehneChanged();
  }
  std::vector<Zeile> neu;
  neu.reserve(bau.zeilen.size());
  for (std::size_t i = 0; i < bau.zeilen.size(); ++i) {
    auto& r = bau.zeilen[i];
    Zeile z{std::move(r.id), r.kind, std::move(bau.spruenge[i]), nullptr, std::move(r.entries)};
    // A known row travels without a list, its tiles waiting in `neu` for the list already on
    // screen. An unknown row gets its list now, because it is inserted whole and a delegate may
    // ask for the tiles at once.
    const bool bekannt =
        std::any_of(zeilen_.begin(), zeilen_.end(), [&](const Zeile& alt) { return alt.id == z.id; });
    if (!bekannt) {
      z.kacheln = new Kachelliste(this);
      z.kacheln->setzeEintraege(std::move(z.neu));
      z.neu = {};
    }
    neu.push_back(std::move(z));
  }
  const auto vorher = zeilen_.size();
  {
    // The block ends the helper's life before the signals below, which schedules the dropped lists
    // for deletion.
    RegalZugang zugang(*this);
    gleicheAb(
        zeilen_, std::move(neu), zugang, [](const Zeile& z) -> const std::string& { return z.id; },
        [](Zeile& alt, Zeile&& n) {
          // A row that stays hands its tiles to its list, which keeps every tile that did not change.
          alt.kacheln->setzeEintraege(std::move(n.neu));
          // Compared before the old head is overwritten. A change in the tiles alone gives false,
          // since the tile list has already taken it over.
          const bool kopfAnders = alt.kind != n.kind || alt.spruenge != n.spruenge;
          alt.kind = n.kind;
          alt.spruenge = std::move(n.spruenge);
          return kopfAnders;
        });
  }
  // The signal also serves `leer`, which can flip while the number of rows stays the same. One row
  // replaced by another leaves both as they were and sends nothing.
  if (zeilen_.size() != vorher || warLeer != regaleLeer_) emit countChanged();
  emit aufgebaut();
}

int Regalmodell::stelle(const QString& id) const {
  const std::string gesucht = id.toStdString();
  for (std::size_t i = 0; i < zeilen_.size(); ++i)
    if (zeilen_[i].id == gesucht) return static_cast<int>(i);
  return -1;
}

int Regalmodell::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : count();
}

QVariant Regalmodell::data(const QModelIndex& index, int rolle) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto& z = zeilen_[static_cast<std::size_t>(index.row())];
  switch (rolle) {
    case IdRolle:
      return q(z.id);
    case ArtRolle:
      return q(std::string(z.kind.rawValue()));
    case TitelRolle:
      return q(z.kind.title());
    case BreitRolle:
      return breit(z.kind);
    case EintraegeRolle:
      // Passed as QObject*, which QML takes as an object; a row that stays returns the same
      // pointer after a folded build.
      return QVariant::fromValue(static_cast<QObject*>(z.kacheln));
    case SpruengeRolle:
      return spruenge(z.spruenge);
    case SprungsymbolRolle:
      return z.kind == client::Shelf::Kind::boxsets;
  }
  return {};
}

QHash<int, QByteArray> Regalmodell::roleNames() const {
  return {{IdRolle, "regalId"},         {ArtRolle, "art"},           {TitelRolle, "titel"},
          {BreitRolle, "breit"},        {EintraegeRolle, "eintraege"}, {SpruengeRolle, "spruenge"},
          {SprungsymbolRolle, "sprungsymbol"}};
}

}  // namespace mavo::ui
