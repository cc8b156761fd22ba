// The mpv timeline (EDL with the "mp4_dash" header) that plays a media playlist's segments: each opened on
// its own when it is reached, with a fresh reader, fragmented MP4 behind its init segment, MPEG-TS alone; the
// time stamps in a segment are the timeline's times, as the segments carry them (a transport stream's clock
// near its wrap moved back as mpv reads it, ts::Umstellung).
//
// Why a timeline at all: mpv reads every segment through our own client, and FFmpeg's HLS reader, which
// would fetch them itself, gets nothing. Also, FFmpeg's HLS reader before 8.0 restarts the byte stream on a
// seek but leaves the MP4 reader's fragment index and sample table as they were, so every seek beyond what
// was read, and every start past the first segment, plays garbage and jumps to the end (fixed upstream by
// "avformat/mov: handle stream position resets", 2024).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/HlsListe.hpp"

namespace mavo::plattform::hls {

// An EDL value of any content: its length in bytes in front, so that no character of it ends the entry.
std::string edlWert(std::string_view wert);

// Pictures presented this much or more after (or before) their segment's stated beginning mean the
// playlist's times are not its pictures' times.
inline constexpr double vorlaufHoechstens = 10.0;

// The mpv address of the timeline. `vorlauf` (seconds) is how far every picture is presented after its
// segment's stated beginning: each segment's part begins that much later (the first part is that much longer,
// or shorter for a negative lead), so that a seek lands in the segment that holds the picture for that time.
std::string zeitleiste(const Medienliste& liste, double vorlauf);

// One stream of a timeline of several: a media playlist with its lead, and for a sound rendition its
// language, name and whether it plays unless another is chosen.
struct Strom {
  Medienliste liste;
  double vorlauf = 0;
  std::optional<std::string> sprache;
  std::string name;
  bool standard = false;
};

// A timeline of parallel streams (the picture first, then each sound rendition): one mpv stream each, with
// its own segments, parts and lead. A single stream gives the timeline above.
std::string zeitleiste(const std::vector<Strom>& stroeme);

}  // namespace mavo::plattform::hls
