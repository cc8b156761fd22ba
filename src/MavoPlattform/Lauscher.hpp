// Whose program takes a TCP connection to an address of this computer: the one answer behind every request
// that must reach only a listener of this user at an address of this computer (the library service on port
// 7847 above all), so that no other user's program there is taken for it.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace mavo::plattform {

// A TCP destination: an IPv4 or IPv6 address (bytes in network order, IPv4 in the first four) and a port.
// An IPv4 address written in IPv6's mapped form (::ffff:a.b.c.d) is the IPv4 address, as connecting to it
// goes over IPv4.
struct Tcpziel {
  int familie = AF_INET;  // AF_INET or AF_INET6
  std::array<std::uint8_t, 16> adresse{};
  std::uint16_t port = 0;

  // An IP literal ("127.0.0.1", "::1", also in brackets) and a port; none for anything else.
  static std::optional<Tcpziel> aus(std::string_view ip, std::uint16_t port);
  // A socket address of either family; none for any other.
  static std::optional<Tcpziel> aus(const sockaddr* adresse, socklen_t laenge);

  // 127.0.0.0/8 or ::1.
  bool istLoopback() const;
  // An address at which a connection stays on this computer: loopback, unspecified (0.0.0.0 and ::, which
  // connect to loopback), or one the kernel's routing table delivers here (asked afresh on every call, in
  // the caller's network namespace): an interface's address, but also one of a prefix on loopback or of a
  // local route that no interface lists. Where the kernel cannot be asked, every address counts.
  bool istDiesesRechners() const;
  bool operator==(const Tcpziel&) const = default;
};

enum class Lauscher {
  keiner,     // nothing takes connections there
  eigener,    // only listeners of the user take them
  fremder,    // a listener of another user takes them (whoever else listens too)
  unbekannt,  // neither the socket diagnostics nor the TCP tables could be read
};

// Who takes connections to `ziel` in this network namespace, seen from user `uid`: asked of the kernel's
// socket diagnostics, which tell an IPv6-only socket (which takes no IPv4 connection) from a dual-stack one.
// Where those cannot be asked, read from the TCP tables (lauscherNachTabellen). An unspecified address is
// judged as the loopback address its connections reach.
Lauscher lauscher(const Tcpziel& ziel, uid_t uid);

// The same from the kernel's TCP tables in their /proc form alone. They do not tell an IPv6-only socket
// from a dual-stack one: every IPv6 wildcard counts as taking IPv4 too. Neither table readable: unbekannt.
Lauscher lauscherNachTabellen(const Tcpziel& ziel, uid_t uid,
                              const std::filesystem::path& tcp = "/proc/net/tcp",
                              const std::filesystem::path& tcp6 = "/proc/net/tcp6");

// Whose socket holds the far end of a connection made from `hier` to `dort`, an address of this computer:
// the socket the listener made for it (which keeps the listener's owner), found by its exact addresses.
// Where that socket names no owner (still being set up, or closed and waiting out its time) or cannot be
// found (a link-local address bound to its link), the listener that takes connections to `dort` answers
// instead, asked after the connection was made.
Lauscher gegenstelle(const Tcpziel& hier, const Tcpziel& dort, uid_t uid);

// The same from the TCP tables in their /proc form alone.
Lauscher gegenstelleNachTabellen(const Tcpziel& hier, const Tcpziel& dort, uid_t uid,
                                 const std::filesystem::path& tcp = "/proc/net/tcp",
                                 const std::filesystem::path& tcp6 = "/proc/net/tcp6");

}  // namespace mavo::plattform
