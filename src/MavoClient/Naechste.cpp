// The up-next row: for every followed series (an episode watched, none half watched, one left after the last
// watched), the episode after the last watched one; most recently watched series first, then by name.
#include <algorithm>
#include <cmath>

#include "MavoClient/ShelfBuilderIntern.hpp"

namespace mavo::client::ShelfBuilder::intern {

std::vector<Medium> naechsteFolgen(const std::vector<SerieRef>& serien, const Anteile& watch,
                                   const Anteile& watchDates, Schluesselbund& schluessel) {
  struct Kandidat {
    Medium folge;
    double zuletzt;
    const std::string* serie;  // the display name, of the series in `serien`
  };
  std::vector<Kandidat> kandidaten;
  std::vector<const Medium*> regulaer;
  std::vector<model::WatchState::Fall> zustand;
  for (const auto& s : serien) {
    // The episodes are in episode order already; leaving out the extras keeps it.
    regulaer.clear();
    for (const auto& e : s->episodes)
      if (e->kind.isEpisode() && e->kind.episodeInfo->season != 0) regulaer.push_back(&e);
    if (regulaer.empty()) continue;
    zustand.clear();
    bool halb = false;
    std::optional<std::size_t> letzteGesehene;
    for (std::size_t i = 0; i < regulaer.size(); ++i) {
      auto it = watch.find((*regulaer[i])->id.rawValue);
      auto z = model::WatchState(it == watch.end() ? std::nullopt : std::optional<double>(it->second)).fall();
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
    kandidaten.push_back(Kandidat{*regulaer[*letzteGesehene + 1], zuletzt, &s->name});
  }

  sortiereNachSchluessel(
      kandidaten, [&](const Kandidat& k) { return &schluessel(*k.serie); },
      [](const std::string* ka, const Kandidat& a, const std::string* kb, const Kandidat& b) {
        if (a.zuletzt != b.zuletzt) return a.zuletzt > b.zuletzt;
        return *ka < *kb;
      });
  std::vector<Medium> aus;
  aus.reserve(kandidaten.size());
  for (auto& k : kandidaten) aus.push_back(std::move(k.folge));
  return aus;
}

}  // namespace mavo::client::ShelfBuilder::intern
