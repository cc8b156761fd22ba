// Fuzz target: a DNS-SD TXT record as the network carries it (entries of one length byte and that many
// bytes) read into a library announcement and folded into the known libraries: no crash, no exception, and
// nothing stored that has no base URL or grows beyond its bound.
// Laenge: 4096
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MavoDiscovery/LibraryBrowser.hpp"
#include "MavoDiscovery/LibraryMerger.hpp"

using namespace mavo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  std::vector<plattform::DnsSdTxt::Eintrag> eintraege;
  for (std::size_t i = 0; i < groesse;) {
    const std::size_t laenge = daten[i++];
    const std::string roh(reinterpret_cast<const char*>(daten + i), std::min(laenge, groesse - i));
    i += laenge;
    const auto gleich = roh.find('=');
    if (gleich == std::string::npos)
      eintraege.emplace_back(roh, std::nullopt);
    else
      eintraege.emplace_back(roh.substr(0, gleich), roh.substr(gleich + 1));
  }
  const plattform::DnsSdTxt txt(std::move(eintraege));
  auto dienst = discovery::detail::makeService(txt, plattform::DnsSdEndpunkt{"n", "_mavopro._tcp", "local"});
  if (!dienst) return 0;
  std::vector<model::KnownLibrary> bekannt;
  discovery::LibraryMerger merger;
  merger.merge(*dienst, bekannt);
  merger.merge(*dienst, bekannt);
  for (const auto& k : bekannt) {
    if (k.addresses.size() > model::KnownLibrary::hoechstensAdressen) std::abort();
    for (const auto& a : k.addresses)
      if (!a.baseURL()) std::abort();
    (void)model::alsJsonText(k);
  }
  return 0;
}
