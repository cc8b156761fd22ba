// The text that names the network this machine is in: the sorted /24 prefixes of its IPv4 addresses.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mavo::transport {

struct NetworkFingerprint {
  std::string value;  // e.g. "10.0.1,192.168.178"

  // Source of the interface addresses as numeric texts; replaceable in tests.
  using Adressquelle = std::function<std::vector<std::string>()>;

  // IPv4 addresses of every interface that is up and not loopback, in the system's order.
  static std::vector<std::string> localIPv4Addresses();
  // Nothing when no address gives a prefix. Reads the interface list on every call.
  static std::optional<NetworkFingerprint> current(const Adressquelle& quelle = localIPv4Addresses);

  bool operator==(const NetworkFingerprint&) const = default;
};

}  // namespace mavo::transport
