// Fuzz target: opening an ASF file, reading its blocks segment by segment and whole, and stepping from key
// picture to key picture as the packager's scan does must never crash, hang or exhaust memory; EBML::Fehler
// is the only acceptable failure.

// Saat: *.wmv
#include <cstddef>
#include <cstdint>

#include "Behaelterlauf.hpp"
#include "MavoRemux/ASF.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  using namespace mavo::remux;
  fuzz::durchlaufe(daten, groesse, [](const auto& quelle) { return ASFDatei::lies(quelle); });
  SpeicherQuelle quelle(Bytes::kopie({daten, groesse}));
  try {
    const auto datei = ASFDatei::lies(quelle);
    if (!datei.inhaltAnfang) return 0;
    auto marke = datei.schluesselbild(quelle, *datei.inhaltAnfang, 1 << 20);
    for (int i = 0; marke && i < 16; ++i) marke = datei.naechstesSchluesselbild(quelle, *marke, 1 << 20);
  } catch (const EBML::Fehler&) {
  }
  return 0;
}
