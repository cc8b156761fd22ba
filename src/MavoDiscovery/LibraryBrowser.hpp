// Browsing the local network for library services: each announcement becomes a DiscoveredService, an
// endpoint can be resolved into one more address, and the access report says whether browsing works.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "MavoDiscovery/DienstStrom.hpp"
#include "MavoDiscovery/DiscoveredService.hpp"
#include "MavoPlattform/DnsSd.hpp"

namespace mavo::discovery {

class LibraryBrowser {
 public:
  LibraryBrowser() = default;
  ~LibraryBrowser();
  LibraryBrowser(const LibraryBrowser&) = delete;
  LibraryBrowser& operator=(const LibraryBrowser&) = delete;

  // Starts browsing at once. The stream yields every current service again after each change of the set.
  // `zugang` (any thread, possibly many times) gets true when browsing evidently works and false when the
  // DNS-SD daemon cannot be reached; then the stream ends. A previous stream and browse are replaced but
  // keep running until their own stream ends.
  DienstStrom services(std::function<void(bool)> zugang = {});

  // The service with the address that answers a TCP connection to its endpoint appended, unless it has no
  // endpoint, nothing answers within `timeout` seconds, or an address with the same host text is listed.
  // A stop of `halt` ends the wait at once (the service comes back unchanged).
  DiscoveredService resolve(const DiscoveredService& service, double timeout, std::stop_token halt = {});

  // Cancels the browse and ends the stream (services already waiting are still delivered).
  void stop();

 private:
  std::mutex sperre_;
  std::shared_ptr<plattform::DnsSdSuche> browser_;
  std::shared_ptr<DienstKanal> continuation_;
};

namespace detail {

// The service one TXT record announces, or none when "lid" or "iid" is missing or no UUID.
std::optional<DiscoveredService> makeService(const plattform::DnsSdTxt& txt,
                                             std::optional<plattform::DnsSdEndpunkt> endpoint);
// The host text of a remote end: the address without its zone or interface suffix.
std::string describe(const plattform::DnsSdGegenstelle& host);

}  // namespace detail

}  // namespace mavo::discovery
