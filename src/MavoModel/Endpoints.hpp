// How a client reaches a library service: its addresses with origin and last success, a remembered library
// with the rules that fold in new addresses and order them for probing, and what a service announces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Json.hpp"

namespace mavo::model {

struct ServerAddress {
  enum class Origin { discovered, manual, remembered };

  std::string host;  // a name or an IP literal; IPv6 normally without brackets
  std::int64_t port = 0;
  Origin origin = Origin::discovered;
  std::optional<Date> lastSucceededAt;
  std::optional<std::string> networkFingerprint;

  // host ":" port, host taken as it stands.
  std::string id() const;
  bool isIPv6() const;
  // "http://host:port" without a trailing "/". Only for a DNS name, an IPv4 literal or an IPv6 literal (a
  // zone written as %25); any other host text could steer the request elsewhere, so it gives no address.
  std::optional<std::string> baseURL() const;

  bool operator==(const ServerAddress&) const = default;
  static ServerAddress ausJson(const Json& j);
  Json alsJson() const;
};

template <>
struct Faelle<ServerAddress::Origin> {
  using E = ServerAddress::Origin;
  static constexpr std::array<std::pair<E, std::string_view>, 3> faelle{
      {{E::discovered, "discovered"}, {E::manual, "manual"}, {E::remembered, "remembered"}}};
};

struct KnownLibrary {
  LibraryID id;
  std::string displayName;
  std::vector<ServerAddress> addresses;  // in the order they were learned
  std::optional<Date> lastSeenAt;

  // Addresses kept at most; a library announced with ever new addresses must not grow without end.
  static constexpr std::size_t hoechstensAdressen = 16;

  // Folds an address into `addresses`: updates the first entry with the same id in place, else appends.
  // Beyond hoechstensAdressen the address that worked longest ago goes (one that never worked before any
  // that did, the earliest learned of those first); addresses the user typed go last.
  void remember(const ServerAddress& address);
  // Every address, stable-sorted: those that last worked in `inNetwork` first, then newest success first.
  std::vector<ServerAddress> addressesToTry(const std::optional<std::string>& inNetwork) const;

  bool operator==(const KnownLibrary&) const = default;
  static KnownLibrary ausJson(const Json& j);
  Json alsJson() const;
};

struct ServiceAnnouncement {
  LibraryID libraryID;
  std::string displayName;
  Uuid instanceID;
  bool isComplete = false;
  std::string version;

  static constexpr std::string_view bonjourType = "_mavopro._tcp";

  struct TXTKey {
    TXTKey() = delete;
    static constexpr std::string_view libraryID = "lid";
    static constexpr std::string_view displayName = "name";
    static constexpr std::string_view instanceID = "iid";
    static constexpr std::string_view isComplete = "full";
    static constexpr std::string_view version = "ver";
    static constexpr std::string_view addresses = "addr";
  };

  // The TXT record names hosts only; each is reached at this port.
  static constexpr std::int64_t adressPort = 7847;

  // The value of "full": only "0" means not complete.
  static bool istVollstaendig(std::string_view fullWert);
  // The value of "addr": hosts separated by ",", blanks around them trimmed, empty entries skipped; each one
  // becomes a discovered address at `adressPort`, in order, duplicates kept.
  static std::vector<ServerAddress> adressen(std::string_view addrWert);

  bool operator==(const ServiceAnnouncement&) const = default;
  static ServiceAnnouncement ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model

template <>
struct std::hash<mavo::model::ServerAddress> {
  std::size_t operator()(const mavo::model::ServerAddress& a) const noexcept;
};
