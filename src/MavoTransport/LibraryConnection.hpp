// The connection to one known library: finds an address that answers with the expected library id by
// probing all of them at once, and sends requests there with one controlled retry after a network error.
// An address of this computer is only ever reached at a listener of this user (HttpAnfrage::
// nurEigeneLauscher): another user's program there counts as no answer and gets no request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "MavoModel/Endpoints.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoTransport/NetworkFingerprint.hpp"
#include "MavoTransport/TransportError.hpp"

namespace mavo::transport {

struct TransportConfiguration {
  double probeTimeout = 3.0;           // seconds, each probe of resolve
  double requestTimeout = 15.0;        // seconds without progress before a request fails
  double silentRecoveryWindow = 20.0;  // seconds; carried, read by nobody
};

// Query of a request: names and values as plain text, sent sorted by name and percent-encoded.
using Query = std::map<std::string, std::string>;

// A value (media id, series key, anything from an answer or the user) as exactly one path segment: every
// byte but the unreserved ones is percent-encoded, and "." or ".." cannot act as a dot segment. A media id
// or a series key comes out unchanged.
std::string pfadsegment(std::string_view wert);

class LibraryConnection {
 public:
  // Requests running at once to this library; further ones wait for a free slot.
  static constexpr std::size_t hoechstensGleichzeitig = 4;
  // Probes running at once in resolve; the others wait for a free one, and none starts once the probe
  // time-out has passed since the first began.
  static constexpr std::size_t hoechstensProben = 16;
  // The longest answer perform reads unless told otherwise.
  static constexpr std::size_t standardGrenze = std::size_t{16} << 20;
  // The longest answer to GET api/hello read: an announcement is a few hundred bytes.
  static constexpr std::size_t halloGrenze = std::size_t{1} << 20;

  // Without a session the connection makes its own HTTP client.
  LibraryConnection(model::KnownLibrary library, TransportConfiguration configuration,
                    std::optional<NetworkFingerprint> fingerprint,
                    std::shared_ptr<plattform::HttpClient> session = nullptr);
  LibraryConnection(const LibraryConnection&) = delete;
  LibraryConnection& operator=(const LibraryConnection&) = delete;

  model::KnownLibrary library() const;
  std::optional<model::ServerAddress> activeAddress() const;
  const TransportConfiguration& configuration() const { return configuration_; }

  // The active address, or the result of resolve when there is none.
  model::ServerAddress currentAddress(std::stop_token halt = {});

  // Probes the addresses of the library with GET api/hello, hoechstensProben at once in the order of
  // addressesToTry; the first that answers 200 with the expected library id wins, the other probes are
  // cancelled. Everything ends within the probe time-out: an address not probed by then counts as not
  // answering. The winner gets the time and the network and becomes the active address. Throws
  // noReachableAddress when none answers (also when cancelled).
  model::ServerAddress resolve(std::stop_token halt = {});

  // Sends one request and returns the body of a 2xx answer. `path` is relative to the base, written with
  // values made by pfadsegment; bytes that cannot stand in a URL path are percent-encoded. A body goes out
  // as "text/plain; charset=utf-8". After a network error the request is sent once more, at a freshly
  // resolved address, when `wiederholbar` is true, or absent and the method is GET, HEAD or OPTIONS.
  // An answer that is not HTTP is badResponse(-1). An answer longer than `hoechstgroesse` ends with
  // plattform::HttpFehler(zuGross); like a status, it is not sent again.
  // Throws TransportError (badResponse, noReachableAddress, cancelled) or plattform::HttpFehler.
  std::string perform(std::string_view path, const Query& query = {}, std::string_view method = "GET",
                      const std::optional<std::string>& body = std::nullopt,
                      std::optional<bool> wiederholbar = std::nullopt, std::stop_token halt = {},
                      std::size_t hoechstgroesse = standardGrenze);

  // Lets the library remember an address; nothing else changes.
  void learn(const model::ServerAddress& address);
  // A copy of the library with everything resolve and learn recorded.
  model::KnownLibrary snapshot() const;

 private:
  std::string send(std::string_view path, const Query& query, std::string_view method,
                   const std::optional<std::string>& body, std::size_t hoechstgroesse, std::stop_token halt);

  struct Plaetze {
    std::mutex sperre;
    std::condition_variable_any frei;
    std::size_t anzahl = hoechstensGleichzeitig;
  };

  const TransportConfiguration configuration_;
  const std::optional<NetworkFingerprint> fingerprint_;
  const std::shared_ptr<plattform::HttpClient> session_;
  mutable std::mutex sperre_;
  model::KnownLibrary library_;
  std::optional<model::ServerAddress> activeAddress_;
  Plaetze plaetze_;
};

}  // namespace mavo::transport
