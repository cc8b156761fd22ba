// Opening a Matroska/WebM file: the walk over the Segment's top-level elements up to the first Cluster.
#include "MavoRemux/Matroska.hpp"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "MavoModel/Zahlen.hpp"

namespace mavo::remux {

using namespace matroska;

namespace {

// Subtracting from the maximum tests for overflow before the addition, because an unsigned sum
// wraps without notice: with a at the maximum, b = 1 gives nothing and b = 0 gives a.
std::optional<std::uint64_t> summe(std::uint64_t a, std::uint64_t b) {
  if (b > std::numeric_limits<std::uint64_t>::max() - a) return std::nullopt;
  return a + b;
}

// The quotient is rounded down, so b exceeds it exactly when a * b does not fit. Zero is let
// through first because it cannot be divided by.
std::optional<std::uint64_t> produkt(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) return std::nullopt;
  return a * b;
}

// For end offsets that are then cut to a real limit: a sum past 64 bits stays at the maximum
// instead of wrapping to a small offset inside the data.
std::uint64_t saettigend(std::uint64_t a, std::uint64_t b) {
  return summe(a, b).value_or(std::numeric_limits<std::uint64_t>::max());
}

// Counts of 2^63 or more do not fit the signed fields; they keep the default.
std::int64_t alsInt(std::span<const std::uint8_t> d) {
  const auto w = EBML::ganzzahl(d);
  return w > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
             ? 0
             : static_cast<std::int64_t>(w);
}

// The content of an element the walk keeps in memory. Sizes come from the file, so a size beyond the rest of
// the source or beyond any sane header is refused before anything is read.
Bytes inhaltLesen(Pufferleser& leser, const EBML::Kopf& k) {
  // Content of unknown length is returned empty and the reader stays where it is, so the caller's
  // walk goes on with whatever follows the element's head.
  if (!k.laenge) return {};
  const std::uint64_t p = k.inhaltAb - static_cast<std::uint64_t>(k.kopflaenge);
  // The inner minimum keeps the subtraction from wrapping when the content would begin past the
  // end of the source; the rest is then 0 and any length above 0 is refused.
  if (*k.laenge > leser.groesse() - std::min(leser.groesse(), k.inhaltAb)) {
    throw EBML::Fehler("Element reicht über das Dateiende an Position " + std::to_string(p));
  }
  if (*k.laenge > MatroskaDatei::hoechsteElementgroesse) {
    throw EBML::Fehler("Element zu groß an Position " + std::to_string(p));
  }
  Bytes inhalt = leser.lies(static_cast<std::int64_t>(*k.laenge));
  // The source may still deliver less than its stated size promised, so the length actually read
  // is checked as well.
  if (inhalt.size() < *k.laenge) {
    throw EBML::Fehler("Element reicht über das Dateiende an Position " + std::to_string(p));
  }
  return inhalt;
}

}  // namespace

// Splits a master element's content into its direct children. It does not throw for a damaged head
// but stops there and returns the children found so far, so callers see a missing child, not an
// error.
std::vector<MatroskaDatei::Kind> MatroskaDatei::kinder(const Bytes& inhalt) {
  std::vector<Kind> r;
  const std::uint64_t n = inhalt.size();
  std::uint64_t o = 0;
  while (o < n) {
    auto id = EBML::vint(inhalt, static_cast<std::int64_t>(o), true);
    if (!id) break;
    auto groesse = EBML::vint(inhalt, static_cast<std::int64_t>(o) + id->laenge, false);
    // A size of all ones means unknown length in EBML; where the next child begins cannot be told,
    // so the list ends here.
    if (!groesse || groesse->alleEins) break;
    const std::uint64_t anfang = o + static_cast<std::uint64_t>(id->laenge + groesse->laenge);
    // A child that claims more than its parent holds is cut to the parent's end: in 6 bytes of
    // content, a child with a 2-byte head and a size of 5 runs from 2 to 6, not to 7.
    const std::uint64_t ende = std::min(saettigend(anfang, groesse->wert), n);
    r.push_back({static_cast<std::uint32_t>(id->wert), inhalt.teil(anfang, ende)});
    o = ende;
  }
  return r;
}

