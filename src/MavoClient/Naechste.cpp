// The up-next row: for every followed series (an episode watched, none half watched, one left after the last
// watched), the episode after the last watched one; most recently watched series first, then by name.
#include <algorithm>
#include <cmath>
#include <limits>

#include "MavoClient/ShelfBuilderIntern.hpp"
#include "MavoClient/Teilarbeit.hpp"

namespace mavo::client::ShelfBuilder::intern {

Sehstand::Sehstand(const Bestand& items, const Anteile& watch) : watch_(watch) {
  const auto& liste = *items;
  werte_.resize(liste.size());
  // In pieces on several threads: one lookup per item of a large list.
  constexpr std::size_t je = 8192;
  verteile(stueckzahl(liste.size(), je), [&](std::size_t s) {
    for (std::size_t i = s * je, ende = std::min(liste.size(), (s + 1) * je); i < ende; ++i) {
      const auto* a = watch_.finde(liste[i].id.rawValue);
      werte_[i] = a ? *a : std::numeric_limits<double>::quiet_NaN();
    }
  });
  anfang_ = reinterpret_cast<std::uintptr_t>(liste.data());
  ende_ = reinterpret_cast<std::uintptr_t>(liste.data() + liste.size());
}

double Sehstand::operator()(const model::MediaItem& item) const {
  auto p = reinterpret_cast<std::uintptr_t>(&item);
  if (p >= anfang_ && p < ende_) return werte_[(p - anfang_) / sizeof(model::MediaItem)];
  const auto* a = watch_.finde(item.id.rawValue);
  return a ? *a : std::numeric_limits<double>::quiet_NaN();
}

std::vector<Medium> naechsteFolgen(const std::vector<SerieRef>& serien,
                                   const std::vector<Kollationsschluessel>& namen, const Sehstand& watch,
                                   const Anteile& watchDates) {
  struct Kandidat {
    Medium folge;
    double zuletzt;
  };
  std::vector<Kollationsschluessel> serie;  // the key of each candidate's series name
  std::vector<Kandidat> kandidaten;
  std::vector<const Medium*> regulaer;
  std::vector<model::WatchState::Fall> zustand;
  for (std::size_t n = 0; n < serien.size(); ++n) {
    const auto& s = serien[n];
    // The episodes are in episode order already; leaving out the extras keeps it.
    regulaer.clear();
    for (const auto& e : s->episodes)
      if (e->kind.isEpisode() && e->kind.episodeInfo->season != 0) regulaer.push_back(&e);
    if (regulaer.empty()) continue;
    zustand.clear();
    bool halb = false;
    std::optional<std::size_t> letzteGesehene;
    for (std::size_t i = 0; i < regulaer.size(); ++i) {
      auto z = model::WatchState(watch(**regulaer[i])).fall();
      zustand.push_back(z);
      if (z == model::WatchState::Fall::partial) halb = true;
      if (z == model::WatchState::Fall::watched) letzteGesehene = i;
    }
    if (halb || !letzteGesehene || *letzteGesehene + 1 == regulaer.size()) continue;
    double zuletzt = 0;
    bool datiert = false;
    for (std::size_t i = 0; i < regulaer.size(); ++i) {
      if (zustand[i] != model::WatchState::Fall::watched) continue;
      auto it = watchDates.find((*regulaer[i])->id.rawValue);
      // A date that is not a number is no date.
      if (it == watchDates.end() || std::isnan(it->second)) continue;
      zuletzt = datiert ? std::max(zuletzt, it->second) : it->second;
      datiert = true;
    }
    kandidaten.push_back(Kandidat{*regulaer[*letzteGesehene + 1], zuletzt});
    serie.push_back(namen[n]);
  }

  sortiereNachSchluesseln(kandidaten, serie,
                          [](const Kollationsschluessel& ka, const Kandidat& a,
                             const Kollationsschluessel& kb, const Kandidat& b) {
                            if (a.zuletzt != b.zuletzt) return a.zuletzt > b.zuletzt;
                            return ka < kb;
                          });
  std::vector<Medium> aus;
  aus.reserve(kandidaten.size());
  for (auto& k : kandidaten) aus.push_back(std::move(k.folge));
  return aus;
}

}  // namespace mavo::client::ShelfBuilder::intern
