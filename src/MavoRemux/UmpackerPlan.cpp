// The packager's segment plan: which key frames open segments, from the container's cue points or from a
// light scan of the file for key frames where those cannot be trusted or are too far apart.
#include <algorithm>
#include <cmath>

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

  Lesezaehler quelle(q);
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
  const auto erste = verschoben(d.schluesselbild(quelle, anfang, fenster));
  if (!erste) return d.sprungmarken;
  std::vector<Sprungmarke> marken{*erste};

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

  const std::size_t hoechstensProben = std::max<std::size_t>(
      64 + static_cast<std::size_t>(4 * inhalt / (1 << 20)), static_cast<std::size_t>(segmente) * 4);
  std::size_t proben = 0;
  if (d.schrittweiseSuche(quelle)) {
    // Each key frame after the one before: only heads are read.
    while (quelle.gelesen() < budget && proben++ < hoechstensProben * 4) {
      const auto k = verschoben(d.naechstesSchluesselbild(quelle, marken.back(), fenster));
      if (!k || k->clusterPosition <= marken.back().clusterPosition || k->zeit <= marken.back().zeit) break;
      marken.push_back(*k);
    }
    return marken;
  }
  // The time of the key frame that opens the current segment, as the plan will see it.
  std::uint64_t segmentAnfang = erste->zeit;
  // A probe from here on found nothing (a hole, or data that ends early as in a file grown with zeros): later
  // probes aim between the last key frame and it instead of into it again.
  std::uint64_t leerAb = ende;
  while (quelle.gelesen() < budget && proben < hoechstensProben) {
    const Sprungmarke letzte = marken.back();
    const std::uint64_t ziel = segmentAnfang + segmentlaenge;
    if (d.dauer && ziel + sekunde / 2 >= *d.dauer) break;  // the rest fits the last segment
    // Aimed a little short of the target: a key frame before it costs one more probe, one missed past it a
    // longer segment.
    const std::uint64_t kurz = ziel - letzte.zeit > sekunde ? ziel - letzte.zeit - sekunde / 2 : 0;
    std::uint64_t p = letzte.clusterPosition +
                      std::max<std::uint64_t>(
                          1, model::ganzzahlBegrenzt<std::uint64_t>(static_cast<double>(kurz) * rate()));
    p = std::min(eingrenzen(ziel, p), ende - 1);
    if (leerAb <= letzte.clusterPosition) leerAb = ende;  // the data went on past the hole
    if (p >= leerAb) p = letzte.clusterPosition + (leerAb - letzte.clusterPosition) / 2;
    std::optional<Sprungmarke> k;
    // Nothing found: halfway back towards the last key frame, at last right after it. A key frame before the
    // target still counts: the plan passes over those less than a segment's length on, and the next probe
    // starts from it.
    for (int versuch = 0; versuch < 12 && proben < hoechstensProben; ++versuch) {
      ++proben;
      k = verschoben(d.schluesselbild(quelle, p, fenster));
      if (!k) {
        leerAb = std::min(leerAb, p);
        if (p <= letzte.clusterPosition + 1) break;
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
      if (versuch == 0 && k->zeit > ziel + 3 * sekunde / 2) {
        const double anteil =
            static_cast<double>(ziel - letzte.zeit) / static_cast<double>(k->zeit - letzte.zeit);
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
    if (!k) break;
    marken.push_back(*k);
    if (k->zeit >= ziel) segmentAnfang = k->zeit;
  }
  return marken;
}

}  // namespace mavo::remux