MatroskaDatei::Spur MatroskaDatei::spurAus(const Bytes& eintrag) {
  Spur s;
  // Matroska takes a track as default when the flag is absent, so only an explicit 0 clears this.
  s.standard = true;
  // Kept apart until all children are read, so that the BCP 47 tag wins whichever of the two comes
  // first.
  std::optional<std::string> sprache, spracheBCP47;
  for (const auto& k : kinder(eintrag)) {
    switch (k.kennung) {
      case 0xD7:
        s.nummer = EBML::ganzzahl(k.inhalt);
        break;
      case 0x83:
        switch (EBML::ganzzahl(k.inhalt)) {
          case 1:
            s.art = Spur::Art::bild;
            break;
          case 2:
            s.art = Spur::Art::ton;
            break;
          case 0x11:
            s.art = Spur::Art::text;
            break;
          default:
            s.art = Spur::Art::andere;
        }
        break;
      case 0x86:
        s.codecID = EBML::text(k.inhalt);
        break;
      case 0x63A2:
        s.codecPrivate = k.inhalt.eigen();
        break;
      case 0x23E383:
        s.standarddauer = EBML::ganzzahl(k.inhalt);
        break;
      case 0x22B59C:
        sprache = EBML::text(k.inhalt);
        break;
      case 0x22B59D:
        spracheBCP47 = EBML::text(k.inhalt);
        break;
      case 0x536E:
        s.name = EBML::text(k.inhalt);
        break;
      case 0x88:
        s.standard = EBML::ganzzahl(k.inhalt) != 0;
        break;
      case 0x56AA:
        s.codecVerzoegerung = EBML::ganzzahl(k.inhalt);
        break;
      case 0xE0:
        for (const auto& v : kinder(k.inhalt)) {
          if (v.kennung == 0xB0) s.breite = alsInt(v.inhalt);
          if (v.kennung == 0xBA) s.hoehe = alsInt(v.inhalt);
        }
        break;
      case 0xE1:
        for (const auto& a : kinder(k.inhalt)) {
          if (a.kennung == 0xB5) s.abtastrate = EBML::gleitzahl(a.inhalt);
          if (a.kennung == 0x9F) s.kanaele = alsInt(a.inhalt);
          if (a.kennung == 0x6264) s.bittiefe = alsInt(a.inhalt);
        }
        break;
      case 0x6D80:
        for (const auto& enc : kinder(k.inhalt)) {
          if (enc.kennung != 0x6240) continue;
          for (const auto& komp : kinder(enc.inhalt)) {
            if (komp.kennung != 0x5034) continue;
            // Stays 0 when the element is absent, so a compression entry that names no algorithm
            // is refused below like any other than 3.
            std::uint64_t algo = 0;
            Bytes einstellung;
            for (const auto& e : kinder(komp.inhalt)) {
              if (e.kennung == 0x4254) algo = EBML::ganzzahl(e.inhalt);
              if (e.kennung == 0x4255) einstellung = e.inhalt;
            }
            // Tested after the loop because the setting may come before the algorithm. The
            // exception passes through the caller, so one such track keeps the whole file from
            // opening.
            if (algo != 3)
              throw EBML::Fehler("Spur mit Kompression " + std::to_string(algo) + " wird nicht unterstützt");
            s.kopfabzug = einstellung.eigen();
          }
        }
        break;
      default:
        break;
    }
  }
  // "und" stays: a subtitle rendition tagged so keeps it in the playlist; the users treat it as no language.
  s.sprache = spracheBCP47 ? spracheBCP47 : sprache;
  return s;
}

std::vector<MatroskaDatei::Sprungmarke> MatroskaDatei::sprungmarkenAus(const Bytes& cuesInhalt,
                                                                       std::uint64_t zeitskala,
                                                                       std::uint64_t anfang) {
  std::vector<Sprungmarke> r;
  std::unordered_set<std::uint64_t> gesehen;
  for (const auto& punkt : kinder(cuesInhalt)) {
    if (punkt.kennung != cuePoint) continue;
    // A cue point without a time counts as time 0; only a time that overflows when scaled empties
    // this and drops the point.
    std::optional<std::uint64_t> zeit = 0;
    std::optional<std::uint64_t> position;
    for (const auto& k : kinder(punkt.inhalt)) {
      if (k.kennung == cueTime) zeit = produkt(EBML::ganzzahl(k.inhalt), zeitskala);
      if (k.kennung != cueTrackPositions) continue;
      for (const auto& t : kinder(k.inhalt)) {
        if (t.kennung != cueClusterPosition) continue;
        auto p = summe(anfang, EBML::ganzzahl(t.inhalt));
        // With several tracks in one cue point the smallest offset is kept, so reading from there
        // misses none of their clusters. Offsets count from the segment's content: with that at
        // 52, a stored 1000 becomes 1052.
        if (p && (!position || *p < *position)) position = p;
      }
    }
    // A time or position beyond 64 bits cannot be sought to: the cue point is dropped.
    if (!position || !zeit) continue;
    // One mark per cluster position, the first in file order: points at 0 s and 5 s that both lead
    // to 1052 leave only the one at 0 s.
    if (!gesehen.insert(*position).second) continue;
    r.push_back({*zeit, *position});
  }
  return r;
}

