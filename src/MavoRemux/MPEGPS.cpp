// Opening an MPEG program stream: pack and PES parsing, the tracks of the first 2 MiB, the duration from the
// last 1 MiB, and cue points from key pictures found in windows probed across the file.
#include "MavoRemux/MPEGPS.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/AC3Kopf.hpp"
#include "MavoRemux/Bitleser.hpp"
#include "MavoRemux/Tonrahmen.hpp"

namespace mavo::remux {

namespace {

constexpr std::uint64_t groessterWert = std::numeric_limits<std::uint64_t>::max();

using model::plusBegrenzt;

std::size_t u16(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::size_t>(b[o]) << 8 | b[o + 1];
}

bool istStartcode(std::span<const std::uint8_t> b, std::size_t x) {
  return b[x] == 0 && b[x + 1] == 0 && b[x + 2] == 1;
}

// Bytes read before, served as the stretch of the file they came from; nothing outside it.
class Ausschnitt : public Datenquelle {
 public:
  Ausschnitt(const Bytes& daten, std::uint64_t ab, std::uint64_t groesse)
      : daten_(daten), ab_(ab), groesse_(groesse) {}
  std::uint64_t groesse() const override { return groesse_; }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    if (von < ab_ || von - ab_ >= daten_.size()) return {};
    const std::uint64_t a = von - ab_;
    return daten_.teil(static_cast<std::size_t>(a),
                       static_cast<std::size_t>(std::min<std::uint64_t>(daten_.size(), a + laenge)));
  }

 private:
  const Bytes& daten_;
  std::uint64_t ab_;
  std::uint64_t groesse_;
};

std::uint64_t nanosekunden(std::int64_t ticks) {
  return ticks <= 0 ? 0 : model::malDurchBegrenzt(static_cast<std::uint64_t>(ticks), 1000000000u, 90000);
}

constexpr std::uint64_t bildtaktNach(unsigned code) {
  switch (code) {
    case 1:
      return 41708333;
    case 2:
      return 41666667;
    case 4:
      return 33366667;
    case 5:
      return 33333333;
    case 6:
      return 20000000;
    case 7:
      return 16683333;
    case 8:
      return 16666667;
    default:
      return 40000000;
  }
}

}  // namespace

