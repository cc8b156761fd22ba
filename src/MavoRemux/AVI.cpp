// Opening an AVI file: the walk over the RIFF chunks, the header list, OpenDML and idx1 indexes, chunk times,
// duration and cue points. Only chunk headers, the header list and index chunks are read.
#include "MavoRemux/AVI.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string_view>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/Codeckoepfe.hpp"

namespace mavo::remux {

namespace {

using lsb::u16;
using lsb::u32;
using model::malDurchBegrenzt;
using model::plusBegrenzt;

std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint64_t>(u32(b, o)) | static_cast<std::uint64_t>(u32(b, o + 4)) << 32;
}

bool ist(std::span<const std::uint8_t> b, std::size_t o, std::string_view k) {
  return b.size() >= o + 4 && std::equal(k.begin(), k.end(), b.begin() + static_cast<std::ptrdiff_t>(o));
}

// A four-character code as text: UTF-8 with invalid bytes replaced; zero bytes are kept.
std::string kennungText(std::span<const std::uint8_t> b) {
  std::string r;
  std::size_t i = 0;
  while (i < b.size()) {
    std::size_t j = i;
    while (j < b.size() && b[j] != 0) ++j;
    r += EBML::text(b.subspan(i, j - i));
    if (j < b.size()) {
      r.push_back('\0');
      ++j;
    }
    i = j;
  }
  return r;
}

struct Stueck {
  std::string_view kennung;  // a view into the buffer
  std::optional<std::string_view> listenart;
  std::size_t von = 0, bis = 0;  // the payload, cut at the end of the walked range
};

// The chunks that follow each other from `von` up to `bis` (or the buffer's end).
std::vector<Stueck> stuecke(const Bytes& b, std::size_t von, std::optional<std::size_t> bis) {
  std::vector<Stueck> r;
  const std::size_t ende = std::min(bis.value_or(b.size()), b.size());
  const auto* d = reinterpret_cast<const char*>(b.data());
  std::size_t pos = von;
  while (pos < ende && ende - pos >= 8) {
    const std::uint32_t groesse = u32(b, pos + 4);
    Stueck s;
    s.kennung = std::string_view(d + pos, 4);
    s.von = pos + 8;
    s.bis = std::min<std::uint64_t>(ende, std::uint64_t{pos} + 8 + groesse);
    if (s.kennung == "LIST" && pos + 12 <= ende) s.listenart = std::string_view(d + pos + 8, 4);
    r.push_back(s);
    pos = pos + 8 + groesse + (groesse & 1);
  }
  return r;
}

Bytes lesen(const Datenquelle& q, std::uint64_t von, std::uint64_t bis) {
  return bis > von ? q.lies(von, bis - von) : Bytes();
}

}  // namespace

AVIDatei::Kopf AVIDatei::kopf(const Bytes& hdrl) {
  Kopf k;
  std::uint64_t n = 0;
  bool videoDa = false, tonDa = false;
  for (const auto& liste : stuecke(hdrl, 4, std::nullopt)) {
    if (liste.kennung != "LIST" || liste.listenart != "strl") continue;
    const std::uint64_t nummer = n++;
    std::optional<Bytes> strh, strf;
    for (const auto& c : stuecke(hdrl, liste.von + 4, liste.bis)) {
      if (c.kennung == "strh") strh = hdrl.teil(c.von, c.bis);
      if (c.kennung == "strf") strf = hdrl.teil(c.von, c.bis);
      if (c.kennung == "indx") k.superindizes.emplace_back(nummer, hdrl.teil(c.von, c.bis));
    }
    if (!strh || strh->size() < 48) continue;
    const Bytes& h = *strh;
    Takt t{u32(h, 20), u32(h, 24), u32(h, 28), u32(h, 32), u32(h, 44)};
    k.takte[nummer] = t;
    const Bytes format = strf ? *strf : Bytes();
    Spur s;
    s.nummer = nummer;
    if (ist(h, 0, "vids")) {
      if (format.size() < 40) continue;
      s.art = Spur::Art::bild;
      s.codecID = "V_MS/VFW/FOURCC";
      s.codecPrivate = format.eigen();
      if (t.rate != 0) s.standarddauer = malDurchBegrenzt(t.skala, 1000000000u, t.rate);
      s.standard = !videoDa;
      s.breite = static_cast<std::int32_t>(u32(format, 4));
      const auto hoehe = static_cast<std::int32_t>(u32(format, 8));
      s.hoehe = hoehe < 0 ? -static_cast<std::int64_t>(hoehe) : hoehe;
      videoDa = true;
    } else if (ist(h, 0, "auds")) {
      if (format.size() < 16) continue;
      s = WAVEFORMATEX::spur(nummer, format.eigen(), !tonDa);
      tonDa = true;
    } else {
      s.art = Spur::Art::andere;
      s.codecID = "V_MS/VFW/" + kennungText(h.span().subspan(0, 4));
    }
    k.spuren.push_back(std::move(s));
  }
  return k;
}

