// The navigation path as a list model.
#include "MavoUI/Pfad.hpp"

#include <algorithm>

namespace mavo::ui {

// Keeps the navigation targets in a vector and announces each change to the views as a row change
// followed by tiefeChanged. Targets are added only at the end, and every removal runs through
// kuerzeAuf(), so the path changes only at its tail.
Pfad::Pfad(QObject* eltern) : QAbstractListModel(eltern) {}

void Pfad::haengeAn(const ZielWert& ziel) {
  if (!ziel.ziel()) return;
  const int stelle = tiefe();
  beginInsertRows({}, stelle, stelle);
  ziele_.push_back(*ziel.ziel());
  endInsertRows();
  emit tiefeChanged();
}

void Pfad::nimmWeg(int anzahl) {
  kuerzeAuf(tiefe() - std::max(anzahl, 0));
}

void Pfad::kuerzeAuf(int neu) {
  neu = std::max(neu, 0);
  // Nothing to cut: returning here avoids an empty row range, which beginRemoveRows() does not
  // allow, and a needless signal. With two targets, nimmWeg(5) asks for -3, which is raised to 0
  // and empties the path.
  if (neu >= tiefe()) return;
  beginRemoveRows({}, neu, tiefe() - 1);
  ziele_.erase(ziele_.begin() + neu, ziele_.end());
  endRemoveRows();
  emit tiefeChanged();
}

void Pfad::leere() {
  kuerzeAuf(0);
}

ZielWert Pfad::ziel(int index) const {
  if (index < 0 || index >= tiefe()) return {};
  return ZielWert(ziele_[static_cast<std::size_t>(index)]);
}

ZielWert Pfad::letztes() const {
  return ziel(tiefe() - 1);
}

int Pfad::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : tiefe();
}

QVariant Pfad::data(const QModelIndex& index, int rolle) const {
  if (!index.isValid() || index.row() >= tiefe()) return {};
  const ZielWert wert(ziele_[static_cast<std::size_t>(index.row())]);
  switch (rolle) {
    case ZielRolle:
      return QVariant::fromValue(wert);
    case FallRolle:
      return wert.fall();
    case SchluesselRolle:
      return wert.schluessel();
    default:
      return {};
  }
}

QHash<int, QByteArray> Pfad::roleNames() const {
  return {{ZielRolle, "ziel"}, {FallRolle, "fall"}, {SchluesselRolle, "schluessel"}};
}

}  // namespace mavo::ui