namespace PS {

std::optional<std::size_t> naechsterStartcode(std::span<const std::uint8_t> b, std::size_t ab,
                                              std::uint8_t code) {
  for (std::size_t i = ab; i + 3 < b.size(); ++i)
    if (istStartcode(b, i) && b[i + 3] == code) return i;
  return std::nullopt;
}

std::int64_t zeitstempel(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::int64_t>(b[o] & 0x0E) << 29 | static_cast<std::int64_t>(b[o + 1]) << 22 |
         static_cast<std::int64_t>(b[o + 2] & 0xFE) << 14 | static_cast<std::int64_t>(b[o + 3]) << 7 |
         static_cast<std::int64_t>(b[o + 4] >> 1);
}

namespace {

// The packet walk; with `abgeschnitten` set it stops in front of whatever the end of the bytes cuts.
std::size_t walk(const Bytes& B, std::size_t ab, bool anhalten, std::vector<PES>& r, bool& programmende) {
  const std::size_t n = B.size();
  const std::uint8_t* d = B.data();
  std::size_t x = ab;
  programmende = false;
  while (x + 4 <= n) {
    if (!istStartcode(B, x)) {
      // Resynchronise at the next 00 00 01; a fast search for the 01 byte, then a look back.
      std::size_t i = x + 1;
      for (;;) {
        const void* eins = i + 2 < n ? std::memchr(d + i + 2, 1, n - i - 2) : nullptr;
        if (!eins) {
          i = n;
          break;
        }
        const auto e = static_cast<std::size_t>(static_cast<const std::uint8_t*>(eins) - d);
        if (d[e - 1] == 0 && d[e - 2] == 0) {
          i = e - 2;
          break;
        }
        i = e - 1;
      }
      if (i + 3 >= n) return anhalten ? (n > 3 ? std::max(x, n - 3) : x) : n;
      x = i;
      continue;
    }
    const std::uint8_t c = B[x + 3];
    if (c == 0xB9) {
      programmende = true;
      return n;
    }
    if (c == 0xBA) {
      if (x + 14 > n) return anhalten ? x : n;
      const std::size_t weiter = (B[x + 4] & 0xC0) == 0x40 ? 14 + (B[x + 13] & 7) : 12;
      if (anhalten && x + weiter > n) return x;
      x += weiter;
      continue;
    }
    if (c == 0xBB || c == 0xBC || c == 0xBE || c == 0xBF || c >= 0xF0) {
      if (x + 6 > n) return anhalten ? x : n;
      const std::size_t weiter = 6 + u16(B, x + 4);
      if (anhalten && x + weiter > n) return x;
      x += weiter;
      continue;
    }
    if (c != 0xBD && (c < 0xC0 || c > 0xEF)) {
      x += 4;  // an elementary stream start code met after a loss of sync
      continue;
    }
    if (x + 6 > n) return anhalten ? x : n;
    const std::size_t L = u16(B, x + 4);
    if (anhalten && L != 0 && x + 6 + L > n) return x;
    const std::size_t Z = std::min(n, x + 6 + L);
    if (L == 0 || x + 6 >= Z) {
      x += 6;  // unstated length: step over the head only
      continue;
    }
    const std::size_t h = x + 6;
    std::optional<std::int64_t> pts;
    std::size_t s;
    if ((B[h] & 0xC0) == 0x80) {
      if (h + 3 > Z) {
        x = Z;
        continue;
      }
      if ((B[h + 1] & 0x80) != 0 && h + 8 <= Z) pts = zeitstempel(B, h + 3);
      s = h + 3 + B[h + 2];
    } else {
      std::size_t y = h;
      while (y < Z && B[y] == 0xFF) ++y;
      if (y < Z && (B[y] & 0xC0) == 0x40) y += 2;
      if (y < Z) {
        const std::uint8_t b = B[y];
        if ((b & 0xF0) == 0x20 && y + 5 <= Z) {
          pts = zeitstempel(B, y);
          s = y + 5;
        } else if ((b & 0xF0) == 0x30 && y + 10 <= Z) {
          pts = zeitstempel(B, y);
          s = y + 10;
        } else {
          s = b == 0x0F ? y + 1 : y;
        }
      } else {
        s = y;
      }
    }
    if (s > Z) {
      x = Z;
      continue;
    }
    std::uint64_t strom = c;
    std::optional<std::uint16_t> zugriff;
    if (c == 0xBD && s < Z) {
      const std::uint8_t u = B[s];
      strom = 0x100 + u;
      if (u >= 0x80 && u <= 0x87) {
        if (s + 4 <= Z) zugriff = static_cast<std::uint16_t>(u16(B, s + 2));
        s += 4;
      } else {
        s += 1;
      }
    }
    if (s < Z) r.push_back({strom, pts, B.teil(s, Z), x, zugriff});
    x = Z;
  }
  return anhalten ? x : n;
}

}  // namespace

std::vector<PES> pakete(const Bytes& B, std::size_t ab) {
  std::vector<PES> r;
  bool programmende = false;
  walk(B, ab, false, r, programmende);
  return r;
}

std::size_t paketeBis(const Bytes& b, std::size_t ab, std::vector<PES>& aus, bool& programmende) {
  return walk(b, ab, true, aus, programmende);
}

bool hatSequenzerweiterung(std::span<const std::uint8_t> b) {
  std::size_t i = 0;
  while (i + 4 <= b.size()) {
    auto t = naechsterStartcode(b, i, 0xB5);
    if (!t) return false;
    if (*t + 4 < b.size() && (b[*t + 4] >> 4) == 1) return true;
    i = *t + 4;
  }
  return false;
}

std::optional<std::pair<std::size_t, std::int64_t>> erstesSchluesselbild(const Bytes& W) {
  const std::size_t n = W.size();
  if (n < 4) return std::nullopt;
  auto erstes = naechsterStartcode(W, 0, 0xBA);
  if (!erstes) return std::nullopt;
  std::size_t k = *erstes, x = *erstes;
  std::optional<std::int64_t> t;
  static constexpr std::uint8_t sequenz[] = {0, 0, 1, 0xB3};
  while (x + 4 <= n) {
    if (!istStartcode(W, x)) {
      ++x;
      continue;
    }
    const std::uint8_t c = W[x + 3];
    if (c == 0xBA) {
      k = x;
      x += 4;
    } else if (c == 0xE0) {
      if (x + 6 > n) {
        x += 4;
        continue;
      }
      const std::size_t ende = std::min(n, x + 6 + u16(W, x + 4));
      const auto pk = pakete(W.teil(x, ende), 0);
      if (!pk.empty()) {
        if (pk.front().pts) t = pk.front().pts;
        const auto& p = pk.front().nutzlast;
        if (t && std::search(p.begin(), p.end(), std::begin(sequenz), std::end(sequenz)) != p.end())
          return std::make_pair(k, *t);
      }
      x = ende;
    } else {
      x += 4;
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> schluesselbildZeit(const Bytes& W, std::size_t pack, std::int64_t bildtakt,
                                               bool& ungestempelt, bool* mitDavor) {
  ungestempelt = false;
  if (mitDavor) *mitDavor = false;
  // The video payloads joined, with where each packet's payload begins and its time stamp; in front of them
  // the video packet before the pack when the window holds it, as the block reader reads it.
  std::vector<std::uint8_t> strom;
  std::vector<std::pair<std::size_t, std::optional<std::int64_t>>> marken;
  if (const auto erstes = naechsterStartcode(W, 0, 0xBA); erstes && *erstes < pack) {
    std::optional<PES> davor;
    for (auto& p : pakete(W.teil(0, pack), *erstes))
      if (p.strom == 0xE0) davor = std::move(p);
    if (davor) {
      marken.emplace_back(0, davor->pts);
      strom.assign(davor->nutzlast.begin(), davor->nutzlast.end());
      if (mitDavor) *mitDavor = true;
    }
  }
  const std::size_t vorlauf = strom.size();
  for (const auto& p : pakete(W, pack)) {
    if (p.strom != 0xE0) continue;
    marken.emplace_back(strom.size(), p.pts);
    strom.insert(strom.end(), p.nutzlast.begin(), p.nutzlast.end());
  }
  const auto sequenz = naechsterStartcode(strom, vorlauf, 0xB3);
  if (!sequenz) return std::nullopt;
  // As the block reader times pictures: each takes the latest time stamp of the packets up to the one it
  // begins in (with its sequence or GOP header) that no earlier picture took. A picture that began in the
  // packet before the pack is the range before's, and so is that packet's time stamp.
  std::size_t genommen = vorlauf > 0 ? 1 : 0;
  std::optional<int> schluesselTr;
  std::optional<std::size_t> kopf;  // the sequence or GOP header the next picture begins with
  for (std::size_t x = 0; x + 6 <= strom.size(); ++x) {
    if (strom[x] != 0 || strom[x + 1] != 0 || strom[x + 2] != 1) continue;
    const std::uint8_t c = strom[x + 3];
    if (schluesselTr && (c == 0xB3 || c == 0xB8 || c == 0xB7)) {
      ungestempelt = true;  // the key picture's group ends without a time stamp
      break;
    }
    if ((c == 0xB3 || c == 0xB8) && !kopf) kopf = x;
    if (c == 0xB7) kopf.reset();
    if (c != 0x00) continue;
    const std::size_t anfang = kopf.value_or(x);
    kopf.reset();
    const auto it = std::upper_bound(marken.begin(), marken.end(), anfang,
                                     [](std::size_t v, const auto& m) { return v < m.first; });
    const auto mi = static_cast<std::size_t>(it - marken.begin()) - 1;
    std::optional<std::int64_t> pts;
    if (mi + 1 > genommen) {
      for (std::size_t j = mi + 1; j-- > genommen;)
        if (marken[j].second) {
          pts = marken[j].second;
          break;
        }
      genommen = mi + 1;
    }
    const int tr = (strom[x + 4] << 2) | (strom[x + 5] >> 6);
    if (anfang < vorlauf || x < *sequenz) continue;  // a picture of the group before
    if (!schluesselTr) {
      if (pts) return pts;
      schluesselTr = tr;
      continue;
    }
    if (pts) return *pts - static_cast<std::int64_t>(tr - *schluesselTr) * bildtakt;
  }
  return std::nullopt;
}

}  // namespace PS

namespace Tonrahmen {

std::optional<MPEGKopf> mpegKopf(std::span<const std::uint8_t> b, std::size_t i) {
  if (i + 4 > b.size() || !mpegRahmenlaenge(b, i)) return std::nullopt;
  const std::uint8_t b1 = b[i + 1], b2 = b[i + 2], b3 = b[i + 3];
  MPEGKopf k;
  const int schicht = (b1 >> 1) & 3;
  k.layer = schicht == 3 ? 1 : schicht == 2 ? 2 : 3;
  static constexpr std::int64_t raten[3][3] = {
      {11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  const int version = (b1 >> 3) & 3;
  const int zeile = version == 3 ? 2 : version == 2 ? 1 : 0;
  const int index = (b2 >> 2) & 3;
  if (index == 3) return std::nullopt;
  k.abtastrate = raten[zeile][index];
  k.kanaele = b3 >= 0xC0 ? 1 : 2;
  return k;
}

}  // namespace Tonrahmen

namespace VFW {

Bytes bitmapinfo(std::string_view fourcc, std::int64_t breite, std::int64_t hoehe) {
  std::vector<std::uint8_t> b(40, 0);
  auto u32 = [&b](std::size_t o, std::uint32_t w) {
    for (std::size_t i = 0; i < 4; ++i) b[o + i] = static_cast<std::uint8_t>(w >> (8 * i));
  };
  u32(0, 40);
  u32(4, static_cast<std::uint32_t>(breite));
  u32(8, static_cast<std::uint32_t>(hoehe));
  b[12] = 1;
  b[14] = 24;
  for (std::size_t i = 0; i < 4 && i < fourcc.size(); ++i) b[16 + i] = static_cast<std::uint8_t>(fourcc[i]);
  return Bytes(std::move(b));
}

}  // namespace VFW

std::uint64_t MPEGPSDatei::probenschritt(std::uint64_t groesse, std::uint64_t dauer) {
  const double sekunden = std::max(static_cast<double>(dauer) / 1e9, 1.0);
  const auto jeSekunde = model::ganzzahlBegrenzt<std::uint64_t>(static_cast<double>(groesse) / sekunden);
  const std::uint64_t sechzehn = jeSekunde > groessterWert / 16 ? groessterWert : jeSekunde * 16;
  return std::max(std::min(groesse / 3, sechzehn), std::uint64_t{1048576});
}

MPEGPSDatei MPEGPSDatei::lies(const Datenquelle& quelle) {
  const std::uint64_t G = quelle.groesse();
  if (G < 65) throw EBML::Fehler("Kein MPEG-Programmstrom");
  const Bytes kopf = quelle.lies(0, std::min(G, kopfbereich));
  const auto e = PS::naechsterStartcode(kopf, 0, 0xBA);
  if (!e || *e > 63) throw EBML::Fehler("Kein MPEG-Programmstrom");

  MPEGPSDatei d;
  std::set<std::uint64_t> vorhanden;
  bool zeitGesehen = false;
  std::map<std::uint64_t, std::int64_t> erstePts;  // per stream, for the origin below
  auto tonStandard = [&d] {
    return std::none_of(d.spuren.begin(), d.spuren.end(),
                        [](const Spur& s) { return s.art == Spur::Art::ton; });
  };
  for (const auto& pes : PS::pakete(kopf, *e)) {
    const Bytes& p = pes.nutzlast;
    if (pes.pts) erstePts.emplace(pes.strom, *pes.pts);
    if (pes.strom == 0xE0) {
      if (!zeitGesehen && pes.pts) {
        d.nullpunkt = *pes.pts;
        zeitGesehen = true;
      }
      if (vorhanden.contains(0xE0)) continue;
      const auto i = PS::naechsterStartcode(p, 0, 0xB3);
      if (!i || p.size() - *i < 8) continue;
      const unsigned b4 = p[*i + 4], b5 = p[*i + 5], b6 = p[*i + 6], b7 = p[*i + 7];
      const std::int64_t breite = b4 << 4 | b5 >> 4, hoehe = (b5 & 0x0F) << 8 | b6;
      if (breite == 0 || hoehe == 0) continue;
      d.bildtakt = bildtaktNach(b7 & 0x0F);
      Spur s;
      s.nummer = 0xE0;
      s.art = Spur::Art::bild;
      s.codecID = "V_MS/VFW/FOURCC";
      s.codecPrivate = VFW::bitmapinfo(PS::hatSequenzerweiterung(p) ? "MPG2" : "MPG1", breite, hoehe);
      s.standarddauer = d.bildtakt;
      s.standard = true;
      s.breite = breite;
      s.hoehe = hoehe;
      d.spuren.push_back(std::move(s));
      vorhanden.insert(0xE0);
    } else if (vorhanden.contains(pes.strom) || pes.strom < 0xC0) {
      continue;
    } else if (pes.strom <= 0xDF) {
      const std::size_t m = p.size();
      if (m < 4) continue;
      // Two frames in a row, so that a stray sync pattern in the data is not taken for a header.
      std::optional<std::size_t> fund;
      for (std::size_t i = 0; i + 3 < m; ++i) {
        const auto f = Tonrahmen::mpegRahmenlaenge(p, i);
        if (!f || *f <= 0) continue;
        const auto fl = static_cast<std::size_t>(*f);
        if (i + fl + 4 <= m && Tonrahmen::mpegRahmenlaenge(p, i + fl)) {
          fund = i;
          break;
        }
      }
      if (!fund) continue;
      const auto k = Tonrahmen::mpegKopf(p, *fund);
      if (!k) continue;
      Spur s;
      s.nummer = pes.strom;
      s.art = Spur::Art::ton;
      s.codecID = k->layer == 3 ? "A_MPEG/L3" : "A_MPEG/L2";
      s.abtastrate = static_cast<double>(k->abtastrate);
      s.kanaele = k->kanaele;
      s.standard = tonStandard();
      d.spuren.push_back(std::move(s));
      vorhanden.insert(pes.strom);
    } else if (pes.strom >= 0x180 && pes.strom <= 0x187) {
      const auto rahmen = Tonrahmen::ac3(p);
      if (rahmen.empty()) continue;
      const Bytes ab = p.ab(rahmen.front().von);
      Bitleser bits{ab};
      if (bits.lies(16) != 0x0B77u) continue;
      bits.position += 16;  // crc1
      const auto fscod = bits.lies(2);
      if (!fscod || *fscod == 3) continue;
      static constexpr double raten[] = {48000, 44100, 32000};
      Spur s;
      s.nummer = pes.strom;
      s.art = Spur::Art::ton;
      s.codecID = "A_AC3";
      s.abtastrate = raten[*fscod];
      s.kanaele = AC3Kopf::kanaele(ab).value_or(2);
      s.standard = tonStandard();
      d.spuren.push_back(std::move(s));
      vorhanden.insert(pes.strom);
    }
  }
  if (!vorhanden.contains(0xE0) || !zeitGesehen) throw EBML::Fehler("Kein Bild im Programmstrom");

  const std::uint64_t schwanzAb = G > schwanzbereich ? G - schwanzbereich : 0;
  const Bytes schwanz = quelle.lies(schwanzAb, G - schwanzAb);
  // Times count from the earliest first time stamp of the tracks, so that audio starting a little before the
  // video is not clamped to the origin.
  const std::int64_t bildAnfang = d.nullpunkt;
  for (const auto& s : d.spuren)
    if (auto it = erstePts.find(s.nummer);
        it != erstePts.end() && it->second < d.nullpunkt && d.nullpunkt - it->second < 10 * 90000)
      d.nullpunkt = it->second;
  std::int64_t letzte = bildAnfang;
  auto letzteZeit = [](const Bytes& b) -> std::optional<std::int64_t> {
    std::optional<std::int64_t> r;
    if (auto s = PS::naechsterStartcode(b, 0, 0xBA))
      for (const auto& pes : PS::pakete(b, *s))
        if (pes.strom == 0xE0 && pes.pts) r = std::max(r.value_or(*pes.pts), *pes.pts);
    return r;
  };
  if (auto t = letzteZeit(schwanz)) {
    letzte = std::max(letzte, *t);
    // Small pictures share packets, and a packet stamps only the first picture that begins in it: the
    // pictures after the last stamp count too, timed as the block reader times them.
    d.inhaltEnde = G;
    const Ausschnitt hinten(schwanz, schwanzAb, G);
    std::optional<std::uint64_t> spaeteste;
    d.bloecke(hinten, schwanzAb, std::nullopt, Spurnummern{0xE0},
              [&](MatroskaBlock&& b) { spaeteste = std::max(spaeteste.value_or(b.zeit), b.zeit); });
    if (spaeteste && *spaeteste > nanosekunden(letzte - d.nullpunkt))
      letzte = d.nullpunkt +
               static_cast<std::int64_t>(*spaeteste / 1000000 * 90 + *spaeteste % 1000000 * 90 / 1000000);
  } else if (schwanzAb > *e) {
    // A tail without a time stamp (a file padded or grown with zeros): the last stretch that still holds
    // video is found by halving, a few small reads.
    std::uint64_t mitDaten = *e, ohne = schwanzAb;
    while (ohne - mitDaten > schwanzbereich) {
      const std::uint64_t mitte = mitDaten + (ohne - mitDaten) / 2;
      if (letzteZeit(quelle.lies(mitte, 256 * 1024))) {
        mitDaten = mitte;
      } else {
        ohne = mitte;
      }
    }
    if (auto t = letzteZeit(quelle.lies(mitDaten, ohne - mitDaten + schwanzbereich)))
      letzte = std::max(letzte, *t);
  }
  d.dauer = plusBegrenzt(d.bildtakt, nanosekunden(letzte - d.nullpunkt));

  d.inhaltAnfang = *e;
  d.inhaltEnde = G;
  constexpr std::uint64_t fenster = 196608, grossesFenster = 1048576;
  const std::uint64_t schritt = probenschritt(G, *d.dauer);
  for (std::uint64_t x = *e; x < G; x = plusBegrenzt(x, schritt)) {
    Bytes w = x == *e ? kopf : quelle.lies(x, std::min(G - x, fenster));
    const std::uint64_t anfang = x == *e ? 0 : x;
    auto r = PS::erstesSchluesselbild(w);
    if (!r && x != *e && x + fenster < G) {
      w = quelle.lies(x, std::min(G - x, grossesFenster));
      r = PS::erstesSchluesselbild(w);
    }
    if (!r) continue;
    const Sprungmarke m{
        d.schluesselbildZeit(quelle, w, anfang, r->first).value_or(nanosekunden(r->second - d.nullpunkt)),
        anfang + r->first};
    if (m.clusterPosition < *e) continue;
    if (!d.sprungmarken.empty() && m.zeit <= d.sprungmarken.back().zeit) continue;
    d.sprungmarken.push_back(m);
  }
  return d;
}

std::optional<std::uint64_t> MPEGPSDatei::schluesselbildZeit(const Datenquelle& quelle, const Bytes& fenster,
                                                             std::uint64_t ab, std::size_t pack) const {
  bool ungestempelt = false, davor = false;
  const auto pts = PS::schluesselbildZeit(
      fenster, pack, static_cast<std::int64_t>(bildtakt * 90000 / 1000000000), ungestempelt, &davor);
  // A window that holds no video packet in front of the pack (in which the picture at the pack may have
  // begun), or too little before it for the block reader's own look back, is read again with what lies
  // before it, so that the time is the block reader's.
  const std::uint64_t anfang = inhaltAnfang.value_or(0);
  if ((!davor || (!pts && ungestempelt)) && ab > anfang && pack < rueckgriff) {
    const std::uint64_t start = std::max(anfang, ab + pack > rueckgriff ? ab + pack - rueckgriff : 0);
    if (start < ab) {
      const Bytes vorn = quelle.lies(start, ab - start);
      if (vorn.size() == ab - start) {
        std::vector<std::uint8_t> beides(vorn.begin(), vorn.end());
        beides.insert(beides.end(), fenster.begin(), fenster.end());
        return schluesselbildZeit(quelle, Bytes(std::move(beides)), start,
                                  pack + static_cast<std::size_t>(ab - start));
      }
    }
  }
  if (pts) return *pts < nullpunkt ? 0 : nanosekunden(*pts - nullpunkt);
  if (!ungestempelt) return std::nullopt;
  // A group without a time stamp of its own: the block reader counts its key picture on from the pictures
  // before it, which share the packets in front of it. Its own reading of the window says the time (the
  // group ends in the window, so the time is final), and a segment read from the pack starts at that time.
  std::optional<std::uint64_t> zeit;
  const Ausschnitt ausschnitt(fenster, ab, inhaltEnde);
  static constexpr std::uint8_t sequenz[] = {0, 0, 1, 0xB3};
  bloecke(ausschnitt, ab + pack, std::nullopt, Spurnummern{0xE0}, [&](MatroskaBlock&& b) {
    if (!zeit && b.daten.size() >= 4 && std::equal(std::begin(sequenz), std::end(sequenz), b.daten.begin()))
      zeit = b.zeit;
  });
  return zeit;
}

std::optional<Sprungmarke> MPEGPSDatei::schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                                       std::uint64_t hoechstens) const {
  const std::uint64_t grenze = std::min(inhaltEnde, plusBegrenzt(ab, hoechstens));
  // Growing windows from `ab`: a key picture near it costs little.
  for (std::uint64_t fenster = 64 * 1024; ab < grenze; fenster *= 4) {
    const std::uint64_t laenge = std::min(grenze - ab, fenster);
    const Bytes w = quelle.lies(ab, laenge);
    if (auto r = PS::erstesSchluesselbild(w)) {
      const auto eigene = schluesselbildZeit(quelle, w, ab, r->first);
      // The picture's own time may lie in the pictures after it: a larger window when this one cut them off.
      if (!eigene && w.size() == laenge && laenge < grenze - ab) continue;
      return Sprungmarke{eigene.value_or(r->second < nullpunkt ? 0 : nanosekunden(r->second - nullpunkt)),
                         ab + r->first};
    }
    if (w.size() < laenge || laenge == grenze - ab) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace mavo::remux
