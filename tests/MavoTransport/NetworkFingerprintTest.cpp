// The network fingerprint: prefixes from given address lists, and from real interfaces in a network
// namespace of the test's own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <ostream>
#include <thread>

#include "MavoTransport/NetworkFingerprint.hpp"
#include "support/Hilfen.hpp"

namespace mavo::transport {
namespace {

struct Fall {
  std::vector<std::string> adressen;
  std::optional<std::string> erwartet;
};

void PrintTo(const Fall& f, std::ostream* aus) {
  for (const auto& a : f.adressen) *aus << a << " ";
}

class Fingerabdruck : public testing::TestWithParam<Fall> {};

TEST_P(Fingerabdruck, AusAdressen) {
  const auto& f = GetParam();
  auto ergebnis = NetworkFingerprint::current([&] { return f.adressen; });
  if (!f.erwartet) {
    EXPECT_FALSE(ergebnis.has_value());
  } else {
    ASSERT_TRUE(ergebnis.has_value());
    EXPECT_EQ(ergebnis->value, *f.erwartet);
  }
}

INSTANTIATE_TEST_SUITE_P(Faelle, Fingerabdruck,
                         testing::Values(Fall{{"192.168.178.23", "10.0.1.5"}, "10.0.1,192.168.178"},
                                         // Two interfaces in one /24 network give its prefix twice.
                                         Fall{{"10.0.1.5", "10.0.1.7"}, "10.0.1,10.0.1"},
                                         Fall{{}, std::nullopt}, Fall{{"1.2.3", "fe80::1"}, std::nullopt},
                                         // Empty pieces are dropped before counting.
                                         Fall{{"1..2.3.4"}, "1.2.3"},
                                         Fall{{"1.2.3.4.5", "172.16.0.1"}, "172.16.0"}));

TEST(Fingerabdruck, OhneAdresseKeiner) {
  // Whatever this machine has, the real reader never yields loopback addresses.
  for (const auto& a : NetworkFingerprint::localIPv4Addresses()) EXPECT_NE(a.rfind("127.", 0), 0u) << a;
}

// Runs `ip` with the arguments; false when it fails.
bool ip(std::vector<std::string> argumente) {
  argumente.insert(argumente.begin(), "ip");
  return test::fuehreAus(argumente) == 0;
}

TEST(Fingerabdruck, InEigenemNetzraumMitVethPaar) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Netzräume und veth-Paare brauchen root");
  const std::string raum = "mavofp" + std::to_string(::getpid());
  if (!ip({"netns", "add", raum})) MAVO_OHNE_VORAUSSETZUNG("ip netns add geht hier nicht");
  struct Aufraeumen {
    std::string raum;
    ~Aufraeumen() { ip({"netns", "del", raum}); }
  } aufraeumen{raum};
  ASSERT_TRUE(ip({"-n", raum, "link", "add", "mfa0", "type", "veth", "peer", "name", "mfa1"}));
  ASSERT_TRUE(ip({"-n", raum, "addr", "add", "192.168.178.23/24", "dev", "mfa0"}));
  ASSERT_TRUE(ip({"-n", raum, "addr", "add", "10.0.1.5/24", "dev", "mfa1"}));
  ASSERT_TRUE(ip({"-n", raum, "link", "set", "mfa0", "up"}));
  ASSERT_TRUE(ip({"-n", raum, "link", "set", "mfa1", "up"}));
  ASSERT_TRUE(ip({"-n", raum, "link", "set", "lo", "up"}));

  // The network namespace belongs to a thread: only this one enters it, and it ends with it.
  std::optional<NetworkFingerprint> ergebnis;
  std::string fehler;
  std::thread([&] {
    int fd = ::open(("/var/run/netns/" + raum).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
      fehler = "setns";
      if (fd >= 0) ::close(fd);
      return;
    }
    ::close(fd);
    ergebnis = NetworkFingerprint::current();
  }).join();
  ASSERT_TRUE(fehler.empty()) << fehler;
  ASSERT_TRUE(ergebnis.has_value());
  EXPECT_EQ(ergebnis->value, "10.0.1,192.168.178");
}

}  // namespace
}  // namespace mavo::transport
