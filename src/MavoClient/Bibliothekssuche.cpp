// The program's library discovery: the LibraryBrowser behind the client model's port.
#include "MavoClient/Bibliothekssuche.hpp"

#include "MavoDiscovery/LibraryBrowser.hpp"

namespace mavo::client {

namespace {

class Netzsuche : public Bibliothekssuche {
 public:
  discovery::DienstStrom services(std::function<void(bool)> zugang) override {
    return browser_.services(std::move(zugang));
  }
  discovery::DiscoveredService resolve(const discovery::DiscoveredService& service, double timeout,
                                       std::stop_token halt) override {
    return browser_.resolve(service, timeout, std::move(halt));
  }

 private:
  discovery::LibraryBrowser browser_;
};

}  // namespace

std::shared_ptr<Bibliothekssuche> Bibliothekssuche::imNetz() {
  return std::make_shared<Netzsuche>();
}

}  // namespace mavo::client
