// Fuzz target: subtitle side files (SubRip, WebVTT, ASS/SSA) and Matroska ASS blocks from any bytes, through
// the WebVTT writer: no crash, hang or exception. The first byte picks the format.
// Laenge: 32768
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "MavoRemux/Untertitel.hpp"

using mavo::remux::Untertitel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  static constexpr std::string_view endungen[] = {"srt", "vtt", "ass", "ssa"};
  const std::span<const std::uint8_t> inhalt(daten + 1, groesse - 1);
  if (daten[0] % 5 < 4) {
    (void)Untertitel::webVTT(Untertitel::zeilen(inhalt, endungen[daten[0] % 5]));
  } else {
    const std::string_view block(reinterpret_cast<const char*>(inhalt.data()), inhalt.size());
    (void)Untertitel::ausMatroskaASS(block);
    (void)Untertitel::ausMatroskaASS(block, 720.0, 1280.0);
  }
  return 0;
}
