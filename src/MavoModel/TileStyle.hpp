// The drawn face of a genre, epoch or box-set tile: a two-colour gradient with a symbol, from a fixed table
// for well-known genres, a colour band for epochs, and a hash of the name for everything else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "MavoModel/Settings.hpp"

namespace mavo::model {

struct TileStyle {
  RGB from;
  RGB to;
  std::string symbol;
  bool horizontal = false;  // leading to trailing edge; otherwise diagonal from the top-leading corner

  bool operator==(const TileStyle&) const = default;
};

namespace TileStyles {

inline constexpr std::string_view fallbackSymbol = "film.fill";

// The table's style for a well-known genre (any letter case, not trimmed), else one derived from the name.
TileStyle genre(std::string_view name);
// A stretch of the epoch colour band by position among `count` epochs (a count below 1 counts as 1).
TileStyle epoch(std::string_view id, std::int64_t position, std::int64_t count);
// Derived from kind text and name together; the symbol from the kind.
TileStyle boxSet(std::string_view kind, std::string_view name);

}  // namespace TileStyles

}  // namespace mavo::model
