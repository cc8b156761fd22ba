// Test helper: the inputs of the home row builder with defaults, and finding a row by kind.
#pragma once

#include <algorithm>
#include <vector>

#include "MavoClient/ShelfBuilder.hpp"

namespace mavo::test {

// Bundles the ten arguments of the home row builder as public fields, so a test sets just what it
// cares about and calls zeilen(), which builds the rows afresh from the current field values. The
// free functions then find a row in that result or reduce tiles and rows to strings that compare
// easily.
struct Regaleingabe {
  std::vector<model::MediaItem> items;
  client::Adresse basis = std::string("http://192.168.1.20:7847");
  std::vector<model::ContinueEntry> weiter;
  std::int64_t version = 0;
  model::StoredFacts facts;
  std::vector<model::GenreSummary> genres;
  std::vector<model::BoxSet> boxSets;
  client::ShelfPreferences preferences;
  client::Anteile watch;
  client::Anteile watchDates;

  std::vector<client::Shelf> zeilen() const {
    return client::ShelfBuilder::shelves(items, basis, weiter, version, facts, genres, boxSets, preferences,
                                         watch, watchDates);
  }
};

// The pointer leads into the vector passed in and dies with it; null means that the kind has no
// row.
inline const client::Shelf* zeile(const std::vector<client::Shelf>& zeilen, client::Shelf::Kind art) {
  auto it = std::find_if(zeilen.begin(), zeilen.end(), [&](const client::Shelf& z) { return z.kind == art; });
  return it == zeilen.end() ? nullptr : &*it;
}

inline std::vector<std::string> kennungen(const std::vector<client::ShelfEntry>& kacheln) {
  std::vector<std::string> aus;
  for (const auto& k : kacheln) aus.push_back(k.id);
  return aus;
}

inline std::vector<std::string> arten(const std::vector<client::Shelf>& zeilen) {
  std::vector<std::string> aus;
  for (const auto& z : zeilen) aus.emplace_back(z.kind.rawValue());
  return aus;
}

}  // namespace mavo::test
