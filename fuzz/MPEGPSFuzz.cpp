// Fuzz target: opening an MPEG program stream and reading its blocks, segment by segment and whole, must
// never crash, hang or exhaust memory; EBML::Fehler is the only acceptable failure.

// Saat: *.mpg *.vob
#include <cstddef>
#include <cstdint>

#include "Behaelterlauf.hpp"
#include "MavoRemux/MPEGPS.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  return mavo::remux::fuzz::durchlaufe(
      daten, groesse, [](const auto& quelle) { return mavo::remux::MPEGPSDatei::lies(quelle); });
}
