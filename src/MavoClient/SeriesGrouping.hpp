// Series grouping: episodes gathered under one series key and display name, films and episodes ordered,
// the episode after a given one, seasons and extras, and readable episode titles from file names. Pure
// operations over values the caller hands in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/MediaItem.hpp"

namespace mavo::client {

// An item shared between the series and tiles that show it: one immutable copy, many readers.
using Medium = std::shared_ptr<const model::MediaItem>;
// A list of items shared the same way; its elements are handed out as Medium without copying them.
using Bestand = std::shared_ptr<const std::vector<model::MediaItem>>;

Bestand teile(std::vector<model::MediaItem> items);
// The element `index` of the list, sharing the list's ownership.
Medium medium(const Bestand& bestand, std::size_t index);

struct Kollationsschluessel;
class Schluesselreihe;

namespace SeriesGrouping {

struct Series {
  struct Season {
    std::int64_t number = 0;
    std::vector<Medium> episodes;
    bool operator==(const Season& o) const;
  };

  std::string id;                // the series key; never empty
  std::string name;              // the display name
  std::vector<Medium> episodes;  // ordered by byEpisode

  // The episodes by season number, ascending: extras (season 0) first.
  std::vector<Season> seasons() const;
  // Same key, name and episodes (items compared field by field).
  bool operator==(const Series& o) const;
};

struct Staffel {
  std::int64_t nummer = 0;     // 0: the extras
  std::vector<Medium> folgen;  // ordered by byEpisode

  bool istZusatzmaterial() const { return nummer == 0; }
  bool operator==(const Staffel& o) const;
};

// Every episode under the key of its series name; series ordered by name (case-insensitive, current
// locale), equal names by key. Films and episodes of a blank series name belong to none.
std::vector<Series> group(const Bestand& items);
std::vector<Series> group(const std::vector<model::MediaItem>& items);
// The films, ordered by sort title (the metadata title, else the file name), stable.
std::vector<Medium> movies(const Bestand& items);
std::vector<Medium> movies(const std::vector<model::MediaItem>& items);
// Season, then episode number; false whenever one of the two is a film.
bool byEpisode(const model::MediaItem& a, const model::MediaItem& b);
// The episode after `nach` in its series among `in` (extras never count), or nothing.
std::optional<model::MediaItem> naechsteFolge(const model::MediaItem& nach,
                                              std::span<const model::MediaItem> in);
std::string key(std::string_view name);
// "%lld Folgen" for the current languages.
std::string episodeCountLabel(std::int64_t anzahl);
// The name without " ,;:._-–—" at either end; unchanged when nothing would be left.
std::string aufraeumen(std::string_view name);

// Seasons and extras.
std::vector<Staffel> staffeln(std::span<const Medium> items);
std::vector<Staffel> staffeln(std::span<const model::MediaItem> items);
std::int64_t folgenzahl(std::span<const Medium> items);
std::int64_t folgenzahl(std::span<const model::MediaItem> items);
bool istZusatzmaterial(const model::MediaItem& item);
std::string zusatzmaterialTitel();

// A readable title from the file name alone: markers, the series name and episode numbers removed.
std::string episodeTitle(const model::MediaItem& item);

// The same, with the collation keys of the series names and sort titles beside the results, element by
// element, for the caller's sorts by the same texts; the keys live in `reihe`.
std::vector<Series> group(const Bestand& items, Schluesselreihe& reihe,
                          std::vector<Kollationsschluessel>& schluessel);
std::vector<Medium> movies(const Bestand& items, Schluesselreihe& reihe,
                           std::vector<Kollationsschluessel>& schluessel);

// A series of group() with its episodes as places in the list: what group() is made from.
struct Platzserie {
  std::string id;
  std::string name;
  std::vector<std::uint32_t> folgen;
};
// group() with the episodes as places, the list worked in pieces on several threads; the same series in
// the same order, with the keys of their names in `reihe`.
std::vector<Platzserie> gruppiereNachPlaetzen(const std::vector<model::MediaItem>& items, Schluesselreihe& reihe,
                                              std::vector<Kollationsschluessel>& schluessel);

}  // namespace SeriesGrouping

}  // namespace mavo::client
