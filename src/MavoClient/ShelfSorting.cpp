// Grid sorting: one stable sort per key with the missing values last, captions with ICU numbers.
#include "MavoClient/ShelfSorting.hpp"

#include <cmath>

#include "MavoClient/Sortierschluessel.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoPlattform/Zahlformat.hpp"

namespace mavo::client {

namespace {

// Orders the tiles of a grid by one of four keys and gives the texts that go with the key. Titles
// are compared by collation keys made beforehand; year, running time and rating share nachWert,
// which takes a function returning an optional value. Sorting and caption read the rating through
// the same helper, so a tile sorted as unrated also shows the dash.
constexpr std::string_view strich = "\u2014";

std::optional<double> bewertung(const ShelfEntry& e) {
  // NaN compares false with every number, so letting it through would make it tie with all ratings
  // and break the strict order the sort relies on.
  if (e.rating && std::isnan(*e.rating)) return std::nullopt;
  return e.rating;
}

template <class Wert>
void nachWert(std::vector<ShelfEntry>& liste, bool aufsteigend, Wert&& wert) {
  sortiereNachSchluessel(
      liste, [&](const ShelfEntry& e) { return wert(e); },
      [&](const auto& wa, const ShelfEntry& a, const auto& wb, const ShelfEntry& b) {
        // Decided before the direction is looked at, so missing values stay last either way:
        // descending, 2004, 1999 and none keep none at the end.
        if (wa.has_value() != wb.has_value()) return wa.has_value();
        // Two missing values tie just as two equal ones do; the test for a missing value has to
        // come before the dereference.
        if (!wa || *wa == *wb) return a.id < b.id;
        return aufsteigend ? *wa < *wb : *wa > *wb;
      });
}

}  // namespace

std::string label(SortCriterion criterion) {
  switch (criterion) {
    case SortCriterion::year:
      return texte().text("sort.year");
    case SortCriterion::title:
      return texte().text("sort.title");
    case SortCriterion::rating:
      return texte().text("sort.rating");
    case SortCriterion::runtime:
      return texte().text("sort.runtime");
  }
  // Reached only by a value outside the enumeration.
  return {};
}

bool startsAscending(SortCriterion criterion) {
  return criterion == SortCriterion::title;
}

namespace ShelfSorting {

std::vector<ShelfEntry> sorted(std::vector<ShelfEntry> entries, SortCriterion by, bool ascending) {
  switch (by) {
    case SortCriterion::title: {
      // Titles in a grid rarely repeat: keys side by side, without a memo.
      Schluesselreihe reihe(entries.size());
      for (const auto& e : entries) reihe.fuegeHinzu(e.title);
      // The keys are views into the buffer of reihe, which may move while texts are added; hence
      // the second loop, and reihe has to outlive the sort.
      std::vector<Kollationsschluessel> schluessel;
      schluessel.reserve(entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) schluessel.push_back(reihe[i]);
      sortiereNachSchluesseln(entries, schluessel,
                              [&](const Kollationsschluessel& ka, const ShelfEntry& a,
                                  const Kollationsschluessel& kb, const ShelfEntry& b) {
                                // Descending swaps the operands instead of negating the result,
                                // which would call equal keys smaller than each other.
                                if (!(ka == kb)) return ascending ? ka < kb : kb < ka;
                                return a.id < b.id;
                              });
      break;
    }
    case SortCriterion::year:
      nachWert(entries, ascending, [](const ShelfEntry& e) { return e.year; });
      break;
    case SortCriterion::runtime:
      nachWert(entries, ascending, [](const ShelfEntry& e) { return e.runtime; });
      break;
    case SortCriterion::rating:
      nachWert(entries, ascending, bewertung);
      break;
  }
  return entries;
}

std::string label(const ShelfEntry& entry, SortCriterion criterion) {
  switch (criterion) {
    case SortCriterion::year:
      return entry.year ? std::to_string(*entry.year) : std::string(strich);
    case SortCriterion::title:
      // The subtitle is passed on as it is, without a dash in place of an empty one.
      return entry.subtitle;
    case SortCriterion::rating: {
      auto r = bewertung(entry);
      return r ? plattform::dezimalzahl(*r, 1) : std::string(strich);
    }
    case SortCriterion::runtime:
      return entry.runtime ? texte().formatiert("sort.minutes", {*entry.runtime}) : std::string(strich);
  }
  return {};
}

}  // namespace ShelfSorting

}  // namespace mavo::client
