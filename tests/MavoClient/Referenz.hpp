// A naive reference of the home rows, written as plainly as the rules read: the collator inside every
// comparison, no memo of keys, the series grouped twice (rows and up next), every item and series copied.
// The differential test compares the real builder with it; the benchmark measures against it.
#pragma once

#include <vector>

#include "MavoClient/ShelfBuilder.hpp"

namespace mavo::test::referenz {

std::vector<client::SeriesGrouping::Series> group(const std::vector<model::MediaItem>& items);
std::vector<model::MediaItem> movies(const std::vector<model::MediaItem>& items);
std::vector<model::MediaItem> naechsteFolgen(const std::vector<model::MediaItem>& items,
                                             const client::Anteile& watch, const client::Anteile& watchDates);
std::vector<client::Shelf> shelves(const std::vector<model::MediaItem>& items,
                                   const client::Adresse& artworkBase,
                                   const std::vector<model::ContinueEntry>& continueWatching,
                                   std::int64_t artworkVersion, const model::StoredFacts& facts,
                                   const std::vector<model::GenreSummary>& genres,
                                   const std::vector<model::BoxSet>& boxSets,
                                   const client::ShelfPreferences& preferences, const client::Anteile& watch,
                                   const client::Anteile& watchDates);
// Title order of a grid, ascending or descending.
std::vector<client::ShelfEntry> nachTitel(std::vector<client::ShelfEntry> kacheln, bool aufsteigend);

}  // namespace mavo::test::referenz
