// The playback decision: how the system player can play a file (directly, repackaged, with its audio
// converted, or converted entirely), which audio track goes with it and which subtitles must be overlaid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "MavoModel/Streams.hpp"

namespace mavo::model {

// Describes the outcome of the playback decision as plain values. A strategy holds exactly one of
// four cases, each with only the details it needs, and the static functions build them.
// PlaybackPlan joins the strategy with the chosen audio track and the track lists, and the
// planner's plan function fills it from MediaStreams.
struct PlaybackStrategy {
  enum class RemuxReason { containerNotSupported, dolbyVisionProfileNeedsConversion };
  struct DirectPlay {
    bool operator==(const DirectPlay&) const = default;
  };
  struct Remux {
    RemuxReason reason;
    bool operator==(const Remux&) const = default;
  };
  struct TranscodeAudio {
    AudioCodec from;
    AudioCodec to;
    bool operator==(const TranscodeAudio&) const = default;
  };
  struct TranscodeAll {
    std::string reason;
    bool operator==(const TranscodeAll&) const = default;
  };
  std::variant<DirectPlay, Remux, TranscodeAudio, TranscodeAll> fall;

  static PlaybackStrategy directPlay() { return {DirectPlay{}}; }
  static PlaybackStrategy remux(RemuxReason r) { return {Remux{r}}; }
  static PlaybackStrategy transcodeAudio(AudioCodec from, AudioCodec to) { return {TranscodeAudio{from, to}}; }
  static PlaybackStrategy transcodeAll(std::string reason) { return {TranscodeAll{std::move(reason)}}; }
  bool operator==(const PlaybackStrategy&) const = default;
};

// Only the remux reasons have raw texts here; the reason of TranscodeAll is free text.
template <>
struct Faelle<PlaybackStrategy::RemuxReason> {
  using E = PlaybackStrategy::RemuxReason;
  static constexpr std::array<std::pair<E, std::string_view>, 2> faelle{
      {{E::containerNotSupported, "containerNotSupported"},
       {E::dolbyVisionProfileNeedsConversion, "dolbyVisionProfileNeedsConversion"}}};
};

struct PlaybackPlan {
  PlaybackStrategy strategy;
  // The index the track itself carries, not its position in the vector; absent when the file has
  // no audio.
  std::optional<std::int64_t> audioTrackIndex;
  // Filled in file order, and only for a file with video and at least two audio tracks. A single
  // track appears in audioTrackIndex alone, so an empty list does not mean silence.
  std::vector<std::int64_t> audioTrackIndices;
  std::vector<std::int64_t> overlaySubtitleIndices;

  bool istMehrspurig() const { return audioTrackIndices.size() > 1; }
  bool operator==(const PlaybackPlan&) const = default;
};

namespace PlaybackPlanner {

// The target codec of each audio conversion that plan chooses.
inline constexpr AudioCodec audioFallback = AudioCodec::aac;

// Null only when spuren is empty. The pointer is valid only while the vector lives and is not
// changed.
const AudioTrack* pickAudio(const std::vector<AudioTrack>& spuren, std::optional<std::int64_t> bevorzugt);
// A preferred index that no track carries is not an error; the choice then goes on as if none had
// been given.
PlaybackPlan plan(const MediaStreams& streams, std::optional<std::int64_t> preferredAudioIndex = std::nullopt);

}  // namespace PlaybackPlanner

}  // namespace mavo::model
