// Fuzz target: the MP4 track reader must never crash, hang or read outside the file, and never read more
// than one box header or one bounded `moov` at a time; MP4Leser::Fehler is the only acceptable failure.
// The bytes are read once as the whole file and once as the head of a longer one whose reads come up short.
// Saat: *.mp4
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MavoQuellen/Eignung.hpp"
#include "MavoQuellen/MP4Spuren.hpp"

using namespace mavo::quellen;

namespace {

void lauf(const std::uint8_t* daten, std::size_t vorhanden, std::uint64_t groesse) {
  std::uint64_t lesungen = 0;
  const auto lies = [&](std::uint64_t von, std::uint64_t bis) {
    if (von > bis || bis > groesse) std::abort();
    if (bis - von > 16 && bis - von > MP4Leser::hoechsteMoovGroesse) std::abort();
    // Each read moves on by at least a box header.
    if (++lesungen > groesse / 8 + 2) std::abort();
    const std::uint64_t ende = bis < vorhanden ? bis : vorhanden;
    if (von >= ende) return mavo::remux::Bytes();
    return mavo::remux::Bytes::kopie({daten + von, static_cast<std::size_t>(ende - von)});
  };
  try {
    const auto spuren = MP4Leser::spuren(groesse, lies);
    (void)Eignungspruefung::nachSpuren(spuren);
  } catch (const MP4Leser::Fehler&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  lauf(daten, groesse, groesse);
  lauf(daten, groesse, std::uint64_t{groesse} * 3 + 17);
  return 0;
}
