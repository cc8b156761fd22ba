// All items as a list model, with lookups by id and by series key.
#include "MavoUI/Titelliste.hpp"

#include <QPointer>
#include <string_view>

#include "MavoModel/SeriesKey.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::ui {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

Titelliste::Titelliste(QObject* eltern) : QAbstractListModel(eltern) {}

void Titelliste::setzeTitel(client::Bestand bestand) {
  // An equal list returns before the reset, so views keep their delegates, stand_ stays as it is
  // and a built index remains in use.
  if (bestand == bestand_) return;
  // Read before the swap, because count() follows bestand_. Replacing 300 items by 300 others
  // emits standChanged but not countChanged.
  const int vorher = count();
  beginResetModel();
  bestand_ = std::move(bestand);
  endResetModel();
  ++stand_;
  // The indexes of the old list are let go on a worker, and those of the new one built there.
  QPointer<Titelliste> selbst(this);
  // The exchange empties index_ right here, not on the worker, so no lookup can pair positions of
  // the old list with the new items. The worker gets its own handle to the list and the number of
  // this change.
  plattform::Arbeiterpool::standard().gib(
      [selbst, stand = stand_, bestand = bestand_, alt = std::exchange(index_, nullptr)]() mutable {
        alt.reset();
        std::shared_ptr<const Index> neu;
        try {
          neu = baueIndex(bestand);
        } catch (...) {
          // Out of memory: the first lookup builds it.
          return;
        }
        // index_ has no lock, so the result goes back through the interface's executor instead of
        // being stored by the worker.
        hauptausfuehrer()([selbst, stand, neu = std::move(neu)]() mutable {
          // The result is dropped when the list object is gone, when a newer change came (built
          // for stand 5, now 6), or when a lookup has already built the index.
          if (selbst && selbst->stand_ == stand && !selbst->index_) selbst->index_ = std::move(neu);
        });
      });
  emit standChanged();
  if (count() != vorher) emit countChanged();
}

std::shared_ptr<const Titelliste::Index> Titelliste::baueIndex(const client::Bestand& bestand) {
  auto neu = std::make_shared<Index>();
  // No list gives an empty index rather than nullptr, so indizes() can dereference it and does not
  // build again.
  if (!bestand) return neu;
  neu->nachId.reserve(bestand->size());
  // Episodes of one series repeat its name: each name is folded once.
  std::unordered_map<std::string_view, std::vector<std::size_t>*> nachName;
  for (std::size_t i = 0; i < bestand->size(); ++i) {
    const auto& item = (*bestand)[i];
    // try_emplace keeps the first entry: with the same id at places 3 and 7, lookups give 3.
    neu->nachId.try_emplace(item.id.description(), i);
    if (!item.kind.episodeInfo) continue;
    // The view points into the item's own text, which outlives the local map of names.
    const std::string_view name = item.kind.episodeInfo->series;
    auto it = nachName.find(name);
    // Names that fold to the same key share one vector. The stored pointer survives later
    // insertions, as unordered_map does not move its elements when it rehashes.
    if (it == nachName.end()) it = nachName.emplace(name, &neu->nachSerie[model::SeriesKey::make(name)]).first;
    it->second->push_back(i);
  }
  return neu;
}

const Titelliste::Index& Titelliste::indizes() const {
  if (!index_) index_ = baueIndex(bestand_);
  return *index_;
}

int Titelliste::stelle(const QString& id) const {
  const auto& nachId = indizes().nachId;
  const auto it = nachId.find(id.toStdString());
  return it == nachId.end() ? -1 : static_cast<int>(it->second);
}

// The pointer leads into the current list; don't keep it across setzeTitel, which lets go of that
// list here.
const model::MediaItem* Titelliste::titel(const std::string& id) const {
  const auto& nachId = indizes().nachId;
  const auto it = nachId.find(id);
  return it == nachId.end() ? nullptr : &(*bestand_)[it->second];
}

std::vector<client::Medium> Titelliste::folgen(const std::string& schluessel) const {
  std::vector<client::Medium> aus;
  const auto& nachSerie = indizes().nachSerie;
  const auto it = nachSerie.find(schluessel);
  if (it == nachSerie.end()) return aus;
  aus.reserve(it->second.size());
  for (auto i : it->second) aus.push_back(client::medium(bestand_, i));
  return aus;
}

QStringList Titelliste::folgenIds(const QString& schluessel) const {
  QStringList aus;
  for (const auto& m : folgen(schluessel.toStdString())) aus.push_back(q(m->id.description()));
  return aus;
}

// A valid parent is a row of this flat list, and rows have no children.
int Titelliste::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : count();
}

QVariant Titelliste::data(const QModelIndex& index, int rolle) const {
  // Without a list count() is 0, so every row is refused before bestand_ is dereferenced.
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto& item = (*bestand_)[static_cast<std::size_t>(index.row())];
  switch (rolle) {
    case IdRolle:
      return q(item.id.description());
    case TitelRolle:
      // Only an absent title falls back to the file name; one that is present but empty is shown
      // empty.
      return item.metadata.title ? q(*item.metadata.title) : q(item.fileName());
    case DateinameRolle:
      return q(item.fileName());
    case SerieRolle:
      return item.kind.episodeInfo ? q(item.kind.episodeInfo->series) : QVariant();
    case StaffelRolle:
      return item.kind.episodeInfo ? QVariant(qint64{item.kind.episodeInfo->season}) : QVariant();
    case FolgeRolle:
      return item.kind.episodeInfo ? QVariant(qint64{item.kind.episodeInfo->episode}) : QVariant();
    case JahrRolle:
      return item.metadata.year ? QVariant(qint64{*item.metadata.year}) : QVariant();
  }
  return {};
}

QHash<int, QByteArray> Titelliste::roleNames() const {
  // Delegates bind to these names, so a renamed role has to change in the QML as well.
  return {{IdRolle, "mediaID"},     {TitelRolle, "titel"},   {DateinameRolle, "dateiname"}, {SerieRolle, "serie"},
          {StaffelRolle, "staffel"}, {FolgeRolle, "folge"}, {JahrRolle, "jahr"}};
}

}  // namespace mavo::ui
