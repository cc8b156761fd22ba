// Fuzz target: opening an ASF file and reading its blocks, segment by segment and whole, must never crash,
// hang or exhaust memory; EBML::Fehler is the only acceptable failure.

// Saat: *.wmv
#include <cstddef>
#include <cstdint>

#include "Behaelterlauf.hpp"
#include "MavoRemux/ASF.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  return mavo::remux::fuzz::durchlaufe(
      daten, groesse, [](const auto& quelle) { return mavo::remux::ASFDatei::lies(quelle); });
}
