// The packager's segment plan: which key frames open segments, from the container's cue points or from a
// light scan of the file for key frames where those cannot be trusted or are too far apart.
#include <algorithm>
#include <cmath>
#include <span>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace mavo::remux {

namespace {

constexpr std::uint64_t sekunde = 1000000000ull;

// Cue times as the block reader gives them, where a Markenversatz moves them: the bounds it knows without
// reading decide first, so only the cue points the answer hangs on are read.
struct Zeiten {
  Markenversatz* versatz = nullptr;
  std::uint64_t genau(const Sprungmarke& m) const { return versatz ? versatz->verschiebe(m).zeit : m.zeit; }
  std::uint64_t spaetestens(const Sprungmarke& m) const { return versatz ? versatz->spaetestens(m) : m.zeit; }
  // Whether m's time is at least `grenze`.
  bool ab(const Sprungmarke& m, std::uint64_t grenze) const {
    if (m.zeit >= grenze) return true;
    if (spaetestens(m) < grenze) return false;
    return genau(m) >= grenze;
  }
};

// Whether cue points cover the content without a gap longer than the plan can bear.
bool dicht(const std::vector<Sprungmarke>& m, std::optional<std::uint64_t> dauer, const Zeiten& z) {
  constexpr std::uint64_t H = HLSUmpacker::hoechsterMarkenabstand;
  if (m.empty()) return false;
  if (z.ab(m.front(), H + 1)) return false;
  for (std::size_t i = 1; i < m.size(); ++i) {
    if (m[i].zeit > z.spaetestens(m[i - 1]) + H) return false;
    if (z.spaetestens(m[i]) <= m[i - 1].zeit + H) continue;
    if (z.genau(m[i]) > z.genau(m[i - 1]) + H) return false;
  }
  return !dauer || *dauer <= H || z.ab(m.back(), *dauer - H);
}

// The scan's view of the file: it counts what the scan reads, and past a hard limit a read gives nothing, as
// where a file ends. While a long stretch is searched, a run of zeros longer than a window ends the reading
// the same way: no container's media holds one, so it is a hole (a file grown or set aside with zeros), not
// data to read through. For one scan on one thread.
class Suchquelle : public Datenquelle {
 public:
  Suchquelle(const Datenquelle& innen, std::uint64_t grenze) : zaehler_(innen), grenze_(grenze) {}
  std::uint64_t groesse() const override { return zaehler_.groesse(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    const std::uint64_t g = zaehler_.groesse();
    const std::uint64_t gewollt = von < g ? std::min(laenge, g - von) : 0;
    if (zaehler_.gelesen() + gewollt > grenze_ || (hoechstensNullen_ && nullen_ >= *hoechstensNullen_)) {
      abgeschnitten_ = true;
      return {};
    }
    Bytes b = zaehler_.lies(von, laenge);
    if (hoechstensNullen_) {
      const auto s = b.span();
      const auto hinten = static_cast<std::uint64_t>(
          std::find_if(s.rbegin(), s.rend(), [](std::uint8_t x) { return x != 0; }) - s.rbegin());
      nullen_ = hinten == s.size() ? nullen_ + hinten : hinten;
    }
    return b;
  }
  std::uint64_t gelesen() const { return zaehler_.gelesen(); }
  // Whether a read was refused since the last `suche`.
  bool abgeschnitten() const { return abgeschnitten_; }
  // Starts a search over a long stretch (with a bound on zeros) or over a window (without).
  void suche(std::optional<std::uint64_t> hoechstensNullen) {
    hoechstensNullen_ = hoechstensNullen;
    nullen_ = 0;
    abgeschnitten_ = false;
  }

 private:
  Lesezaehler zaehler_;
  const std::uint64_t grenze_;
  std::optional<std::uint64_t> hoechstensNullen_;
  mutable std::uint64_t nullen_ = 0;
  mutable bool abgeschnitten_ = false;
};

}  // namespace

std::vector<HLSUmpacker::Segment> HLSUmpacker::plan(const std::vector<Sprungmarke>& sprungmarken,
                                                    std::uint64_t inhaltAnfang,
                                                    std::optional<std::uint64_t> dauer,
                                                    Markenversatz* versatz) {
  const Zeiten zeiten{versatz};
  std::vector<Sprungmarke> marken;
  for (const auto& m : sprungmarken)
    if (m.clusterPosition >= inhaltAnfang) marken.push_back(m);
  if (marken.empty()) marken.push_back(Sprungmarke{0, inhaltAnfang});

  std::vector<Segment> r;
  std::uint64_t start = zeiten.genau(marken[0]);
  // Segment 0 holds everything from the content's start, also what lies before the first key frame.
  std::uint64_t position = inhaltAnfang;
  for (std::size_t i = 1; i < marken.size(); ++i) {
    const auto& m = marken[i];
    if (m.clusterPosition <= position) continue;
    // Surely less than a segment's length on: passed over without reading.
    if (zeiten.spaetestens(m) < model::plusBegrenzt(start, segmentlaenge)) continue;
    const std::uint64_t zeit = zeiten.genau(m);
    // A cue point that goes back in time or in the file cannot end a segment: passed over.
    if (zeit < start) continue;
    if (zeit - start < segmentlaenge) continue;
    r.push_back(
        Segment{static_cast<std::int64_t>(r.size()), start, zeit - start, position, m.clusterPosition});
    start = zeit;
    position = m.clusterPosition;
  }
  const std::uint64_t ende = dauer ? *dauer : start + segmentlaenge;
  r.push_back(Segment{static_cast<std::int64_t>(r.size()), start, ende > start ? ende - start : 0, position,
                      std::nullopt});
  return r;
}

std::vector<Sprungmarke> HLSUmpacker::sprungmarken(const Medienbehaelter& d, const Datenquelle& q,
                                                   Markenversatz* versatz) {
  const Zeiten zeiten{versatz};
  if (!d.inhaltAnfang || d.bildspuren().empty()) return d.sprungmarken;
  if (d.sprungmarkenSindSchluesselbilder() && dicht(d.sprungmarken, d.dauer, zeiten)) return d.sprungmarken;
  auto verschoben = [versatz](std::optional<Sprungmarke> k) {
    if (k && versatz) k = versatz->verschiebe(*k);
    return k;
  };

  const std::uint64_t anfang = *d.inhaltAnfang, ende = d.inhaltEnde;
  if (ende <= anfang) return d.sprungmarken;
  const std::uint64_t inhalt = ende - anfang;
  // The scan reads a small part of the file: a window per probe, a few probes per segment. A probe reads
  // about the same whatever the rate, so a long file of low rate needs more than a tenth of itself: the
  // budget also grows with the segments the plan must find (never beyond the file).
  const std::uint64_t segmente = d.dauer ? *d.dauer / segmentlaenge + 1 : 0;
  const std::uint64_t budget = std::max(
      {std::uint64_t{64} << 20, inhalt / 10, std::min(inhalt, segmente * (std::uint64_t{256} << 10))});
  const std::uint64_t fenster = 8ull << 20;
  // Probes look at the budget before they read; a search past a window, which cannot, stops at twice it.
  Suchquelle quelle(q, 2 * budget);
  const auto erste = verschoben(d.schluesselbild(quelle, anfang, fenster));
  if (!erste) return d.sprungmarken;
  std::vector<Sprungmarke> marken{*erste};
  const std::size_t hoechstensProben = std::max<std::size_t>(
      64 + static_cast<std::size_t>(4 * inhalt / (1 << 20)), static_cast<std::size_t>(segmente) * 4);
  std::size_t proben = 0;
  // Whether the scan found every key frame it needs up to the end, and whether a search ended at the hard
  // limit or at a hole instead.
  bool vollstaendig = false, abgebrochen = false;

  // Where the scan stopped early, the container's own cue points past the last key frame found still open
  // segments there: taken as they are where they are key frames at their own times, otherwise each one the
  // plan may use is checked by a probe at it, which finds its key frame at once.
  auto ergaenzt = [&]() -> std::vector<Sprungmarke>& {
    if (vollstaendig) return marken;
    quelle.suche(std::nullopt);
    std::uint64_t start = marken.front().zeit;  // as the plan will run over the key frames found
    for (const auto& m : marken)
      if (m.zeit >= model::plusBegrenzt(start, segmentlaenge)) start = m.zeit;
    for (const auto& m : d.sprungmarken) {
      const Sprungmarke letzte = marken.back();
      if (m.clusterPosition <= letzte.clusterPosition) continue;
      if (d.sprungmarkenSindSchluesselbilder()) {
        marken.push_back(m);
        continue;
      }
      // Their times are near their key frames': a second's leeway.
      if (model::plusBegrenzt(m.zeit, sekunde) < model::plusBegrenzt(start, segmentlaenge)) continue;
      const auto k = verschoben(d.schluesselbild(quelle, m.clusterPosition, fenster));
      if (quelle.abgeschnitten()) break;
      if (!k || k->clusterPosition <= letzte.clusterPosition || k->zeit <= letzte.zeit) continue;
      marken.push_back(*k);
      if (k->zeit >= model::plusBegrenzt(start, segmentlaenge)) start = k->zeit;
    }
    return marken;
  };

  if (d.schrittweiseSuche(quelle)) {
    // Each key frame after the one before: only heads are read, so where none lies within a window the
    // search goes on to the end (key frames far apart in a file of high rate).
    while (quelle.gelesen() < budget && proben++ < hoechstensProben * 4) {
      const Sprungmarke letzte = marken.back();
      abgebrochen = false;
      auto k = verschoben(d.naechstesSchluesselbild(quelle, letzte, fenster));
      if (!k && letzte.clusterPosition + fenster < ende) {
        quelle.suche(fenster);
        k = verschoben(d.naechstesSchluesselbild(quelle, letzte, ende - letzte.clusterPosition));
        abgebrochen = quelle.abgeschnitten();
        quelle.suche(std::nullopt);
      }
      if (!k || k->clusterPosition <= letzte.clusterPosition || k->zeit <= letzte.zeit) {
        vollstaendig = !abgebrochen;
        break;
      }
      marken.push_back(*k);
    }
    return ergaenzt();
  }

  // Bytes per ns: from what the scan has seen, else from size and duration, else a guess of 1 MB/s.
  auto rate = [&]() -> double {
    const auto& a = marken.front();
    const auto& b = marken.back();
    if (b.zeit > a.zeit + 2 * sekunde && b.clusterPosition > a.clusterPosition)
      return static_cast<double>(b.clusterPosition - a.clusterPosition) /
             static_cast<double>(b.zeit - a.zeit);
    if (d.dauer && *d.dauer > sekunde) return static_cast<double>(inhalt) / static_cast<double>(*d.dauer);
    return 1e-3;
  };
  // The container's cue points, even where their times are approximate, still bound where a time lies: a
  // second either side of it.
  auto eingrenzen = [&](std::uint64_t zeit, std::uint64_t p) {
    const std::uint64_t nach = marken.back().clusterPosition;
    for (const auto& m : d.sprungmarken) {
      if (m.clusterPosition <= nach) continue;
      if (zeit >= sekunde && !zeiten.ab(m, zeit - sekunde + 1)) p = std::max(p, m.clusterPosition);
      if (zeiten.ab(m, zeit + sekunde)) {
        p = std::min(p, m.clusterPosition);
        break;
      }
    }
    return p;
  };
  // Key frames further apart than a window: the stretch from `ab` on, window by window (overlapping a
  // little, so that a key frame across a window's end is not missed), up to the hard limit, a hole or the
  // content's end.
  constexpr std::uint64_t ueberlappung = 1ull << 20;
  auto weiter = [&](std::uint64_t ab) {
    std::optional<Sprungmarke> k;
    quelle.suche(fenster);
    for (std::uint64_t p = ab; !k && p < ende && !quelle.abgeschnitten(); p += fenster - ueberlappung) {
      ++proben;
      k = verschoben(d.schluesselbild(quelle, p, fenster));
    }
    abgebrochen = quelle.abgeschnitten();
    quelle.suche(std::nullopt);
    return k;
  };

  // The time of the key frame that opens the current segment, as the plan will see it.
  std::uint64_t segmentAnfang = erste->zeit;
  // A probe from here on found nothing (a hole, or data that ends early as in a file grown with zeros): later
  // probes aim between the last key frame and it instead of into it again.
  std::uint64_t leerAb = ende;
  // Key frames were found only past a window: probes that find nothing go on forward at once, as going back
  // towards the last key frame finds nothing there.
  bool weitAuseinander = false;
  while (quelle.gelesen() < budget && proben < hoechstensProben) {
    const Sprungmarke letzte = marken.back();
    abgebrochen = false;
    const std::uint64_t ziel = segmentAnfang + segmentlaenge;
    // Where the next key frame is looked for: at the target, or where key frames far apart let it be
    // expected, as far after the last one as that lies after the one before.
    std::uint64_t erwartet = ziel;
    if (weitAuseinander && marken.size() >= 2)
      erwartet =
          std::max(ziel, model::plusBegrenzt(letzte.zeit, letzte.zeit - marken[marken.size() - 2].zeit));
    if (d.dauer && erwartet + sekunde / 2 >= *d.dauer) {  // the rest fits the last segment
      vollstaendig = true;
      break;
    }
    // Aimed a little short of it: a key frame before it costs one more probe, one missed past it a longer
    // segment.
    const std::uint64_t kurz = erwartet - letzte.zeit > sekunde ? erwartet - letzte.zeit - sekunde / 2 : 0;
    std::uint64_t p = letzte.clusterPosition +
                      std::max<std::uint64_t>(
                          1, model::ganzzahlBegrenzt<std::uint64_t>(static_cast<double>(kurz) * rate()));
    p = std::min(eingrenzen(erwartet, p), ende - 1);
    if (leerAb <= letzte.clusterPosition) leerAb = ende;  // the data went on past the hole
    if (p >= leerAb) p = letzte.clusterPosition + (leerAb - letzte.clusterPosition) / 2;
    const std::uint64_t gezielt = p;
    std::optional<Sprungmarke> k;
    // Nothing found: halfway back towards the last key frame, at last right after it. A key frame before the
    // target still counts: the plan passes over those less than a segment's length on, and the next probe
    // starts from it.
    for (int versuch = 0; versuch < 12 && proben < hoechstensProben; ++versuch) {
      ++proben;
      k = verschoben(d.schluesselbild(quelle, p, fenster));
      if (!k) {
        leerAb = std::min(leerAb, p);
        if (weitAuseinander || p <= letzte.clusterPosition + 1) break;
        const std::uint64_t halb = (p - letzte.clusterPosition) / 2;
        p = letzte.clusterPosition + (halb > fenster ? halb : 1);
        continue;
      }
      if (k->clusterPosition <= letzte.clusterPosition || k->zeit <= letzte.zeit) {
        p = std::max(k->clusterPosition, letzte.clusterPosition) + 1;
        k.reset();
        continue;
      }
      // Far past the target: once more from where the target should lie on this evidence.
      if (versuch == 0 && k->zeit > erwartet + 3 * sekunde / 2) {
        const double anteil =
            static_cast<double>(erwartet - letzte.zeit) / static_cast<double>(k->zeit - letzte.zeit);
        const auto naeher = letzte.clusterPosition +
                            model::ganzzahlBegrenzt<std::uint64_t>(
                                anteil * static_cast<double>(k->clusterPosition - letzte.clusterPosition));
        if (naeher > letzte.clusterPosition && naeher < k->clusterPosition) {
          const auto frueher = k;
          ++proben;
          k = verschoben(d.schluesselbild(quelle, naeher, fenster));
          if (!k || k->zeit <= letzte.zeit || k->zeit >= frueher->zeit ||
              k->clusterPosition <= letzte.clusterPosition)
            k = frueher;
        }
      }
      break;
    }
    // No key frame within a window of any probe: past the first probe's window, as far as it takes.
    if (!k && gezielt + fenster < ende) {
      k = weiter(gezielt + fenster - ueberlappung);
      if (k && (k->clusterPosition <= letzte.clusterPosition || k->zeit <= letzte.zeit)) k.reset();
      weitAuseinander = weitAuseinander || k.has_value();
    }
    if (!k) {
      vollstaendig = !abgebrochen;
      break;
    }
    marken.push_back(*k);
    if (k->zeit >= ziel) segmentAnfang = k->zeit;
  }
  return ergaenzt();
}

}  // namespace mavo::remux
