// The MP4 box walk: top-level headers read one by one, `moov` read once and walked in memory.
#include "MavoQuellen/MP4Spuren.hpp"

#include <optional>
#include <set>
#include <span>

#include "MavoModel/Text.hpp"

namespace mavo::quellen::MP4Leser {

namespace {

using Daten = std::span<const std::uint8_t>;

const char* nachricht(Fehlerfall fall) {
  switch (fall) {
    case Fehlerfall::keinMP4:
      return "Die Datei ist keine MP4-Datei.";
    case Fehlerfall::abgeschnitten:
      return "Die MP4-Datei ist abgeschnitten.";
    case Fehlerfall::zuVerschachtelt:
      return "Die MP4-Datei ist zu tief verschachtelt.";
  }
  return "";
}

// Big-endian readers that give 0 when the bytes are not all there.
std::uint64_t u32(Daten d, std::size_t bei) {
  if (bei > d.size() || d.size() - bei < 4) return 0;
  return (std::uint64_t{d[bei]} << 24) | (std::uint64_t{d[bei + 1]} << 16) |
         (std::uint64_t{d[bei + 2]} << 8) | d[bei + 3];
}

std::uint64_t u64(Daten d, std::size_t bei) {
  if (bei > d.size() || d.size() - bei < 8) return 0;
  return (u32(d, bei) << 32) | u32(d, bei + 4);
}

// The four bytes at `bei` as they stand (the caller has checked that they are there).
std::string typ(Daten d, std::size_t bei) {
  return {reinterpret_cast<const char*>(d.data() + bei), 4};
}

const std::set<std::string>& behaelterboxen() {
  static const std::set<std::string> s{"trak", "mdia", "minf", "stbl", "moov", "udta", "edts"};
  return s;
}

// Top-level types that make a file an MP4 file, so that a failed walk means cut off rather than foreign.
const std::set<std::string>& mp4Marken() {
  static const std::set<std::string> s{"ftyp", "moov", "mdat", "free", "skip", "wide", "pnot"};
  return s;
}

void eintraege(Daten d, std::size_t von, std::size_t bis, const std::string& art, MP4Spuren& r) {
  // Behind version, flags and the entry count, which is not trusted: the box's own bounds decide.
  if (bis - von < 8) return;
  for (std::size_t e = von + 8; bis - e >= 8;) {
    const std::uint64_t groesse = u32(d, e);
    if (groesse < 8 || groesse > bis - e) return;
    std::string code = model::text::utf8(model::text::codepunkte(typ(d, e + 4)));
    if (art == "vide") {
      r.bild.push_back(std::move(code));
    } else if (art == "soun") {
      r.ton.push_back(std::move(code));
    }
    e += static_cast<std::size_t>(groesse);
  }
}

// One level of boxes in [von, bis). A malformed box ends its level; what was found stands.
void walk(Daten d, std::size_t von, std::size_t bis, std::optional<std::string> art, int tiefe,
          MP4Spuren& r) {
  if (tiefe > hoechsteTiefe) return;
  for (std::size_t pos = von; bis - pos >= 8;) {
    std::uint64_t groesse = u32(d, pos);
    const std::string t = typ(d, pos + 4);
    std::size_t kopf = 8;
    if (groesse == 0) {
      groesse = bis - pos;
    } else if (groesse == 1) {
      if (bis - pos < 16) return;
      groesse = u64(d, pos + 8);
      if (groesse < 16) return;
      kopf = 16;
    } else if (groesse < 8) {
      return;
    }
    if (groesse > bis - pos) return;
    const std::size_t ende = pos + static_cast<std::size_t>(groesse);
    const std::size_t inhalt = pos + kopf;
    if (t == "trak") {
      walk(d, inhalt, ende, std::nullopt, tiefe + 1, r);  // every track starts without a kind
    } else if (t == "hdlr") {
      // Version and flags, pre_defined, then the handler type.
      if (ende - inhalt >= 12) art = typ(d, inhalt + 8);
    } else if (t == "stsd") {
      if (art) eintraege(d, inhalt, ende, *art, r);
    } else if (behaelterboxen().contains(t)) {
      walk(d, inhalt, ende, art, tiefe + 1, r);
    }
    pos = ende;
  }
}

// The bytes [von, bis); a reader that returns more than asked is cut back.
remux::Bytes lesen(const Lesefunktion& lies, std::uint64_t von, std::uint64_t bis) {
  return lies(von, bis).teil(0, static_cast<std::size_t>(bis - von));
}

}  // namespace

Fehler::Fehler(Fehlerfall fall) : std::runtime_error(nachricht(fall)), fall_(fall) {}

MP4Spuren spuren(std::uint64_t groesse, const Lesefunktion& lies) {
  if (groesse < 9) throw Fehler(Fehlerfall::abgeschnitten);
  bool marke = false;
  for (std::uint64_t pos = 0;;) {
    const std::uint64_t rest = groesse - pos;
    const auto k = lesen(lies, pos, rest < 16 ? groesse : pos + 16);
    if (k.size() < 8) throw Fehler(Fehlerfall::abgeschnitten);
    std::uint64_t box = u32(k, 0);
    const std::string t = typ(k, 4);
    std::uint64_t kopf = 8;
    if (box == 1) {
      if (k.size() < 16) throw Fehler(Fehlerfall::abgeschnitten);
      box = u64(k, 8);
      kopf = 16;
    } else if (box == 0) {
      box = rest;
    }
    if (mp4Marken().contains(t)) marke = true;

    if (t == "moov") {
      if (box < kopf) throw Fehler(Fehlerfall::keinMP4);
      if (box - kopf > hoechsteMoovGroesse) throw Fehler(Fehlerfall::abgeschnitten);
      // A cut-off `moov` is walked as far as it goes.
      const std::uint64_t von = pos + kopf;
      const std::uint64_t bis = box > rest ? groesse : pos + box;
      MP4Spuren r;
      if (bis > von) {
        const auto inhalt = lesen(lies, von, bis);
        walk(inhalt.span(), 0, inhalt.size(), std::nullopt, 0, r);
      }
      return r;
    }
    if (box < 8) throw Fehler(Fehlerfall::keinMP4);
    // The next header must fit into the file; media data in between is never read.
    if (box > rest || rest - box < 8) throw Fehler(marke ? Fehlerfall::abgeschnitten : Fehlerfall::keinMP4);
    pos += box;
  }
}

}  // namespace mavo::quellen::MP4Leser
