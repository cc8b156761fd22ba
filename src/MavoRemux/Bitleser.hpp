// A most-significant-bit-first reader over bytes, for the bit fields of codec headers.
#pragma once

#include <cstdint>
#include <optional>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux {

struct Bitleser {
  Bytes daten;
  std::int64_t position = 0;  // next bit, counted from the first byte; callers may move it to skip fields

  // Reads `anzahl` bits as the low bits of the result (more than 32 keep the last 32). Nothing when the data
  // runs out; the bits read before that stay consumed. Zero bits give 0.
  std::optional<std::uint32_t> lies(std::int64_t anzahl) {
    std::uint32_t ergebnis = 0;
    for (std::int64_t i = 0; i < anzahl; ++i) {
      if (position < 0) return std::nullopt;
      auto index = static_cast<std::uint64_t>(position / 8);
      if (index >= daten.size()) return std::nullopt;
      auto bit = (daten[index] >> (7 - position % 8)) & 1u;
      ergebnis = (ergebnis << 1) | bit;
      ++position;
    }
    return ergebnis;
  }
};

}  // namespace mavo::remux