std::vector<std::pair<std::uint64_t, std::uint32_t>> AVIDatei::superindex(const Bytes& d) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> r;
  if (d.size() < 24 || d[3] != 0) return r;
  const std::size_t schritt = std::max<std::size_t>(4u * u16(d, 0), 16);
  const std::uint32_t anzahl = u32(d, 4);
  std::size_t o = 24;
  for (std::uint32_t i = 0; i < anzahl && o + 12 <= d.size(); ++i, o += schritt) {
    r.emplace_back(u64(d, o), u32(d, o + 8));
  }
  return r;
}

std::vector<AVIDatei::Eintrag> AVIDatei::standardindex(const Bytes& d, std::uint64_t spur) {
  std::vector<Eintrag> r;
  const std::size_t o = d.size() >= 2 && d[0] == 'i' && d[1] == 'x' ? 8 : 0;
  if (d.size() < o + 32 || d[o + 3] != 1) return r;
  const std::size_t schritt = std::max<std::size_t>(4u * u16(d, o), 8);
  const std::uint32_t anzahl = u32(d, o + 4);
  const std::uint64_t basis = u64(d, o + 12);
  std::size_t e = o + 24;
  for (std::uint32_t i = 0; i < anzahl && e + 8 <= d.size(); ++i, e += schritt) {
    const std::uint32_t versatz = u32(d, e), groesse = u32(d, e + 4);
    // A chunk header before the start of the file, or an offset past 64 bits, points nowhere.
    std::uint64_t nutzlast = 0;
    if (__builtin_add_overflow(basis, std::uint64_t{versatz}, &nutzlast) || nutzlast < 8) continue;
    r.push_back({spur, nutzlast - 8, groesse & 0x7FFFFFFFu, (groesse & 0x80000000u) == 0, 0});
  }
  return r;
}

template <class F>
void AVIDatei::jedenIdx1Eintrag(const Bytes& d, F&& f) {
  auto wert = [](std::uint8_t c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
  };
  static constexpr std::string_view arten[] = {"dc", "db", "wb", "tx", "pc", "iv", "sb"};
  for (std::size_t o = 0; o + 16 <= d.size(); o += 16) {
    const std::uint8_t flags = d[o + 4];
    if ((flags & 0x01) != 0 || ist(d, o, "rec ")) continue;
    const int a = wert(d[o]), b = wert(d[o + 1]);
    if (a < 0 || b < 0) continue;
    const std::string_view art(reinterpret_cast<const char*>(d.data()) + o + 2, 2);
    if (std::find(std::begin(arten), std::end(arten), art) == std::end(arten)) continue;
    f(d.span().subspan(o, 4), static_cast<std::uint64_t>(10 * a + b), std::uint64_t{u32(d, o + 8)},
      u32(d, o + 12), (flags & 0x10) != 0);
  }
}

std::vector<AVIDatei::RohEintrag> AVIDatei::idx1(const Bytes& d) {
  std::vector<RohEintrag> r;
  jedenIdx1Eintrag(d, [&r](std::span<const std::uint8_t> k, std::uint64_t spur, std::uint64_t position,
                           std::uint32_t groesse, bool schluessel) {
    r.push_back({std::string(k.begin(), k.end()), spur, position, groesse, schluessel});
  });
  return r;
}

