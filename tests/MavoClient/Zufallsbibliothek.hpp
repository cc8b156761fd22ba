// Seeded random libraries for the differential test and the benchmark: films, series with seasons and
// extras, facts, watch state, continue entries, genres, box sets and preferences. The wild variant adds
// what real data holds now and then: NaN fractions, dates and ratings, blank and variant series names,
// duplicate files, broken ids, endless continue entries.
#pragma once

#include <cstdint>
#include <vector>

#include "MavoClient/ShelfBuilder.hpp"

namespace mavo::test {

struct Bibliothek {
  std::vector<model::MediaItem> items;
  std::vector<model::ContinueEntry> weiter;
  model::StoredFacts facts;
  std::vector<model::GenreSummary> genres;
  std::vector<model::BoxSet> boxSets;
  client::ShelfPreferences preferences;
  client::Anteile watch;
  client::Anteile watchDates;
  client::Adresse basis;
  std::int64_t version = 0;
};

struct Umfang {
  int filme = 0;
  int folgen = 0;
  int serien = 1;
  int gesehen = 0;  // entries in the watch fractions
  bool wild = false;
};

Bibliothek zufallsbibliothek(std::uint64_t samen, const Umfang& umfang);

}  // namespace mavo::test
