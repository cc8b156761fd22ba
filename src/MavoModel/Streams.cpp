// Codec vocabulary translations and the JSON forms of the stream records.
#include "MavoModel/Streams.hpp"

#include "MavoModel/Text.hpp"

namespace mavo::model {

namespace {
// Turns names from outside into the shared enums: the four public translations each hold a table
// and pass it here with their own fallback, so an unmatched name ends as `unknown` or `other` and
// not as an error. N is deduced from the array, which lets a table grow without a count to
// maintain. The enum values then travel in the track records, whose ausJson and alsJson use the
// same keys in both directions, and MediaStreams gathers the tracks of one file. The predicates
// work on the enum values alone.
template <class E, std::size_t N>
E nachTabelle(std::string_view name, const std::pair<std::string_view, E> (&tabelle)[N], E sonst) {
  // Only the input is lower-cased, so the table entries have to be written in lower case; an entry
  // "MKV" would never match.
  std::string k = text::klein(name);
  // A linear scan that stops at the first hit; if a name stood in a table twice, the earlier row
  // would win.
  for (const auto& [n, w] : tabelle)
    if (n == k) return w;
  return sonst;
}
}  // namespace

// Files ending in m4v count as well, because containerFormatAusEndung maps them to mp4.
bool isNativelySupported(ContainerFormat c) { return c == ContainerFormat::mp4 || c == ContainerFormat::mov; }
bool isHardwareDecodable(VideoCodec c) { return c == VideoCodec::h264 || c == VideoCodec::hevc; }
bool isPlayableByAVPlayer(AudioCodec c) {
  return c == AudioCodec::aac || c == AudioCodec::ac3 || c == AudioCodec::eac3;
}
// These two formats carry pictures instead of text.
bool isImageBased(SubtitleFormat f) { return f == SubtitleFormat::pgs || f == SubtitleFormat::vobsub; }

// Expects the extension without its dot: "MKV" gives mkv, while ".mkv" matches no row and gives
// unknown.
ContainerFormat containerFormatAusEndung(std::string_view endung) {
  using E = ContainerFormat;
  // Several spellings share one value, so the original extension cannot be recovered from it: m2ts
  // and mts both become ts.
  static const std::pair<std::string_view, E> t[] = {{"mp4", E::mp4}, {"m4v", E::mp4}, {"mov", E::mov},
                                                     {"mkv", E::mkv}, {"avi", E::avi}, {"ts", E::ts},
                                                     {"m2ts", E::ts}, {"mts", E::ts},  {"webm", E::webm}};
  return nachTabelle(endung, t, E::unknown);
}

// The mapping is lossy: mpeg1video and mpeg2video both become mpeg2, and h265 and hevc both become
// hevc.
VideoCodec videoCodecAusProbe(std::string_view name) {
  using E = VideoCodec;
  // A plain "msmpeg4" without a version counts as version 3.
  static const std::pair<std::string_view, E> t[] = {
      {"h264", E::h264},   {"avc", E::h264},           {"hevc", E::hevc},          {"h265", E::hevc},
      {"av1", E::av1},     {"vp9", E::vp9},            {"mpeg2video", E::mpeg2},   {"mpeg1video", E::mpeg2},
      {"mpeg4", E::mpeg4}, {"msmpeg4v1", E::msmpeg4v1}, {"msmpeg4v2", E::msmpeg4v2}, {"msmpeg4v3", E::msmpeg4v3},
      {"msmpeg4", E::msmpeg4v3}, {"wmv1", E::wmv1},    {"wmv2", E::wmv2},          {"vc1", E::vc1}};
  return nachTabelle(name, t, E::other);
}

// Only the two PCM layouts listed here become pcm; "pcm_s32le", for instance, ends as other. "dca"
// is a second name for dts.
AudioCodec audioCodecAusProbe(std::string_view name) {
  using E = AudioCodec;
  static const std::pair<std::string_view, E> t[] = {
      {"aac", E::aac},   {"ac3", E::ac3},     {"eac3", E::eac3},         {"dts", E::dts},
      {"dca", E::dts},   {"truehd", E::truehd}, {"flac", E::flac},       {"mp3", E::mp3},
      {"opus", E::opus}, {"pcm_s16le", E::pcm}, {"pcm_s24le", E::pcm},   {"wmav1", E::wma},
      {"wmav2", E::wma}, {"mp2", E::mp2}};
  return nachTabelle(name, t, E::other);
}

// Takes both the long probe names and the short ones, so "hdmv_pgs_subtitle" and "pgs" give the
// same value; ssa is treated as ass.
SubtitleFormat subtitleFormatAusProbe(std::string_view name) {
  using E = SubtitleFormat;
  static const std::pair<std::string_view, E> t[] = {
      {"subrip", E::srt}, {"srt", E::srt},   {"ass", E::ass},   {"ssa", E::ass},   {"webvtt", E::webvtt},
      {"vtt", E::webvtt}, {"hdmv_pgs_subtitle", E::pgs}, {"pgs", E::pgs}, {"dvd_subtitle", E::vobsub},
      {"vobsub", E::vobsub}};
  return nachTabelle(name, t, E::other);
}

VideoTrack VideoTrack::ausJson(const Json& j) {
  objekt(j);
  VideoTrack t;
  t.index = pflicht<std::int64_t>(j, "index");
  t.codec = pflicht<VideoCodec>(j, "codec");
  t.width = pflicht<std::int64_t>(j, "width");
  t.height = pflicht<std::int64_t>(j, "height");
  // Frame rate and Dolby Vision profile are optional, so a track without them does not get an
  // invented 0.
  t.frameRate = wahlweise<double>(j, "frameRate");
  t.dynamicRange = pflicht<DynamicRange>(j, "dynamicRange");
  t.dolbyVisionProfile = wahlweise<std::int64_t>(j, "dolbyVisionProfile");
  return t;
}

Json VideoTrack::alsJson() const {
  Json j = Json::object();
  setze(j, "index", index);
  setze(j, "codec", codec);
  setze(j, "width", width);
  setze(j, "height", height);
  setze(j, "frameRate", frameRate);
  setze(j, "dynamicRange", dynamicRange);
  setze(j, "dolbyVisionProfile", dolbyVisionProfile);
  return j;
}

AudioTrack AudioTrack::ausJson(const Json& j) {
  objekt(j);
  AudioTrack t;
  t.index = pflicht<std::int64_t>(j, "index");
  t.codec = pflicht<AudioCodec>(j, "codec");
  t.channels = pflicht<std::int64_t>(j, "channels");
  t.language = wahlweise<std::string>(j, "language");
  t.title = wahlweise<std::string>(j, "title");
  return t;
}

Json AudioTrack::alsJson() const {
  Json j = Json::object();
  setze(j, "index", index);
  setze(j, "codec", codec);
  setze(j, "channels", channels);
  setze(j, "language", language);
  setze(j, "title", title);
  return j;
}

SubtitleTrack SubtitleTrack::ausJson(const Json& j) {
  objekt(j);
  SubtitleTrack t;
  t.index = pflicht<std::int64_t>(j, "index");
  t.format = pflicht<SubtitleFormat>(j, "format");
  t.language = wahlweise<std::string>(j, "language");
  t.title = wahlweise<std::string>(j, "title");
  t.isForced = pflicht<bool>(j, "isForced");
  return t;
}

Json SubtitleTrack::alsJson() const {
  Json j = Json::object();
  setze(j, "index", index);
  setze(j, "format", format);
  setze(j, "language", language);
  setze(j, "title", title);
  setze(j, "isForced", isForced);
  return j;
}

// The track lists are read with pflicht, and only the duration with wahlweise; a file without
// subtitles is therefore described by an empty list.
MediaStreams MediaStreams::ausJson(const Json& j) {
  objekt(j);
  MediaStreams s;
  s.container = pflicht<ContainerFormat>(j, "container");
  s.video = pflicht<std::vector<VideoTrack>>(j, "video");
  s.audio = pflicht<std::vector<AudioTrack>>(j, "audio");
  s.subtitles = pflicht<std::vector<SubtitleTrack>>(j, "subtitles");
  s.duration = wahlweise<double>(j, "duration");
  return s;
}

// Uses the keys that ausJson reads; the nested tracks have their own alsJson.
Json MediaStreams::alsJson() const {
  Json j = Json::object();
  setze(j, "container", container);
  setze(j, "video", video);
  setze(j, "audio", audio);
  setze(j, "subtitles", subtitles);
  setze(j, "duration", duration);
  return j;
}

}  // namespace mavo::model
