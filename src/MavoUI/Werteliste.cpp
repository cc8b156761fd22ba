// The list model of small records: whole lists in, row-wise changes out.
#include "MavoUI/Werteliste.hpp"

#include <algorithm>

namespace mavo::ui {

Werteliste::Werteliste(QList<QByteArray> rollen, QObject* eltern)
    : QAbstractListModel(eltern), rollen_(std::move(rollen)) {}

void Werteliste::setzeZeilen(QList<Zeile> zeilen) {
  const auto alt = zeilen_.size();
  const auto neu = zeilen.size();
  const auto gemeinsam = std::min(alt, neu);
  if (neu < alt) {
    beginRemoveRows({}, static_cast<int>(neu), static_cast<int>(alt - 1));
    zeilen_.resize(neu);
    endRemoveRows();
  }
  for (qsizetype i = 0; i < gemeinsam; ++i) {
    if (zeilen_[i] == zeilen[i]) continue;
    zeilen_[i] = zeilen[i];
    const auto stelle = index(static_cast<int>(i));
    emit dataChanged(stelle, stelle);
  }
  if (neu > alt) {
    beginInsertRows({}, static_cast<int>(alt), static_cast<int>(neu - 1));
    for (qsizetype i = alt; i < neu; ++i) zeilen_.push_back(std::move(zeilen[i]));
    endInsertRows();
  }
  if (neu != alt) emit countChanged();
}

QVariantMap Werteliste::zeile(int index) const {
  QVariantMap aus;
  if (index < 0 || index >= zeilen_.size()) return aus;
  for (qsizetype r = 0; r < rollen_.size(); ++r)
    aus.insert(QString::fromLatin1(rollen_[r]), zeilen_[index].value(r));
  return aus;
}

int Werteliste::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : static_cast<int>(zeilen_.size());
}

QVariant Werteliste::data(const QModelIndex& index, int rolle) const {
  const int spalte = rolle - Qt::UserRole;
  if (!index.isValid() || index.row() >= zeilen_.size() || spalte < 0 || spalte >= rollen_.size()) return {};
  return zeilen_[index.row()].value(spalte);
}

QHash<int, QByteArray> Werteliste::roleNames() const {
  QHash<int, QByteArray> namen;
  for (qsizetype r = 0; r < rollen_.size(); ++r) namen.insert(Qt::UserRole + static_cast<int>(r), rollen_[r]);
  return namen;
}

}  // namespace mavo::ui
