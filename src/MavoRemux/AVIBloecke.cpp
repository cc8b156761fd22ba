// The blocks of a byte range of an AVI file: one read, chunks found by binary search in the index, audio cut
// into codec frames, MPEG-4 Part 2 pictures moved from decode to presentation order.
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

std::vector<MatroskaBlock> AVIDatei::leseBloecke(const Datenquelle& quelle, std::uint64_t von,
                                                 std::optional<std::uint64_t> bis,
                                                 const std::optional<Spurnummern>& nurSpuren) const {
  std::vector<MatroskaBlock> ergebnis;
  const std::uint64_t ende = bis ? std::min(inhaltEnde, *bis) : inhaltEnde;
  if (ende <= von) return ergebnis;
  const Bytes daten = quelle.lies(von, ende - von);

  std::unordered_map<std::uint64_t, const Spur*> spurZu;
  for (const auto& s : spuren) spurZu.emplace(s.nummer, &s);

  struct Stueck {
    std::uint64_t zeit;
    Bytes nutzlast;
  };
  std::map<std::uint64_t, std::vector<Stueck>> ton;

  auto it = std::lower_bound(eintraege.begin(), eintraege.end(), von,
                             [](const Eintrag& e, std::uint64_t v) { return e.position < v; });
  for (; it != eintraege.end() && it->position < ende; ++it) {
    const Eintrag& e = *it;
    if (nurSpuren && !nurSpuren->contains(e.spur)) continue;
    if (e.groesse == 0) continue;
    const std::uint64_t a = e.position - von + 8, b = a + e.groesse;
    if (b > daten.size()) break;
    auto s = spurZu.find(e.spur);
    if (s == spurZu.end()) continue;
    const Bytes nutzlast = daten.teil(a, b);
    if (s->second->art == Spur::Art::bild) {
      ergebnis.push_back({e.spur, e.zeit, e.schluessel, nutzlast, std::nullopt});
    } else if (s->second->art == Spur::Art::ton) {
      ton[e.spur].push_back({e.zeit, nutzlast});
    }
  }

  for (const auto& [nummer, stuecke] : ton) {
    const Spur& spur = *spurZu.at(nummer);
    const auto codec = spur.toncodec();
    const bool zerlegen =
        codec && (*codec == AudioCodec::ac3 || *codec == AudioCodec::eac3 || *codec == AudioCodec::mp3 ||
                  *codec == AudioCodec::wma || *codec == AudioCodec::mp2);
    if (!zerlegen) {
      for (const auto& st : stuecke) ergebnis.push_back({nummer, st.zeit, true, st.nutzlast, std::nullopt});
      continue;
    }
    // Frames may straddle chunks: cut the joined payloads, each frame timed by the chunk it begins in.
    std::vector<std::uint8_t> puffer;
    std::vector<std::size_t> anfaenge;
    for (const auto& st : stuecke) {
      anfaenge.push_back(puffer.size());
      puffer.insert(puffer.end(), st.nutzlast.begin(), st.nutzlast.end());
    }
    const Bytes alle(std::move(puffer));
    for (const auto& r : Tonrahmen::zerlege(alle, *codec, WAVEFORMATEX::u16(spur.codecPrivate, 12))) {
      const auto k = std::upper_bound(anfaenge.begin(), anfaenge.end(), r.von) - anfaenge.begin() - 1;
      ergebnis.push_back(
          {nummer, stuecke[static_cast<std::size_t>(k)].zeit, true, alle.teil(r.von, r.bis), std::nullopt});
    }
  }

  for (const auto& s : spuren) {
    if (s.art != Spur::Art::bild) continue;
    std::optional<VideoCodec> codec;
    if (s.codecID == "V_MS/VFW/FOURCC") {
      auto f = VFW::fourcc(s.codecPrivate);
      codec = f ? VFW::codec(*f) : VideoCodec::other;
    } else {
      codec = s.bildcodec();
    }
    if (codec == VideoCodec::mpeg4)
      darstellungszeiten(ergebnis, s.nummer, s.standarddauer.value_or(40000000));
  }
  return ergebnis;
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
