// The row settings' list, folded in by kind so a moved row keeps its delegate.
#include "MavoUI/Zeilenordnung.hpp"

#include <set>

#include "MavoClient/AppModel.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Listenabgleich.hpp"

namespace mavo::ui {

Zeilenordnung::Zeilenordnung(QObject* eltern)
    : Zeilenordnung(AppModellAdapter::instanz()->modell(), eltern) {}

Zeilenordnung::Zeilenordnung(client::AppModel& modell, QObject* eltern)
    : QAbstractListModel(eltern), modell_(modell) {
  beobachtung_ = modell_.shelfPreferences.beobachte([this] { uebernimm(); });
  uebernimm();
}

void Zeilenordnung::uebernimm() {
  const auto& anordnung = modell_.shelfPreferences.get();
  std::vector<Zeile> neu;
  for (auto art : anordnung.fullOrder())
    neu.push_back({art, QString::fromStdString(art.title()), anordnung.isHidden(art)});
  const auto vorher = zeilen_.size();
  Zeilenzugang<Zeilenordnung> zugang(*this);
  gleicheAb(
      zeilen_, std::move(neu), zugang, [](const Zeile& z) { return std::string(z.art.rawValue()); },
      [](Zeile& alt, Zeile&& n) {
        if (alt == n) return false;
        alt = std::move(n);
        return true;
      });
  if (zeilen_.size() != vorher) emit countChanged();
  if (anordnung.buehne != buehne_) {
    buehne_ = anordnung.buehne;
    emit buehneChanged();
  }
}

bool Zeilenordnung::buehne() const {
  return buehne_;
}

void Zeilenordnung::setzeBuehne(bool an) {
  if (an == modell_.shelfPreferences.get().buehne) return;
  auto neu = modell_.shelfPreferences.get();
  neu.buehne = an;
  modell_.setShelfPreferences(std::move(neu));
}

void Zeilenordnung::verschiebe(int von, int nach) {
  if (von < 0 || von >= count() || nach < 0 || nach > count()) return;
  // Dropped onto its own place: nothing moves, nothing is written.
  if (nach == von || nach == von + 1) return;
  auto neu = modell_.shelfPreferences.get();
  neu.move(std::set<std::int64_t>{von}, nach);
  modell_.setShelfPreferences(std::move(neu));
}

void Zeilenordnung::schalteUm(int zeile) {
  if (zeile < 0 || zeile >= count()) return;
  auto neu = modell_.shelfPreferences.get();
  const auto art = zeilen_[static_cast<std::size_t>(zeile)].art;
  neu.setHidden(art, !neu.isHidden(art));
  modell_.setShelfPreferences(std::move(neu));
}

int Zeilenordnung::rowCount(const QModelIndex& eltern) const {
  return eltern.isValid() ? 0 : count();
}

QVariant Zeilenordnung::data(const QModelIndex& index, int rolle) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto& z = zeilen_[static_cast<std::size_t>(index.row())];
  switch (rolle) {
    case ArtRolle:
      return QString::fromUtf8(z.art.rawValue().data(), static_cast<qsizetype>(z.art.rawValue().size()));
    case TitelRolle:
      return z.titel;
    case VerstecktRolle:
      return z.versteckt;
    default:
      return {};
  }
}

QHash<int, QByteArray> Zeilenordnung::roleNames() const {
  return {{ArtRolle, "art"}, {TitelRolle, "titel"}, {VerstecktRolle, "versteckt"}};
}

}  // namespace mavo::ui
