// The playback decision over a file's probed streams.
#include "MavoModel/PlaybackStrategy.hpp"

namespace mavo::model::PlaybackPlanner {

// Decides from a file's probed streams how the system player gets it. pickAudio takes the
// requested index if it exists, else the first track the player can play, else the first track of
// all; its pointer leads into the caller's vector. plan picks the audio first, because that codec
// helps choose the strategy, then collects the track lists and settles the strategy by the first
// rule that fits.
const AudioTrack* pickAudio(const std::vector<AudioTrack>& spuren, std::optional<std::int64_t> bevorzugt) {
  if (bevorzugt)
    for (const auto& s : spuren)
      if (s.index == *bevorzugt) return &s;
  for (const auto& s : spuren)
    if (isPlayableByAVPlayer(s.codec)) return &s;
  return spuren.empty() ? nullptr : &spuren.front();
}

PlaybackPlan plan(const MediaStreams& s, std::optional<std::int64_t> bevorzugt) {
  PlaybackPlan p{PlaybackStrategy::directPlay(), std::nullopt, {}, {}};
  const AudioTrack* ton = pickAudio(s.audio, bevorzugt);
  if (ton) p.audioTrackIndex = ton->index;
  // False without any audio track, so the branches that test it may read ton.
  const bool tonWandeln = ton && !isPlayableByAVPlayer(ton->codec);

  // Without video only the audio can force a conversion; the container is not consulted and both
  // track lists stay empty.
  if (s.video.empty()) {
    if (tonWandeln) p.strategy = PlaybackStrategy::transcodeAudio(ton->codec, audioFallback);
    return p;
  }

  for (const auto& u : s.subtitles)
    if (isImageBased(u.format)) p.overlaySubtitleIndices.push_back(u.index);
  if (s.audio.size() >= 2)
    for (const auto& a : s.audio) p.audioTrackIndices.push_back(a.index);

  const VideoTrack& bild = s.video.front();
  // The order ranks the rules. Video that cannot be decoded outweighs the audio, and audio
  // conversion outweighs both reasons for a remux, so the container matters only when nothing
  // before it fits.
  if (!isHardwareDecodable(bild.codec))
    p.strategy = PlaybackStrategy::transcodeAll("Videocodec " + std::string(rawValue(bild.codec)) +
                                                " ohne Hardware-Dekodierung");
  else if (tonWandeln)
    p.strategy = PlaybackStrategy::transcodeAudio(ton->codec, audioFallback);
  else if (bild.dolbyVisionProfile == 7)
    p.strategy = PlaybackStrategy::remux(PlaybackStrategy::RemuxReason::dolbyVisionProfileNeedsConversion);
  else if (isNativelySupported(s.container))
    p.strategy = PlaybackStrategy::directPlay();
  else
    p.strategy = PlaybackStrategy::remux(PlaybackStrategy::RemuxReason::containerNotSupported);
  return p;
}

}  // namespace mavo::model::PlaybackPlanner
