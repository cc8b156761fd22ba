// Cuts runs of audio bytes into codec frames: MPEG audio and AC-3/E-AC-3 by their frame headers,
// block-aligned formats (WMA) by a fixed block size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "MavoModel/Streams.hpp"

namespace mavo::remux::Tonrahmen {

// A half-open range of byte indices into the input.
struct Bereich {
  std::size_t von = 0;
  std::size_t bis = 0;
  bool operator==(const Bereich&) const = default;
};

// Length of the MPEG audio frame (any layer) whose header starts at `i`; nothing without a valid header.
std::optional<std::int64_t> mpegRahmenlaenge(std::span<const std::uint8_t> b, std::size_t i);
// Length of the AC-3 or E-AC-3 sync frame starting at `i`.
std::optional<std::int64_t> ac3Rahmenlaenge(std::span<const std::uint8_t> b, std::size_t i);

// The MPEG audio frames found in the bytes (a header not followed by another where one would fit is taken
// for a false sync); a final incomplete frame is left out.
std::vector<Bereich> mp3(std::span<const std::uint8_t> b);
// The AC-3 / E-AC-3 frames found in the bytes.
std::vector<Bereich> ac3(std::span<const std::uint8_t> b);
// Frames by codec: AC-3 and E-AC-3 by sync frames, MP3 and MP2 by MPEG headers, WMA by `blockgroesse`; any
// other codec (or WMA without a block size) as one range over the whole input.
std::vector<Bereich> zerlege(std::span<const std::uint8_t> b, model::AudioCodec codec,
                             std::int64_t blockgroesse);

}  // namespace mavo::remux::Tonrahmen