AVIDatei AVIDatei::lies(const Datenquelle& quelle) {
  const std::uint64_t G = quelle.groesse();
  const EBML::Fehler keineAVI("Keine AVI-Datei");
  if (G < 8) throw keineAVI;
  if (auto b = quelle.lies(0, 8); b.size() != 8 || !ist(b, 0, "RIFF")) throw keineAVI;
  if (G < 12) throw keineAVI;
  if (auto b = quelle.lies(8, 4); b.size() != 4 || !ist(b, 0, "AVI ")) throw keineAVI;

  AVIDatei d;
  Kopf kopfDaten;
  std::optional<Bytes> idx1Daten;
  std::optional<std::uint64_t> moviTyp;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> moviBereiche;

  // Chunk heads go through a buffered reader: many small chunks in a row cost one read together.
  Pufferleser leser(quelle, 0, Pufferleser::standardStueck);
  auto kopfLesen = [&leser](std::uint64_t an, std::int64_t n) {
    leser.springe(an);
    return leser.lies(n);
  };
  std::uint64_t R = 0;
  while (plusBegrenzt(R, 12) <= G) {
    const Bytes rh = kopfLesen(R, 8);
    if (rh.size() < 8 || !ist(rh, 0, "RIFF")) break;
    const std::uint64_t E = std::min(G, R + 8 + u32(rh, 4));
    std::uint64_t P = R + 12;
    while (plusBegrenzt(P, 8) <= E) {
      const Bytes ch = kopfLesen(P, 8);
      if (ch.size() < 8) break;
      const std::uint32_t groesse = u32(ch, 4);
      const std::uint64_t S = P + 8;
      const std::uint64_t N = plusBegrenzt(S, std::uint64_t{groesse} + (groesse & 1));
      if (ist(ch, 0, "LIST")) {
        std::optional<Bytes> typ;
        if (plusBegrenzt(S, 4) <= G) {
          if (auto t = kopfLesen(S, 4); t.size() == 4) typ = t;
        }
        if (typ && ist(*typ, 0, "hdrl")) {
          // A header list is kilobytes; one claiming more is cut rather than held whole.
          kopfDaten = kopf(lesen(quelle, S, std::min({G, N, plusBegrenzt(S, hoechsteKopfgroesse)})));
        } else if (typ && ist(*typ, 0, "movi")) {
          if (!moviTyp) {
            moviTyp = S;
            d.inhaltAnfang = S + 4;
          }
          // A list too short for its own type gives an empty range, not one that ends before it begins.
          moviBereiche.emplace_back(S + 4, std::max(S + 4, std::min(G, N)));
        }
      } else if (ist(ch, 0, "idx1")) {
        idx1Daten = lesen(quelle, S, std::min({G, N, plusBegrenzt(S, hoechsteIndexgroesse)}));
      }
      P = N;
    }
    R = plusBegrenzt(E, E & 1);
  }

  if (kopfDaten.spuren.empty()) throw EBML::Fehler("Keine Spuren gefunden");
  if (moviBereiche.empty()) throw EBML::Fehler("Kein Inhalt (movi)");
  d.spuren = std::move(kopfDaten.spuren);
  d.takte = std::move(kopfDaten.takte);
  d.inhaltEnde = moviBereiche.back().second;

  // Entries whose chunk header does not lie inside the file point nowhere.
  auto imDatei = [G](std::uint64_t position) { return position <= G && G - position >= 8; };
  std::vector<Eintrag> eintraege;
  // Real index chunks are distinct parts of the file: more index bytes than the file holds means a hostile
  // super index repeating itself, which must not turn into unbounded reading.
  std::uint64_t budget = G;
  bool erschoepft = false;
  for (const auto& [spur, daten] : kopfDaten.superindizes) {
    for (const auto& [position, groesse] : superindex(daten)) {
      if (position >= G) continue;  // a truncated OpenDML file
      const std::uint64_t laenge = std::min({G - position, std::uint64_t{groesse}, hoechsteIndexgroesse});
      if (laenge > budget) {
        erschoepft = true;
        break;
      }
      budget -= laenge;
      for (const auto& e : standardindex(quelle.lies(position, laenge), spur))
        if (imDatei(e.position)) eintraege.push_back(e);
    }
    if (erschoepft) break;
  }

  if (eintraege.empty() && idx1Daten) {
    // Records are turned into entries one by one: a hostile index of millions of records is never held twice.
    std::optional<std::uint64_t> basis;
    const std::uint64_t M = *moviTyp;
    auto passt = [&](std::uint64_t an, std::span<const std::uint8_t> k) {
      const Bytes b = quelle.lies(an, 4);
      return b.size() == 4 && std::equal(k.begin(), k.end(), b.begin());
    };
    jedenIdx1Eintrag(*idx1Daten, [&](std::span<const std::uint8_t> kennung, std::uint64_t spur,
                                     std::uint64_t p, std::uint32_t groesse, bool schluessel) {
      if (!basis) {
        // Relative to the movi list (the usual case) or absolute, decided on the first record.
        if (M + p >= M && plusBegrenzt(M + p, 4) <= G && passt(M + p, kennung)) {
          basis = M;
        } else {
          basis = plusBegrenzt(p, 4) <= G && passt(p, kennung) ? 0 : M;
        }
      }
      const std::uint64_t position = plusBegrenzt(*basis, p);
      if (imDatei(position)) eintraege.push_back({spur, position, groesse, schluessel, 0});
    });
    if (!basis) throw EBML::Fehler("Kein Index (idx1)");
  }
  if (eintraege.empty()) throw EBML::Fehler("Kein Index (idx1)");

  std::stable_sort(eintraege.begin(), eintraege.end(),
                   [](const Eintrag& a, const Eintrag& b) { return a.position < b.position; });
  // One chunk per position, and only chunks that lie in a movi list: an index that names a place twice or
  // points elsewhere is not trusted there.
  auto imMovi = [&moviBereiche](std::uint64_t p) {
    for (const auto& [a, e] : moviBereiche)
      if (p >= a && p < e) return true;
    return false;
  };
  std::erase_if(eintraege, [&imMovi](const Eintrag& e) { return !imMovi(e.position); });
  eintraege.erase(std::unique(eintraege.begin(), eintraege.end(),
                              [](const Eintrag& a, const Eintrag& b) { return a.position == b.position; }),
                  eintraege.end());
  // A stream has no more chunks than its header counts (with room for headers that count short); an index
  // with far more is cut there.
  {
    std::map<std::uint64_t, std::uint64_t> anzahl;
    std::erase_if(eintraege, [&](const Eintrag& e) {
      auto t = d.takte.find(e.spur);
      if (t == d.takte.end() || t->second.laenge == 0) return false;
      return ++anzahl[e.spur] > plusBegrenzt(model::malBegrenzt(t->second.laenge, 2), 1000);
    });
  }

  std::map<std::uint64_t, std::uint64_t> zaehler;
  std::set<std::uint64_t> tonspuren;
  for (const auto& s : d.spuren)
    if (s.art == Spur::Art::ton) tonspuren.insert(s.nummer);
  for (auto& e : eintraege) {
    auto t = d.takte.find(e.spur);
    if (t == d.takte.end() || t->second.rate == 0) continue;
    const Takt& T = t->second;
    std::uint64_t& c = zaehler[e.spur];
    std::uint64_t n;
    if (T.abtastgroesse != 0) {
      n = c / T.abtastgroesse;
      c = plusBegrenzt(c, e.groesse);
    } else if (e.groesse == 0 && tonspuren.contains(e.spur)) {
      // An empty audio chunk holds no frame: it takes no slot (a dropped video frame keeps its own).
      n = c;
    } else {
      n = c;
      c = plusBegrenzt(c, 1);
    }
    e.zeit = malDurchBegrenzt(plusBegrenzt(T.start, n), std::uint64_t{T.skala} * 1000000000u, T.rate);
  }

  for (const auto& s : d.spuren) {
    if (s.art != Spur::Art::bild) continue;
    auto t = d.takte.find(s.nummer);
    if (t != d.takte.end() && t->second.rate != 0) {
      const Takt& T = t->second;
      d.dauer = malDurchBegrenzt(T.laenge, std::uint64_t{T.skala} * 1000000000u, T.rate);
      for (const auto& e : eintraege)
        if (e.spur == s.nummer && e.schluessel && e.groesse != 0)
          d.sprungmarken.push_back({e.zeit, e.position});
    }
    break;
  }
  d.eintraege = std::move(eintraege);
  return d;
}

