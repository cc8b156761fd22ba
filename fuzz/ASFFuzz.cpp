// Fuzz target: opening an ASF file and reading its blocks, segment by segment and whole, must never crash,
// hang or exhaust memory; EBML::Fehler is the only acceptable failure.

// Saat: *.wmv
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MavoRemux/ASF.hpp"

using namespace mavo::remux;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  SpeicherQuelle quelle(Bytes::kopie({daten, groesse}));
  try {
    const auto datei = ASFDatei::lies(quelle);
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
