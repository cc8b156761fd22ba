// The blocks of a byte range of a program stream: each track's PES payloads joined, video cut into pictures
// and audio into frames, each timed from the packet time stamps or by counting on from the last one.
#include <algorithm>
#include <limits>

#include "MavoRemux/MPEGPS.hpp"
#include "MavoRemux/Tonrahmen.hpp"

namespace mavo::remux {

namespace {

__extension__ typedef unsigned __int128 u128;  // wide enough for any product of two 64-bit values
constexpr std::uint64_t groessterWert = std::numeric_limits<std::uint64_t>::max();

std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
  return b > groessterWert - a ? groessterWert : a + b;
}

struct Marke {
  std::size_t versatz = 0;  // where the packet's payload begins in the joined buffer
  std::int64_t pts = 0;
};

}  // namespace

namespace PS {

std::vector<Bildbereich> bilder(std::span<const std::uint8_t> B, bool amStromende) {
  std::vector<Bildbereich> r;
  const std::size_t n = B.size();
  bool offen = false, mitBild = false, schluessel = false;
  std::size_t a = 0, p = 0;
  std::size_t x = 0;
  while (x + 4 <= n) {
    if (!(B[x] == 0 && B[x + 1] == 0 && B[x + 2] == 1)) {
      ++x;
      continue;
    }
    const std::uint8_t c = B[x + 3];
    if (c == 0x00) {
      if (offen && mitBild) {
        r.push_back({a, x, p, schluessel});
        a = x;
      } else if (!offen) {
        a = x;
      }
      offen = mitBild = true;
      p = x;
      schluessel = x + 5 < n && ((B[x + 5] >> 3) & 7) == 1;
    } else if (c == 0xB3 || c == 0xB8) {
      if (!offen) {
        offen = true;
        mitBild = false;
        a = x;
      } else if (mitBild) {
        r.push_back({a, x, p, schluessel});
        a = x;
        mitBild = false;
      }
    } else if (c == 0xB7) {
      if (offen && mitBild) r.push_back({a, x, p, schluessel});
      offen = mitBild = false;
    }
    x += 4;
  }
  if (amStromende && offen && mitBild) r.push_back({a, n, p, schluessel});
  return r;
}

}  // namespace PS

std::vector<MatroskaBlock> MPEGPSDatei::leseBloecke(const Datenquelle& quelle, std::uint64_t von,
                                                    std::optional<std::uint64_t> bis,
                                                    const std::optional<Spurnummern>& nurSpuren) const {
  std::vector<MatroskaBlock> ergebnis;
  const std::uint64_t ende = bis ? std::min(inhaltEnde, *bis) : inhaltEnde;
  if (ende <= von) return ergebnis;
  const Bytes daten = quelle.lies(von, ende - von);
  const auto pack = PS::naechsterStartcode(daten, 0, 0xBA);
  if (!pack) return ergebnis;
  const auto pakete = PS::pakete(daten, *pack);
  // Muxers need not close the video with a sequence end: at the end of the file the last picture is whole.
  const bool stromende = ende == inhaltEnde && daten.size() == ende - von;

  // A mark's time counted from the origin; none before it.
  auto zeitVon = [this](const Marke& m) -> std::optional<std::uint64_t> {
    if (m.pts < nullpunkt) return std::nullopt;
    return static_cast<std::uint64_t>(u128(static_cast<std::uint64_t>(m.pts - nullpunkt)) * 1000000000u /
                                      90000);
  };

  for (const auto& spur : spuren) {
    if (nurSpuren && !nurSpuren->contains(spur.nummer)) continue;
    std::vector<std::uint8_t> zusammen;
    std::vector<Marke> marken;
    for (const auto& p : pakete) {
      if (p.strom != spur.nummer) continue;
      if (p.pts) marken.push_back({zusammen.size(), *p.pts});
      zusammen.insert(zusammen.end(), p.nutzlast.begin(), p.nutzlast.end());
    }
    if (zusammen.empty()) continue;
    const Bytes puffer(std::move(zusammen));

    if (spur.art == Spur::Art::bild) {
      std::size_t m = 0;
      std::uint64_t t = 0;
      bool bekannt = false;
      for (const auto& b : PS::bilder(puffer, stromende)) {
        if (m < marken.size() && marken[m].versatz <= b.bildAb) {
          std::size_t j = m;
          while (j + 1 < marken.size() && marken[j + 1].versatz <= b.bildAb) ++j;
          m = j + 1;
          if (auto z = zeitVon(marken[j])) {
            t = *z;
            bekannt = true;
            ergebnis.push_back({spur.nummer, t, b.schluessel, puffer.teil(b.von, b.bis), std::nullopt});
            continue;
          }
        }
        if (!bekannt) continue;
        t = plus(t, bildtakt);
        ergebnis.push_back({spur.nummer, t, b.schluessel, puffer.teil(b.von, b.bis), std::nullopt});
      }
    } else if (spur.art == Spur::Art::ton) {
      const auto codec = spur.toncodec().value_or(model::AudioCodec::mp2);
      const std::uint64_t werte = codec == model::AudioCodec::ac3 ? 1536 : 1152;
      const double rate = std::max(spur.abtastrate, 1.0);
      const auto r = rate >= 1e18 ? std::uint64_t{1000000000000000000} : static_cast<std::uint64_t>(rate);
      const std::uint64_t d = werte * 1000000000u / r;
      std::vector<Tonrahmen::Bereich> rahmen;
      if (codec == model::AudioCodec::ac3 || codec == model::AudioCodec::eac3) {
        rahmen = Tonrahmen::ac3(puffer);
      } else if (codec == model::AudioCodec::mp3 || codec == model::AudioCodec::mp2) {
        rahmen = Tonrahmen::mp3(puffer);
      } else {
        rahmen.push_back({0, puffer.size()});
      }
      std::uint64_t t = 0;
      bool bekannt = false;
      for (const auto& [a, b] : rahmen) {
        const auto nach = std::upper_bound(marken.begin(), marken.end(), a,
                                           [](std::size_t v, const Marke& mk) { return v < mk.versatz; });
        if (nach != marken.begin()) {
          const Marke& vor = *(nach - 1);
          if (a - vor.versatz < 4) {
            if (auto z = zeitVon(vor)) {
              t = *z;
              bekannt = true;
              ergebnis.push_back({spur.nummer, t, true, puffer.teil(a, b), std::nullopt});
              continue;
            }
          }
        }
        if (bekannt) {
          t = plus(t, d);
        } else {
          // The first frame before any mark: count back from the next mark.
          if (nach == marken.end()) continue;
          const auto z = zeitVon(*nach);
          if (!z) continue;
          const std::uint64_t anzahl = (nach->versatz - a + 1) / std::max<std::size_t>(b - a, 1);
          const u128 zurueck = u128(anzahl) * d;
          t = zurueck < *z ? *z - static_cast<std::uint64_t>(zurueck) : 0;
          bekannt = true;
        }
        ergebnis.push_back({spur.nummer, t, true, puffer.teil(a, b), std::nullopt});
      }
    }
  }
  return ergebnis;
}

}  // namespace mavo::remux
