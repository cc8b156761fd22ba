// Header readers for AC-3 and E-AC-3 syncframes: the codec boxes of the init segment, frame timing, channels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux {

// Every operation reads from the first byte of the frame given and never throws: unusable data gives nothing.
struct AC3Kopf {
  static constexpr std::array<std::uint32_t, 3> abtastraten{48000, 44100, 32000};  // by fscod 0, 1, 2

  struct Takt {
    std::uint32_t rate = 0;   // Hz
    std::uint32_t werte = 0;  // samples per syncframe
    bool operator==(const Takt&) const = default;
  };

  // The 3-byte content of a "dac3" box for an AC-3 syncframe.
  static std::optional<Bytes> dac3(const Bytes& frame);
  // The 5-byte content of a "dec3" box for the first independent substream of an E-AC-3 syncframe.
  static std::optional<Bytes> dec3(const Bytes& frame);
  static std::optional<Takt> takt(const Bytes& frame, bool eac3);
  // Channels of an AC-3 syncframe, the LFE channel included.
  static std::optional<std::int64_t> kanaele(const Bytes& frame);
};

}  // namespace mavo::remux
