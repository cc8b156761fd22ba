// HLS playlists as the player reads them, the first picture of an fMP4 segment, and the mpv timeline.
#include "MavoPlattform/HlsListen.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "MavoPlattform/Adressteile.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::plattform::hls {

namespace {

// The lines of a playlist without their line ends (LF or CR LF).
std::vector<std::string_view> zeilen(std::string_view liste) {
  std::vector<std::string_view> r;
  std::size_t p = 0;
  // A line break at the very end adds no empty last line, and an empty text gives no lines at all.
  // `p` may end one past the size, which the loop condition also takes as the end.
  while (p < liste.size()) {
    auto e = liste.find('\n', p);
    if (e == std::string_view::npos) e = liste.size();
    auto zeile = liste.substr(p, e - p);
    p = e + 1;
    if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    r.push_back(zeile);
  }
  return r;
}

// `substr` clamps to the line's length, so a line shorter than `kennung` simply compares unequal.
bool beginntMit(std::string_view zeile, std::string_view kennung) {
  return zeile.substr(0, kennung.size()) == kennung;
}

// `ziel` resolved against the playlist's address, when it stays on the playlist's http(s) origin.
std::optional<std::string> eigeneAdresse(const std::string& listenUrl, std::string_view ziel) {
  const auto eigene = herkunft(listenUrl);
  if (!eigene || !(eigene->starts_with("http://") || eigene->starts_with("https://"))) return std::nullopt;
  auto url = aufgeloesteAdresse(listenUrl, ziel);
  // The origin is compared after resolving, so relative and absolute targets pass through the same
  // test. A result without a readable origin is refused too, because an empty optional never
  // equals `eigene`, which holds a value here.
  if (!url || herkunft(*url) != eigene) return std::nullopt;
  return url;
}

// The whole text must be one number: "6.006" passes, "6.006 " does not. `from_chars` ignores the
// locale, so the decimal sign stays a point; it also reads "inf" and "nan", hence the check for
// finite values.
std::optional<double> zahl(std::string_view text) {
  double d = 0;
  const auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), d);
  if (fehler != std::errc() || ende != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string alsText(double d) {
  char puffer[64];
  const auto [ende, fehler] = std::to_chars(puffer, puffer + sizeof puffer, d);
  return fehler == std::errc() ? std::string(puffer, ende) : std::string("0");
}

// An EDL value of any content: its length in bytes in front, so no character of it can end the entry.
std::string edlWert(std::string_view wert) {
  // For example, "a;b" becomes "%3%a;b", and the semicolon no longer separates entries.
  return "%" + std::to_string(wert.size()) + "%" + std::string(wert);
}

// --- MP4 boxes --------------------------------------------------------------------------------------------

std::uint64_t be(std::string_view d, std::size_t pos, std::size_t n) {
  // Reads big-endian: the bytes 00 00 01 02 give 258. Nothing is checked here, so the caller must
  // make sure that `pos + n` lies within `d` and that `n` is at most 8. The cast to unsigned char
  // keeps bytes from 0x80 up from being sign-extended.
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(d[pos + i]);
  return v;
}

// Both views point into the buffer that was parsed, which must outlive them.
struct Kasten {
  std::string_view typ;
  std::string_view inhalt;  // after the header
};

// The boxes directly inside `d`, up to the first that does not fit whole.
std::vector<Kasten> kaesten(std::string_view d) {
  std::vector<Kasten> r;
  std::size_t p = 0;
  while (d.size() - p >= 8) {
    std::uint64_t groesse = be(d, p, 4);
    std::size_t kopf = 8;
    // A size of 1 means that the real size follows the type as 64 bits, making the header 16 bytes
    // long; a size of 0 means that the box runs to the end of its surroundings.
    if (groesse == 1) {
      if (d.size() - p < 16) break;
      groesse = be(d, p + 8, 8);
      kopf = 16;
    } else if (groesse == 0) {
      groesse = d.size() - p;
    }
    // Comparing with the bytes left, instead of adding to `p`, cannot overflow on a huge 64-bit
    // size. A size below the header's would wrap the subtraction in the next line, and a tiny one
    // would hardly move the loop on. This check also keeps `p` within `d`, on which the loop
    // condition's subtraction relies.
    if (groesse < kopf || groesse > d.size() - p) break;
    r.push_back({d.substr(p + 4, 4), d.substr(p + kopf, groesse - kopf)});
    p += groesse;
  }
  return r;
}

std::optional<std::string_view> kind(std::string_view d, std::string_view typ) {
  for (const auto& k : kaesten(d))
    if (k.typ == typ) return k.inhalt;
  return std::nullopt;
}

struct Bildspur {
  std::uint32_t id = 0;
  std::uint32_t zeitskala = 0;
};

// The first video track of an init segment: its id (tkhd) and time scale (mdhd).
std::optional<Bildspur> bildspur(std::string_view init) {
  const auto moov = kind(init, "moov");
  if (!moov) return std::nullopt;
  for (const auto& trak : kaesten(*moov)) {
    if (trak.typ != "trak") continue;
    const auto tkhd = kind(trak.inhalt, "tkhd");
    const auto mdia = kind(trak.inhalt, "mdia");
    if (!tkhd || !mdia) continue;
    const auto hdlr = kind(*mdia, "hdlr");
    const auto mdhd = kind(*mdia, "mdhd");
    // The handler type stands after 4 bytes of version and flags and 4 further bytes, hence
    // position 8. Tracks of other kinds are skipped.
    if (!hdlr || !mdhd || hdlr->size() < 12 || hdlr->substr(8, 4) != "vide") continue;
    Bildspur s;
    // tkhd: version 1 holds 64-bit times before the id.
    const bool tkhd1 = !tkhd->empty() && (*tkhd)[0] == 1;
    // 4 bytes of version and flags plus two times: 4 + 2 * 4 = 12, or 4 + 2 * 8 = 20 in version 1.
    // The time scale in mdhd sits behind the same fields.
    const std::size_t idStelle = tkhd1 ? 20 : 12;
    const bool mdhd1 = !mdhd->empty() && (*mdhd)[0] == 1;
    const std::size_t skalaStelle = mdhd1 ? 20 : 12;
    if (tkhd->size() < idStelle + 4 || mdhd->size() < skalaStelle + 4) return std::nullopt;
    s.id = static_cast<std::uint32_t>(be(*tkhd, idStelle, 4));
    s.zeitskala = static_cast<std::uint32_t>(be(*mdhd, skalaStelle, 4));
    // `erstesBild` divides by the time scale.
    if (s.zeitskala == 0) return std::nullopt;
    return s;
  }
  return std::nullopt;
}

// The first sample's composition offset of a trun box, in track ticks (0 when the box gives none).
std::optional<std::int64_t> ersterVersatz(std::string_view trun) {
  if (trun.size() < 8) return std::nullopt;
  const auto version = static_cast<unsigned char>(trun[0]);
  const auto flags = be(trun, 1, 3);
  // Without a sample there is no first picture to speak of.
  if (be(trun, 4, 4) == 0) return std::nullopt;
  std::size_t p = 8;
  if (flags & 0x1) p += 4;  // data offset
  if (flags & 0x4) p += 4;  // first sample flags
  // Duration, size and flags of the first sample precede its offset, each present only if its bit
  // is set. With flags 0xf01 the offset is at 8 + 4 + 3 * 4 = 24.
  if (flags & 0x100) p += 4;
  if (flags & 0x200) p += 4;
  if (flags & 0x400) p += 4;
  if (!(flags & 0x800)) return 0;
  if (trun.size() < p + 4) return std::nullopt;
  const auto roh = static_cast<std::uint32_t>(be(trun, p, 4));
  // Version 0 is unsigned, later ones are signed: 0xfffffc00 means -1024 there, but 4294966272 in
  // version 0.
  return version == 0 ? static_cast<std::int64_t>(roh)
                      : static_cast<std::int64_t>(static_cast<std::int32_t>(roh));
}

}  // namespace

