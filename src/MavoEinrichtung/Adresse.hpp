// This computer's own IPv4 address on the local network, shown with the service's port so that other
// devices can reach the library.
#pragma once

#include <string>
#include <vector>

namespace mavo::einrichtung {

// One address of a network interface, as the system lists it.
struct Netzschnittstelle {
  std::string name;     // empty when the system gives none
  int familie = 0;      // AF_INET, AF_INET6, AF_PACKET, ...; 0 for an entry without an address
  std::string adresse;  // numeric text; empty when it could not be turned into text

  bool operator==(const Netzschnittstelle&) const = default;
};

// The system's interface addresses in its order (getifaddrs); empty when it fails.
std::vector<Netzschnittstelle> systemSchnittstellen();

// The first IPv4 address of a wired or wireless interface ("en…", "eth…", "wl…") that is not a loopback
// address ("127."); the empty text when there is none.
std::string eigeneAdresse(const std::vector<Netzschnittstelle>& schnittstellen);

}  // namespace mavo::einrichtung
