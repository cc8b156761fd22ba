// The home rows of one library: continue watching, up next, new and unwatched series and films, series,
// films, box sets, epochs and genres, each a Shelf of tiles; the stage entry split off the rows; the tiles of
// a collection grid. Pure operations; every call builds everything from scratch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MavoClient/Bildadressen.hpp"
#include "MavoClient/Shelf.hpp"
#include "MavoClient/ShelfPreferences.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/Epoch.hpp"
#include "MavoModel/Genres.hpp"

namespace mavo::client {

// Watch fractions (1 = watched to the end) or last-watched times (seconds; larger is later) by media id.
using Anteile = std::unordered_map<std::string, double>;

struct BuehneUndZeilen {
  std::optional<ShelfEntry> buehne;
  std::vector<Shelf> zeilen;
  bool operator==(const BuehneUndZeilen&) const = default;
};

namespace ShelfBuilder {

// All rows with at least one tile, hidden ones left out, in the preferences' full order.
std::vector<Shelf> shelves(const Bestand& items, const Adresse& artworkBase,
                           const std::vector<model::ContinueEntry>& continueWatching,
                           std::int64_t artworkVersion, const model::StoredFacts& facts,
                           const std::vector<model::GenreSummary>& genres,
                           const std::vector<model::BoxSet>& boxSets, const ShelfPreferences& preferences,
                           const Anteile& watch, const Anteile& watchDates);
// The same over a plain list, which is shared once for the tiles.
std::vector<Shelf> shelves(const std::vector<model::MediaItem>& items, const Adresse& artworkBase,
                           const std::vector<model::ContinueEntry>& continueWatching,
                           std::int64_t artworkVersion, const model::StoredFacts& facts,
                           const std::vector<model::GenreSummary>& genres,
                           const std::vector<model::BoxSet>& boxSets, const ShelfPreferences& preferences,
                           const Anteile& watch, const Anteile& watchDates);

// The stage (the first continue tile) and the rows below it.
BuehneUndZeilen buehneUndZeilen(std::vector<Shelf> zeilen, bool zeigeBuehne);
// The tiles of a collection grid: those of the series and films rows if there are any, else of all rows;
// each id once.
std::vector<ShelfEntry> alleEintraege(const std::vector<Shelf>& aus);
// The index letter of a title: its first letter folded and upper-cased, or "#".
std::string initial(std::string_view of);
// The tiles of the series and films rows whose year lies in the epoch.
std::vector<ShelfEntry> entries(const model::Epoch& forEpoch, const std::vector<Shelf>& in);

// For every followed series the episode after the last watched one, most recently watched series first.
std::vector<Medium> naechsteFolgen(const Bestand& in, const Anteile& watch, const Anteile& watchDates);
std::vector<Medium> naechsteFolgen(const std::vector<model::MediaItem>& in, const Anteile& watch,
                                   const Anteile& watchDates);

// "%lld Titel" for the current languages, the count grouped by the locale ("50.000 Titel").
std::string titelzahl(std::int64_t anzahl);

}  // namespace ShelfBuilder

// The localised name of an epoch; every id outside the table is named as the 2020s.
std::string title(const model::Epoch& epoch);

}  // namespace mavo::client
