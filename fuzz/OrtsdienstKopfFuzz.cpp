// Fuzz target: the loopback server's request head (request line, Range field) from any bytes a local peer
// sends must give a head without crash, hang or exception.
// Laenge: 16384
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MavoRemux/Ortsdienst.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string_view kopf(reinterpret_cast<const char*>(daten), groesse);
  const auto anfrage = mavo::remux::Ortsdienst::parse(kopf);
  if (anfrage.bereich && anfrage.bereich->bis < anfrage.bereich->von) std::abort();
  return 0;
}
