// Sorting a collection grid: the four sort keys with their labels, the order they give a list of tiles, and
// the caption each key puts under a tile.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoClient/Shelf.hpp"
#include "MavoModel/Json.hpp"

namespace mavo::client {

enum class SortCriterion { year, title, rating, runtime };

// The localised label of the picker.
std::string label(SortCriterion criterion);
// The direction in which a grid first shows the key: ascending only for the title.
bool startsAscending(SortCriterion criterion);

namespace ShelfSorting {

// A stably sorted copy. Titles case-insensitively by the current locale; years, ratings and running times
// with entries lacking the value last (a rating that is not a number is none); ties by id ascending in
// both directions.
std::vector<ShelfEntry> sorted(std::vector<ShelfEntry> entries, SortCriterion by, bool ascending);
// The caption the key gives a tile: the year, the subtitle, the rating with one decimal, the minutes; "—"
// when the value is missing.
std::string label(const ShelfEntry& entry, SortCriterion criterion);

}  // namespace ShelfSorting

}  // namespace mavo::client

namespace mavo::model {

template <>
struct Faelle<client::SortCriterion> {
  using E = client::SortCriterion;
  static constexpr std::array<std::pair<E, std::string_view>, 4> faelle{
      {{E::year, "year"}, {E::title, "title"}, {E::rating, "rating"}, {E::runtime, "runtime"}}};
};

}  // namespace mavo::model
