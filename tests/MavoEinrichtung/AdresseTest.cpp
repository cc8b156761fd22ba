// This computer's own address from the interface list.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "MavoEinrichtung/Adresse.hpp"

namespace mavo::einrichtung {
namespace {

// Hands made-up interface lists to eigeneAdresse and expects the first usable IPv4 address, or an
// empty text if there is none. Loopback, tunnel and container interfaces do not count, nor do IPv6
// entries.
TEST(EigeneAdresse, ErsteIPv4EinerKabelOderFunkschnittstelle) {
  struct Fall {
    std::vector<Netzschnittstelle> liste;
    std::string erwartet;
  };
  // List order decides between two usable interfaces. An entry with a 127 address or with no
  // address is passed over, even on a wired interface.
  const Fall faelle[] = {
      {{}, ""},
      {{{"lo", AF_INET, "127.0.0.1"}, {"tun0", AF_INET, "10.8.0.2"}}, ""},
      {{{"lo", AF_INET, "127.0.0.1"}, {"enp3s0", AF_INET, "192.168.1.20"}, {"wlan0", AF_INET, "10.0.0.5"}},
       "192.168.1.20"},
      {{{"wlp2s0", AF_INET6, "fe80::1"}, {"wlp2s0", AF_INET, "10.0.0.5"}}, "10.0.0.5"},
      {{{"eth0", AF_INET, "127.0.1.1"}, {"eth0", 17, ""}, {"eth1", AF_INET, "172.16.0.3"}}, "172.16.0.3"},
      {{{"", AF_INET, "192.168.1.2"}, {"en0", AF_INET, ""}, {"docker0", AF_INET, "172.17.0.1"}}, ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(eigeneAdresse(f.liste), f.erwartet);
}

TEST(EigeneAdresse, SystemlisteHatLoopback) {
  bool loopback = false;
  // Reads the real interfaces of the machine, so it needs loopback to be up.
  for (const auto& s : systemSchnittstellen())
    loopback = loopback || (s.familie == AF_INET && s.adresse == "127.0.0.1");
  EXPECT_TRUE(loopback);
}

}  // namespace
}  // namespace mavo::einrichtung