namespace {

// The chunks behind a key frame usually lie close together: small pieces serve several of them. An index
// that names far more key frames than a film has does not turn into unbounded reading: past a budget the
// remaining cue points keep their decode times.
class AVIMarkenversatz : public Markenversatz {
 public:
  AVIMarkenversatz(const std::vector<AVIDatei::Eintrag>& eintraege, const Datenquelle& quelle,
                   std::uint64_t nummer, std::uint64_t takt, bool gepackt)
      : eintraege_(eintraege),
        zaehler_(quelle),
        leser_(zaehler_, 0, 8 * 1024),
        budget_(std::max<std::uint64_t>(64ull << 20, quelle.groesse() / 16)),
        nummer_(nummer),
        takt_(takt),
        gepackt_(gepackt) {}

  // At most every picture up to the next key frame is a B-frame shown before it, one more in a packed
  // bitstream: the index alone bounds the move.
  std::uint64_t spaetestens(const Sprungmarke& m) const override {
    const auto it = schluesselbild(m);
    if (it == eintraege_.end()) return m.zeit;
    std::uint64_t n = 0;
    for (auto j = std::next(it); j != eintraege_.end() && n < hoechstensB; ++j) {
      if (j->spur != nummer_ || j->groesse == 0) continue;
      if (j->schluessel) break;
      ++n;
    }
    if (gepackt_) ++n;
    return std::max(m.zeit, plusBegrenzt(it->zeit, model::malBegrenzt(n, takt_)));
  }

