// Running one test inside network, mount and process namespaces of its own, where it may start a system bus
// and an Avahi daemon without touching the machine's network. Needs root; skips where namespaces cannot be
// made.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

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
        GTEST_SKIP() << mavoGrund_;                    \
    }                                                  \
  } while (0)

// Inside only: a system bus on /run/dbus, and the Avahi daemon on it (returns once it answers). Throw on
// failure.
void starteSystembus();
void starteAvahi();
// Inside only: stops the Avahi daemon (its clients lose the connection).
void stoppeAvahi();

// A program running in the background until beende() or destruction (SIGTERM, then reaped).
class Hintergrund {
 public:
  explicit Hintergrund(const std::vector<std::string>& argumente);
  ~Hintergrund();
  Hintergrund(const Hintergrund&) = delete;
  Hintergrund& operator=(const Hintergrund&) = delete;
  void beende();

 private:
  pid_t pid_ = -1;
};

}  // namespace mavo::test
