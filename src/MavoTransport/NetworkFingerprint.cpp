// The network fingerprint from the interface list (getifaddrs).
#include "MavoTransport/NetworkFingerprint.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

#include "MavoModel/Text.hpp"
#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::transport {

// Collects the machine's numeric IPv4 addresses and condenses them into one text that can be
// compared. current pulls addresses from the source it is given, by default localIPv4Addresses,
// keeps the first three parts of each, then sorts and joins them. Nothing is cached between calls,
// and sorting makes the result independent of the order in which the system lists its interfaces.
std::vector<std::string> NetworkFingerprint::localIPv4Addresses() {
  std::vector<std::string> aus;
  ifaddrs* liste = nullptr;
  // A failed query yields an empty list, which current turns into no fingerprint.
  if (::getifaddrs(&liste) != 0) return aus;
  for (ifaddrs* e = liste; e != nullptr; e = e->ifa_next) {
    // Up and not loopback; whether the link is running does not matter.
    if ((e->ifa_flags & (IFF_UP | IFF_LOOPBACK)) != IFF_UP) continue;
    // An interface can be listed without an address, so the null check must come before the family
    // is read.
    if (e->ifa_addr == nullptr || e->ifa_addr->sa_family != AF_INET) continue;
    char host[1025] = {};
    if (::getnameinfo(e->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
      continue;
    std::string text =
        model::text::utf8(model::text::codepunkte(std::string_view(host, ::strnlen(host, sizeof host))));
    if (!text.empty()) aus.push_back(std::move(text));
  }
  ::freeifaddrs(liste);
  return aus;
}

std::optional<NetworkFingerprint> NetworkFingerprint::current(const Adressquelle& quelle) {
  std::vector<std::string> praefixe;
  for (const auto& adresse : quelle()) {
    const auto teile = plattform::stuecke(adresse, '.');
    if (teile.size() != 4) continue;
    praefixe.push_back(std::string(teile[0]) + "." + std::string(teile[1]) + "." + std::string(teile[2]));
  }
  // Without this return the value would be empty, and two such fingerprints would compare equal.
  if (praefixe.empty()) return std::nullopt;
  // Duplicates stay: two interfaces in one /24 network give its prefix twice.
  std::sort(praefixe.begin(), praefixe.end());
  NetworkFingerprint f;
  for (std::size_t i = 0; i < praefixe.size(); ++i) f.value += (i ? "," : "") + praefixe[i];
  return f;
}

}  // namespace mavo::transport
