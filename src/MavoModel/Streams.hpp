// What a probe found in a media file: container, video, audio and subtitle tracks, and the codec vocabulary
// (with the translations from file extensions and probe names) that the whole system shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Json.hpp"

namespace mavo::model {

// Defines the values a probed file is described with and the text of each value. An extension or
// probe name is translated into an enum value, the value is stored in a track, the tracks are
// collected in MediaStreams, and that record goes to and from JSON. Each enum has a Faelle
// specialisation pairing its enumerators with their texts, so a new enumerator needs a row there,
// a larger array size and, if a probe can report it, an entry in the translation table. The
// predicates answer false for `unknown` and `other`.
enum class ContainerFormat { mp4, mov, mkv, avi, ts, webm, unknown };
// The catch-all `other` is not the last enumerator, so neither its position nor a numeric range
// may be used to recognise it.
enum class VideoCodec { h264, hevc, av1, vp9, mpeg2, mpeg4, vc1, other, msmpeg4v1, msmpeg4v2, msmpeg4v3, wmv1, wmv2 };
enum class DynamicRange { sdr, hlg, hdr10, hdr10plus, dolbyVision };
// Here too `other` stands in the middle of the list.
enum class AudioCodec { aac, ac3, eac3, dts, truehd, flac, mp3, opus, pcm, other, wma, mp2 };
enum class SubtitleFormat { srt, ass, webvtt, pgs, vobsub, other };

// The texts equal the enumerator names, not the file extensions: an m2ts file is mp2t data held as
// ts and named "ts".
template <>
struct Faelle<ContainerFormat> {
  using E = ContainerFormat;
  // The size has to match the number of rows. Extra rows do not compile, but a size that is too
  // large does: the leftover entries become the first enumerator, mp4, with an empty text.
  static constexpr std::array<std::pair<E, std::string_view>, 7> faelle{{{E::mp4, "mp4"},
                                                                        {E::mov, "mov"},
                                                                        {E::mkv, "mkv"},
                                                                        {E::avi, "avi"},
                                                                        {E::ts, "ts"},
                                                                        {E::webm, "webm"},
                                                                        {E::unknown, "unknown"}}};
};
// These are not the probe's names: "mpeg1video" comes in through videoCodecAusProbe, is held as
// mpeg2 and has the text "mpeg2".
template <>
struct Faelle<VideoCodec> {
  using E = VideoCodec;
  static constexpr std::array<std::pair<E, std::string_view>, 13> faelle{
      {{E::h264, "h264"}, {E::hevc, "hevc"}, {E::av1, "av1"}, {E::vp9, "vp9"}, {E::mpeg2, "mpeg2"},
       {E::mpeg4, "mpeg4"}, {E::vc1, "vc1"}, {E::other, "other"}, {E::msmpeg4v1, "msmpeg4v1"},
       {E::msmpeg4v2, "msmpeg4v2"}, {E::msmpeg4v3, "msmpeg4v3"}, {E::wmv1, "wmv1"}, {E::wmv2, "wmv2"}}};
};
template <>
struct Faelle<DynamicRange> {
  using E = DynamicRange;
  static constexpr std::array<std::pair<E, std::string_view>, 5> faelle{{{E::sdr, "sdr"},
                                                                        {E::hlg, "hlg"},
                                                                        {E::hdr10, "hdr10"},
                                                                        {E::hdr10plus, "hdr10plus"},
                                                                        {E::dolbyVision, "dolbyVision"}}};
};
// Has a single text for all PCM and a single one for WMA, so the exact variant a probe named is
// gone once it is an AudioCodec.
template <>
struct Faelle<AudioCodec> {
  using E = AudioCodec;
  static constexpr std::array<std::pair<E, std::string_view>, 12> faelle{
      {{E::aac, "aac"}, {E::ac3, "ac3"}, {E::eac3, "eac3"}, {E::dts, "dts"}, {E::truehd, "truehd"},
       {E::flac, "flac"}, {E::mp3, "mp3"}, {E::opus, "opus"}, {E::pcm, "pcm"}, {E::other, "other"},
       {E::wma, "wma"}, {E::mp2, "mp2"}}};
};
// "subrip" from a probe has the text "srt" here, and "dvd_subtitle" has "vobsub".
template <>
struct Faelle<SubtitleFormat> {
  using E = SubtitleFormat;
  static constexpr std::array<std::pair<E, std::string_view>, 6> faelle{{{E::srt, "srt"},
                                                                        {E::ass, "ass"},
                                                                        {E::webvtt, "webvtt"},
                                                                        {E::pgs, "pgs"},
                                                                        {E::vobsub, "vobsub"},
                                                                        {E::other, "other"}}};
};

// Capability predicates.
bool isNativelySupported(ContainerFormat c);
bool isHardwareDecodable(VideoCodec c);
bool isPlayableByAVPlayer(AudioCodec c);
bool isImageBased(SubtitleFormat f);

// Translations; never fail (unknown input gives `unknown` or `other`).
ContainerFormat containerFormatAusEndung(std::string_view endung);
// Letter case does not matter in these three, as in the one above: "HEVC" and "hevc" give the same
// value.
VideoCodec videoCodecAusProbe(std::string_view ffprobeName);
AudioCodec audioCodecAusProbe(std::string_view ffprobeName);
SubtitleFormat subtitleFormatAusProbe(std::string_view ffprobeName);

// One video track as a plain value; the defaults describe an unrecognised codec in SDR without a
// known size.
struct VideoTrack {
  std::int64_t index = 0;
  VideoCodec codec = VideoCodec::other;
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Compared exactly, so 23.976 and 23.98 make two tracks unequal.
  std::optional<double> frameRate;
  DynamicRange dynamicRange = DynamicRange::sdr;
  // Empty is different from profile 0. The value is independent of dynamicRange; nothing here
  // keeps the two consistent.
  std::optional<std::int64_t> dolbyVisionProfile;

  bool operator==(const VideoTrack&) const = default;
  static VideoTrack ausJson(const Json& j);
  Json alsJson() const;
};

// One audio track; language and title stay as they were read and are not normalised.
struct AudioTrack {
  std::int64_t index = 0;
  AudioCodec codec = AudioCodec::other;
  std::int64_t channels = 0;
  std::optional<std::string> language;
  std::optional<std::string> title;

  // Texts compare byte by byte here, unlike in SubtitleOption: a composed "é" and an "e" with a
  // combining accent are unequal.
  bool operator==(const AudioTrack&) const = default;
  static AudioTrack ausJson(const Json& j);
  Json alsJson() const;
};

// One subtitle track found by the probe. SubtitleOption, which is what gets offered and chosen, is
// a separate type.
struct SubtitleTrack {
  std::int64_t index = 0;
  SubtitleFormat format = SubtitleFormat::other;
  std::optional<std::string> language;
  std::optional<std::string> title;
  bool isForced = false;

  bool operator==(const SubtitleTrack&) const = default;
  static SubtitleTrack ausJson(const Json& j);
  Json alsJson() const;
};

// The complete result for one file. Equality also covers the order of the tracks, so the same
// tracks in another order compare unequal.
struct MediaStreams {
  ContainerFormat container = ContainerFormat::unknown;
  std::vector<VideoTrack> video;
  std::vector<AudioTrack> audio;
  std::vector<SubtitleTrack> subtitles;
  // Empty when no duration is known, which stays distinct from a length of 0.
  std::optional<double> duration;

  bool operator==(const MediaStreams&) const = default;
  static MediaStreams ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model
