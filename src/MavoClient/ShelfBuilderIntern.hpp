// What the parts of the home row builder share among themselves: the texts of one build, the tile
// orders, the up-next selection over grouped series, and the epochs row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MavoClient/Kennungsindex.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "MavoClient/Sortierschluessel.hpp"

namespace mavo::client::ShelfBuilder::intern {

using SerieRef = std::shared_ptr<const SeriesGrouping::Series>;

// The catalogue texts of one build, looked up once.
struct Bautexte {
  std::string nochMinuten;       // continue.remaining
  std::string folgeNochMinuten;  // continue.episode.remaining
  std::string naechsteFolge;     // upnext.episode
  std::string titelzahl;         // genre.count
  std::string folgenzahl;        // episode.count
  static Bautexte laden();
  // "<n> Titel", "<n> Folgen", the number grouped by the locale.
  std::string titel(std::int64_t anzahl) const;
  std::string folgen(std::int64_t anzahl) const;
};

// Watch fractions of the items of one shared list, looked up once per item; NaN where there is none, which
// every rule reads as it reads a missing entry (unwatched, not seen, not started).
class Sehstand {
 public:
  Sehstand(const Bestand& items, const Anteile& watch);
  double operator()(const model::MediaItem& item) const;

 private:
  std::uintptr_t anfang_ = 0;
  std::uintptr_t ende_ = 0;
  std::vector<double> werte_;
  Kennungsindex<double> watch_;
};

// The up-next selection over series as SeriesGrouping::group gives them, with the keys of their names.
std::vector<Medium> naechsteFolgen(const std::vector<SerieRef>& serien,
                                   const std::vector<Kollationsschluessel>& namen, const Sehstand& watch,
                                   const Anteile& watchDates);

// The epochs row from the tiles T (film tiles, then series tiles); none when no tile lies in an epoch.
std::optional<Shelf> epochenzeile(const std::vector<const ShelfEntry*>& t, const Bautexte& texte);

// A rating that is a number; NaN is no rating.
inline std::optional<double> bewertung(std::optional<double> r) {
  if (r && *r != *r) return std::nullopt;
  return r;
}

}  // namespace mavo::client::ShelfBuilder::intern
