// The blocks of a byte range of an AVI file: chunks found by binary search in the index and read in pieces,
// audio cut into codec frames (a frame belongs to the chunk it begins in), MPEG-4 Part 2 pictures moved from
// decode to presentation order one group of pictures at a time.
#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

#include "MavoRemux/AVI.hpp"
#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/Tonrahmen.hpp"

namespace mavo::remux {

using model::AudioCodec;
using model::VideoCodec;

namespace {

// Chunks of wanted tracks closer together than this are read in one piece with what lies between them.
constexpr std::uint64_t hoechsteLuecke = 256 * 1024;
// How many further chunks of an audio track are read past the range to finish its last frame.
constexpr int hoechstensNachlauf = 4;

bool wirdZerlegt(std::optional<AudioCodec> c) {
  return c && (*c == AudioCodec::ac3 || *c == AudioCodec::eac3 || *c == AudioCodec::mp3 ||
               *c == AudioCodec::wma || *c == AudioCodec::mp2);
}

std::optional<VideoCodec> bildcodecVon(const Spur& s) {
  if (s.codecID == "V_MS/VFW/FOURCC") {
    auto f = VFW::fourcc(s.codecPrivate);
    return f ? VFW::codec(*f) : VideoCodec::other;
  }
  return s.bildcodec();
}

// The joined payloads of one audio track whose frames may straddle chunks. Bytes of chunks before the range
// (kept to find the first frame) and after it (read to finish the last one) only frame the own bytes.
class Tonfaden {
 public:
  Tonfaden(const Spur& spur, AudioCodec codec) : spur_(spur), codec_(codec) {}

  void haenge(const Bytes& nutzlast, std::uint64_t zeit, std::uint64_t position, bool eigen) {
    stuecke_.push_back({puffer_.size(), zeit, position, eigen});
    puffer_.insert(puffer_.end(), nutzlast.begin(), nutzlast.end());
  }
  bool leer() const { return stuecke_.empty(); }

  // Gives out the whole frames that begin in own chunks; the unfinished rest stays for more bytes. Returns
  // whether an own frame may still be unfinished.
  bool schneide(const Medienbehaelter::Blockziel& ziel, bool amEnde) {
    if (stuecke_.empty()) return false;
    const Bytes alle = Bytes::kopie(puffer_);
    const auto rahmen = Tonrahmen::zerlege(alle, codec_, WAVEFORMATEX::u16(spur_.codecPrivate, 12));
    std::size_t verbraucht = 0;
    for (const auto& r : rahmen) {
      const auto k = static_cast<std::size_t>(
          std::upper_bound(stuecke_.begin(), stuecke_.end(), r.von,
                           [](std::size_t v, const Stueck& s) { return v < s.anfang; }) -
          stuecke_.begin() - 1);
      const Stueck& s = stuecke_[k];
      if (s.eigen) ziel({spur_.nummer, s.zeit, true, alle.teil(r.von, r.bis), std::nullopt, s.position});
      verbraucht = r.bis;
    }
    if (amEnde) {
      stuecke_.clear();
      puffer_.clear();
      return false;
    }
    // Keep the rest from the end of the last frame, with the chunks it lies in.
    if (verbraucht >= puffer_.size()) {
      stuecke_.clear();
      puffer_.clear();
      return false;
    }
    auto erstes = std::upper_bound(stuecke_.begin(), stuecke_.end(), verbraucht,
                                   [](std::size_t v, const Stueck& s) { return v < s.anfang; }) -
                  1;
    std::vector<Stueck> rest(erstes, stuecke_.end());
    for (auto& s : rest) s.anfang = s.anfang > verbraucht ? s.anfang - verbraucht : 0;
    puffer_.erase(puffer_.begin(), puffer_.begin() + static_cast<std::ptrdiff_t>(verbraucht));
    stuecke_ = std::move(rest);
    // Bytes of own chunks after the last frame may begin one that continues past the range.
    for (std::size_t i = 0; i < stuecke_.size(); ++i) {
      const std::size_t e = i + 1 < stuecke_.size() ? stuecke_[i + 1].anfang : puffer_.size();
      if (stuecke_[i].eigen && e > stuecke_[i].anfang) return true;
    }
    return false;
  }

