// A library service seen on the local network: what it announces, the addresses it lists, and its endpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "MavoModel/Endpoints.hpp"
#include "MavoPlattform/DnsSd.hpp"

namespace mavo::discovery {

struct MavoService {
  MavoService() = delete;
  // Every address an announcement lists is reached at this port; the record carries hosts only.
  static constexpr std::int64_t defaultPort = 7847;
};

struct DiscoveredService {
  model::ServiceAnnouncement announcement;
  std::vector<model::ServerAddress> addresses;
  // None for a service that was not found by browsing (it cannot be resolved).
  std::optional<plattform::DnsSdEndpunkt> endpoint;

  bool operator==(const DiscoveredService&) const = default;
};

}  // namespace mavo::discovery
