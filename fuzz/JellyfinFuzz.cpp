// Fuzz target: a Jellyfin item listing from any bytes: found files (or none for a listing that does not
// decode) without crash or exception.
// Laenge: 65536
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "MavoQuellen/JellyfinQuelle.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string_view text(reinterpret_cast<const char*>(daten), groesse);
  for (const auto& fund : mavo::quellen::JellyfinQuelle::funde(text)) (void)fund.eignung;
  return 0;
}
