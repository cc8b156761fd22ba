// The WebVTT segments of an HLS subtitle rendition as one document for the player: each segment's cues on
// the player's time line, in the order of the segments, a cue that an earlier segment held already (one that
// spans a segment's end comes in both) left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace mavo::plattform::vtt {

// A WebVTT time stamp ("mm:ss.ttt" or "hh:mm:ss.ttt") in seconds; none for anything else.
std::optional<double> zeit(std::string_view text);
// Seconds as a WebVTT time stamp "hh:mm:ss.ttt" (below 0 as 0).
std::string zeitText(double sekunden);

class Sammler {
 public:
  // The times of a segment's cues are its film's times unless its header maps them to the transport
  // stream's clock (X-TIMESTAMP-MAP): `versatz` is how far the player's times run ahead of the film's, and
  // the player reads that clock moved back by `uhrAb` ticks (ts::Umstellung).
  explicit Sammler(double versatz, std::optional<std::uint64_t> uhrAb = std::nullopt)
      : versatz_(versatz), uhrAb_(uhrAb) {}

  // Adds the cues of one segment. False when it is no WebVTT text (it adds nothing then).
  bool fuegeHinzu(std::string_view segment);
  // The document so far.
  const std::string& text() const { return text_; }

 private:
  double versatz_;
  std::optional<std::uint64_t> uhrAb_;
  std::string text_ = "WEBVTT\n\n";
  std::unordered_set<std::string> gesehen_;
};

}  // namespace mavo::plattform::vtt