// Parsing stops at the first malformed attribute and keeps those before it. Names are not trimmed,
// so a blank after a comma becomes part of the next name.
std::map<std::string, std::string> attribute(std::string_view liste) {
  std::map<std::string, std::string> r;
  std::size_t i = 0;
  while (i < liste.size()) {
    const auto gleich = liste.find('=', i);
    if (gleich == std::string_view::npos) break;
    std::string name(liste.substr(i, gleich - i));
    std::size_t j = gleich + 1;
    std::string wert;
    // Quoted values are taken up to the closing quote, so commas inside them do not split the
    // list.
    if (j < liste.size() && liste[j] == '"') {
      const auto zu = liste.find('"', j + 1);
      if (zu == std::string_view::npos) break;
      wert = std::string(liste.substr(j + 1, zu - j - 1));
      j = zu + 1;
    } else {
      const auto komma = liste.find(',', j);
      wert =
          std::string(liste.substr(j, komma == std::string_view::npos ? std::string_view::npos : komma - j));
      j = komma == std::string_view::npos ? liste.size() : komma;
    }
    // Of a repeated name the first value stays, since `emplace` does not overwrite.
    r.emplace(std::move(name), std::move(wert));
    // Past the comma that ends the attribute.
    const auto komma = liste.find(',', j);
    i = komma == std::string_view::npos ? liste.size() : komma + 1;
  }
  return r;
}

