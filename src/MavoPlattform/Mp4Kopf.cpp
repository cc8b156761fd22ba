// Fragmented MP4 boxes: init segment tracks, fragment runs, the first picture of a segment.
#include "MavoPlattform/Mp4Kopf.hpp"

#include <algorithm>
#include <cmath>

namespace mavo::plattform::mp4 {

namespace {

// A full box's version.
int version(std::string_view inhalt) {
  // For an empty box -1 selects the version 0 layout in callers, whose size checks then reject it.
  return inhalt.empty() ? -1 : static_cast<unsigned char>(inhalt[0]);
}

// The time scale of an mvhd or mdhd box (version 1 holds 64-bit times before it).
std::optional<std::uint32_t> zeitskala(std::string_view inhalt) {
  // Four bytes of version and flags come first, then two times of 4 bytes (4 + 8 = 12) or of 8
  // bytes (4 + 16 = 20).
  const std::size_t stelle = version(inhalt) == 1 ? 20 : 12;
  if (inhalt.size() < stelle + 4) return std::nullopt;
  return static_cast<std::uint32_t>(be(inhalt, stelle, 4));
}

// An edit list as FFmpeg's MP4 reader applies it: an empty first edit delays the presentation (in movie
// ticks), the media time of the edit after it advances it (in track ticks).
void leseSchnitte(std::string_view elst, std::uint32_t filmskala, Spur& s) {
  const bool lang = version(elst) == 1;
  // An entry is duration, media time and a 4-byte rate: 4 + 4 + 4 or 8 + 8 + 4 bytes.
  const std::size_t eintrag = lang ? 20 : 12;
  if (elst.size() < 8) return;
  const auto anzahl = be(elst, 4, 4);
  std::int64_t leer = 0, medienzeit = 0;
  std::size_t erster = 0;
  for (std::uint64_t i = 0; i < anzahl; ++i) {
    const std::size_t p = 8 + i * eintrag;
    // The count comes from the file; stopping at the first entry that does not fit keeps a huge
    // count from costing time or reading past the box.
    if (p + eintrag > elst.size()) break;
    const auto dauer = static_cast<std::int64_t>(be(elst, p, lang ? 8 : 4));
    const auto zeit = lang ? static_cast<std::int64_t>(be(elst, p + 8, 8))
                           : static_cast<std::int64_t>(static_cast<std::int32_t>(be(elst, p + 4, 4)));
    // erster is the index whose media time counts: 0 normally, 1 after an empty edit. Later edits
    // are read but have no effect.
    if (i == 0 && zeit == -1) {
      leer = dauer;
      erster = 1;
    } else if (i == erster && zeit >= 0) {
      medienzeit = zeit;
    }
  }
  // A film scale of 0 cannot convert the delay, so the whole list is ignored, media time included.
  if ((leer == 0 && medienzeit == 0) || filmskala == 0) return;
  // Rounded to the nearest tick, as the reader rescales it.
  const double leerInSpur =
      std::round(static_cast<double>(leer) * static_cast<double>(s.zeitskala) / filmskala);
  // Beyond any real film (and any sum's reach): no edit list at all.
  constexpr double grenze = 1e15;
  // The limit also keeps the conversion to a 64-bit integer below within range.
  if (std::abs(leerInSpur) > grenze || std::abs(static_cast<double>(medienzeit)) > grenze) return;
  // With film scale 1000 and track scale 90000, an empty edit of 500 gives 45000 ticks; a media
  // time of 3003 leaves a shift of 41997.
  s.verschiebung = static_cast<std::int64_t>(leerInSpur) - medienzeit;
}

}  // namespace

// Reads n bytes, at most 8, as a big-endian number: 00 00 01 02 gives 258. Bounds are not checked,
// so callers must make sure that pos + n lies within d.
std::uint64_t be(std::string_view d, std::size_t pos, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(d[pos + i]);
  return v;
}

// Splits one level into sibling boxes. The results are views into d, which must outlive them. At
// the first box that is damaged or cut off the walk ends, and the boxes before it are still
// returned.
std::vector<Kasten> kaesten(std::string_view d) {
  std::vector<Kasten> r;
  std::size_t p = 0;
  while (d.size() - p >= 8) {
    std::uint64_t groesse = be(d, p, 4);
    std::size_t kopf = 8;
    // Size 1 means that a 64-bit size follows the type; size 0 means that the box reaches to the
    // end of d.
    if (groesse == 1) {
      if (d.size() - p < 16) break;
      groesse = be(d, p + 8, 8);
      kopf = 16;
    } else if (groesse == 0) {
      groesse = d.size() - p;
    }
    // Every accepted box is at least as long as its header and fits in the rest, so p always
    // advances and neither subtraction can wrap.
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

// None means that there is no complete moov. Tracks lacking a needed box are skipped, so the list
// can also be empty.
std::optional<std::vector<Spur>> spuren(std::string_view init) {
  const auto moov = kind(init, "moov");
  if (!moov) return std::nullopt;
  const auto mvhd = kind(*moov, "mvhd");
  const std::uint32_t filmskala = mvhd ? zeitskala(*mvhd).value_or(0) : 0;
  std::vector<Spur> r;
  for (const auto& trak : kaesten(*moov)) {
    if (trak.typ != "trak") continue;
    const auto tkhd = kind(trak.inhalt, "tkhd");
    const auto mdia = kind(trak.inhalt, "mdia");
    if (!tkhd || !mdia) continue;
    const auto hdlr = kind(*mdia, "hdlr");
    const auto mdhd = kind(*mdia, "mdhd");
    // The handler type read below takes bytes 8 to 11.
    if (!hdlr || !mdhd || hdlr->size() < 12) continue;
    // The track id follows the same two times as the time scale in zeitskala, hence the same
    // offsets.
    const std::size_t idStelle = version(*tkhd) == 1 ? 20 : 12;
    const auto skala = zeitskala(*mdhd);
    if (tkhd->size() < idStelle + 4 || !skala) continue;
    Spur s;
    s.id = static_cast<std::uint32_t>(be(*tkhd, idStelle, 4));
    s.zeitskala = *skala;
    s.art = std::string(hdlr->substr(8, 4));
    // Has to come after s.zeitskala is set, because leseSchnitte converts the delay with it.
    if (const auto edts = kind(trak.inhalt, "edts"))
      if (const auto elst = kind(*edts, "elst")) leseSchnitte(*elst, filmskala, s);
    r.push_back(std::move(s));
  }
  // Done after all tracks are collected, so it does not matter whether mvex stands before or after
  // the trak boxes.
  if (const auto mvex = kind(*moov, "mvex"))
    for (const auto& trex : kaesten(*mvex)) {
      if (trex.typ != "trex" || trex.inhalt.size() < 24) continue;
      const auto id = be(trex.inhalt, 4, 4);
      for (auto& s : r)
        if (s.id == id) {
          s.standardDauer = static_cast<std::uint32_t>(be(trex.inhalt, 12, 4));
          s.standardGroesse = static_cast<std::uint32_t>(be(trex.inhalt, 16, 4));
          s.standardFlags = static_cast<std::uint32_t>(be(trex.inhalt, 20, 4));
        }
    }
  return r;
}

namespace {

struct Vorgaben {
  std::uint32_t dauer = 0, groesse = 0, flags = 0;
};

// The runs of one traf, appended to `r`.
// `rest`: how many samples the reading may still hold, over all its runs.
void leseTraf(std::string_view traf, const std::vector<Spur>& kopf, std::vector<Lauf>& r,
              std::uint64_t& rest) {
  const auto tfhd = kind(traf, "tfhd");
  if (!tfhd || tfhd->size() < 8) return;
  const auto tf = be(*tfhd, 1, 3);
  const auto id = static_cast<std::uint32_t>(be(*tfhd, 4, 4));
  Vorgaben v;
  // Defaults have three levels: the init segment's values, replaced by those in tfhd, replaced per
  // sample by the run. A track unknown to the init segment starts from zeros.
  for (const auto& s : kopf)
    if (s.id == id) v = {s.standardDauer, s.standardGroesse, s.standardFlags};
  std::size_t p = 8;
  // The optional fields lie in fixed order without gaps, so unused ones must be stepped over for
  // the later ones to be found.
  if (tf & 0x1) p += 8;  // base data offset
  if (tf & 0x2) p += 4;  // sample description index
  const auto feld = [&](std::uint32_t maske, std::uint32_t& ziel) {
    if (!(tf & maske)) return;
    if (tfhd->size() >= p + 4) ziel = static_cast<std::uint32_t>(be(*tfhd, p, 4));
    // Advances even when the box is too short, so the fields after a missing one fail the size
    // check too and keep their defaults.
    p += 4;
  };
  feld(0x8, v.dauer);
  feld(0x10, v.groesse);
  feld(0x20, v.flags);

  std::uint64_t zeit = 0;
  bool bekannt = false;
  if (const auto tfdt = kind(traf, "tfdt"); tfdt && tfdt->size() >= 8) {
    const bool lang = version(*tfdt) == 1;
    if (!lang || tfdt->size() >= 12) {
      zeit = be(*tfdt, 4, lang ? 8 : 4);
      bekannt = true;
    }
  }
  // zeit carries on from run to run: each begins where the samples read before it end.
  for (const auto& k : kaesten(traf)) {
    if (k.typ != "trun" || k.inhalt.size() < 8) continue;
    const auto& trun = k.inhalt;
    const bool vorzeichen = version(trun) == 1;
    const auto flags = be(trun, 1, 3);
    const auto anzahl = be(trun, 4, 4);
    std::size_t q = 8;
    if (flags & 0x1) q += 4;  // data offset
    std::optional<std::uint32_t> ersteFlags;
    if (flags & 0x4) {
      if (trun.size() < q + 4) continue;
      ersteFlags = static_cast<std::uint32_t>(be(trun, q, 4));
      q += 4;
    }
    // Each flagged field takes 4 bytes per sample: flags 0x300, duration and size, make 8.
    const std::size_t jeProbe = 4 * (((flags & 0x100) != 0) + ((flags & 0x200) != 0) +
                                     ((flags & 0x400) != 0) + ((flags & 0x800) != 0));
    // A run without per-sample fields can claim any count in a few bytes, so the shared allowance
    // is what bounds the memory reserved below.
    if (trun.size() < q || anzahl > rest) continue;
    // Makes the unchecked reads in the loop stay inside the box: 100 bytes at 8 per sample hold 12
    // samples, so a count of 13 skips the run.
    if (jeProbe > 0 && (trun.size() - q) / jeProbe < anzahl) continue;
    Lauf l;
    l.spur = id;
    l.dekodierzeit = zeit;
    l.dekodierzeitBekannt = bekannt;
    rest -= anzahl;
    l.proben.reserve(static_cast<std::size_t>(anzahl));
    for (std::uint64_t i = 0; i < anzahl; ++i) {
      // The first-sample flags replace the default for sample 0 only; a per-sample flags field
      // read below overrides both.
      Probe pr{v.dauer, v.groesse, 0, i == 0 && ersteFlags ? *ersteFlags : v.flags};
      if (flags & 0x100) pr.dauer = static_cast<std::uint32_t>(be(trun, q, 4)), q += 4;
      if (flags & 0x200) pr.groesse = static_cast<std::uint32_t>(be(trun, q, 4)), q += 4;
      if (flags & 0x400) pr.flags = static_cast<std::uint32_t>(be(trun, q, 4)), q += 4;
      if (flags & 0x800) {
        const auto roh = static_cast<std::uint32_t>(be(trun, q, 4));
        // The same four bytes FF FF FF FF mean -1 in version 1 and 4294967295 in version 0.
        pr.versatz = vorzeichen ? static_cast<std::int64_t>(static_cast<std::int32_t>(roh))
                                : static_cast<std::int64_t>(roh);
        q += 4;
      }
      zeit += pr.dauer;
      l.proben.push_back(pr);
    }
    r.push_back(std::move(l));
  }
}

}  // namespace

std::vector<Lauf> laeufe(std::string_view d, const std::vector<Spur>& kopf) {
  std::vector<Lauf> r;
  // One allowance for all fragments together, so many small ones cannot get around the limit.
  std::uint64_t rest = probenHoechstens;
  for (const auto& moof : kaesten(d)) {
    if (moof.typ != "moof") continue;
    for (const auto& traf : kaesten(moof.inhalt))
      if (traf.typ == "traf") leseTraf(traf.inhalt, kopf, r, rest);
  }
  return r;
}

bool hatMoof(std::string_view kopf) {
  // True only once the whole moof is present, since kaesten drops a box that runs past the end.
  return kind(kopf, "moof").has_value();
}

namespace {

const Spur* ersteSpur(const std::vector<Spur>& spuren, std::string_view art) {
  const auto it = std::find_if(spuren.begin(), spuren.end(), [&](const Spur& s) { return s.art == art; });
  // Callers divide by the time scale, so a track with scale 0 counts as none; a later track of the
  // same kind is not tried. The pointer leads into `spuren`.
  return it == spuren.end() || it->zeitskala == 0 ? nullptr : &*it;
}

// The first track of that kind in the init segment, with its runs in the segment's first moof.
struct Spurlaeufe {
  Spur spur;
  std::vector<Lauf> laeufe;
};
std::optional<Spurlaeufe> spurlaeufe(std::string_view init, std::string_view kopf, std::string_view art) {
  const auto alle = spuren(init);
  if (!alle) return std::nullopt;
  const auto* spur = ersteSpur(*alle, art);
  const auto moof = kind(kopf, "moof");
  if (!spur || !moof) return std::nullopt;
  std::vector<Lauf> r;
  std::uint64_t rest = probenHoechstens;
  for (const auto& traf : kaesten(*moof))
    if (traf.typ == "traf") leseTraf(traf.inhalt, *alle, r, rest);
  // The other tracks' runs were read as well and used up part of the allowance. The list may end
  // up empty, and callers then find nothing.
  std::erase_if(r, [&](const Lauf& l) { return l.spur != spur->id; });
  return Spurlaeufe{*spur, std::move(r)};
}

}  // namespace

std::optional<double> erstePraesentation(std::string_view init, std::string_view kopf, std::string_view art) {
  const auto s = spurlaeufe(init, kopf, art);
  if (!s) return std::nullopt;
  // In ticks, as floating point: whatever a server writes, no sum can overflow.
  std::optional<double> frueheste;
  for (const auto& l : s->laeufe) {
    if (!l.dekodierzeitBekannt) return std::nullopt;
    auto t = static_cast<double>(l.dekodierzeit);
    for (const auto& p : l.proben) {
      // The earliest picture need not be the first decoded: with durations of 3000 and offsets
      // 6000 and 0, the samples appear at 6000 and 3000, so 3000 counts.
      const double praesentation = t + static_cast<double>(p.versatz);
      if (!frueheste || praesentation < *frueheste) frueheste = praesentation;
      t += p.dauer;
    }
  }
  if (!frueheste) return std::nullopt;
  // The shift is in track ticks, so it is added before dividing: 93000 ticks with a shift of -3000
  // at scale 90000 give 1 second.
  return (*frueheste + static_cast<double>(s->spur.verschiebung)) / s->spur.zeitskala;
}

std::optional<double> ersteDauer(std::string_view init, std::string_view kopf, std::string_view art) {
  const auto s = spurlaeufe(init, kopf, art);
  if (!s) return std::nullopt;
  // Looks only at each run's first sample and moves on to the next run when its duration is 0.
  // 3000 ticks at scale 90000 give a thirtieth of a second.
  for (const auto& l : s->laeufe)
    if (!l.proben.empty() && l.proben.front().dauer > 0)
      return static_cast<double>(l.proben.front().dauer) / s->spur.zeitskala;
  return std::nullopt;
}

std::optional<double> verschiebung(std::string_view init, std::string_view art) {
  const auto alle = spuren(init);
  if (!alle) return std::nullopt;
  const auto* spur = ersteSpur(*alle, art);
  if (!spur) return std::nullopt;
  // In seconds, and negative when the skipped media time outweighs the delay: -45000 ticks at
  // scale 90000 give -0.5.
  return static_cast<double>(spur->verschiebung) / spur->zeitskala;
}

}  // namespace mavo::plattform::mp4
