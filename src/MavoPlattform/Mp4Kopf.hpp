// The boxes of fragmented MP4 as the player needs them: the tracks of an init segment (id, time scale,
// handler, edit list, fragment defaults), the track runs of a fragment's moof, and where a segment's first
// picture is presented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::plattform::mp4 {

// An unsigned big-endian number of `n` bytes at `pos` (the caller checks the bounds).
std::uint64_t be(std::string_view d, std::size_t pos, std::size_t n);

struct Kasten {
  std::string_view typ;
  std::string_view inhalt;  // after the header
};

// The boxes directly inside `d`, up to the first that does not fit whole.
std::vector<Kasten> kaesten(std::string_view d);
// The first box of that type directly inside `d`.
std::optional<std::string_view> kind(std::string_view d, std::string_view typ);

// A track of an init segment.
struct Spur {
  std::uint32_t id = 0;
  std::uint32_t zeitskala = 0;
  std::string art;  // the handler: "vide", "soun", "text", …
  // How far the edit list moves the track's presentation, in its ticks: the empty edit in front minus the
  // media time where the first edit begins (as FFmpeg's MP4 reader applies it to fragments).
  std::int64_t verschiebung = 0;
  // Fragment defaults (trex), for runs that state neither per sample nor in their tfhd.
  std::uint32_t standardDauer = 0;
  std::uint32_t standardGroesse = 0;
  std::uint32_t standardFlags = 0;
};

// The tracks of an init segment's moov; none without a moov or a movie time scale.
std::optional<std::vector<Spur>> spuren(std::string_view init);

struct Probe {
  std::uint32_t dauer = 0;
  std::uint32_t groesse = 0;
  std::int64_t versatz = 0;  // composition offset in the track's ticks
  std::uint32_t flags = 0;
  // Not marked as a non-sync sample.
  bool schluessel() const { return (flags & 0x10000) == 0; }
};

// One track run of a fragment: the track, the decode time of its first sample and its samples.
struct Lauf {
  std::uint32_t spur = 0;
  std::uint64_t dekodierzeit = 0;  // 0 when the traf has no tfdt
  bool dekodierzeitBekannt = false;
  std::vector<Probe> proben;
};

// The track runs of every moof in `d` in their order (boxes that do not fit whole end the reading; a run that
// claims more samples than it holds, or more than are left of probenHoechstens for the whole reading, is left
// out). Samples without a duration, size or flags of their own take the tfhd's defaults, else those of
// `kopf`'s track.
inline constexpr std::uint64_t probenHoechstens = std::uint64_t{1} << 18;
std::vector<Lauf> laeufe(std::string_view d, const std::vector<Spur>& kopf = {});

// Whether `kopf` holds a segment's moof box whole.
bool hatMoof(std::string_view kopf);
// How many bytes of a segment are read at most for its moof box.
inline constexpr std::size_t kopfHoechstens = std::size_t{1} << 20;

// Where a segment's first picture (or, with `art` "soun", its first sound) is presented on the player's time
// line, in seconds: the earliest presentation of that track's samples in the segment's first moof (decode
// time plus composition offset: in an open group of pictures the first in decode order is not the first on
// screen), moved by the init segment's edit list as FFmpeg's MP4 reader moves it. `kopf` needs to hold only
// the segment's beginning up to the end of its first moof box. None when either cannot be read.
std::optional<double> erstePraesentation(std::string_view init, std::string_view kopf,
                                         std::string_view art = "vide");
inline std::optional<double> erstesBild(std::string_view init, std::string_view kopf) {
  return erstePraesentation(init, kopf, "vide");
}

// How long the first sample of that track in the segment's first moof lasts, in seconds (a picture's
// duration); none when it cannot be read.
std::optional<double> ersteDauer(std::string_view init, std::string_view kopf, std::string_view art);

// How far the edit list of the init segment's first track of that kind moves its presentation, in seconds.
std::optional<double> verschiebung(std::string_view init, std::string_view art);

}  // namespace mavo::plattform::mp4