std::optional<std::string> herkunft(std::string_view url) {
  auto teile = adressteile(url);
  if (!teile) return std::nullopt;
  return teile->schema + "://" + asciiKlein(teile->host) + ":" + teile->port;
}

bool istHauptliste(std::string_view liste) {
  for (const auto zeile : zeilen(liste))
    if (beginntMit(zeile, "#EXT-X-STREAM-INF:")) return true;
  return false;
}

std::optional<std::string> einzigeVariante(std::string_view liste, const std::string& listenUrl) {
  std::vector<std::string_view> varianten;
  bool folgt = false;
  for (const auto zeile : zeilen(liste)) {
    if (beginntMit(zeile, "#EXT-X-STREAM-INF:")) {
      folgt = true;
    } else if (beginntMit(zeile, "#EXT-X-MEDIA:")) {
      auto a = attribute(zeile.substr(13));
      // A rendition with its own URI would be lost if only the variant were played; one without a
      // URI is carried in the variant itself. A missing TYPE reads as empty and therefore counts
      // against the list as well.
      if (a["TYPE"] != "SUBTITLES" && a["TYPE"] != "CLOSED-CAPTIONS" && !a["URI"].empty())
        return std::nullopt;
    } else if (folgt && !zeile.empty() && zeile[0] != '#') {
      varianten.push_back(zeile);
      folgt = false;
    }
  }
  if (varianten.size() != 1) return std::nullopt;
  return eigeneAdresse(listenUrl, varianten[0]);
}

std::optional<Medienliste> medienliste(std::string_view liste, const std::string& listenUrl) {
  const auto z = zeilen(liste);
  if (z.empty() || z[0] != "#EXTM3U") return std::nullopt;
  Medienliste r;
  bool init = false, ende = false;
  std::optional<double> dauer;
  for (const auto zeile : z) {
    if (zeile.empty()) continue;
    if (zeile[0] != '#') {
      // Each address needs its own #EXTINF before it, the init segment already named, and no end
      // mark yet.
      if (!dauer || !init || ende) return std::nullopt;
      auto url = eigeneAdresse(listenUrl, zeile);
      if (!url) return std::nullopt;
      r.segmente.push_back({std::move(*url), *dauer});
      dauer.reset();
    } else if (beginntMit(zeile, "#EXTINF:")) {
      auto wert = zeile.substr(8);
      wert = wert.substr(0, wert.find(','));
      dauer = zahl(wert);
      if (!dauer || *dauer <= 0) return std::nullopt;
    } else if (beginntMit(zeile, "#EXT-X-MAP:")) {
      // One init segment before every media segment; a second, or one with a byte range, is not ours.
      auto a = attribute(zeile.substr(11));
      if (init || !r.segmente.empty() || a.count("BYTERANGE") || a["URI"].empty()) return std::nullopt;
      auto url = eigeneAdresse(listenUrl, a["URI"]);
      if (!url) return std::nullopt;
      r.init = std::move(*url);
      init = true;
    } else if (zeile == "#EXT-X-ENDLIST") {
      ende = true;
    } else if (beginntMit(zeile, "#EXT-X-BYTERANGE") || beginntMit(zeile, "#EXT-X-KEY") ||
               beginntMit(zeile, "#EXT-X-DISCONTINUITY") || beginntMit(zeile, "#EXT-X-STREAM-INF") ||
               zeile == "#EXT-X-PLAYLIST-TYPE:EVENT") {
      // These are prefixes without the colon, so a key line with METHOD=NONE and
      // #EXT-X-DISCONTINUITY-SEQUENCE are refused as well. Tags not named in this chain are
      // ignored.
      return std::nullopt;
    }
  }
  // Without the end mark the list may still grow; a duration left over means that its segment's
  // address is missing.
  if (!init || !ende || r.segmente.empty() || dauer) return std::nullopt;
  return r;
}

