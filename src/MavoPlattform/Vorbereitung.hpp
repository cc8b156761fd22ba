// What the player hands mpv for an address, worked out before mpv gets it. An HLS playlist is read first: a
// complete list of fragmented-MP4 or MPEG-TS segments plays as a timeline of its segments (Zeitleiste.hpp),
// and anything else fails with a German sentence. Every fetch is bounded in size and time and reaches a
// listener of this computer only when it is the user's own; mpv reads a timeline's segments and a plain
// address through our own client (Spielerstrom.hpp), each only as the kind it was named for, an init segment
// and a subtitle rendition as the bytes read here.
//
// Why FFmpeg's HLS reader gets nothing: it reads a playlist again for itself and fetches whatever that names
// with FFmpeg's own http, which checks no listener of this computer and follows redirects, so what it plays
// need not be what was checked. Segment addresses of schemes it has no protocol for ("foo://",
// "ffmpeg://http://…") were reported to crash it with a null pointer, mpv reads "edl://", "av://" and
// "lavfi://" entries as playlists of its own, and a playlist of 100 MB is read whole.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoPlattform/HlsListe.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Spielerstrom.hpp"

namespace mavo::plattform {

// What mpv is told to load for an address.
struct Vorbereitung {
  // The address itself, or the timeline that plays it.
  std::string ziel;
  // Seconds by which mpv's times run ahead of the film's (the timeline's lead); 0 for anything else.
  double versatz = 0;
  // The subtitle renditions of a master playlist.
  std::vector<hls::Untertitel> untertitel;
  // Where this load begins instead of the time asked: a segment's key frame that lies within a picture after
  // it. Only for the load it was prepared for.
  std::optional<double> start;
  // What mpv may open through our protocol for it, and as what.
  std::shared_ptr<const Stromadressen> adressen;
  // Ticks by which the clock of a transport stream timeline is moved back in every segment mpv reads (modulo
  // the clock's range, ts::Umstellung); none: its bytes as they come.
  std::optional<std::uint64_t> uhrAb;
};

// What mpv is told for an address that is no playlist: the address through our protocol, a film.
Vorbereitung alsFilm(const std::string& url);

// An address the player does not hand to mpv, with the sentence that tells the user why.
class Unbrauchbar : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace vorbereitung {
// Playlists and init segments: at most this large, each fetched whole within this time.
inline constexpr std::size_t listeHoechstens = std::size_t{4} << 20;
inline constexpr std::chrono::seconds frist{5};
// The head of the segment where playback starts may first have to be made (converted): its answer may take
// this long to begin, and once begun its head (an fMP4 segment's moof, an MPEG-TS segment's tables and first
// pictures) must be in within `frist`, however its bytes come.
inline constexpr std::chrono::seconds segmentFrist{60};
// Playlists read for one address at most (a master playlist and the lists it names).
// Their segments together are at most hls::segmenteHoechstens.
inline constexpr std::size_t listenHoechstens = 16;
}  // namespace vorbereitung

// The sentence for a fetch from the library that failed, where the failure has one of its own: another
// user's program on the port, a deadline, a library nothing answers for.
std::optional<std::string> fehlersatz(HttpFehlerArt art, const std::string& url);
// The sentence for an answer other than the one asked for.
std::string statussatz(int status);

// Whether the address's path ends in ".m3u8".
bool istHlsListe(const std::string& url);

// Throws Unbrauchbar when another user's program, or one whose owner cannot be told, takes connections at
// the address's host and port on this computer, or when its host name finds no answer within
// vorbereitung::frist; HttpFehler(abgebrochen) once `halt` is triggered. Addresses elsewhere, names that name
// nothing and places nothing listens pass.
void pruefeLauscher(const std::string& url, const std::stop_token& halt = {});

// Whether checking the address's listener looks up no name: it is no http(s) address, or names its host by
// an IP address.
bool ohneNamen(const std::string& url);

// Blocking. `start` is where playback begins, in seconds. Throws Unbrauchbar, or HttpFehler(abgebrochen)
// once `halt` is triggered.
Vorbereitung bereiteVor(const std::string& url, double start, const std::stop_token& halt);

// The fetches of the preparation: the whole body of a checked GET (Unbrauchbar for a status other than 200).
std::string holeListe(const std::string& url, const std::stop_token& halt);

// A subtitle rendition as mpv gets it: its complete playlist and every WebVTT segment of it read as the
// preparation's fetches are (all of them within segmentFrist), their cues in one document (at most
// listeHoechstens) on the player's time line, which runs `versatz` seconds ahead of the film's and reads the
// transport stream's clock moved back by `uhrAb` ticks. Throws Unbrauchbar, or HttpFehler(abgebrochen) once
// `halt` is triggered.
std::string untertitelText(const std::string& url, double versatz, const std::stop_token& halt,
                           std::optional<std::uint64_t> uhrAb = std::nullopt);

}  // namespace mavo::plattform
