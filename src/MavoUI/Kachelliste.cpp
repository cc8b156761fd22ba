// The tiles of a row as a list model, folded in by id.
#include "MavoUI/Kachelliste.hpp"

#include <QVariantMap>

#include "MavoClient/Ziel.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoUI/Kachel.hpp"
#include "MavoUI/Listenabgleich.hpp"
#include "MavoUI/ZielWert.hpp"

namespace mavo::ui {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

Kachelliste::Kachelliste(QObject* eltern) : QAbstractListModel(eltern) {}

void Kachelliste::setzeEintraege(std::vector<client::ShelfEntry> eintraege, bool bekannteUnveraendert) {
  const auto vorher = eintraege_.size();
  Zeilenzugang<Kachelliste> zugang(*this);
  gleicheAb(
      eintraege_, std::move(eintraege), zugang,
      [](const client::ShelfEntry& e) -> const std::string& { return e.id; },
      [bekannteUnveraendert](client::ShelfEntry& alt, client::ShelfEntry&& neu) {
        if (bekannteUnveraendert || alt == neu) return false;
        alt = std::move(neu);
        return true;
      });
  if (eintraege_.size() != vorher) emit countChanged();
}

void Kachelliste::ordneNeu(
    const std::function<std::vector<client::ShelfEntry>(std::vector<client::ShelfEntry>)>& ordnung) {
  const auto vorher = eintraege_.size();
  beginResetModel();
  eintraege_ = ordnung(std::move(eintraege_));
  endResetModel();
  if (eintraege_.size() != vorher) emit countChanged();
}

int Kachelliste::stelle(const QString& id) const {
  const std::string gesucht = id.toStdString();
  for (std::size_t i = 0; i < eintraege_.size(); ++i)
    if (eintraege_[i].id == gesucht) return static_cast<int>(i);
  return -1;
}

int Kachelliste::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : count();
}

QVariant Kachelliste::data(const QModelIndex& index, int rolle) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto& e = eintraege_[static_cast<std::size_t>(index.row())];
  switch (rolle) {
    case IdRolle:
      return q(e.id);
    case KachelRolle:
      return QVariant::fromValue(Kachel::aus(e));
    case ZielRolle:
      return QVariant::fromValue(ZielWert(client::Ziel(e)));
    case KorrekturRolle:
      return zuordnungsziel(e);
    case TitelRolle:
      return q(e.title);
  }
  return {};
}

QHash<int, QByteArray> Kachelliste::roleNames() const {
  return {{IdRolle, "eintragId"},
          {KachelRolle, "kachel"},
          {ZielRolle, "ziel"},
          {KorrekturRolle, "korrektur"},
          {TitelRolle, "titel"}};
}

QVariant zuordnungsziel(const client::ShelfEntry& eintrag) {
  const auto serie = [](const std::string& schluessel, const std::string& name) {
    return QVariant(QVariantMap{{"fall", "serie"},
                                {"schluessel", q(schluessel)},
                                {"name", q(name)},
                                {"id", q("serie:" + schluessel)}});
  };
  if (const auto* s = eintrag.target.series()) return serie(s->id, s->name);
  if (const auto* item = eintrag.target.movie()) {
    if (item->kind.episodeInfo)
      return serie(model::SeriesKey::make(item->kind.episodeInfo->series), item->kind.episodeInfo->series);
    const std::string name = item->metadata.title ? *item->metadata.title : item->fileName();
    const std::string id = item->id.description();
    return QVariant(
        QVariantMap{{"fall", "film"}, {"mediaID", q(id)}, {"name", q(name)}, {"id", q("film:" + id)}});
  }
  return {};
}

}  // namespace mavo::ui