std::size_t Medienliste::segmentBei(double sekunden) const {
  double beginn = 0;
  for (std::size_t n = 0; n < segmente.size(); ++n) {
    beginn += segmente[n].dauer;
    // A boundary belongs to the later segment: with durations 4, 4, 4 the time 4.0 gives index 1,
    // and 12.0 falls through to the last, 2. An empty list gives 0, which is then no valid index.
    if (sekunden < beginn) return n;
  }
  return segmente.empty() ? 0 : segmente.size() - 1;
}

double Medienliste::beginn(std::size_t n) const {
  double b = 0;
  // An `n` past the end gives the total duration.
  for (std::size_t i = 0; i < n && i < segmente.size(); ++i) b += segmente[i].dauer;
  return b;
}

bool hatMoof(std::string_view kopf) {
  return kind(kopf, "moof").has_value();
}

std::optional<double> erstesBild(std::string_view init, std::string_view kopf) {
  const auto spur = bildspur(init);
  const auto moof = kind(kopf, "moof");
  if (!spur || !moof) return std::nullopt;
  for (const auto& traf : kaesten(*moof)) {
    if (traf.typ != "traf") continue;
    const auto tfhd = kind(traf.inhalt, "tfhd");
    // The track id follows the 4 bytes of version and flags. Fragments of other tracks, such as
    // audio, are passed over.
    if (!tfhd || tfhd->size() < 8 || be(*tfhd, 4, 4) != spur->id) continue;
    const auto tfdt = kind(traf.inhalt, "tfdt");
    const auto trun = kind(traf.inhalt, "trun");
    if (!tfdt || !trun || tfdt->size() < 8) return std::nullopt;
    const bool lang = (*tfdt)[0] == 1;
    if (lang && tfdt->size() < 12) return std::nullopt;
    const auto dekodierzeit = be(*tfdt, 4, lang ? 8 : 4);
    const auto versatz = ersterVersatz(*trun);
    if (!versatz) return std::nullopt;
    // With a decode time of 540000, an offset of 3000 and a scale of 90000 this gives about 6.033
    // s. Adding as doubles lets a negative offset work without wrapping the unsigned decode time.
    return (static_cast<double>(dekodierzeit) + static_cast<double>(*versatz)) / spur->zeitskala;
  }
  return std::nullopt;
}

std::string zeitleiste(const Medienliste& liste, double vorlauf) {
  std::string edl = "edl://!mp4_dash,init=" + edlWert(liste.init);
  for (std::size_t n = 0; n < liste.segmente.size(); ++n) {
    const auto& s = liste.segmente[n];
    // Lengthening the first entry shifts all later ones: durations 4 and 4 with a `vorlauf` of 0.5
    // give lengths 4.5 and 4, so the second segment starts at 4.5. A negative `vorlauf` counts as
    // 0.
    edl += ";" + edlWert(s.url) + ",length=" + alsText(n == 0 ? s.dauer + std::max(vorlauf, 0.0) : s.dauer);
  }
  return edl;
}

}  // namespace mavo::plattform::hls
