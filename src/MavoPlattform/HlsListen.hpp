// HLS playlists as the player reads them: a master playlist's one variant and its subtitle renditions, a
// media playlist of fragmented-MP4 segments, where a segment's first picture is presented, and the mpv
// timeline (EDL with the "mp4_dash" header) that plays such a playlist with a fresh MP4 reader per segment.
//
// Why a timeline at all: FFmpeg's HLS reader before 8.0 restarts the byte stream on a seek but leaves the MP4
// reader's fragment index and sample table as they were, so every seek beyond what was read, and every start
// past the first segment, plays garbage and jumps to the end (fixed upstream by "avformat/mov: handle stream
// position resets", 2024). mpv's timeline opens each segment on its own, init segment in front.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::plattform::hls {

// The attributes of an HLS attribute list ("A=1,B=\"x,y\""), by name; quotes removed.
std::map<std::string, std::string> attribute(std::string_view liste);

// Scheme, host (lower case) and port of an absolute URL, as one comparable text.
std::optional<std::string> herkunft(std::string_view url);

// Whether the playlist is a master playlist (it names variants).
bool istHauptliste(std::string_view liste);

// The address of a master playlist's only variant, resolved against the playlist's address, on the same
// http(s) origin; none when there are several variants, audio renditions of their own, or none at all.
std::optional<std::string> einzigeVariante(std::string_view liste, const std::string& listenUrl);

struct Segment {
  std::string url;
  double dauer = 0;  // seconds, as the playlist states it
  bool operator==(const Segment&) const = default;
};

struct Medienliste {
  std::string init;
  std::vector<Segment> segmente;
  bool operator==(const Medienliste&) const = default;

  // The segment whose stated time holds `sekunden` (the first for times before 0, the last past the end).
  std::size_t segmentBei(double sekunden) const;
  // Where segment `n` begins by the stated durations.
  double beginn(std::size_t n) const;
};

// A complete (VOD) media playlist of fragmented-MP4 segments with one init segment, every address resolved
// and on the playlist's own http(s) origin. None for anything else: live lists, MPEG-TS, byte ranges, keys,
// discontinuities, other hosts or schemes; those stay with the player's own HLS reader.
std::optional<Medienliste> medienliste(std::string_view liste, const std::string& listenUrl);

// Where the first picture of a segment is presented, in seconds: its video track's decode time (tfdt) plus
// the first sample's composition offset, on the time scale the init segment gives the track. `kopf` needs
// to hold only the segment's beginning up to the end of its moof box. None when either cannot be read.
std::optional<double> erstesBild(std::string_view init, std::string_view kopf);

// Whether `kopf` holds a segment's moof box whole.
bool hatMoof(std::string_view kopf);
// How many bytes of a segment are read at most for its moof box.
inline constexpr std::size_t kopfHoechstens = std::size_t{1} << 20;
// Pictures presented this much or more after their segment's stated beginning mean the playlist's times are
// not its pictures' times.
inline constexpr double vorlaufHoechstens = 10.0;

// The mpv address of the timeline. `vorlauf` (seconds, at least 0) is how far every picture is presented
// after its segment's stated beginning: the first segment is made that much longer, so that a seek lands in
// the segment that holds the picture for that time.
std::string zeitleiste(const Medienliste& liste, double vorlauf);

}  // namespace mavo::plattform::hls
