// The library's overview and one page of its items (decoded tolerantly: a damaged item is skipped), with the
// plan of the pages to fetch at once after the first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"

namespace mavo::api {

struct LibraryOverview {
  model::LibraryID libraryID;
  std::string displayName;
  std::vector<std::string> volumes;
  bool isComplete = false;
  std::int64_t itemCount = 0;
  std::string revision;

  // The trimmed display name, or the localised "Mediathek" when nothing is left.
  std::string localizedName() const;

  bool operator==(const LibraryOverview&) const = default;
  static LibraryOverview ausJson(const model::Json& j);
  model::Json alsJson() const;
};

struct ItemPage {
  std::vector<model::MediaItem> items;
  std::optional<std::int64_t> nextOffset;

  // The page is only as strict as its frame: an object with "items" an array and "nextOffset" a number,
  // absent or null. An element that does not decode as an item is skipped. Dates as ISO 8601 text.
  static ItemPage ausJsonText(std::string_view text);

  // An announced count above this is not believed: nobody plans that many page requests from it.
  static constexpr std::int64_t glaubhafteAnzahl = 10'000'000;
  // Offsets of the pages to request at once after the first: from `nextOffset` in steps of `limit`, every
  // one below `erwartet`. Empty when `erwartet` exceeds glaubhafteAnzahl (the pages are then followed one
  // by one) or `limit` is not positive.
  static std::vector<std::int64_t> parallelOffsets(std::int64_t nextOffset, std::int64_t erwartet,
                                                   std::int64_t limit);

  bool operator==(const ItemPage&) const = default;
  static ItemPage ausJson(const model::Json& j);
  model::Json alsJson() const;
};

}  // namespace mavo::api