  // Stored in decode order, a key frame is shown after the B-frames stored directly behind it, one frame
  // each, as the block reader moves it. In a packed bitstream the units are shown in stored order; a key
  // unit that also holds the B-frame shown before it (an open group) shows its own picture one unit later,
  // after any further B-frames, where a small not-coded unit stands for it.
  Sprungmarke verschiebe(const Sprungmarke& m) override {
    auto it = schluesselbild(m);
    if (it == eintraege_.end()) return m;
    if (auto v = verschoben_.find(m.clusterPosition); v != verschoben_.end())
      return {v->second, m.clusterPosition};
    if (zaehler_.gelesen() > budget_) return m;
    const std::uint64_t dekodiert = it->zeit;
    std::uint64_t b = 0;
    bool platzhalter = false;
    for (++it; it != eintraege_.end() && b < hoechstensB; ++it) {
      if (it->spur != nummer_ || it->groesse == 0) continue;
      if (it->schluessel) break;
      const auto a = arten(*it);
      if (!a.empty() && a.front() == 2) {
        ++b;
        continue;
      }
      platzhalter = b == 0 && a.size() == 1 && it->groesse <= AVIDatei::hoechsteNichtKodiertGroesse;
      break;
    }
    if (gepackt_) b = b > 0 || platzhalter ? b + 1 : 0;
    const std::uint64_t zeit = plusBegrenzt(dekodiert, model::malBegrenzt(b, takt_));
    verschoben_.emplace(m.clusterPosition, zeit);
    return {zeit, m.clusterPosition};
  }

 private:
  static constexpr std::uint64_t hoechstensB = 64;

  // The index entry of the key frame at m; the end for anything else.
  std::vector<AVIDatei::Eintrag>::const_iterator schluesselbild(const Sprungmarke& m) const {
    auto it = std::lower_bound(eintraege_.begin(), eintraege_.end(), m.clusterPosition,
                               [](const AVIDatei::Eintrag& e, std::uint64_t p) { return e.position < p; });
    if (it == eintraege_.end() || it->position != m.clusterPosition || it->spur != nummer_ ||
        !it->schluessel || it->groesse == 0)
      return eintraege_.end();
    return it;
  }

  // The picture types of a chunk, from its head; the whole chunk only when the head holds no picture.
  std::vector<std::uint8_t> arten(const AVIDatei::Eintrag& e) {
    leser_.springe(e.position + 8);
    auto a = MPEG4Kopf::vopArten(leser_.lies(std::min<std::int64_t>(e.groesse, 256)).span());
    if (a.empty() && e.groesse > 256) {
      leser_.springe(e.position + 8);
      a = MPEG4Kopf::vopArten(leser_
                                  .lies(static_cast<std::int64_t>(
                                      std::min<std::uint64_t>(e.groesse, Medienbehaelter::lesestueck)))
                                  .span());
    }
    return a;
  }

  const std::vector<AVIDatei::Eintrag>& eintraege_;
  Lesezaehler zaehler_;
  Pufferleser leser_;
  const std::uint64_t budget_;
  const std::uint64_t nummer_;
  const std::uint64_t takt_;
  const bool gepackt_;
  std::map<std::uint64_t, std::uint64_t> verschoben_;  // key frame position to its time
};

}  // namespace

std::unique_ptr<Markenversatz> AVIDatei::markenversatz(const Datenquelle& quelle) const {
  if (sprungmarken.empty()) return nullptr;
  const Spur* bild = nullptr;
  for (const auto& s : spuren)
    if (s.art == Spur::Art::bild) {
      bild = &s;
      break;
    }
  if (!bild || bild->bildcodec() != model::VideoCodec::mpeg4) return nullptr;
  const std::uint64_t nummer = bild->nummer;

  // The stream's headers say whether it holds B-frames at all (none declared: low delay, and nothing more is
  // read) and whether it is a packed bitstream.
  const Bytes zusatz = VFW::zusatz(bild->codecPrivate);
  Bytes kopf;
  for (const auto& e : eintraege)
    if (e.spur == nummer && e.groesse != 0) {
      kopf = quelle.lies(e.position + 8, std::min<std::uint64_t>(e.groesse, 4096));
      break;
    }
  auto ohneB = MPEG4Kopf::ohneBBilder(zusatz.span());
  if (!ohneB) ohneB = MPEG4Kopf::ohneBBilder(kopf.span());
  if (ohneB.value_or(false)) return nullptr;
  const bool gepackt = MPEG4Kopf::gepackt(zusatz.span()) || MPEG4Kopf::gepackt(kopf.span());
  return std::make_unique<AVIMarkenversatz>(eintraege, quelle, nummer, bild->standarddauer.value_or(40000000),
                                            gepackt);
}

}  // namespace mavo::remux
