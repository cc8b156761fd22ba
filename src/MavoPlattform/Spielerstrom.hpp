// What mpv reads over http(s) for the player (a timeline's segments and init segments, a plain address),
// read through our own HTTP client as a stream protocol of mpv's. FFmpeg's http protocol, which mpv uses
// otherwise, checks no connection to this computer (another user's program that takes the library's port
// during a film would get every request), follows redirects, and opened a new connection for nearly every
// range the MP4 reader asked for. Here every connection is checked as the client's are, a redirect fails the
// read, and connections are kept for the next segment.
//
// Not for a playlist that goes to mpv's own HLS reader: FFmpeg opens its segments itself, by name, and knows
// no scheme of ours.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct mpv_handle;

namespace mavo::plattform {

// The address mpv opens through the protocol for an http(s) address ("mavo-" in front of its scheme); any
// other address unchanged.
std::string stromAdresse(const std::string& url);

class Spielerstrom {
 public:
  // Registers the protocol on the core. Throws std::runtime_error where mpv refuses.
  explicit Spielerstrom(mpv_handle* kern);
  // Only after the core is destroyed: mpv calls back until then.
  ~Spielerstrom();
  Spielerstrom(const Spielerstrom&) = delete;
  Spielerstrom& operator=(const Spielerstrom&) = delete;

  // Before mpv is told to load something else: the streams of the loads before fail every read and wait
  // from now on, and their failures are forgotten. With `uhrAb`, the new load is a transport stream timeline
  // whose clock mpv reads moved back by that many ticks: every stream of it hands mpv its packets so moved
  // (ts::stelleUm).
  void neueLadung(std::optional<std::uint64_t> uhrAb = std::nullopt);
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
