// Whose program takes a connection to an address of this computer, against real listening sockets of this
// user and of another (uid 65534, in a child process) inside the test's own network; and requests that may
// go only to a listener of this user.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Lauscher.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::plattform {
namespace {

constexpr std::uint16_t port = 17847;
constexpr uid_t fremdeUid = 65534;

sockaddr_storage socketadresse(int familie, const std::string& ip, std::uint16_t p, socklen_t& laenge) {
  sockaddr_storage a{};
  if (familie == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(p);
    if (::inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) != 1)
      throw std::runtime_error("keine Adresse: " + ip);
    laenge = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(p);
    if (::inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) != 1)
      throw std::runtime_error("keine Adresse: " + ip);
    laenge = sizeof(sockaddr_in6);
  }
  return a;
}

// A listening socket at ip:port: of this user in this process, or of another user (uid and gid 65534) in a
// child that accepts and closes every connection and counts them. Until the end of the scope.
class Lauschend {
 public:
  Lauschend(const std::string& ip, bool fremd, bool nurIPv6 = false) {
    const int familie = ip.find(':') == std::string::npos ? AF_INET : AF_INET6;
    socklen_t laenge = 0;
    const auto adresse = socketadresse(familie, ip, port, laenge);
    if (!fremd) {
      fd_ = oeffne(familie, nurIPv6, adresse, laenge);
      if (fd_ < 0) throw std::runtime_error("kann nicht an " + ip + " lauschen: " + std::strerror(errno));
      return;
    }
    int bereit[2], zaehler[2];
    if (::pipe2(bereit, O_CLOEXEC) != 0 || ::pipe2(zaehler, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    kind_ = ::fork();
    if (kind_ == 0) {
      // Only system calls from here on: the test process has threads.
      if (::setgroups(0, nullptr) != 0 || ::setgid(fremdeUid) != 0 || ::setuid(fremdeUid) != 0) ::_exit(1);
      const int s = oeffne(familie, nurIPv6, adresse, laenge);
      if (s < 0) ::_exit(2);
      const char c = 1;
      if (::write(bereit[1], &c, 1) != 1) ::_exit(3);
      for (;;) {
        const int v = ::accept(s, nullptr, nullptr);
        if (v < 0) continue;
        if (::write(zaehler[1], &c, 1) != 1) ::_exit(4);
        ::close(v);
      }
    }
    ::close(bereit[1]);
    ::close(zaehler[1]);
    zaehler_ = zaehler[0];
    ::fcntl(zaehler_, F_SETFL, O_NONBLOCK);
    char c = 0;
    const bool ok = ::read(bereit[0], &c, 1) == 1;
    ::close(bereit[0]);
    if (!ok) throw std::runtime_error("der fremde Lauscher an " + ip + " kam nicht zustande");
  }
  ~Lauschend() {
    if (fd_ >= 0) ::close(fd_);
    if (kind_ > 0) {
      ::kill(kind_, SIGKILL);
      ::waitpid(kind_, nullptr, 0);
    }
    if (zaehler_ >= 0) ::close(zaehler_);
  }
  Lauschend(const Lauschend&) = delete;
  Lauschend& operator=(const Lauschend&) = delete;

  // The connections the other user's socket has accepted so far.
  int verbindungen() {
    char puffer[64];
    for (ssize_t n; (n = ::read(zaehler_, puffer, sizeof puffer)) > 0;) gezaehlt_ += static_cast<int>(n);
    return gezaehlt_;
  }

 private:
  static int oeffne(int familie, bool nurIPv6, const sockaddr_storage& adresse, socklen_t laenge) {
    const int s = ::socket(familie, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    const int ja = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
    if (familie == AF_INET6) {
      const int nur = nurIPv6 ? 1 : 0;
      ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &nur, sizeof nur);
    }
    if (::bind(s, reinterpret_cast<const sockaddr*>(&adresse), laenge) != 0 || ::listen(s, 16) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }

  int fd_ = -1;
  pid_t kind_ = -1;
  int zaehler_ = -1;
  int gezaehlt_ = 0;
};

Tcpziel ziel(const std::string& ip) {
  auto z = Tcpziel::aus(ip, port);
  if (!z) throw std::runtime_error("kein Ziel: " + ip);
  return *z;
}

TEST(Lauscher, ZieleAusText) {
  struct Fall {
    const char* text;
    bool gueltig;
    int familie;
    bool loopback;
  };
  const Fall faelle[] = {
      {"127.0.0.1", true, AF_INET, true},
      {"127.1.2.3", true, AF_INET, true},
      {"10.0.0.7", true, AF_INET, false},
      {"::1", true, AF_INET6, true},
      {"[::1]", true, AF_INET6, true},
      {"::ffff:127.0.0.1", true, AF_INET, true},
      {"[::ffff:10.0.0.7]", true, AF_INET, false},
      {"::2", true, AF_INET6, false},
      {"fe80::1%25eth0", true, AF_INET6, false},
      {"localhost", false, 0, false},
      {"127.1", false, 0, false},
      {"", false, 0, false},
  };
  for (const auto& f : faelle) {
    const auto z = Tcpziel::aus(f.text, 7847);
    ASSERT_EQ(z.has_value(), f.gueltig) << f.text;
    if (!z) continue;
    EXPECT_EQ(z->familie, f.familie) << f.text;
    EXPECT_EQ(z->istLoopback(), f.loopback) << f.text;
    EXPECT_EQ(z->port, 7847) << f.text;
  }
  EXPECT_EQ(Tcpziel::aus("::ffff:127.0.0.1", 1), Tcpziel::aus("127.0.0.1", 1));

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(7847);
  v6.sin6_addr = in6addr_loopback;
  EXPECT_EQ(Tcpziel::aus(reinterpret_cast<sockaddr*>(&v6), sizeof v6), Tcpziel::aus("::1", 7847));
  EXPECT_FALSE(Tcpziel::aus(reinterpret_cast<sockaddr*>(&v6), sizeof(sockaddr_in)));
}

// Each row's sockets, and who takes connections to 127.0.0.1, ::1 and 127.0.0.2 on that port; the TCP
// tables alone cannot tell an IPv6-only socket from a dual-stack one.
TEST(Lauscher, WerVerbindungenAnnimmt) {
  MAVO_IM_EIGENEN_NETZ();
  using L = Lauscher;
  struct Socket {
    const char* ip;
    bool fremd;
    bool nurIPv6 = false;
  };
  struct Fall {
    const char* name;
    std::vector<Socket> sockets;
    L v4, v6, v4zwei;
    L v4NachTabellen;
  };
  const Fall faelle[] = {
      {"niemand", {}, L::keiner, L::keiner, L::keiner, L::keiner},
      {"eigener auf 127.0.0.1", {{"127.0.0.1", false}}, L::eigener, L::keiner, L::keiner, L::eigener},
      {"fremder auf 127.0.0.1", {{"127.0.0.1", true}}, L::fremder, L::keiner, L::keiner, L::fremder},
      {"fremder auf 0.0.0.0", {{"0.0.0.0", true}}, L::fremder, L::keiner, L::fremder, L::fremder},
      {"fremder Doppelstapel", {{"::", true}}, L::fremder, L::fremder, L::fremder, L::fremder},
      {"fremder nur IPv6", {{"::", true, true}}, L::keiner, L::fremder, L::keiner, L::fremder},
      {"fremder auf ::1", {{"::1", true}}, L::keiner, L::fremder, L::keiner, L::keiner},
      {"fremder auf der abgebildeten Form",
       {{"::ffff:127.0.0.1", true}},
       L::fremder,
       L::keiner,
       L::keiner,
       L::fremder},
      {"eigener Doppelstapel", {{"::", false}}, L::eigener, L::eigener, L::eigener, L::eigener},
      {"eigener auf 127.0.0.1, fremder auf 127.0.0.2",
       {{"127.0.0.1", false}, {"127.0.0.2", true}},
       L::eigener,
       L::keiner,
       L::fremder,
       L::eigener},
      {"eigener auf 127.0.0.1, fremder nur IPv6",
       {{"127.0.0.1", false}, {"::", true, true}},
       L::eigener,
       L::fremder,
       L::keiner,
       L::fremder},
  };
  const uid_t ich = ::geteuid();
  for (const auto& f : faelle) {
    std::vector<std::unique_ptr<Lauschend>> offen;
    for (const auto& s : f.sockets) offen.push_back(std::make_unique<Lauschend>(s.ip, s.fremd, s.nurIPv6));
    EXPECT_EQ(lauscher(ziel("127.0.0.1"), ich), f.v4) << f.name;
    EXPECT_EQ(lauscher(ziel("::1"), ich), f.v6) << f.name;
    EXPECT_EQ(lauscher(ziel("127.0.0.2"), ich), f.v4zwei) << f.name;
    EXPECT_EQ(lauscher(ziel("::ffff:127.0.0.1"), ich), f.v4) << f.name;
    EXPECT_EQ(lauscherNachTabellen(ziel("127.0.0.1"), ich), f.v4NachTabellen) << f.name;
    // Another port is nobody's.
    EXPECT_EQ(lauscher(*Tcpziel::aus("127.0.0.1", port + 1), ich), L::keiner) << f.name;
  }
}

// A request that may go only to this user's listeners: another user's program gets no connection at all,
// and the failure says why; without the setting the same request reaches it.
TEST(Lauscher, AnfrageNurAnEigeneLauscher) {
  MAVO_IM_EIGENEN_NETZ();
  HttpClient http;
  const auto sende = [&](const std::string& url, bool nurEigene) {
    HttpAnfrage anfrage;
    anfrage.url = url;
    anfrage.nurEigeneLauscher = nurEigene;
    anfrage.eigeneVerbindung = true;
    anfrage.gesamtfrist = std::chrono::seconds(5);
    return http.sende(anfrage);
  };
  const std::string pfad = ":" + std::to_string(port) + "/api/hello";

  struct Fall {
    const char* name;
    const char* ip;
    bool nurIPv6;
    std::vector<std::string> urls;
  };
  const Fall faelle[] = {
      {"127.0.0.1", "127.0.0.1", false, {"http://127.0.0.1" + pfad}},
      {"0.0.0.0", "0.0.0.0", false, {"http://127.0.0.1" + pfad, "http://127.0.0.2" + pfad}},
      {"Doppelstapel",
       "::",
       false,
       {"http://127.0.0.1" + pfad, "http://[::1]" + pfad, "http://localhost" + pfad}},
      {"::1", "::1", false, {"http://[::1]" + pfad, "http://localhost" + pfad}},
  };
  for (const auto& f : faelle) {
    Lauschend fremd(f.ip, true, f.nurIPv6);
    for (const auto& url : f.urls) {
      try {
        sende(url, true);
        ADD_FAILURE() << f.name << " " << url << ": eine Antwort";
      } catch (const HttpFehler& e) {
        EXPECT_EQ(e.art(), HttpFehlerArt::fremderLauscher) << f.name << " " << url << ": " << e.what();
        EXPECT_STREQ(e.what(), "Der Port gehört einem anderen Benutzer.");
      }
      EXPECT_EQ(fremd.verbindungen(), 0) << f.name << " " << url;
    }
    // Without the setting the other user's program is reached (it closes at once: no HTTP answer).
    EXPECT_THROW(sende(f.urls.front(), false), HttpFehler) << f.name;
    for (int i = 0; i < 200 && fremd.verbindungen() == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fremd.verbindungen(), 1) << f.name;
  }

  // This user's server answers; an IPv6-only socket of another user does not take the IPv4 connection, and
  // "localhost" goes past the other user's ::1 to this user's 127.0.0.1.
  httplib::Server eigener;
  eigener.Get("/api/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  ASSERT_TRUE(eigener.bind_to_port("127.0.0.1", port));
  std::thread faden([&] { eigener.listen_after_bind(); });
  while (!eigener.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    Lauschend fremd("::", true, true);
    EXPECT_EQ(sende("http://127.0.0.1" + pfad, true).status, 200);
    EXPECT_EQ(sende("http://localhost" + pfad, true).status, 200);
    EXPECT_EQ(fremd.verbindungen(), 0);
    try {
      sende("http://[::1]" + pfad, true);
      ADD_FAILURE() << "::1: eine Antwort";
    } catch (const HttpFehler& e) {
      EXPECT_EQ(e.art(), HttpFehlerArt::fremderLauscher) << e.what();
    }
    EXPECT_EQ(fremd.verbindungen(), 0);
  }
  // Nobody at all: an ordinary refusal.
  try {
    sende("http://127.0.0.3" + pfad, true);
    ADD_FAILURE() << "127.0.0.3: eine Antwort";
  } catch (const HttpFehler& e) {
    EXPECT_EQ(e.art(), HttpFehlerArt::keineVerbindung) << e.what();
  }
  eigener.stop();
  faden.join();
}

}  // namespace
}  // namespace mavo::plattform
