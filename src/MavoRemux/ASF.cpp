// Opening an ASF file (header objects, Data Object head, Simple Index), parsing its data packets, and the
// block reader that joins fragmented media objects.
#include "MavoRemux/ASF.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <map>
#include <span>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/Tonrahmen.hpp"

namespace mavo::remux {

namespace {

using Guid = std::array<std::uint8_t, 16>;
using model::malDurchBegrenzt;
using model::plusBegrenzt;

// GUIDs as stored: the first three groups little-endian.
constexpr Guid guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d) {
  Guid g{};
  for (int i = 0; i < 4; ++i) g[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
  for (int i = 0; i < 2; ++i) g[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(b >> (8 * i));
  for (int i = 0; i < 2; ++i) g[static_cast<std::size_t>(6 + i)] = static_cast<std::uint8_t>(c >> (8 * i));
  for (int i = 0; i < 8; ++i)
    g[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(d >> (8 * (7 - i)));
  return g;
}

constexpr Guid kopfObjekt = guid(0x75B22630, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
constexpr Guid dateiEigenschaften = guid(0x8CABDCA1, 0xA947, 0x11CF, 0x8EE400C00C205365);
constexpr Guid stromEigenschaften = guid(0xB7DC0791, 0xA9B7, 0x11CF, 0x8EE600C00C205365);
constexpr Guid tonStrom = guid(0xF8699E40, 0x5B4D, 0x11CF, 0xA8FD00805F5C442B);
constexpr Guid bildStrom = guid(0xBC19EFC0, 0x5B4D, 0x11CF, 0xA8FD00805F5C442B);
constexpr Guid datenObjekt = guid(0x75B22636, 0x668E, 0x11CF, 0xA6D900AA0062CE6C);
constexpr Guid einfacherIndex = guid(0x33000890, 0xE5B1, 0x11CF, 0x89F400A0C90349CB);

bool istGuid(const Bytes& b, std::size_t o, const Guid& g) {
  return b.size() >= o + 16 && std::equal(g.begin(), g.end(), b.begin() + o);
}

}  // namespace

ASFDatei ASFDatei::lies(const Datenquelle& quelle) {
  const std::uint64_t G = quelle.groesse();
  if (G < 31) throw EBML::Fehler("Keine ASF-Datei");
  const Bytes anfang = quelle.lies(0, 30);
  if (anfang.size() < 30 || !istGuid(anfang, 0, kopfObjekt)) throw EBML::Fehler("Keine ASF-Datei");
  const std::uint64_t h = lsb::u64(anfang, 16);
  if (h < 30 || h >= hoechsteKopfgroesse) throw EBML::Fehler("ASF-Kopf unbrauchbar");
  const Bytes kopf = quelle.lies(0, std::min(G, h));
  if (kopf.size() < 54) throw EBML::Fehler("ASF ohne Spuren");

  ASFDatei d;
  std::uint64_t paketzahl = 0;
  bool rundfunk = false;  // a live stream: sizes, counts and durations in the header are not valid
  bool tonDa = false, bildDa = false;
  std::size_t p = 30;
  while (p + 24 <= kopf.size()) {
    const std::uint64_t s = lsb::u64(kopf, p + 16);
    if (s < 24 || s > kopf.size() - p) break;
    if (istGuid(kopf, p, dateiEigenschaften) && s >= 104) {
      const auto kleinstes = lsb::u32(kopf, p + 92), groesstes = lsb::u32(kopf, p + 96);
      if (kleinstes == 0 || kleinstes != groesstes) throw EBML::Fehler("ASF mit wechselnder Paketgrösse");
      d.paketgroesse = groesstes;
      d.vorlaufMs = lsb::u64(kopf, p + 80);
      paketzahl = lsb::u64(kopf, p + 56);
      const std::uint64_t spiel = model::malBegrenzt(lsb::u64(kopf, p + 64), 100);
      const std::uint64_t vorlauf = model::malBegrenzt(d.vorlaufMs, 1000000);
      d.dauer = vorlauf < spiel ? spiel - vorlauf : spiel;
      rundfunk = (lsb::u32(kopf, p + 88) & 1) != 0;
    } else if (istGuid(kopf, p, stromEigenschaften) && s >= 78) {
      const std::uint64_t laenge = lsb::u32(kopf, p + 64);
      if (78 + laenge <= s) {
        const std::uint64_t n = kopf[p + 72] & 0x7F;
        const Bytes typDaten = kopf.teil(p + 78, p + 78 + laenge);
        if (istGuid(kopf, p + 24, tonStrom) && laenge >= 16) {
          d.spuren.push_back(WAVEFORMATEX::spur(n, typDaten.eigen(), !tonDa));
          tonDa = true;
        } else if (istGuid(kopf, p + 24, bildStrom) && laenge >= 51) {
          Spur v;
          v.nummer = n;
          v.art = Spur::Art::bild;
          v.codecID = "V_MS/VFW/FOURCC";
          v.codecPrivate = typDaten.ab(11).eigen();
          v.breite = static_cast<std::int64_t>(lsb::u32(typDaten, 0));
          v.hoehe = static_cast<std::int64_t>(lsb::u32(typDaten, 4));
          v.standard = !bildDa;
          bildDa = true;
          d.spuren.push_back(std::move(v));
        }
      }
    }
    p += s;
  }
  if (d.paketgroesse == 0 || d.spuren.empty()) throw EBML::Fehler("ASF ohne Spuren");
  if (G < h + 50) throw EBML::Fehler("ASF ohne Daten");
  const Bytes daten = quelle.lies(h, 50);
  if (daten.size() < 50) throw EBML::Fehler("ASF ohne Daten");
  if (!istGuid(daten, 0, datenObjekt)) throw EBML::Fehler("ASF: kein Datenobjekt hinter dem Kopf");
  const std::uint64_t datengroesse = lsb::u64(daten, 16);
  if (paketzahl == 0) paketzahl = lsb::u64(daten, 40);
  d.inhaltAnfang = h + 50;
  // With the broadcast flag, or a Data Object too small for a single packet, the packets run to the end of
  // the file: a stream written where its sizes could not be filled in afterwards. Nothing follows them then.
  const bool bisZumEnde = rundfunk || datengroesse < 50 + d.paketgroesse;
  d.inhaltEnde = bisZumEnde ? G : std::min(plusBegrenzt(h, datengroesse), G);
  if (rundfunk) d.dauer = d.dauerAusDemSchwanz(quelle);

  std::uint64_t q = d.inhaltEnde;
  while (!bisZumEnde && plusBegrenzt(q, 24) <= G) {
    const Bytes o = quelle.lies(q, 24);
    if (o.size() < 24) break;
    const std::uint64_t s = lsb::u64(o, 16);
    if (s < 24) break;
    if (istGuid(o, 0, einfacherIndex) && s < hoechsteIndexgroesse) {
      const std::uint64_t bis = std::min(G, plusBegrenzt(q, s));
      const Bytes index = bis > q + 24 ? quelle.lies(q + 24, bis - q - 24) : Bytes();
      if (index.size() >= 32) {
        const std::uint64_t abstand = lsb::u64(index, 16);
        const std::uint64_t anzahl = lsb::u32(index, 28);
        std::optional<std::uint64_t> letztes;
        for (std::uint64_t i = 0; i < anzahl && 32 + 6 * i + 6 <= index.size(); ++i) {
          const std::uint64_t k = lsb::u32(index, static_cast<std::size_t>(32 + 6 * i));
          // Only forward: an index that repeats or goes back (hostile or damaged) adds no point.
          if (k >= paketzahl || (letztes && k <= *letztes)) continue;
          const std::uint64_t position = plusBegrenzt(model::malBegrenzt(d.paketgroesse, k), h + 50);
          // The packet count may claim more than the file holds: such points would lead nowhere.
          if (position >= d.inhaltEnde) continue;
          // Index times count from the start of the preroll like the stored presentation times, so they lose
          // the preroll as the block times do; otherwise every cue after the first would lie that far late.
          const std::uint64_t indexzeit = malDurchBegrenzt(model::malBegrenzt(i, abstand), 100, 1);
          const std::uint64_t vorlauf = model::malBegrenzt(d.vorlaufMs, 1000000);
          d.sprungmarken.push_back({indexzeit > vorlauf ? indexzeit - vorlauf : 0, position});
          letztes = k;
        }
      }
      break;
    }
    q = plusBegrenzt(q, s);
  }
  if (d.sprungmarken.empty()) d.sprungmarken.push_back({0, h + 50});
  return d;
}

std::optional<std::uint64_t> ASFDatei::dauerAusDemSchwanz(const Datenquelle& quelle) const {
  if (!inhaltAnfang || paketgroesse == 0 || inhaltEnde <= *inhaltAnfang) return std::nullopt;
  const std::uint64_t p = paketgroesse;
  const std::uint64_t pakete = (inhaltEnde - *inhaltAnfang) / p;
  if (pakete == 0) return std::nullopt;
  const std::uint64_t hinten = std::min(pakete, std::max<std::uint64_t>(1, schwanzbereich / p));
  const std::uint64_t ab = *inhaltAnfang + (pakete - hinten) * p;
  const Bytes daten = quelle.lies(ab, hinten * p);
  // The latest presentation time of an object there, and one frame of the first video stream after it.
  const auto bild = bildspuren();
  std::optional<std::uint64_t> letzte;
  std::vector<std::uint64_t> bildzeiten;
  for (std::size_t a = 0; a + p <= daten.size(); a += p)
    for (const auto& n : ASFPaket::nutzlasten(daten, a, static_cast<std::size_t>(p))) {
      if (n.versatz != 0) continue;
      letzte = std::max(letzte.value_or(n.zeitMs), n.zeitMs);
      if (!bild.empty() && n.spur == bild.front().nummer) bildzeiten.push_back(n.zeitMs);
    }
  if (!letzte) return std::nullopt;
  std::sort(bildzeiten.begin(), bildzeiten.end());
  std::map<std::uint64_t, std::size_t> schritte;
  for (std::size_t i = 1; i < bildzeiten.size(); ++i)
    if (bildzeiten[i] > bildzeiten[i - 1]) ++schritte[bildzeiten[i] - bildzeiten[i - 1]];
  std::uint64_t schritt = 0;
  std::size_t oft = 0;
  for (const auto& [w, k] : schritte)
    if (k > oft) schritt = w, oft = k;
  const std::uint64_t ende = plusBegrenzt(*letzte, schritt);
  return model::malBegrenzt(ende > vorlaufMs ? ende - vorlaufMs : 0, 1000000);
}

namespace ASFPaket {

std::vector<Nutzlast> nutzlasten(const Bytes& B, std::size_t a, std::size_t P) {
  std::vector<Nutzlast> r;
  if (P == 0 || a + P > B.size()) return r;
  using i64 = std::int64_t;
  const i64 e = static_cast<i64>(a + P);
  i64 x = static_cast<i64>(a);
  if (B[a] & 0x80) x = static_cast<i64>(a) + 1 + (B[a] & 0x0F);
  if (x + 2 > e) return r;
  const std::uint8_t L = B[static_cast<std::size_t>(x)], Q = B[static_cast<std::size_t>(x) + 1];
  x += 2;
  // A field of length type t (0 none, 1 byte, 2 word, 3 double word); one that does not fit reads 0.
  auto feld = [&](int typ, i64 grenze) -> std::optional<i64> {
    static constexpr int breiten[] = {0, 1, 2, 4};
    const int w = breiten[typ & 3];
    if (w == 0) return 0;
    if (x + w > grenze) return std::nullopt;
    const i64 v = static_cast<i64>(lsb::feld(B, static_cast<std::size_t>(x), w));
    x += w;
    return v;
  };
  i64 paketlaenge = feld((L >> 5) & 3, e).value_or(0);
  if (paketlaenge == 0) paketlaenge = static_cast<i64>(P);
  (void)feld((L >> 1) & 3, e);
  const i64 polster = feld((L >> 3) & 3, e).value_or(0);
  x += 6;
  const i64 E = std::min(e, static_cast<i64>(a) + paketlaenge - polster);

  const bool mehrere = (L & 1) != 0;
  i64 anzahl = 1;
  int laengentyp = 0;
  if (mehrere) {
    if (x >= E) return r;
    const std::uint8_t F = B[static_cast<std::size_t>(x)];
    anzahl = F & 0x3F;
    laengentyp = F >> 6;
    ++x;
  }
  for (i64 i = 0; i < anzahl && x < E; ++i) {
    const std::uint8_t S = B[static_cast<std::size_t>(x++)];
    const std::uint64_t spur = S & 0x7F;
    const bool schluessel = (S & 0x80) != 0;
    const i64 objekt = feld((Q >> 4) & 3, E).value_or(0);
    const i64 versatz = feld((Q >> 2) & 3, E).value_or(0);
    const i64 R = feld(Q & 3, E).value_or(0);
    if (R == 1) {
      // Compressed: a run of small whole objects sharing one presentation time plus a delta each.
      if (x >= E) return r;
      const i64 delta = B[static_cast<std::size_t>(x++)];
      i64 laenge = 0;
      if (!mehrere) {
        laenge = E - x;
      } else if (laengentyp != 0) {
        laenge = feld(laengentyp, E).value_or(0);
      }
      if (laenge <= 0) continue;
      i64 verbraucht = 0;
      for (i64 k = 0; x < E && verbraucht < laenge; ++k) {
        const i64 z = B[static_cast<std::size_t>(x)];
        if (z == 0 || x + 1 + z > E) break;
        r.push_back({spur, objekt + k, 0, z, static_cast<std::uint64_t>(versatz + k * delta), schluessel,
                     B.teil(static_cast<std::size_t>(x + 1), static_cast<std::size_t>(x + 1 + z))});
        x += 1 + z;
        verbraucht += 1 + z;
      }
      continue;
    }
    i64 objektGroesse = 0;
    std::uint64_t zeitMs = 0;
    if (R >= 8 && x + 8 <= E) {
      objektGroesse = static_cast<i64>(lsb::u32(B, static_cast<std::size_t>(x)));
      zeitMs = lsb::u32(B, static_cast<std::size_t>(x) + 4);
    }
    x += R;
    i64 laenge;
    if (mehrere) {
      if (laengentyp == 0) return r;
      auto l = feld(laengentyp, E);
      if (!l) return r;
      laenge = *l;
    } else {
      laenge = E - x;
    }
    if (laenge <= 0 || x + laenge > E) return r;
    r.push_back({spur, objekt, versatz, objektGroesse, zeitMs, schluessel,
                 B.teil(static_cast<std::size_t>(x), static_cast<std::size_t>(x + laenge))});
    x += laenge;
  }
  return r;
}

}  // namespace ASFPaket

void ASFDatei::leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                           const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const {
  if (!inhaltAnfang || paketgroesse == 0) return;
  const std::uint64_t p = paketgroesse;
  const std::uint64_t ende = bis ? std::min(inhaltEnde, *bis) : inhaltEnde;
  if (ende <= von || ende <= *inhaltAnfang) return;
  // Reading starts with the packet that holds `von`: objects are counted from where their data begins.
  std::uint64_t paket = *inhaltAnfang;
  if (von > paket) paket += (von - paket) / p * p;
  // Objects that begin in the range and end past it are finished from the packets after it, up to this far.
  const std::uint64_t nachlaufGrenze = std::min(inhaltEnde, plusBegrenzt(ende, 4 * lesestueck));
  const std::uint64_t jeStueck = std::max<std::uint64_t>(1, lesestueck / p);

  struct Objekt {
    std::int64_t nummer = 0;
    std::int64_t groesse = 0;
    std::uint64_t zeitMs = 0;
    bool schluessel = false;
    std::uint64_t position = 0;
    bool eigen = false;        // begins in the range; others are only followed to their end
    std::vector<Bytes> teile;  // joined only when the object is complete
    std::size_t laenge = 0;
  };
  std::map<std::uint64_t, Objekt> offen;
  std::size_t offeneEigene = 0;

  // MPEG-4 Part 2 pictures wait for the next key picture, so that each group gets its presentation times;
  // the last group takes the time of the next range's first picture where the packets read show it.
  struct Gruppe {
    std::optional<bool> mitB;  // from the stream's headers
    bool gepackt = false;      // a packed bitstream is shown in stored order
    std::vector<MatroskaBlock> bilder;
    std::optional<std::uint64_t> zeitDanach;  // of the anchor stored right after the range
    bool danachGesucht = false;
  };
  std::map<std::uint64_t, Gruppe> gruppen;
  for (const auto& s : spuren)
    if (s.art == Spur::Art::bild && s.bildcodec() == model::VideoCodec::mpeg4 &&
        (!nurSpuren || nurSpuren->contains(s.nummer))) {
      const Bytes zusatz = VFW::zusatz(s.codecPrivate);
      auto ohneB = MPEG4Kopf::ohneBBilder(zusatz.span());
      gruppen[s.nummer].mitB = ohneB ? std::optional<bool>(!*ohneB) : std::nullopt;
      gruppen[s.nummer].gepackt = MPEG4Kopf::gepackt(zusatz.span());
    }
  auto gruppeAus = [&](Gruppe& g, std::optional<std::uint64_t> danach) {
    // A stream without the headers up front carries them in its key pictures.
    const auto& erstes = g.bilder.front();
    if (!g.mitB && erstes.schluesselbild)
      if (auto ohneB = MPEG4Kopf::ohneBBilder(erstes.daten.span())) g.mitB = !*ohneB;
    g.gepackt = g.gepackt || (erstes.schluesselbild && MPEG4Kopf::gepackt(erstes.daten.span()));
    darstellungszeiten(g.bilder, danach, g.gepackt ? std::optional<bool>(false) : g.mitB);
    for (auto& b : g.bilder) ziel(std::move(b));
    g.bilder.clear();
  };
  auto danachOffen = [&] {
    return std::any_of(gruppen.begin(), gruppen.end(), [](const auto& g) { return !g.second.danachGesucht; });
  };

  auto schliesse = [&](std::map<std::uint64_t, Objekt>::iterator it) {
    Objekt o = std::move(it->second);
    offen.erase(it);
    if (o.eigen) --offeneEigene;
    return o;
  };
  auto abschliessen = [&](std::uint64_t strom) {
    auto it = offen.find(strom);
    if (it == offen.end()) return;
    Objekt o = schliesse(it);
    if (!o.eigen || o.groesse == 0 || o.laenge != static_cast<std::uint64_t>(o.groesse)) return;
    auto s = std::find_if(spuren.begin(), spuren.end(), [&](const Spur& sp) { return sp.nummer == strom; });
    if (s == spuren.end()) return;
    Bytes inhalt;
    if (o.teile.size() == 1) {
      inhalt = o.teile.front();
    } else {
      std::uint8_t* schreib = nullptr;
      inhalt = Bytes::neu(o.laenge, schreib);
      for (const auto& t : o.teile) {
        std::memcpy(schreib, t.data(), t.size());
        schreib += t.size();
      }
    }
    const std::uint64_t zeit = o.zeitMs > vorlaufMs ? model::malBegrenzt(o.zeitMs - vorlaufMs, 1000000) : 0;
    if (s->art != Spur::Art::ton) {
      MatroskaBlock b{strom, zeit, o.schluessel, inhalt, std::nullopt, o.position};
      if (auto g = gruppen.find(strom); g != gruppen.end()) {
        if (b.schluesselbild && !g->second.bilder.empty()) gruppeAus(g->second, b.zeit);
        g->second.bilder.push_back(std::move(b));
      } else {
        ziel(std::move(b));
      }
      return;
    }
    // Every frame of an object is timed and placed as the object.
    const auto codec = s->toncodec().value_or(model::AudioCodec::wma);
    for (const auto& r : Tonrahmen::zerlege(inhalt, codec, WAVEFORMATEX::u16(s->codecPrivate, 12)))
      ziel({strom, zeit, true, inhalt.teil(r.von, r.bis), std::nullopt, o.position});
  };

  while (paket < inhaltEnde && (paket < ende || (offeneEigene > 0 && paket < nachlaufGrenze))) {
    // No more than the range asks for (and a few packets to finish its last objects): a short range, as
    // the packager's look into the next segment, reads little.
    const std::uint64_t rest = ende > paket ? (ende - paket + p - 1) / p : 0;
    const std::uint64_t pakete = std::min(jeStueck, rest + 16);
    const std::uint64_t gewollt = std::min(inhaltEnde, plusBegrenzt(paket, pakete * p)) - paket;
    const Bytes daten = quelle.lies(paket, gewollt);
    if (daten.size() < p) break;
    for (std::size_t a = 0; a + p <= daten.size(); a += p) {
      const std::uint64_t hier = paket + a;
      if (hier >= ende && offeneEigene == 0 && !danachOffen()) break;
      for (const auto& n : ASFPaket::nutzlasten(daten, a, p)) {
        if (nurSpuren && !nurSpuren->contains(n.spur)) continue;
        if (auto it = offen.find(n.spur); it != offen.end() && it->second.nummer != n.objekt)
          abschliessen(n.spur);
        auto it = offen.find(n.spur);
        if (it == offen.end()) {
          if (n.versatz != 0) continue;  // its beginning lies before the packets read
          const std::uint64_t position = paket + static_cast<std::uint64_t>(n.daten.data() - daten.data());
          if (position >= ende) {  // the next range's
            if (auto g = gruppen.find(n.spur); g != gruppen.end() && !g->second.danachGesucht) {
              // Only an anchor's stored time is a presentation time of the pictures before it.
              const auto arten = MPEG4Kopf::vopArten(n.daten.span());
              if (n.schluessel || (!arten.empty() && arten.front() != 2))
                g->second.zeitDanach =
                    n.zeitMs > vorlaufMs ? model::malBegrenzt(n.zeitMs - vorlaufMs, 1000000) : 0;
              g->second.danachGesucht = true;
            }
            continue;
          }
          const bool eigen = position >= von;
          it = offen
                   .emplace(n.spur,
                            Objekt{n.objekt, n.objektGroesse, n.zeitMs, n.schluessel, position, eigen, {}, 0})
                   .first;
          if (eigen) ++offeneEigene;
        }
        Objekt& o = it->second;
        if (o.laenge != static_cast<std::uint64_t>(n.versatz)) {
          schliesse(it);  // a fragment missing or repeated
          continue;
        }
        o.teile.push_back(n.daten);
        o.laenge += n.daten.size();
        if (static_cast<std::int64_t>(o.laenge) >= o.groesse) abschliessen(n.spur);
      }
    }
    paket += daten.size() / p * p;
    if (daten.size() < gewollt) break;  // the source ended early
  }
  for (auto& [strom, g] : gruppen)
    if (!g.bilder.empty()) gruppeAus(g, g.zeitDanach);
}

void ASFDatei::darstellungszeiten(std::vector<MatroskaBlock>& bilder, std::optional<std::uint64_t> danach,
                                  std::optional<bool> mitB) {
  const std::size_t n = bilder.size();
  if (n == 0 || mitB == false) return;
  std::vector<bool> istB(n);
  bool einB = false;
  std::map<std::uint64_t, std::size_t> schritte;
  for (std::size_t k = 0; k < n; ++k) {
    const auto arten = MPEG4Kopf::vopArten(bilder[k].daten.span());
    if (arten.size() >= 2) return;  // packed bitstream: shown in stored order
    istB[k] = !arten.empty() && arten.front() == 2;
    einB = einB || istB[k];
    if (k > 0 && bilder[k].zeit < bilder[k - 1].zeit) return;  // presentation times already
    if (k > 0 && bilder[k].zeit > bilder[k - 1].zeit) ++schritte[bilder[k].zeit - bilder[k - 1].zeit];
  }
  if (!mitB && !einB) return;
  if (danach && *danach < bilder.back().zeit) danach.reset();
  if (!danach && !schritte.empty()) {
    const auto haeufigster = std::max_element(
        schritte.begin(), schritte.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    danach = plusBegrenzt(bilder.back().zeit, haeufigster->first);
  }
  // Each anchor (I, P or S) is stored with the time of the anchor before it and shown at the time stored
  // with the next one; a B-picture is shown at its own.
  for (std::size_t k = n; k-- > 0;) {
    if (istB[k]) continue;
    const std::uint64_t gespeichert = bilder[k].zeit;
    if (danach) bilder[k].zeit = *danach;
    danach = gespeichert;
  }
}

std::optional<std::uint64_t> ASFDatei::schluesselbildzeit(const Datenquelle& quelle, std::uint64_t spur,
                                                          std::uint64_t position) const {
  // Read on until an anchor follows the key picture's directly stored B-pictures: then the block reader's
  // group up to there gives the key picture its time.
  for (std::uint64_t stueck = 64u << 10;; stueck *= 4) {
    const std::uint64_t bis = std::min(inhaltEnde, plusBegrenzt(position, stueck));
    std::vector<MatroskaBlock> bilder;
    leseBloecke(quelle, position, bis, Spurnummern{spur},
                [&](MatroskaBlock&& b) { bilder.push_back(std::move(b)); });
    if (bilder.empty() || bilder.front().position != position) return std::nullopt;
    bool anker = false;
    for (std::size_t k = 1; k < bilder.size() && !anker; ++k) {
      const auto arten = MPEG4Kopf::vopArten(bilder[k].daten);
      anker = arten.empty() || arten.front() != 2 || bilder[k].schluesselbild;
    }
    if (anker || bis >= inhaltEnde || stueck >= lesestueck) return bilder.front().zeit;
  }
}

std::optional<Sprungmarke> ASFDatei::schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                                    std::uint64_t hoechstens) const {
  const auto bild = bildspuren();
  if (bild.empty() || !inhaltAnfang || paketgroesse == 0) return std::nullopt;
  const std::uint64_t strom = bild.front().nummer;
  const std::uint64_t p = paketgroesse;
  std::uint64_t paket = *inhaltAnfang;
  if (ab > paket) paket += (ab - paket) / p * p;
  const std::uint64_t grenze = std::min(inhaltEnde, plusBegrenzt(paket, hoechstens));
  std::uint64_t stueck = std::max<std::uint64_t>(p, 64 * 1024 / p * p);
  while (paket < grenze) {
    const std::uint64_t gewollt = std::min(grenze - paket, stueck);
    const Bytes daten = quelle.lies(paket, gewollt);
    for (std::size_t a = 0; a + p <= daten.size(); a += p)
      for (const auto& n : ASFPaket::nutzlasten(daten, a, p)) {
        if (n.spur != strom || n.versatz != 0 || !n.schluessel) continue;
        const std::uint64_t position = paket + static_cast<std::uint64_t>(n.daten.data() - daten.data());
        if (position < ab) continue;
        std::uint64_t zeit = n.zeitMs > vorlaufMs ? model::malBegrenzt(n.zeitMs - vorlaufMs, 1000000) : 0;
        if (bild.front().bildcodec() == model::VideoCodec::mpeg4)
          zeit = schluesselbildzeit(quelle, strom, position).value_or(zeit);
        return Sprungmarke{zeit, position};
      }
    if (daten.size() < gewollt || daten.size() < p) return std::nullopt;
    paket += daten.size() / p * p;
    stueck = std::min<std::uint64_t>(stueck * 2, lesestueck);
  }
  return std::nullopt;
}

}  // namespace mavo::remux
