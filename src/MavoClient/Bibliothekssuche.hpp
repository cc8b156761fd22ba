// How the client model reaches library discovery: the stream of announced libraries and the resolution of one
// service's endpoint. The program's own goes to the DNS-SD browser; tests put a fake in its place.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>

#include "MavoDiscovery/DienstStrom.hpp"
#include "MavoDiscovery/DiscoveredService.hpp"

namespace mavo::client {

class Bibliothekssuche {
 public:
  virtual ~Bibliothekssuche() = default;

  // Starts a browse. `zugang` may be called on any thread: false when browsing is refused or the daemon
  // cannot be reached, true when it works.
  virtual discovery::DienstStrom services(std::function<void(bool)> zugang) = 0;
  // The service, with its endpoint's address added when that answers within `timeout` seconds. Blocks until
  // then or until `halt` is stopped.
  virtual discovery::DiscoveredService resolve(const discovery::DiscoveredService& service, double timeout,
                                               std::stop_token halt) = 0;

  // The LibraryBrowser over Avahi.
  static std::shared_ptr<Bibliothekssuche> imNetz();
};

}  // namespace mavo::client
