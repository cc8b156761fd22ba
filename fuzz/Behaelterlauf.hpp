// The one walk every container fuzz target makes: open, ask each track for its codec, read the blocks between
// cue points (at most 64 pieces) and then the first track alone from the start of the content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux::fuzz {

// `lies` opens the container (e.g. MatroskaDatei::lies); EBML::Fehler is the only acceptable failure.
template <class Lies>
int durchlaufe(const std::uint8_t* daten, std::size_t groesse, Lies lies) {
  SpeicherQuelle quelle(Bytes::kopie({daten, groesse}));
  try {
    const auto datei = lies(quelle);
    for (const auto& s : datei.spuren) {
      (void)s.bildcodec();
      (void)s.toncodec();
    }
    if (!datei.inhaltAnfang) return 0;
    std::vector<std::uint64_t> starts{*datei.inhaltAnfang};
    for (const auto& m : datei.sprungmarken)
      if (m.clusterPosition > starts.back()) starts.push_back(m.clusterPosition);
    for (std::size_t i = 0; i < starts.size() && i < 64; ++i) {
      std::optional<std::uint64_t> bis;
      if (i + 1 < starts.size()) bis = starts[i + 1];
      (void)datei.bloecke(quelle, starts[i], bis);
    }
    Spurnummern erste;
    if (!datei.spuren.empty()) erste.insert(datei.spuren.front().nummer);
    (void)datei.bloecke(quelle, *datei.inhaltAnfang, std::nullopt, erste);
  } catch (const EBML::Fehler&) {
  }
  return 0;
}

}  // namespace mavo::remux::fuzz
