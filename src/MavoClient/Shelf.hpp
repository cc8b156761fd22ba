// The records of the home screen: a row (Shelf) of one of eleven kinds, its tiles (ShelfEntry) with what a
// tile opens, and the row's jump buttons. Values: equality compares contents; what many tiles repeat (an
// item, a series) is shared and immutable.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "MavoClient/SeriesGrouping.hpp"
#include "MavoModel/BoxSet.hpp"
#include "MavoModel/Epoch.hpp"
#include "MavoModel/Settings.hpp"
#include "MavoModel/TileStyle.hpp"

namespace mavo::client {

struct ShelfEntry {
  struct EpisodeTally {
    std::int64_t seen = 0;
    std::int64_t total = 0;
    bool operator==(const EpisodeTally&) const = default;
  };

  // What choosing the tile opens.
  class Target {
   public:
    enum class Art { series, movie, genre, epoch, boxSet };

    static Target series(std::shared_ptr<const SeriesGrouping::Series> serie);
    static Target series(SeriesGrouping::Series serie);
    static Target movie(Medium item);
    static Target movie(model::MediaItem item);
    static Target genre(std::string name);
    static Target epoch(model::Epoch epoch);
    static Target boxSet(model::BoxSet boxSet);

    Art art() const;
    // The payload of the case, or nullptr for another case.
    const SeriesGrouping::Series* series() const;
    const model::MediaItem* movie() const;
    const std::string* genre() const;
    const model::Epoch* epoch() const;
    const model::BoxSet* boxSet() const;
    // The shared item of a movie target.
    const Medium* geteiltesItem() const;

    // Same case and equal payloads (series and items by content).
    bool operator==(const Target& o) const;

   private:
    struct Genre {
      std::string name;
      bool operator==(const Genre&) const = default;
    };
    // Every case behind one pointer: a tile holds two words for its target, whatever the case.
    using Wert =
        std::variant<std::shared_ptr<const SeriesGrouping::Series>, Medium, std::shared_ptr<const Genre>,
                     std::shared_ptr<const model::Epoch>, std::shared_ptr<const model::BoxSet>>;
    explicit Target(Wert w) : wert_(std::move(w)) {}
    Wert wert_;
  };

  std::string id;
  std::string title;
  std::string subtitle;
  Target target;
  std::string initial;
  std::optional<std::string> artworkURL;
  std::optional<std::string> fallbackArtworkURL;
  std::optional<std::string> backdropURL;
  std::optional<double> progress;
  std::optional<std::int64_t> year;
  std::optional<double> rating;
  std::optional<std::int64_t> runtime;
  model::WatchState watch;
  std::optional<EpisodeTally> watchedEpisodes;
  std::optional<model::Date> addedAt;

  // The drawn face of genre, epoch and box-set tiles; none for series and films, which show artwork.
  std::optional<model::TileStyle> kachelstil() const;
  // The fraction for the progress stripe: progress, else a partial watch state's fraction above 0.
  std::optional<double> fortschritt() const;

  bool operator==(const ShelfEntry&) const = default;
};

struct Shelf {
  // The eleven kinds of home row; equal and hashed by raw value, which is the case name.
  class Kind {
   public:
    enum Fall : std::uint8_t {
      continueWatching,
      upNext,
      series,
      movies,
      genres,
      epochs,
      boxsets,
      recentSeries,
      recentMovies,
      unwatchedSeries,
      unwatchedMovies,
    };

    constexpr Kind(Fall f) : fall_(f) {}
    constexpr operator Fall() const { return fall_; }

    std::string_view rawValue() const;
    static std::optional<Kind> ausRawValue(std::string_view text);
    // The localised row title; settingsLabel is the same text.
    std::string title() const;
    std::string settingsLabel() const { return title(); }
    // Rows of wide tiles.
    bool isWide() const;
    // The row order before the user changes it; allCases is the same sequence.
    static const std::vector<Kind>& defaultOrder();
    static const std::vector<Kind>& allCases() { return defaultOrder(); }

   private:
    Fall fall_;
  };

  struct Jump {
    std::string label;
    std::string entryID;
    std::string id() const { return "jump-" + label; }
    bool operator==(const Jump&) const = default;
  };

  std::string id;
  Kind kind;
  std::vector<ShelfEntry> entries;

  std::string title() const { return kind.title(); }
  // Jump buttons: letters for the series and films rows, box-set kinds for the box-set row.
  std::vector<Jump> jumps() const;
  // Each initial once, in order of first appearance, for a row of any kind.
  std::vector<std::string> initials() const;
  const ShelfEntry* firstEntry(std::string_view startingWith) const;

  bool operator==(const Shelf&) const = default;
};

// The text of a box-set jump button.
std::string label(model::BoxSet::Kind kind);

}  // namespace mavo::client

template <>
struct std::hash<mavo::client::Shelf::Kind> {
  std::size_t operator()(mavo::client::Shelf::Kind k) const noexcept {
    return std::hash<std::string_view>()(k.rawValue());
  }
};
