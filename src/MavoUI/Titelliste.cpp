// All items as a list model, with lookups by id and by series key.
#include "MavoUI/Titelliste.hpp"

#include "MavoModel/SeriesKey.hpp"

namespace mavo::ui {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

Titelliste::Titelliste(QObject* eltern) : QAbstractListModel(eltern) {}

void Titelliste::setzeTitel(client::Bestand bestand) {
  if (bestand == bestand_) return;
  const int vorher = count();
  beginResetModel();
  bestand_ = std::move(bestand);
  indiziert_ = false;
  nachId_.clear();
  nachSerie_.clear();
  endResetModel();
  ++stand_;
  emit standChanged();
  if (count() != vorher) emit countChanged();
}

void Titelliste::indiziere() const {
  if (indiziert_) return;
  indiziert_ = true;
  if (!bestand_) return;
  nachId_.reserve(bestand_->size());
  for (std::size_t i = 0; i < bestand_->size(); ++i) {
    const auto& item = (*bestand_)[i];
    nachId_.try_emplace(item.id.description(), i);
    if (item.kind.episodeInfo) nachSerie_[model::SeriesKey::make(item.kind.episodeInfo->series)].push_back(i);
  }
}

int Titelliste::stelle(const QString& id) const {
  indiziere();
  const auto it = nachId_.find(id.toStdString());
  return it == nachId_.end() ? -1 : static_cast<int>(it->second);
}

const model::MediaItem* Titelliste::titel(const std::string& id) const {
  indiziere();
  const auto it = nachId_.find(id);
  return it == nachId_.end() ? nullptr : &(*bestand_)[it->second];
}

std::vector<client::Medium> Titelliste::folgen(const std::string& schluessel) const {
  indiziere();
  std::vector<client::Medium> aus;
  const auto it = nachSerie_.find(schluessel);
  if (it == nachSerie_.end()) return aus;
  aus.reserve(it->second.size());
  for (auto i : it->second) aus.push_back(client::medium(bestand_, i));
  return aus;
}

QStringList Titelliste::folgenIds(const QString& schluessel) const {
  QStringList aus;
  for (const auto& m : folgen(schluessel.toStdString())) aus.push_back(q(m->id.description()));
  return aus;
}

int Titelliste::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : count();
}

QVariant Titelliste::data(const QModelIndex& index, int rolle) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto& item = (*bestand_)[static_cast<std::size_t>(index.row())];
  switch (rolle) {
    case IdRolle:
      return q(item.id.description());
    case TitelRolle:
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
  return {{IdRolle, "mediaID"},     {TitelRolle, "titel"},   {DateinameRolle, "dateiname"}, {SerieRolle, "serie"},
          {StaffelRolle, "staffel"}, {FolgeRolle, "folge"}, {JahrRolle, "jahr"}};
}

}  // namespace mavo::ui
