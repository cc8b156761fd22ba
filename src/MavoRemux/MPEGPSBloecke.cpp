// The blocks of a byte range of a program stream, read in pieces: each track's PES payloads joined, video cut
// into pictures and audio into frames, each placed at the packet it begins in and timed from the packet time
// stamps. A picture or frame that begins in the range and ends past it is read to its end.
#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <set>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/MPEGPS.hpp"
#include "MavoRemux/Tonrahmen.hpp"

namespace mavo::remux {

namespace {

// How far reading goes on past the range to finish the pictures and frames that begin in it.
constexpr std::uint64_t hoechsterNachlauf = 8ull << 20;
// What a piece reads past the range, for the units that begin in it and end after it.
constexpr std::uint64_t nachlaufStueck = 256 * 1024;

using model::malDurchBegrenzt;
using model::plusBegrenzt;

struct Paketmarke {
  std::size_t versatz = 0;     // where its payload begins in the joined buffer
  std::uint64_t position = 0;  // the packet's offset in the file
  std::optional<std::int64_t> pts;
  std::optional<std::uint16_t> zugriff;
  bool eigen = false;    // begins in the range
  bool vorlauf = false;  // the video packet in front of the range
};

// One track's joined payloads with a mark per packet; the front is cut away as units are given out.
struct Strom {
  std::vector<std::uint8_t> puffer;
  std::deque<Paketmarke> marken;
  bool fertig = false;  // a unit of the next range was reached: nothing more is wanted

