// Running one test inside network, mount and process namespaces of its own, where it may start a system bus
// and an Avahi daemon without touching the machine's network; or on two such hosts joined by a virtual
// Ethernet link. Needs root; skips where namespaces cannot be made.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/Hilfen.hpp"

namespace mavo::test {

enum class Netzlauf {
  drinnen,        // this process is inside: the test body runs here
  erledigt,       // outside: the test ran inside a namespace, its result is recorded
  uebersprungen,  // outside: namespaces cannot be made here (the reason is in `grund`)
};

// Outside: makes a network namespace with a unique name, runs the current test again inside it (with a
// private /run and its own process namespace, so every daemon dies with it), reports its result as this
// test's and removes the namespace, also when the run fails. Inside: sets up /run and loopback.
Netzlauf imEigenenNetz(std::string& grund);

// The start of a test that must run in a namespace of its own.
#define MAVO_IM_EIGENEN_NETZ()                         \
  do {                                                 \
    std::string mavoGrund_;                            \
    switch (::mavo::test::imEigenenNetz(mavoGrund_)) { \
      case ::mavo::test::Netzlauf::drinnen:            \
        break;                                         \
      case ::mavo::test::Netzlauf::erledigt:           \
        return;                                        \
      case ::mavo::test::Netzlauf::uebersprungen:      \
        MAVO_OHNE_VORAUSSETZUNG(mavoGrund_);           \
    }                                                  \
  } while (0)

// Two hosts: outside, makes two network namespaces joined by a veth pair (10.88.0.1/24 here, 10.88.0.2/24 on
// the neighbour, IPv6 link-local on both), runs the current test again in each (own /run, own process
// namespace, own host name), reports both results as this test's and removes everything. The neighbour
// runs beside this side; once this side has finished it has a few seconds to end on its own before it is
// stopped (stopped that way it counts as passed). Inside: returns `drinnen` on both hosts.
Netzlauf inZweiNetzen(std::string& grund);

#define MAVO_IN_ZWEI_NETZEN()                         \
  do {                                                \
    std::string mavoGrund_;                           \
    switch (::mavo::test::inZweiNetzen(mavoGrund_)) { \
      case ::mavo::test::Netzlauf::drinnen:           \
        break;                                        \
      case ::mavo::test::Netzlauf::erledigt:          \
        return;                                       \
      case ::mavo::test::Netzlauf::uebersprungen:     \
        MAVO_OHNE_VORAUSSETZUNG(mavoGrund_);          \
    }                                                 \
  } while (0)

// Inside a two-host run: whether this process is the neighbour rather than the test's own side.
bool imNachbarnetz();
// The host names of the two sides.
inline constexpr const char* rechnerHier = "mavo-hier";
inline constexpr const char* rechnerNachbar = "mavo-nachbar";
// Inside a two-host run: a folder both sides see, for one side to leave a result the other waits for.
// `lege` writes whole files (atomically); `warteAufAblage` returns a file's text once it exists.
void lege(const std::string& name, const std::string& inhalt);
std::optional<std::string> warteAufAblage(const std::string& name,
                                          std::chrono::milliseconds frist = std::chrono::seconds(60));
// The file the outer run leaves once this side has finished: the neighbour may wait for it.
inline constexpr const char* ablageEnde = "ende";

// Inside only: this computer's addresses in a local network, as a network interface that is not loopback
// carries them (one end of a virtual Ethernet pair inside the namespace, up; IPv6 usable at once). Throws
// on failure.
inline constexpr const char* lanAdresse = "10.77.0.1";
inline constexpr const char* lanAdresse6 = "fd00:77::1";
void gibLanAdressen();
// Inside only: addresses at which a connection stays on this computer though no interface lists them, as
// the routing table makes them local: a prefix on loopback (10.66.0.1/24, only .1 listed) and routes of
// type local (AnyIP) for 10.99.0.0/16 and fd99::/64. Throws on failure.
inline constexpr const char* loopbackNetzAdresse = "10.66.0.9";
inline constexpr const char* lokaleRouteAdresse = "10.99.1.2";
inline constexpr const char* lokaleRouteAdresse6 = "fd99::7";
void gibUngelisteteAdressen();
// The three as URL hosts, and the IPv4 ones again in IPv6's mapped form.
std::vector<std::string> ungelisteteHosts();
// Inside only: this computer's host name leads to addresses of this computer, as a machine's own hosts file
// has it (127.0.1.1 and the two above), through a hosts file of the test's own mounted over /etc/hosts.
// Returns the name. Throws on failure.
std::string gibRechnernamen();

// Inside only: a system bus on /run/dbus, and the Avahi daemon on it (returns once it answers). Throw on
// failure.
void starteSystembus();
void starteAvahi();
// Inside only: stops the Avahi daemon (its clients lose the connection).
void stoppeAvahi();

// A program running in the background until beende() or destruction (SIGTERM, then reaped); its output
// goes to the file `ausgabe` where one is given.
class Hintergrund {
 public:
  explicit Hintergrund(const std::vector<std::string>& argumente, const std::filesystem::path& ausgabe = {});
  ~Hintergrund();
  Hintergrund(const Hintergrund&) = delete;
  Hintergrund& operator=(const Hintergrund&) = delete;
  void beende();
  // Whether it still runs (one that has ended is reaped).
  bool laeuft();

 private:
  pid_t pid_ = -1;
};

}  // namespace mavo::test
