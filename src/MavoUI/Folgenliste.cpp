// The episode rows of a series page, folded in by id.
#include "MavoUI/Folgenliste.hpp"

#include "MavoUI/Listenabgleich.hpp"

namespace mavo::ui {

Folgenliste::Folgenliste(QObject* eltern) : QAbstractListModel(eltern) {}

void Folgenliste::setzeZeilen(std::vector<Folgenzeile> zeilen) {
  const auto vorher = zeilen_.size();
  Zeilenzugang<Folgenliste> zugang(*this);
  gleicheAb(
      zeilen_, std::move(zeilen), zugang, [](const Folgenzeile& z) -> const std::string& { return z.id; },
      [](Folgenzeile& alt, Folgenzeile&& neu) {
        if (alt == neu) return false;
        alt = std::move(neu);
        return true;
      });
  if (zeilen_.size() != vorher) emit countChanged();
}

int Folgenliste::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : count();
}

QVariant Folgenliste::data(const QModelIndex& index, int rolle) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto& z = zeilen_[static_cast<std::size_t>(index.row())];
  switch (rolle) {
    case IdRolle:
      return QString::fromStdString(z.id);
    case AbschnittRolle:
      return z.abschnitt;
    case TitelRolle:
      return z.titel;
    case DauerRolle:
      return z.dauer;
    case BildRolle:
      return z.bild;
    case ErsatzRolle:
      return z.ersatz;
    case AnteilRolle:
      return z.anteil;
    case GesehenRolle:
      return z.gesehen;
    default:
      return {};
  }
}

QHash<int, QByteArray> Folgenliste::roleNames() const {
  return {{IdRolle, "mediaID"},    {AbschnittRolle, "abschnitt"}, {TitelRolle, "titel"},
          {DauerRolle, "dauer"},   {BildRolle, "bild"},           {ErsatzRolle, "ersatz"},
          {AnteilRolle, "anteil"}, {GesehenRolle, "gesehen"}};
}

}  // namespace mavo::ui
