// Fuzz target: a WebDAV multistatus reply from any bytes: entries without crash, exception or paths that
// leave the share (no "." or ".." segment, never the listed folder itself).
// Laenge: 65536
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "MavoQuellen/WebDAVQuelle.hpp"

using mavo::quellen::WebDAVQuelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const std::string_view xml(reinterpret_cast<const char*>(daten), groesse);
  bool zuTief = false;
  for (const auto& e : WebDAVQuelle::parse(xml, "http://nas.test/dav", "Filme", &zuTief)) {
    if (e.pfad.empty() || e.pfad == "Filme") std::abort();
    for (std::string_view rest = e.pfad; !rest.empty();) {
      const auto schnitt = rest.find('/');
      const auto teil = rest.substr(0, schnitt);
      if (teil == "." || teil == "..") std::abort();
      rest = schnitt == std::string_view::npos ? std::string_view() : rest.substr(schnitt + 1);
    }
  }
  (void)WebDAVQuelle::leseDatum(xml.substr(0, 64));
  return 0;
}