 private:
  struct Stueck {
    std::size_t anfang;
    std::uint64_t zeit;
    std::uint64_t position;
    bool eigen;
  };
  const Spur& spur_;
  AudioCodec codec_;
  std::vector<std::uint8_t> puffer_;
  std::vector<Stueck> stuecke_;
};

}  // namespace

void AVIDatei::leseBloecke(const Datenquelle& quelle, std::uint64_t von, std::optional<std::uint64_t> bis,
                           const std::optional<Spurnummern>& nurSpuren, const Blockziel& ziel) const {
  const std::uint64_t ende = bis ? std::min(inhaltEnde, *bis) : inhaltEnde;
  if (ende <= von) return;

  std::unordered_map<std::uint64_t, const Spur*> spurZu;
  for (const auto& s : spuren) spurZu.emplace(s.nummer, &s);
  auto gewollt = [&](const Eintrag& e) -> const Spur* {
    if (nurSpuren && !nurSpuren->contains(e.spur)) return nullptr;
    if (e.groesse == 0) return nullptr;
    auto s = spurZu.find(e.spur);
    if (s == spurZu.end()) return nullptr;
    if (s->second->art != Spur::Art::bild && s->second->art != Spur::Art::ton) return nullptr;
    return s->second;
  };

  // MPEG-4 Part 2 tracks: their pictures wait until the next key picture, so each group gets its times.
  std::map<std::uint64_t, std::pair<std::uint64_t, std::vector<MatroskaBlock>>> gruppen;  // takt, blocks
  for (const auto& s : spuren)
    if (s.art == Spur::Art::bild && bildcodecVon(s) == VideoCodec::mpeg4 &&
        (!nurSpuren || nurSpuren->contains(s.nummer)))
      gruppen[s.nummer].first = s.standarddauer.value_or(40000000);
  auto gruppeAus = [&](std::uint64_t spur) {
    auto& [takt, bloecke] = gruppen.at(spur);
    darstellungszeiten(bloecke, spur, takt);
    for (auto& b : bloecke) ziel(std::move(b));
    bloecke.clear();
  };

  std::map<std::uint64_t, Tonfaden> ton;
  auto faden = [&](const Spur& s) -> Tonfaden& {
    auto it = ton.find(s.nummer);
    if (it != ton.end()) return it->second;
    return ton.emplace(s.nummer, Tonfaden(s, *s.toncodec())).first->second;
  };

  const auto anfang = std::lower_bound(eintraege.begin(), eintraege.end(), von,
                                       [](const Eintrag& e, std::uint64_t v) { return e.position < v; });
  const auto schluss = std::lower_bound(anfang, eintraege.end(), ende,
                                        [](const Eintrag& e, std::uint64_t v) { return e.position < v; });

  // A frame-cut track starts with the payload of its chunk before the range, so that its first own frame is
  // found where it begins rather than at a false sync in the tail of the frame before.
  auto vorlauf = [&](const Spur& s) {
    int gesucht = 0;
    for (auto it = anfang; it != eintraege.begin() && gesucht < 1000; ++gesucht) {
      --it;
      if (it->spur != s.nummer || it->groesse == 0) continue;
      const Bytes b = quelle.lies(it->position + 8, it->groesse);
      if (b.size() == it->groesse) faden(s).haenge(b, it->zeit, it->position, false);
      return;
    }
  };

  bool abgebrochen = false;
  for (auto it = anfang; it != schluss && !abgebrochen;) {
    if (!gewollt(*it)) {
      ++it;
      continue;
    }
    // One piece: wanted chunks close to each other, at most `lesestueck` bytes (a larger chunk alone).
    const std::uint64_t stueckVon = it->position;
    std::uint64_t stueckBis = it->position + 8 + it->groesse;
    auto letzter = it + 1;
    for (auto j = it + 1; j != schluss; ++j) {
      if (!gewollt(*j)) continue;
      const std::uint64_t jBis = j->position + 8 + j->groesse;
      if (j->position > stueckBis + hoechsteLuecke || jBis - stueckVon > lesestueck) break;
      stueckBis = std::max(stueckBis, jBis);
      letzter = j + 1;
    }
    const Bytes daten = quelle.lies(stueckVon, stueckBis - stueckVon);
    for (; it != letzter; ++it) {
      const Eintrag& e = *it;
      const Spur* s = gewollt(e);
      if (!s) continue;
      const std::uint64_t a = e.position - stueckVon + 8, b = a + e.groesse;
      if (b > daten.size()) {
        abgebrochen = true;  // the source ends before this chunk's payload does
        break;
      }
      const Bytes nutzlast = daten.teil(a, b);
      if (s->art == Spur::Art::bild) {
        MatroskaBlock blk{e.spur, e.zeit, e.schluessel, nutzlast, std::nullopt, e.position};
        if (auto g = gruppen.find(e.spur); g != gruppen.end()) {
          if (e.schluessel && !g->second.second.empty()) gruppeAus(e.spur);
          g->second.second.push_back(std::move(blk));
        } else {
          ziel(std::move(blk));
        }
      } else if (wirdZerlegt(s->toncodec())) {
        if (!ton.contains(e.spur)) vorlauf(*s);
        faden(*s).haenge(nutzlast, e.zeit, e.position, true);
      } else {
        ziel({e.spur, e.zeit, true, nutzlast, std::nullopt, e.position});
      }
    }
    for (auto& [nummer, f] : ton) f.schneide(ziel, false);
  }

  // Frames that begin in the range and end past it are finished with the track's next chunks.
  for (auto& [nummer, f] : ton) {
    bool offen = !abgebrochen && f.schneide(ziel, false);
    int gelesen = 0;
    for (auto j = schluss; offen && j != eintraege.end() && gelesen < hoechstensNachlauf; ++j) {
      if (j->spur != nummer || j->groesse == 0) continue;
      const Bytes b = quelle.lies(j->position + 8, j->groesse);
      if (b.size() < j->groesse) break;
      f.haenge(b, j->zeit, j->position, false);
      ++gelesen;
      offen = f.schneide(ziel, false);
    }
    f.schneide(ziel, true);
  }
  for (auto& [spur, g] : gruppen)
    if (!g.second.empty()) gruppeAus(spur);
}

std::optional<Sprungmarke> AVIDatei::schluesselbild(const Datenquelle&, std::uint64_t ab,
                                                    std::uint64_t hoechstens) const {
  auto it = std::lower_bound(sprungmarken.begin(), sprungmarken.end(), ab,
                             [](const Sprungmarke& m, std::uint64_t p) { return m.clusterPosition < p; });
  if (it == sprungmarken.end() || it->clusterPosition - ab > hoechstens) return std::nullopt;
  return *it;
}

bool AVIDatei::tonzeitenMitCodecverzoegerung() const {
  // A muxer that knew the sound's delay moved the pictures back by it instead, leaving an empty frame slot
  // near the start of the video: then the two fit together as they are.
  const auto bild = bildspuren();
  if (bild.empty()) return true;
  int gesehen = 0;
  for (const auto& e : eintraege) {
    if (e.spur != bild.front().nummer) continue;
    if (e.groesse == 0) return false;
    if (++gesehen == 4) break;
  }
  return true;
}

void AVIDatei::darstellungszeiten(std::vector<MatroskaBlock>& bloecke, std::uint64_t spur,
                                  std::uint64_t takt) {
  std::vector<std::size_t> indizes;
  for (std::size_t i = 0; i < bloecke.size(); ++i)
    if (bloecke[i].spur == spur) indizes.push_back(i);
  if (indizes.size() < 2) return;
  std::vector<bool> istB(indizes.size());
  bool einB = false;
  for (std::size_t k = 0; k < indizes.size(); ++k) {
    const auto arten = MPEG4Kopf::vopArten(bloecke[indizes[k]].daten);
    if (arten.size() >= 2) return;  // packed bitstream: decode order already gives the right times
    istB[k] = !arten.empty() && arten.front() == 2;
    einB = einB || istB[k];
  }
  if (!einB) return;
  constexpr std::uint64_t groesster = std::numeric_limits<std::uint64_t>::max();
  // Counted from the end, so each anchor knows how many B-frames follow it directly.
  std::size_t folgendeB = 0;
  for (std::size_t k = indizes.size(); k-- > 0;) {
    std::uint64_t& zeit = bloecke[indizes[k]].zeit;
    if (istB[k]) {
      zeit = zeit < takt ? 0 : zeit - takt;
      ++folgendeB;
    } else {
      const bool zuGross = folgendeB != 0 && takt > (groesster - zeit) / folgendeB;
      zeit = zuGross ? groesster : zeit + folgendeB * takt;
      folgendeB = 0;
    }
  }
}

}  // namespace mavo::remux
