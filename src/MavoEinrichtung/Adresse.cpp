// Interface addresses through getifaddrs and getnameinfo.
#include "MavoEinrichtung/Adresse.hpp"

#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string_view>

namespace mavo::einrichtung {

std::vector<Netzschnittstelle> systemSchnittstellen() {
  ifaddrs* liste = nullptr;
  if (::getifaddrs(&liste) != 0) return {};
  std::vector<Netzschnittstelle> aus;
  for (auto* e = liste; e; e = e->ifa_next) {
    Netzschnittstelle s;
    if (e->ifa_name) s.name = e->ifa_name;
    if (e->ifa_addr) {
      s.familie = e->ifa_addr->sa_family;
      const socklen_t laenge = s.familie == AF_INET    ? sizeof(sockaddr_in)
                               : s.familie == AF_INET6 ? sizeof(sockaddr_in6)
                                                       : 0;
      char text[1025];
      if (laenge && ::getnameinfo(e->ifa_addr, laenge, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0)
        s.adresse = text;
    }
    aus.push_back(std::move(s));
  }
  ::freeifaddrs(liste);
  return aus;
}

std::string eigeneAdresse(const std::vector<Netzschnittstelle>& schnittstellen) {
  auto beginntMit = [](std::string_view text, std::string_view anfang) {
    return text.substr(0, anfang.size()) == anfang;
  };
  for (const auto& s : schnittstellen) {
    if (s.familie != AF_INET || s.name.empty() || s.adresse.empty()) continue;
    if (!beginntMit(s.name, "en") && !beginntMit(s.name, "eth") && !beginntMit(s.name, "wl")) continue;
    if (beginntMit(s.adresse, "127.")) continue;
    return s.adresse;
  }
  return {};
}

}  // namespace mavo::einrichtung