  void haenge(const PS::PES& p, std::uint64_t position, bool eigen, bool vorlauf = false) {
    marken.push_back({puffer.size(), position, p.pts, p.zugriff, eigen, vorlauf});
    puffer.insert(puffer.end(), p.nutzlast.begin(), p.nutzlast.end());
  }
  // The mark of the packet holding buffer offset `o`.
  const Paketmarke& marke(std::size_t o) const {
    auto it = std::upper_bound(marken.begin(), marken.end(), o,
                               [](std::size_t v, const Paketmarke& m) { return v < m.versatz; });
    return *(it == marken.begin() ? it : it - 1);
  }
  std::size_t markenIndex(std::size_t o) const {
    auto it = std::upper_bound(marken.begin(), marken.end(), o,
                               [](std::size_t v, const Paketmarke& m) { return v < m.versatz; });
    return static_cast<std::size_t>((it == marken.begin() ? it : it - 1) - marken.begin());
  }
  // Drops the bytes before `o` and the marks wholly before it.
  void kuerze(std::size_t o) {
    o = std::min(o, puffer.size());
    if (o == 0) return;
    while (marken.size() > 1 && marken[1].versatz <= o) marken.pop_front();
    puffer.erase(puffer.begin(), puffer.begin() + static_cast<std::ptrdiff_t>(o));
    for (auto& m : marken) m.versatz = m.versatz > o ? m.versatz - o : 0;
    if (puffer.empty()) marken.clear();
  }
  bool hatEigene() const {
    return std::any_of(marken.begin(), marken.end(), [](const Paketmarke& m) { return m.eigen; });
  }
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

void MPEGPSDatei::leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                              const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const {
  const std::uint64_t ende = bis ? std::min(inhaltEnde, *bis) : inhaltEnde;
  if (ende <= von) return;

  // A mark's time counted from the origin; none before it.
  auto zeitVon = [this](std::int64_t pts) -> std::optional<std::uint64_t> {
    if (pts < nullpunkt) return std::nullopt;
    return malDurchBegrenzt(static_cast<std::uint64_t>(pts - nullpunkt), 1000000000u, 90000);
  };

  struct Bildzustand {
    std::uint64_t t = 0;
    bool bekannt = false;
    std::size_t genommen = 0;                            // marks before this buffer mark index are taken
    std::optional<std::pair<int, std::uint64_t>> bezug;  // temporal reference and time of a timed picture
    // Pictures of a group that has no time stamp yet, with their temporal references: a reordered group's
    // anchor comes before the pictures shown first, whose time stamps then place it.
    std::vector<std::pair<MatroskaBlock, int>> wartend;
  };
  struct Tonzustand {
    std::uint64_t t = 0;
    bool bekannt = false;
    std::uint64_t dauer = 0;
    model::AudioCodec codec = model::AudioCodec::mp2;
    bool erstesGesucht = false;  // the first frame of an AC-3 stream is found by the access unit pointer
    std::vector<MatroskaBlock> wartend;      // frames before the first time stamp, timed back from it
    std::optional<std::size_t> letzteMarke;  // the packet whose time stamp was last given to a frame
  };
  std::map<std::uint64_t, Strom> stroeme;
  std::map<std::uint64_t, Bildzustand> bildzustand;
  std::map<std::uint64_t, Tonzustand> tonzustand;
  std::map<std::uint64_t, const Spur*> spurZu;
  for (const auto& s : spuren) {
    if (nurSpuren && !nurSpuren->contains(s.nummer)) continue;
    if (s.art == Spur::Art::bild) {
      bildzustand[s.nummer];
    } else if (s.art == Spur::Art::ton) {
      auto& z = tonzustand[s.nummer];
      z.codec = s.toncodec().value_or(model::AudioCodec::mp2);
      const bool ac3 = z.codec == model::AudioCodec::ac3 || z.codec == model::AudioCodec::eac3;
      const std::uint64_t rate = static_cast<std::uint64_t>(std::clamp(s.abtastrate, 1.0, 1e9));
      const std::uint64_t werte = ac3 ? 1536 : (s.codecID == "A_MPEG/L3" && rate < 32000 ? 576 : 1152);
      z.dauer = werte * 1000000000u / rate;
    } else {
      continue;
    }
    spurZu[s.nummer] = &s;
  }
  if (spurZu.empty()) return;

  // Video: the closed pictures of the buffer, each timed and given out while it begins in the range.
  // Waiting pictures go out once their group has a time (placed by temporal reference), or, when it gets
  // none, each a frame after the one before.
  // The time of a picture of the group by its temporal reference against the group's timed picture.
  auto nachBezug = [this](const Bildzustand& z, int tr) {
    const std::int64_t schritte = tr - z.bezug->first;
    const std::uint64_t abstand = static_cast<std::uint64_t>(std::llabs(schritte)) * bildtakt;
    return schritte >= 0 ? plusBegrenzt(z.bezug->second, abstand)
                         : (abstand < z.bezug->second ? z.bezug->second - abstand : 0);
  };
  auto warteAus = [&](std::uint64_t nummer, Bildzustand& z) {
    for (auto& [blk, tr] : z.wartend) {
      if (z.bezug) {
        blk.zeit = nachBezug(z, tr);
      } else if (z.bekannt) {
        blk.zeit = plusBegrenzt(z.t, bildtakt);
      } else {
        continue;  // no time known at all: the picture gives no block
      }
      if (!z.bezug) z.t = blk.zeit;
      z.bekannt = true;
      blk.spur = nummer;
      ziel(std::move(blk));
    }
    z.wartend.clear();
  };
  auto bilderAus = [&](std::uint64_t nummer, bool amEnde) {
    Strom& st = stroeme[nummer];
    Bildzustand& z = bildzustand[nummer];
    if (st.puffer.empty()) return;
    const Bytes puffer = Bytes::kopie(st.puffer);
    std::size_t verbraucht = 0;
    for (const auto& b : PS::bilder(puffer, amEnde)) {
      verbraucht = b.bis;
      const Paketmarke& anfang = st.marke(b.von);
      // A picture that began in the packet in front of the range (its header start code, or all of its
      // headers, lie there) is the range before's, however much of it lies here.
      if (anfang.vorlauf) continue;
      const bool neueGruppe = b.von != b.bildAb;  // a sequence or GOP header starts a new group
      if (neueGruppe) {
        warteAus(nummer, z);
        z.bezug.reset();
      }
      const int tr =
          b.bildAb + 5 < puffer.size() ? (puffer[b.bildAb + 4] << 2) | (puffer[b.bildAb + 5] >> 6) : 0;
      // The time stamp of the packet the picture begins in, unless an earlier picture took it. A picture
      // begins with the sequence or GOP header in front of it: when that lies in the packet before, the time
      // stamp of the packet holding its picture start code belongs to the next picture.
      std::optional<std::uint64_t> zeit;
      const std::size_t mi = st.markenIndex(b.von);
      if (mi + 1 > z.genommen) {
        for (std::size_t j = mi + 1; j-- > z.genommen;) {
          if (st.marken[j].pts) {
            zeit = zeitVon(*st.marken[j].pts);
            break;
          }
        }
        z.genommen = mi + 1;
      }
      if (zeit) {
        z.bezug = std::make_pair(tr, *zeit);
        warteAus(nummer, z);
      }
      if (!anfang.eigen) {
        st.fertig = true;
        break;
      }
      if (!zeit && z.bezug && z.bezug->first != tr) {
        zeit = nachBezug(z, tr);  // without its own time stamp: placed by its temporal reference
      } else if (!zeit && !z.bezug) {
        z.wartend.push_back(
            {MatroskaBlock{nummer, 0, b.schluessel, puffer.teil(b.von, b.bis), std::nullopt, anfang.position},
             tr});
        continue;
      } else if (!zeit && z.bekannt) {
        zeit = plusBegrenzt(z.t, bildtakt);
      }
      if (!zeit) continue;  // no time known yet: the picture gives no block
      z.t = *zeit;
      z.bekannt = true;
      ziel({nummer, *zeit, b.schluessel, puffer.teil(b.von, b.bis), std::nullopt, anfang.position});
    }
    // What follows the last closed picture stays; marks before it are forgotten, with the taken count.
    const std::size_t vorher = st.marken.size();
    st.kuerze(verbraucht);
    const std::size_t weg = vorher - st.marken.size();
    z.genommen = z.genommen > weg ? z.genommen - weg : 0;
  };

  // Audio: the whole frames of the buffer. A packet's time stamp belongs to the first frame that begins in
  // it.
  auto rahmenAus = [&](std::uint64_t nummer, bool amEnde) {
    Strom& st = stroeme[nummer];
    Tonzustand& z = tonzustand[nummer];
    if (st.puffer.empty()) return;
    const bool ac3 = z.codec == model::AudioCodec::ac3 || z.codec == model::AudioCodec::eac3;
    std::size_t ab = 0;
    if (ac3 && !z.erstesGesucht) {
      // Bytes in front of the first frame that begins in the range are the tail of the range before.
      const auto& m = st.marken.front();
      if (!m.zugriff) {
        z.erstesGesucht = true;
      } else if (*m.zugriff >= 1) {
        ab = m.versatz + *m.zugriff - 1;
        z.erstesGesucht = true;
      } else if (st.marken.size() > 1) {
        ab = st.marken[1].versatz;  // no frame begins in the first packet
        st.kuerze(ab);
        ab = 0;
        return;
      }
    }
    const Bytes puffer = Bytes::kopie(st.puffer);
    std::vector<Tonrahmen::Bereich> rahmen;
    if (ac3) {
      rahmen = Tonrahmen::ac3(puffer.span().subspan(std::min(ab, puffer.size())));
      for (auto& r : rahmen) r.von += ab, r.bis += ab;
    } else if (z.codec == model::AudioCodec::mp3 || z.codec == model::AudioCodec::mp2) {
      rahmen = Tonrahmen::mp3(puffer);
    } else if (amEnde) {
      rahmen.push_back({0, puffer.size()});
    }
    std::size_t verbraucht = ab;
    for (const auto& r : rahmen) {
      const std::size_t mi = st.markenIndex(r.von);
      const Paketmarke& m = st.marken[mi];
      if (!m.eigen) {
        st.fertig = true;
        break;
      }
      verbraucht = r.bis;
      MatroskaBlock blk{nummer, 0, true, puffer.teil(r.von, r.bis), std::nullopt, m.position};
      std::optional<std::uint64_t> anker;
      if (m.pts && z.letzteMarke != std::optional<std::size_t>(m.position) && r.von >= m.versatz)
        anker = zeitVon(*m.pts);
      if (m.pts) z.letzteMarke = m.position;
      if (anker) {
        // Frames before the first time stamp count back from it.
        std::uint64_t rueck = *anker;
        for (auto it = z.wartend.rbegin(); it != z.wartend.rend(); ++it) {
          rueck = rueck > z.dauer ? rueck - z.dauer : 0;
          it->zeit = rueck;
        }
        for (auto& w : z.wartend) ziel(std::move(w));
        z.wartend.clear();
        z.t = *anker;
        z.bekannt = true;
      } else if (z.bekannt) {
        z.t = plusBegrenzt(z.t, z.dauer);
      } else {
        z.wartend.push_back(std::move(blk));
        continue;
      }
      blk.zeit = z.t;
      ziel(std::move(blk));
    }
    st.kuerze(verbraucht);
  };

  // Reading: from `von`, or from a little before it, in pieces; on past the range while a unit that begins
  // in it is unfinished. Video reads from a little before it in any case: the video packet in front of the
  // range tells whether its first picture began there (a start code cut by the packet boundary, or headers
  // that the packet before holds whole), and that packet's time stamp belongs to that picture.
  const bool mitBild = !bildzustand.empty();
  std::uint64_t lesen = von;
  if (inhaltAnfang && von > *inhaltAnfang) {
    bool zurueck = mitBild;
    if (!zurueck) {
      const Bytes kopf = quelle.lies(von, 4);
      zurueck = !(kopf.size() == 4 && kopf[0] == 0 && kopf[1] == 0 && kopf[2] == 1 && kopf[3] == 0xBA);
    }
    if (zurueck) lesen = std::max(*inhaltAnfang, von - std::min(von, rueckgriff));
  }
  std::map<std::uint64_t, std::pair<PS::PES, std::uint64_t>> davor;  // per video track, with its position
  std::set<std::uint64_t> begonnen;
  // A packet cut by the end of a piece is read again at the start of the next one (at most one packet, a
  // small part of a piece) rather than copied together with it.
  std::uint64_t stueckLaenge = lesestueck;
  bool synchron = false, schluss = false;
  while (!schluss && lesen < inhaltEnde) {
    // No more than the range asks for (and a little to finish its last units), unless a unit needs more: a
    // short range, as the packager's look into the next segment, reads little.
    const std::uint64_t gewuenscht =
        stueckLaenge > lesestueck
            ? stueckLaenge
            : std::min(stueckLaenge, (ende > lesen ? ende - lesen : 0) + nachlaufStueck);
    const std::uint64_t laenge = std::min(gewuenscht, inhaltEnde - lesen);
    const Bytes daten = quelle.lies(lesen, laenge);
    if (daten.empty() && lesen < von && !synchron) {
      lesen = von;  // a source that holds nothing before the range (a window of the file)
      continue;
    }
    const bool amDateiende = daten.size() < laenge || lesen + daten.size() >= inhaltEnde;
    const std::uint64_t basis = lesen;
    // Where the next piece starts: after what this one used up.
    auto weiterAb = [&](std::uint64_t verbraucht) {
      if (verbraucht == 0) {
        stueckLaenge = plusBegrenzt(stueckLaenge, stueckLaenge);  // a unit larger than a piece
      } else {
        stueckLaenge = lesestueck;
        lesen = basis + verbraucht;
      }
    };
    std::size_t x = 0;
    if (!synchron) {
      const auto pack = PS::naechsterStartcode(daten, 0, 0xBA);
      if (!pack) {
        if (amDateiende || daten.empty()) break;
        // The last bytes again: a pack start code may straddle the pieces.
        weiterAb(daten.size() - std::min<std::size_t>(3, daten.size()));
        continue;
      }
      x = *pack;
      synchron = true;
    }
    std::vector<PS::PES> pakete;
    bool programmende = false;
    std::size_t halt = daten.size();
    if (amDateiende)
      pakete = PS::pakete(daten, x);  // the end of the file: packets cut by it count as they are
    else
      halt = PS::paketeBis(daten, x, pakete, programmende);
    for (const auto& p : pakete) {
      auto s = spurZu.find(p.strom);
      if (s == spurZu.end()) continue;
      const std::uint64_t position = basis + p.anfang;
      const bool bild = s->second->art == Spur::Art::bild;
      if (position < von) {
        if (bild) davor.insert_or_assign(p.strom, std::make_pair(p, position));
        continue;
      }
      Strom& st = stroeme[p.strom];
      if (st.fertig) continue;
      const bool eigen = position < ende;
      if (!eigen && !st.hatEigene()) {
        st.fertig = true;  // nothing of the range left unfinished in this track
        continue;
      }
      if (bild && begonnen.insert(p.strom).second) {
        if (auto d = davor.find(p.strom); d != davor.end()) {
          st.haenge(d->second.first, d->second.second, false, true);
          bildzustand[p.strom].genommen = 1;  // its time stamp belongs to a picture of the range before
        }
      }
      st.haenge(p, position, eigen);
    }
    for (auto& [nummer, st] : stroeme) {
      if (st.fertig) continue;
      if (spurZu[nummer]->art == Spur::Art::bild)
        bilderAus(nummer, amDateiende || programmende);
      else
        rahmenAus(nummer, amDateiende || programmende);
    }
    if (programmende || amDateiende) break;
    weiterAb(std::min(halt, daten.size()));
    if (basis + daten.size() >= ende) {
      // Past the range: only units begun in it are finished, and not for ever.
      bool offen = false;
      for (const auto& [nummer, st] : stroeme) offen = offen || (!st.fertig && st.hatEigene());
      if (!offen || basis + daten.size() >= plusBegrenzt(ende, hoechsterNachlauf)) schluss = true;
    }
  }
  // Pictures whose group never got a time stamp within what was read.
  for (auto& [nummer, z] : bildzustand) warteAus(nummer, z);
}

}  // namespace mavo::remux
