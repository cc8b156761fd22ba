// One video file of a library (MediaItem) with its kind and metadata, and a saved playback position.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/Streams.hpp"

namespace mavo::model {

// A watched fraction of at least this counts as watched or finished, everywhere.
inline constexpr double watchedThreshold = 0.97;

// Holds what is known about one video file and, apart from it, how far it has been played. Whether
// episodeInfo is set is the only mark that separates an episode from a film, so a default
// MediaKind is a film. MediaItem owns its kind, streams and metadata by value, while
// PlaybackProgress refers to an item only through its MediaID. Equality compares field by field
// throughout.
struct MediaKind {
  struct Episode {
    std::string series;
    std::int64_t season = 0;
    std::int64_t episode = 0;
    bool operator==(const Episode&) const = default;
  };
  std::optional<Episode> episodeInfo;  // absent: a film

  static MediaKind movie() { return {}; }
  static MediaKind episode(std::string series, std::int64_t season, std::int64_t episode) {
    return MediaKind{Episode{std::move(series), season, episode}};
  }
  bool isEpisode() const { return episodeInfo.has_value(); }
  bool operator==(const MediaKind&) const = default;

  static MediaKind ausJson(const Json& j);
  Json alsJson() const;
};

enum class MetadataSource { none, filename, embedded, nfo, remote, manual };

// These texts are the raw values of the cases, so changing one changes how stored values are read.
// The array size must match the entries: a larger size would compile and add pairs of none with an
// empty text.
template <>
struct Faelle<MetadataSource> {
  using E = MetadataSource;
  static constexpr std::array<std::pair<E, std::string_view>, 6> faelle{{{E::none, "none"},
                                                                        {E::filename, "filename"},
                                                                        {E::embedded, "embedded"},
                                                                        {E::nfo, "nfo"},
                                                                        {E::remote, "remote"},
                                                                        {E::manual, "manual"}}};
};

// The default, with source none and not locked, is also what MediaItem::ausJson uses for a record
// without metadata.
struct ItemMetadata {
  std::optional<std::string> title;
  std::optional<std::int64_t> year;
  std::optional<std::string> overview;
  MetadataSource source = MetadataSource::none;
  bool isLocked = false;

  bool operator==(const ItemMetadata&) const = default;
  static ItemMetadata ausJson(const Json& j);
  Json alsJson() const;
};

struct MediaItem {
  MediaID id;
  MediaKind kind;
  std::string volumeName;
  std::string relativePath;
  std::int64_t fileSize = 0;
  Date modifiedAt;
  std::optional<MediaStreams> streams;
  ItemMetadata metadata;
  std::int64_t parts = 1;
  std::optional<Date> addedAt;

  // Last "/"-separated component of relativePath; trailing "/" ignored.
  std::string fileName() const;
  // A count of zero or below also reads as a single part.
  bool isMultiPart() const { return parts > 1; }

  bool operator==(const MediaItem&) const = default;
  static MediaItem ausJson(const Json& j);
  Json alsJson() const;
};

// position and duration must share one unit, as isFinished divides one by the other. The default
// duration of 0 is never finished.
struct PlaybackProgress {
  MediaID mediaID;
  double position = 0;
  double duration = 0;
  Date updatedAt;
  std::string deviceName;

  bool isFinished() const;
  // The newer of two saved positions; on equal times the first.
  static const PlaybackProgress& merge(const PlaybackProgress& a, const PlaybackProgress& b) {
    // Returns a reference to one of the arguments, not a copy, so the result lives only as long as
    // that argument. With temporaries, copy it within the same expression.
    return a.updatedAt >= b.updatedAt ? a : b;
  }

  bool operator==(const PlaybackProgress&) const = default;
  static PlaybackProgress ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model
