// HLS playlists as the player reads them, in one reader: a master playlist's variants and renditions, a
// complete media playlist of fragmented-MP4 or MPEG-TS segments, and whether every address of a playlist
// stays on its own http(s) origin. A line ends at LF, CR, CR LF or a NUL byte, as FFmpeg's reader ends it,
// and loses the blanks at its end. A playlist's bytes bound what is built of it: an address resolved is at
// most a few KiB (a long path repeated in every relative segment's address would not be bounded by them),
// the addresses of a media playlist together at most a few MB, and a stop ends the reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::plattform::hls {

// The attributes of an HLS attribute list ("A=1,B=\"x,y\""), by name; quotes removed. None when a name comes
// twice: readers differ in which one they take, and either could hide an address.
std::optional<std::map<std::string, std::string>> attribute(std::string_view liste);

// Scheme, host and port of an absolute URL, as one comparable text: the host as a connection reaches it (an
// IPv4 address in any of its spellings in the dotted form, "127.1" as "127.0.0.1"), in lower case.
std::optional<std::string> herkunft(std::string_view url);

// An address of a playlist and the playlist's own address together at most this long: what an address
// resolves to is no longer (but for escapes of odd characters), and each is refused beyond it.
inline constexpr std::size_t adresseHoechstens = 4096;
// Whether `ziel` is refused for its length in a playlist at `listenUrl`.
bool zuLang(const std::string& listenUrl, std::string_view ziel);

// `ziel` resolved against the playlist's address, when it stays on the playlist's own http(s) origin and
// neither it (with the playlist's address) nor what it resolves to is longer than adresseHoechstens.
std::optional<std::string> eigeneAdresse(const std::string& listenUrl, std::string_view ziel);

// Whether every address in the playlist, its address lines and URI attributes alike, is http(s) on the
// playlist's own origin. False once `halt` is triggered.
bool alleAdressenEigen(std::string_view liste, const std::string& listenUrl,
                       const std::stop_token& halt = {});

// Whether the playlist is a master playlist (it names variants).
bool istHauptliste(std::string_view liste);

// A variant of a master playlist.
struct Variante {
  std::optional<std::string> url;  // none when not on the playlist's own http(s) origin
  std::uint64_t bandbreite = 0;
  std::uint32_t breite = 0;
  std::uint32_t hoehe = 0;
  std::string ton;         // its AUDIO group
  std::string untertitel;  // its SUBTITLES group
  bool operator==(const Variante&) const = default;
};

// A rendition (EXT-X-MEDIA) of a master playlist.
struct Rendition {
  std::string art;  // AUDIO, SUBTITLES, CLOSED-CAPTIONS, VIDEO
  std::string gruppe;
  std::string name;
  std::optional<std::string> sprache;
  bool hatUri = false;
  std::optional<std::string> url;  // its URI resolved, when that stays on the playlist's own origin
  bool standard = false;
  bool erzwungen = false;
  bool operator==(const Rendition&) const = default;
};

struct Hauptliste {
  std::vector<Variante> varianten;
  std::vector<Rendition> renditionen;
  // Whether an address of a variant or rendition was too long (zuLang): it has none.
  bool zuLang = false;
  bool operator==(const Hauptliste&) const = default;
};

// The variants and renditions of a master playlist in their order; none when a tag of them cannot be read,
// or once `halt` is triggered.
std::optional<Hauptliste> hauptliste(std::string_view liste, const std::string& listenUrl,
                                     const std::stop_token& halt = {});

// The variant a player on the home network would choose: of those on the playlist's own origin, the one of
// the highest bandwidth (the larger picture among equals); none when no variant is there.
const Variante* waehleVariante(const Hauptliste& liste);

// The sound renditions of the variant's AUDIO group that lie in playlists of their own on the playlist's
// origin, the default one first (those elsewhere are left out).
std::vector<const Rendition*> tonDerVariante(const Hauptliste& liste, const Variante& variante);

// A subtitle rendition with a name and an address on the playlist's own origin.
struct Untertitel {
  std::string name;
  std::optional<std::string> sprache;
  std::string uri;
  bool operator==(const Untertitel&) const = default;
};

// The subtitle renditions (TYPE=SUBTITLES with NAME and URI) in their order; those elsewhere are left out.
std::vector<Untertitel> untertitel(const Hauptliste& liste);

struct Segment {
  std::string url;
  double dauer = 0;  // seconds, as the playlist states it
  bool operator==(const Segment&) const = default;
};

struct Medienliste {
  // The init segment of fragmented-MP4 segments; empty for segments that stand alone (MPEG-TS, WebVTT).
  std::string init;
  std::vector<Segment> segmente;
  bool operator==(const Medienliste&) const = default;

  // The segment whose stated time holds `sekunden` (the first for times before 0, the last past the end).
  std::size_t segmentBei(double sekunden) const;
  // Where segment `n` begins by the stated durations.
  double beginn(std::size_t n) const;
};

// Segments a media playlist may have, and a timeline together: a film of four hours in segments of two
// seconds, with three sound renditions of their own, has 28,800. A timeline of so many costs the preparation
// about 20 MB at its peak and mpv about 40 MB (its parts, over a kilobyte each).
inline constexpr std::size_t segmenteHoechstens = 30'000;
// Bytes of resolved addresses (init segments and segments) a media playlist may have, and a timeline
// together: as many as a playlist's own (vorbereitung::listeHoechstens), 30,000 segments of 140 bytes each.
// mpv holds about sixteen times as many in its copies of the timeline and its parts.
inline constexpr std::size_t adressenHoechstens = std::size_t{4} << 20;

// What medienliste may build of a playlist: at most `segmente` segments and `zeichen` bytes of resolved
// addresses, until `halt` is triggered. `gesprengt` tells afterwards whether the list was refused for its
// size (too many segments, an address too long, too many bytes of addresses).
struct Rahmen {
  std::size_t segmente = segmenteHoechstens;
  std::size_t zeichen = adressenHoechstens;
  std::stop_token halt;
  bool gesprengt = false;
};

// A complete (VOD) media playlist, every address resolved and on the playlist's own http(s) origin: of
// fragmented-MP4 segments behind one init segment, or of segments without one. None for anything else: live
// or event lists, byte ranges, keys other than METHOD=NONE, discontinuities, other hosts or schemes, more
// than the frame allows; none once its stop is triggered.
std::optional<Medienliste> medienliste(std::string_view liste, const std::string& listenUrl, Rahmen& rahmen);
std::optional<Medienliste> medienliste(std::string_view liste, const std::string& listenUrl,
                                       std::size_t hoechstens = segmenteHoechstens);

// Whether a playlist names more than `n` segments.
bool mehrSegmenteAls(std::string_view liste, std::size_t n);

}  // namespace mavo::plattform::hls