MatroskaDatei MatroskaDatei::lies(const Datenquelle& quelle) {
  Pufferleser leser(quelle, 0, Pufferleser::standardStueck);
  auto kopf = EBML::kopf(leser);
  if (!kopf || kopf->kennung != ebmlKopf) throw EBML::Fehler("Keine Matroska-Datei");
  leser.springe(saettigend(kopf->inhaltAb, kopf->laenge.value_or(0)));

  auto seg = EBML::kopf(leser);
  if (!seg || seg->kennung != segment) throw EBML::Fehler("Kein Segment");
  MatroskaDatei d;
  d.segmentAnfang = seg->inhaltAb;
  // A segment of unknown length runs to the end of the source, and a stated length is cut to it
  // when the file is shorter.
  d.inhaltEnde =
      seg->laenge ? std::min(leser.groesse(), saettigend(seg->inhaltAb, *seg->laenge)) : leser.groesse();

  // Matroska's default of 1 ms per tick, in nanoseconds, used until an Info element states
  // another.
  std::uint64_t skala = 1000000;
  std::optional<std::uint64_t> cuesAb;
  bool spurenGesehen = false;
  std::vector<Sprungmarke> marken;

  while (leser.position() < d.segmentEnde()) {
    auto k = EBML::kopf(leser);
    if (!k) break;
    switch (k->kennung) {
      case seekHead: {
        for (const auto& s : kinder(inhaltLesen(leser, *k))) {
          if (s.kennung != seek) continue;
          std::uint64_t id = 0, pos = 0;
          for (const auto& f : kinder(s.inhalt)) {
            if (f.kennung == seekID) id = EBML::ganzzahl(f.inhalt);
            if (f.kennung == seekPosition) pos = EBML::ganzzahl(f.inhalt);
          }
          if (id == cues) {
            if (auto ab = summe(d.segmentAnfang, pos)) cuesAb = ab;
          }
        }
        break;
      }
      case info: {
        // Held back until all children are read, since the scale may follow the duration: 5000
        // ticks at 1000000 ns make 5 s.
        std::optional<double> dauer;
        for (const auto& f : kinder(inhaltLesen(leser, *k))) {
          if (f.kennung == timestampScale) {
            skala = EBML::ganzzahl(f.inhalt);
            d.zeitskala = skala;
          }
          if (f.kennung == duration) dauer = EBML::gleitzahl(f.inhalt);
        }
        // A duration that does not fit 64 bits of nanoseconds is no duration.
        if (dauer) d.dauer = model::ganzzahlAus<std::uint64_t>(*dauer * static_cast<double>(skala));
        break;
      }
      case tracks: {
        std::vector<Spur> spuren;
        for (const auto& e : kinder(inhaltLesen(leser, *k)))
          if (e.kennung == trackEntry) spuren.push_back(spurAus(e.inhalt));
        // A later Tracks element replaces the list of an earlier one, it does not add to it.
        d.spuren = std::move(spuren);
        spurenGesehen = true;
        break;
      }
      case cues:
        marken = sprungmarkenAus(inhaltLesen(leser, *k), skala, d.segmentAnfang);
        d.sprungmarken = marken;
        break;
      case cluster:
        // The offset of the Cluster's head, not of its content, so that a reader starting here
        // meets a whole element.
        d.inhaltAnfang = k->inhaltAb - static_cast<std::uint64_t>(k->kopflaenge);
        // Ends the walk: the loop condition fails at the segment's end, and no cluster is read
        // while opening.
        leser.springe(d.segmentEnde());
        break;
      default:
        // Without a length there is no telling where the next element begins.
        if (!k->laenge) throw EBML::Fehler("Element unbekannter Länge vor dem ersten Cluster");
        leser.ueberspringe(*k->laenge);
    }
  }
  if (!spurenGesehen) throw EBML::Fehler("Keine Spuren gefunden");

  // Reached when the walk found no usable cue points, typically because the index lies behind the
  // clusters; the seek head's offset then leads straight to it.
  if (marken.empty() && cuesAb && *cuesAb < d.segmentEnde()) {
    Pufferleser zweiter(quelle, *cuesAb, Pufferleser::standardStueck);
    auto k = EBML::kopf(zweiter);
    // An index that is damaged or cut off leaves the file without cue points; the media stays readable.
    if (k && k->kennung == cues && k->laenge && *k->laenge <= hoechsteElementgroesse) {
      Bytes inhalt = zweiter.lies(static_cast<std::int64_t>(*k->laenge));
      if (inhalt.size() == *k->laenge) d.sprungmarken = sprungmarkenAus(inhalt, skala, d.segmentAnfang);
    }
  }
  // Cue points may stand in any order in the file; those with equal times keep their file order.
  std::stable_sort(d.sprungmarken.begin(), d.sprungmarken.end(),
                   [](const Sprungmarke& a, const Sprungmarke& b) { return a.zeit < b.zeit; });
  return d;
}

}  // namespace mavo::remux
