// The head of an MPEG transport stream segment as the player needs it: which of its streams carry pictures
// and sound (by the programme's table) and when their first PES packets are presented, on the stream's own 90
// kHz clock as FFmpeg's reader hands it on; and that clock moved back, packet by packet, for a film that
// comes near the clock's wrap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace mavo::plattform::ts {

inline constexpr std::size_t paketGroesse = 188;
// The clock's range: 33 bits at 90 kHz, a little over 26 hours.
inline constexpr std::uint64_t uhrTakte = std::uint64_t{1} << 33;
inline constexpr double uhrBereich = static_cast<double>(uhrTakte) / 90000.0;
// FFmpeg's reader takes its reference from the first time stamp it sees and reads one that lies in the last
// minute before the wrap as lying before 0 (libavformat's update_wrap_reference): a reader of a segment that
// begins there and one of the next segment, after the wrap, disagree by the whole range.
inline constexpr double vorDemUmlauf = 60.0;
// PES packets of pictures read for the earliest one: more than any H.264 or HEVC stream reorders.
inline constexpr std::size_t bilderHoechstens = 24;

// A time of the clock in seconds (any real, taken modulo its range) as FFmpeg's reader hands it on: within
// [-vorDemUmlauf, uhrBereich - vorDemUmlauf).
double wieGelesen(double sekunden);

// How mpv reads a film's clock. A film whose time stamps all lie well within the range that FFmpeg's
// readers agree on is read as it comes; one that comes near the wrap or crosses it has every time stamp
// moved back by `ab` ticks (modulo the range) in the bytes mpv gets, so that the film begins at `spielraum`
// seconds: each segment opens a reader of its own, and mpv takes their times as they are.
struct Umstellung {
  // How far a film's time stamps may lie before its beginning or after its end as its lead tells them (a
  // sound that begins before the pictures, a segment whose lead differs).
  static constexpr double spielraum = 10.0;

  // For a film whose time 0 lies at `anfang` seconds on the clock (any real, taken modulo its range) and
  // that lasts `dauer` seconds.
  static Umstellung fuer(double anfang, double dauer);
  // A time read from the stream's bytes, in seconds, as mpv's reader gets it after the move.
  double zeit(double roh) const;

  std::optional<std::uint64_t> ab;
  bool operator==(const Umstellung&) const = default;
};

// Moves the clock of one transport stream packet of paketGroesse bytes back by `ab` ticks (modulo the range):
// its PCR and the PTS and DTS of a PES header that begins in it. Anything else stays as it is, also a packet
// that does not begin with the sync byte.
void stelleUm(char* paket, std::uint64_t ab);

class Kopf {
 public:
  // Reads what has come of the segment so far: `bisher` is always its whole beginning, and only what is new
  // in it is read. True once the head tells enough (the programme's table and the first bilderHoechstens
  // PES packets of pictures, or the first of sound where the programme has no pictures), or once it is no
  // transport stream.
  bool genug(std::string_view bisher);

  // Whether a PES packet with a time stamp came of a stream of that kind ("vide" or "soun").
  bool hat(std::string_view art) const;
  // Where the earliest of those PES packets is presented, in seconds; none without one.
  std::optional<double> erstePraesentation(std::string_view art) const;
  // How long its picture lasts: the shortest step between the time stamps read, in seconds; none with fewer
  // than two.
  std::optional<double> ersteDauer(std::string_view art) const;

 private:
  void liesPaket(std::string_view paket);
  void liesPat(std::string_view abschnitt);
  void liesPmt(std::string_view abschnitt);
  void liesPes(std::string_view pes, bool bild);
  bool fertig() const;
  // The time stamps of a kind in the order read, each taken past a wrap of the clock from the first.
  std::vector<std::int64_t> zeiten(std::string_view art) const;

  std::size_t gelesen_ = 0;
  bool kaputt_ = false;
  std::optional<std::uint16_t> pmt_;
  bool pmtGelesen_ = false;
  // The streams of the programme: true for pictures, false for sound; others are not listed.
  std::map<std::uint16_t, bool> stroeme_;
  std::vector<std::uint64_t> bilder_;
  std::vector<std::uint64_t> toene_;
};

}  // namespace mavo::plattform::ts
