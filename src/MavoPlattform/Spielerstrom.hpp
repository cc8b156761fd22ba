// What mpv reads over http(s) for the player (a timeline's segments, a plain address),
// read through our own HTTP client as a stream protocol of mpv's. FFmpeg's http protocol, which mpv uses
// otherwise, checks no connection to this computer (another user's program that takes the library's port
// during a film would get every request), follows redirects, and opened a new connection for nearly every
// range the MP4 reader asked for. Here every connection is checked as the client's are, a redirect fails the
// read, and connections are kept for the next segment.
//
// Only the addresses the current load named open, each as the kind it was named for; a stream whose first
// bytes are not what that kind begins with fails before mpv reads any of them. mpv chooses its reader by a
// stream's first bytes and reads one that begins as an EDL file or a cue sheet as a timeline of references,
// which it opens itself, any file or network address (a stream of this protocol counts as unsafe to mpv, and
// what an unsafe stream names may be anything). No accepted beginning is any such list's, nor an archive's or
// a playlist's.
//
// Not for a playlist that goes to mpv's own HLS reader: FFmpeg opens its segments itself, by name, and knows
// no scheme of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct mpv_handle;

namespace mavo::plattform {

// The address mpv opens through the protocol for an http(s) address ("mavo-" in front of its scheme); any
// other address unchanged.
std::string stromAdresse(const std::string& url);

// What a stream was named for, and so what it must begin with.
enum class Stromart {
  // A plain address: a film in a container the player knows (MP4/QuickTime, Matroska/WebM, AVI, MPEG-TS
  // with or without the 4-byte prefix of BDAV, ASF, FLV, MPEG-PS).
  film,
  // A timeline's MPEG-TS segment.
  tsSegment,
  // A timeline's fragmented-MP4 media segment (read behind its init segment).
  fmp4Segment,
  // An init segment (the preparation's, handed to mpv as the bytes it read).
  init,
};

// The addresses of a load (as mpv opens them) with their kinds.
using Stromadressen = std::unordered_map<std::string, Stromart>;

// The sentence of a stream whose beginning is not what its kind begins with.
inline constexpr const char* nichtsAbspielbares = "Der Titel enthält nichts Abspielbares.";

// Bytes of a body's beginning that decide whether it is what its kind begins with.
inline constexpr std::size_t anfangGenug = 3 * 188 + 4;
// Whether a body that begins with `anfang` (anfangGenug bytes, or the whole body where it is shorter) may be
// of that kind.
bool beginntAls(Stromart art, std::string_view anfang);

class Spielerstrom {
 public:
  // Registers the protocol on the core. Throws std::runtime_error where mpv refuses.
  explicit Spielerstrom(mpv_handle* kern);
  // Only after the core is destroyed: mpv calls back until then.
  ~Spielerstrom();
  Spielerstrom(const Spielerstrom&) = delete;
  Spielerstrom& operator=(const Spielerstrom&) = delete;

  // Before mpv is told to load something else: the streams of the loads before fail every read and wait
  // from now on, and their failures are forgotten. From now on only `adressen` open (none without them).
  // With `uhrAb`, the new load is a transport stream timeline whose clock mpv reads moved back by that many
  // ticks: every stream of it hands mpv its packets so moved (ts::stelleUm).
  void neueLadung(std::shared_ptr<const Stromadressen> adressen,
                  std::optional<std::uint64_t> uhrAb = std::nullopt);
  // Before the core is destroyed: every stream stops, nothing opens any more.
  void beende();
  // Whether a stream of the current load failed (a new load, mpv's cancellation or the end is no failure).
  // From then on no stream of that load opens: mpv would pass over the gap and play on after it. What mpv
  // holds plays to its end, where mpv ends as if the film had ended.
  bool gescheitert() const;
  // The sentence of such a failure, where mpv's own code would misstate it: another user's program on the
  // port, a redirect, a deadline, a library nothing answers for.
  std::optional<std::string> fehler() const;

  struct Innen;

 private:
  std::unique_ptr<Innen> innen_;
};

}  // namespace mavo::plattform
