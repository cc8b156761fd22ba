// Whose program takes a connection to an address of this computer, against real listening sockets of this
// user and of another (uid 65534, in a child process) inside the test's own network, and whose socket holds
// the far end of a connection made; and requests that may go only to a listener of this user, at every
// address of this computer, from the pool, and when the listener changes while the connection is made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "MavoPlattform/Http.hpp"
#include "MavoPlattform/Lauscher.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"
#include "support/Warten.hpp"

namespace mavo::plattform {
namespace {

constexpr std::uint16_t port = 17847;
constexpr uid_t fremdeUid = 65534;

// What another user's listener does with a connection: closes it at once, or keeps it open and notes what
// arrives, answering each request with a small HTTP answer on the same connection if asked to.
enum class Umgang { schliesst, haelt, antwortet };

// The child's work on its listening socket `s`: reports each connection ('v'), each piece of bytes received
// ('b'), each answer sent ('a') and each connection closed by its peer ('e') on `zaehler`. Only system calls:
// the test process has threads.
[[noreturn]] void dieneAls(int s, Umgang umgang, int zaehler) {
  static constexpr char antwort[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  const auto melde = [zaehler](char c) {
    if (::write(zaehler, &c, 1) != 1) ::_exit(4);
  };
  pollfd offen[64];
  nfds_t anzahl = 1;
  offen[0] = {s, POLLIN, 0};
  char puffer[4096];
  for (;;) {
    if (::poll(offen, anzahl, -1) < 0) continue;
    if (offen[0].revents & POLLIN) {
      const int v = ::accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
      if (v >= 0) {
        melde('v');
        if (umgang == Umgang::schliesst || anzahl == 64)
          ::close(v);
        else
          offen[anzahl++] = {v, POLLIN, 0};
      }
    }
    for (nfds_t i = 1; i < anzahl; ++i) {
      if (!offen[i].revents) continue;
      const auto n = ::read(offen[i].fd, puffer, sizeof puffer);
      if (n <= 0) {
        melde('e');
        ::close(offen[i].fd);
        offen[i--] = offen[--anzahl];
        continue;
      }
      melde('b');
      // Each request comes in one piece here: its end is the end of its header. Reported before the answer
      // goes out, so that whoever got the answer finds it counted.
      if (umgang == Umgang::antwortet &&
          std::string_view(puffer, static_cast<std::size_t>(n)).ends_with("\r\n\r\n")) {
        melde('a');
        if (::write(offen[i].fd, antwort, sizeof antwort - 1) != static_cast<ssize_t>(sizeof antwort - 1))
          ::_exit(5);
      }
    }
  }
}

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

int familieVon(const std::string& ip) {
  return ip.find(':') == std::string::npos ? AF_INET : AF_INET6;
}

int oeffneLauscher(int familie, bool nurIPv6, const sockaddr_storage& adresse, socklen_t laenge,
                   int rueckstau = 16) {
  const int s = ::socket(familie, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  const int ja = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  // Also at an address of this computer that no interface lists (IPv6 binds only to listed ones otherwise).
  ::setsockopt(s, IPPROTO_IP, IP_FREEBIND, &ja, sizeof ja);
  if (familie == AF_INET6) {
    const int nur = nurIPv6 ? 1 : 0;
    ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &nur, sizeof nur);
  }
  if (::bind(s, reinterpret_cast<const sockaddr*>(&adresse), laenge) != 0 || ::listen(s, rueckstau) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

bool werdeFremd() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(fremdeUid) == 0 && ::setuid(fremdeUid) == 0;
}

// The other user's child and what it reported.
class Kindbericht {
 public:
  Kindbericht() = default;
  Kindbericht(const Kindbericht&) = delete;
  Kindbericht& operator=(const Kindbericht&) = delete;
  ~Kindbericht() {
    if (kind_ > 0) {
      ::kill(kind_, SIGKILL);
      ::waitpid(kind_, nullptr, 0);
    }
    if (zaehler_ >= 0) ::close(zaehler_);
    if (bereit_ >= 0) ::close(bereit_);
  }

  // The connections the other user's socket has accepted so far.
  int verbindungen() { return lies().verbindungen; }
  // The pieces of bytes it received so far.
  int empfangen() { return lies().empfangen; }
  // The answers it sent so far.
  int antworten() { return lies().antworten; }
  // The connections their other end has closed so far.
  int geschlossen() { return lies().geschlossen; }

 protected:
  struct Stand {
    int verbindungen = 0, empfangen = 0, antworten = 0, geschlossen = 0;
  };
  Stand& lies() {
    char puffer[64];
    for (ssize_t n; (n = ::read(zaehler_, puffer, sizeof puffer)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        switch (puffer[i]) {
          case 'v':
            ++stand_.verbindungen;
            break;
          case 'b':
            ++stand_.empfangen;
            break;
          case 'a':
            ++stand_.antworten;
            break;
          case 'e':
            ++stand_.geschlossen;
            break;
        }
      }
    }
    return stand_;
  }
  // Forks; the child runs `kind` with the writing end of the report pipe and of a readiness pipe, which it
  // writes one byte to once it listens. Returns in the parent once that byte came.
  template <class Kind>
  void starte(const std::string& wofuer, Kind kind) {
    int bereit[2], zaehler[2];
    if (::pipe2(bereit, O_CLOEXEC) != 0 || ::pipe2(zaehler, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    kind_ = ::fork();
    if (kind_ == 0) kind(bereit[1], zaehler[1]);
    ::close(bereit[1]);
    ::close(zaehler[1]);
    zaehler_ = zaehler[0];
    ::fcntl(zaehler_, F_SETFL, O_NONBLOCK);
    bereit_ = bereit[0];
    if (!warteAufKind()) {
      int status = 0;
      ::waitpid(kind_, &status, 0);
      kind_ = -1;
      throw std::runtime_error("der fremde Lauscher " + wofuer + " kam nicht zustande (Schritt " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")");
    }
  }
  bool warteAufKind() {
    char c = 0;
    return ::read(bereit_, &c, 1) == 1;
  }
  int bereit_ = -1;

 private:
  pid_t kind_ = -1;
  int zaehler_ = -1;
  Stand stand_;
};

// A listening socket at ip:port: of this user in this process, or of another user (uid and gid 65534) in a
// child that deals with every connection as `umgang` says and reports it. Until the end of the scope.
class Lauschend : public Kindbericht {
 public:
  Lauschend(const std::string& ip, bool fremd, bool nurIPv6 = false, Umgang umgang = Umgang::schliesst,
            std::uint16_t p = port) {
    const int familie = familieVon(ip);
    socklen_t laenge = 0;
    const auto adresse = socketadresse(familie, ip, p, laenge);
    if (!fremd) {
      fd_ = oeffneLauscher(familie, nurIPv6, adresse, laenge);
      if (fd_ < 0) throw std::runtime_error("kann nicht an " + ip + " lauschen: " + std::strerror(errno));
      return;
    }
    starte("an " + ip, [&](int bereit, int zaehler) {
      if (!werdeFremd()) ::_exit(1);
      const int s = oeffneLauscher(familie, nurIPv6, adresse, laenge);
      if (s < 0) ::_exit(errno == EADDRINUSE ? 20 : 2);
      const char c = 1;
      if (::write(bereit, &c, 1) != 1) ::_exit(3);
      dieneAls(s, umgang, zaehler);
    });
  }
  ~Lauschend() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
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
  // Connections to the unspecified addresses reach loopback: they stay on this computer too.
  for (const char* text : {"127.0.0.1", "127.9.9.9", "::1", "[::1]", "0.0.0.0", "::", "[::]",
                           "::ffff:127.0.0.1", "::ffff:0.0.0.0"})
    EXPECT_TRUE(Tcpziel::aus(text, 7847)->istDiesesRechners()) << text;
  // Documentation addresses, never an interface's.
  for (const char* text : {"192.0.2.1", "2001:db8::1", "::ffff:192.0.2.1"})
    EXPECT_FALSE(Tcpziel::aus(text, 7847)->istDiesesRechners()) << text;

  sockaddr_in6 v6{};
  v6.sin6_family = AF_INET6;
  v6.sin6_port = htons(7847);
  v6.sin6_addr = in6addr_loopback;
  EXPECT_EQ(Tcpziel::aus(reinterpret_cast<sockaddr*>(&v6), sizeof v6), Tcpziel::aus("::1", 7847));
  EXPECT_FALSE(Tcpziel::aus(reinterpret_cast<sockaddr*>(&v6), sizeof(sockaddr_in)));
}

// Where the kernel's routing table cannot be asked (here: no descriptor left for the question), every
// address counts as this computer's, so that a connection there is checked rather than not.
TEST(Lauscher, OhneAntwortDesKernsGiltJedeAdresse) {
  const auto fremd = *Tcpziel::aus("192.0.2.1", 7847), fremd6 = *Tcpziel::aus("2001:db8::1", 7847);
  ASSERT_FALSE(fremd.istDiesesRechners());
  ASSERT_FALSE(fremd6.istDiesesRechners());
  const pid_t kind = ::fork();
  ASSERT_GE(kind, 0);
  if (kind == 0) {
    const rlimit keine{0, 0};
    if (::setrlimit(RLIMIT_NOFILE, &keine) != 0) ::_exit(2);
    ::_exit(fremd.istDiesesRechners() && fremd6.istDiesesRechners() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: eine Adresse galt als fremd; 2: keine Grenze gesetzt";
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
    // The unspecified addresses lead to loopback.
    EXPECT_EQ(lauscher(ziel("0.0.0.0"), ich), f.v4) << f.name;
    EXPECT_EQ(lauscher(ziel("::"), ich), f.v6) << f.name;
    EXPECT_EQ(lauscherNachTabellen(ziel("127.0.0.1"), ich), f.v4NachTabellen) << f.name;
    EXPECT_EQ(lauscherNachTabellen(ziel("0.0.0.0"), ich), f.v4NachTabellen) << f.name;
    // Another port is nobody's.
    EXPECT_EQ(lauscher(*Tcpziel::aus("127.0.0.1", port + 1), ich), L::keiner) << f.name;
  }
}

// A request that may go only to this user's listeners: another user's program gets no connection at all,
// at any address of this computer (also those that only the routing table makes local), and the failure
// says why; without the setting the same request reaches it.
TEST(Lauscher, AnfrageNurAnEigeneLauscher) {
  MAVO_IM_EIGENEN_NETZ();
  test::gibLanAdressen();
  test::gibUngelisteteAdressen();
  const std::string lan = test::lanAdresse, lan6 = test::lanAdresse6;
  const std::string netz = test::loopbackNetzAdresse, route = test::lokaleRouteAdresse,
                    route6 = test::lokaleRouteAdresse6;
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
      {"127.0.0.1", "127.0.0.1", false, {"http://127.0.0.1" + pfad, "http://0.0.0.0" + pfad}},
      {"0.0.0.0",
       "0.0.0.0",
       false,
       {"http://127.0.0.1" + pfad, "http://127.0.0.2" + pfad, "http://0.0.0.0" + pfad, "http://" + lan + pfad,
        "http://[::ffff:127.0.0.1]" + pfad, "http://[::ffff:" + lan + "]" + pfad, "http://" + netz + pfad,
        "http://" + route + pfad, "http://[::ffff:" + route + "]" + pfad}},
      {"Doppelstapel",
       "::",
       false,
       {"http://127.0.0.1" + pfad, "http://[::1]" + pfad, "http://localhost" + pfad, "http://[::]" + pfad,
        "http://0.0.0.0" + pfad, "http://" + lan + pfad, "http://[" + lan6 + "]" + pfad,
        "http://[::ffff:" + lan + "]" + pfad, "http://" + netz + pfad, "http://" + route + pfad,
        "http://[" + route6 + "]" + pfad, "http://[::ffff:" + netz + "]" + pfad}},
      {"::1", "::1", false, {"http://[::1]" + pfad, "http://localhost" + pfad, "http://[::]" + pfad}},
      {"an der eigenen Adresse",
       lan.c_str(),
       false,
       {"http://" + lan + pfad, "http://[::ffff:" + lan + "]" + pfad}},
      // Bound to an address that no interface lists.
      {"im Netz der Loopback",
       netz.c_str(),
       false,
       {"http://" + netz + pfad, "http://[::ffff:" + netz + "]" + pfad}},
      {"an der lokalen Route", route.c_str(), false, {"http://" + route + pfad}},
      {"an der lokalen IPv6-Route", route6.c_str(), false, {"http://[" + route6 + "]" + pfad}},
  };
  for (const auto& f : faelle) {
    Lauschend fremd(f.ip, true, f.nurIPv6);
    for (const auto& url : f.urls) {
      try {
        sende(url, true);
        ADD_FAILURE() << f.name << " " << url << ": eine Antwort";
      } catch (const HttpFehler& e) {
        EXPECT_EQ(e.art(), HttpFehlerArt::fremderLauscher) << f.name << " " << url << ": " << e.what();
        EXPECT_EQ(e.what(), "Port " + std::to_string(port) + " gehört einem anderen Benutzer.");
      }
      EXPECT_EQ(fremd.verbindungen(), 0) << f.name << " " << url;
    }
    // Without the setting the other user's program is reached (it closes at once: no HTTP answer).
    EXPECT_THROW(sende(f.urls.front(), false), HttpFehler) << f.name;
    test::bisGilt([&] { return fremd.verbindungen() > 0; });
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
  for (const auto& url : {"http://127.0.0.3" + pfad, "http://" + lan + pfad, "http://" + netz + pfad,
                          "http://[" + route6 + "]" + pfad}) {
    try {
      sende(url, true);
      ADD_FAILURE() << url << ": eine Antwort";
    } catch (const HttpFehler& e) {
      EXPECT_EQ(e.art(), HttpFehlerArt::keineVerbindung) << url << ": " << e.what();
    }
  }
  eigener.stop();
  faden.join();

  // This user's server on every address answers at each of them, checked before and after connecting.
  httplib::Server ueberall;
  ueberall.Get("/api/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  ASSERT_TRUE(ueberall.bind_to_port("::", port));
  std::thread faden2([&] { ueberall.listen_after_bind(); });
  while (!ueberall.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto hosts = test::ungelisteteHosts();
  for (const auto& host : {std::string("127.0.0.1"), std::string("[::1]"), std::string("0.0.0.0"),
                           std::string("[::]"), lan, "[" + lan6 + "]", "[::ffff:" + lan + "]",
                           std::string("[::ffff:127.0.0.1]"), std::string("localhost")})
    hosts.push_back(host);
  for (const auto& host : hosts) {
    try {
      EXPECT_EQ(sende("http://" + host + pfad, true).status, 200) << host;
    } catch (const HttpFehler& e) {
      ADD_FAILURE() << host << ": " << e.what();
    }
  }
  ueberall.stop();
  faden2.join();
}

// This user's HTTP proxy on 127.0.0.1 (or another address): notes the request line of each request, answers a
// plain request itself and refuses a tunnel (CONNECT) with 403.
class Stellvertreter {
 public:
  static constexpr std::string_view koerper = "ueber den Stellvertreter";

  explicit Stellvertreter(std::uint16_t p, const std::string& ip = "127.0.0.1") {
    socklen_t laenge = 0;
    const auto adresse = socketadresse(familieVon(ip), ip, p, laenge);
    fd_ = oeffneLauscher(familieVon(ip), false, adresse, laenge);
    if (fd_ < 0 || ::pipe2(stopp_, O_CLOEXEC) != 0) throw std::runtime_error("kein Stellvertreter");
    faden_ = std::thread([this] { diene(); });
  }
  ~Stellvertreter() {
    const char c = 1;
    if (::write(stopp_[1], &c, 1) == 1)
      faden_.join();
    else
      faden_.detach();
    ::close(fd_);
  }
  Stellvertreter(const Stellvertreter&) = delete;
  Stellvertreter& operator=(const Stellvertreter&) = delete;

  std::vector<std::string> zeilen() {
    std::lock_guard lock(sperre_);
    return zeilen_;
  }

 private:
  void diene() {
    for (;;) {
      pollfd warte[2] = {{fd_, POLLIN, 0}, {stopp_[0], POLLIN, 0}};
      if (::poll(warte, 2, -1) < 0) continue;
      if (warte[1].revents) return;
      const int v = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (v < 0) continue;
      timeval frist{10, 0};
      ::setsockopt(v, SOL_SOCKET, SO_RCVTIMEO, &frist, sizeof frist);
      std::string kopf;
      char puffer[4096];
      while (kopf.find("\r\n\r\n") == std::string::npos) {
        const auto n = ::read(v, puffer, sizeof puffer);
        if (n <= 0) break;
        kopf.append(puffer, static_cast<std::size_t>(n));
      }
      const auto zeile = kopf.substr(0, kopf.find("\r\n"));
      {
        std::lock_guard lock(sperre_);
        zeilen_.push_back(zeile);
      }
      const std::string antwort =
          zeile.starts_with("CONNECT ")
              ? std::string("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
              : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(koerper.size()) +
                    "\r\nConnection: close\r\n\r\n" + std::string(koerper);
      if (::write(v, antwort.data(), antwort.size()) < 0) {
      }
      ::close(v);
    }
  }

  int fd_ = -1;
  int stopp_[2]{-1, -1};
  std::thread faden_;
  std::mutex sperre_;
  std::vector<std::string> zeilen_;
};

// The proxy variables curl reads: the given ones set, every other one removed, for one scope.
std::vector<std::pair<std::string, std::optional<std::string>>> proxyvariablen(
    const std::vector<std::pair<std::string, std::string>>& werte) {
  std::vector<std::pair<std::string, std::optional<std::string>>> alle;
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                           "no_proxy", "NO_PROXY"})
    alle.emplace_back(name, std::nullopt);
  for (const auto& [name, wert] : werte) alle.emplace_back(name, wert);
  return alle;
}

// A checked request, with http_proxy, https_proxy, all_proxy and no_proxy in every combination, to every
// spelling of an address of this computer, to its host name and by a redirect there: another user's program
// listening on every address gets no connection. Only what curl sends through the configured proxy goes
// there: a plain request to the host name of the scheme's proxy, unless no_proxy names it. That proxy's
// connection is the user's choice, also where another user's program takes it.
TEST(Lauscher, AnfrageMitProxyVariablen) {
  MAVO_IM_EIGENEN_NETZ();
  test::gibLanAdressen();
  test::gibUngelisteteAdressen();
  const std::string name = test::gibRechnernamen();
  const std::string lan = test::lanAdresse, lan6 = test::lanAdresse6;
  const std::string p = std::to_string(port);
  const std::uint16_t stellvertreterPort = port + 1, umleiterPort = port + 2, fremderProxyPort = port + 3;

  Lauschend fremd("::", true, false, Umgang::antwortet);
  Stellvertreter stellvertreter(stellvertreterPort);
  const std::string proxy = "http://127.0.0.1:" + std::to_string(stellvertreterPort);

  // This user's server, which sends the request on to the address in its path.
  httplib::Server umleiter;
  umleiter.Get("/weiter/(.*)", [&](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect("http://" + req.matches[1].str() + ":" + p + "/api/hello", 302);
  });
  ASSERT_TRUE(umleiter.bind_to_port("127.0.0.1", umleiterPort));
  std::thread faden([&] { umleiter.listen_after_bind(); });
  while (!umleiter.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string weiter = "http://127.0.0.1:" + std::to_string(umleiterPort) + "/weiter/";

  HttpClient http;
  const auto sende = [&](const std::string& url) {
    HttpAnfrage anfrage;
    anfrage.url = url;
    anfrage.nurEigeneLauscher = true;
    anfrage.gesamtfrist = std::chrono::seconds(30);
    return http.sende(anfrage);
  };

  struct Ziel {
    std::string url;
    bool https = false;
    // The host name: the one host a proxy may be asked for.
    bool rechnername = false;
  };
  std::vector<Ziel> ziele;
  // Loopback in every spelling curl reads, the unspecified addresses, and the interface's addresses.
  std::vector<std::string> schreibweisen{"127.1", "2130706433", "0x7f000001", "0177.0.0.1", "0x7f.1", "0"};
  for (const auto& host : {"127.0.0.1", "127.0.1.1", "localhost", "[::1]", "0.0.0.0", "[::]"})
    schreibweisen.emplace_back(host);
  for (const auto& host : {std::string("[::ffff:127.0.0.1]"), lan, "[" + lan6 + "]", "[::ffff:" + lan + "]"})
    schreibweisen.push_back(host);
  // And those that only the routing table makes this computer's.
  for (const auto& host : test::ungelisteteHosts()) schreibweisen.push_back(host);
  for (const auto& host : schreibweisen) ziele.push_back({"http://" + host + ":" + p + "/api/hello"});
  ziele.push_back({"http://" + name + ":" + p + "/api/hello", false, true});
  for (const auto& host :
       std::vector<std::string>{name, "127.1", "0x7f000001", lan, test::lokaleRouteAdresse})
    ziele.push_back({"https://" + host + ":" + p + "/api/hello", true, host == name});
  for (const auto& host :
       std::vector<std::string>{name, "127.1", "0x7f.1", "localhost", test::loopbackNetzAdresse,
                                "[" + std::string(test::lokaleRouteAdresse6) + "]"})
    ziele.push_back({weiter + host, false, host == name});

  int ueberProxy = 0, direkt = 0;
  for (int maske = 0; maske < 8; ++maske) {
    for (const auto& keinProxy : std::vector<std::string>{"", name, "*"}) {
      std::vector<std::pair<std::string, std::string>> werte;
      if (maske & 1) werte.emplace_back("http_proxy", proxy);
      if (maske & 2) werte.emplace_back("https_proxy", proxy);
      if (maske & 4) werte.emplace_back("all_proxy", proxy);
      if (!keinProxy.empty()) werte.emplace_back("no_proxy", keinProxy);
      test::Umgebungsvariablen variablen(proxyvariablen(werte));
      std::string zeile = "http_proxy " + std::to_string(maske & 1) + ", https_proxy " +
                          std::to_string((maske >> 1) & 1) + ", all_proxy " + std::to_string(maske >> 2) +
                          ", no_proxy \"" + keinProxy + "\"";
      for (const auto& ziel : ziele) {
        const bool proxyGesetzt = (maske & 4) || (maske & (ziel.https ? 2 : 1));
        const bool erwarteProxy = ziel.rechnername && proxyGesetzt && keinProxy.empty();
        const auto vorher = stellvertreter.zeilen().size();
        std::optional<HttpAntwort> antwort;
        std::optional<HttpFehler> fehler;
        try {
          antwort = sende(ziel.url);
        } catch (const HttpFehler& e) {
          fehler = e;
        }
        const auto zeilen = stellvertreter.zeilen();
        EXPECT_EQ(fremd.verbindungen(), 0) << zeile << ": " << ziel.url;
        if (erwarteProxy) {
          ++ueberProxy;
          ASSERT_EQ(zeilen.size(), vorher + 1) << zeile << ": " << ziel.url;
          EXPECT_NE(zeilen.back().find(name + ":" + p), std::string::npos) << zeile << ": " << zeilen.back();
          if (ziel.https) {
            // The proxy refused the tunnel.
            EXPECT_TRUE(zeilen.back().starts_with("CONNECT ")) << zeile << ": " << zeilen.back();
            EXPECT_TRUE(fehler) << zeile << ": " << ziel.url;
          } else {
            ASSERT_TRUE(antwort) << zeile << ": " << ziel.url << ": " << (fehler ? fehler->what() : "");
            EXPECT_EQ(antwort->koerper, Stellvertreter::koerper) << zeile << ": " << ziel.url;
          }
        } else {
          ++direkt;
          EXPECT_EQ(zeilen.size(), vorher) << zeile << ": " << ziel.url << " ging über den Proxy";
          EXPECT_FALSE(antwort) << zeile << ": " << ziel.url << ": eine Antwort";
          if (fehler)
            EXPECT_EQ(fehler->art(), HttpFehlerArt::fremderLauscher)
                << zeile << ": " << ziel.url << ": " << fehler->what();
        }
      }
    }
  }
  EXPECT_EQ(fremd.verbindungen(), 0);
  EXPECT_GT(ueberProxy, 0);
  EXPECT_GT(direkt, 0);

  // Which proxy is taken, as libcurl 7.88 reads the variables: for https_proxy its upper-case form after it
  // (for http never HTTP_PROXY), then all_proxy before ALL_PROXY; an empty variable counts as unset; a proxy
  // without a port listens on 1080; an IPv6 literal in brackets; no_proxy before NO_PROXY, and a leading dot
  // of a name in it dropped (".name" names the host itself, not only the names below it). A request for the
  // host name goes to the proxy so chosen, else directly and checked; every other address of this computer
  // directly.
  {
    const std::uint16_t zweiterPort = port + 4, v6Port = port + 5;
    Stellvertreter zweiter(zweiterPort), ohnePort(1080), v6(v6Port, "::1");
    Stellvertreter* const a = &stellvertreter;
    Stellvertreter* const b = &zweiter;
    const std::string zweiterProxy = "http://127.0.0.1:" + std::to_string(zweiterPort);
    const std::string v6Proxy = "[::1]:" + std::to_string(v6Port);
    struct Fall {
      std::vector<std::pair<std::string, std::string>> variablen;
      // The proxy of a plain and of an https request for the host name; none: directly.
      Stellvertreter* http;
      Stellvertreter* https;
    };
    const Fall faelle[] = {
        {{{"HTTPS_PROXY", proxy}}, nullptr, a},
        {{{"https_proxy", proxy}, {"HTTPS_PROXY", zweiterProxy}}, nullptr, a},
        {{{"https_proxy", ""}, {"HTTPS_PROXY", zweiterProxy}}, nullptr, b},
        {{{"HTTP_PROXY", proxy}}, nullptr, nullptr},
        {{{"HTTP_PROXY", proxy}, {"ALL_PROXY", zweiterProxy}}, b, b},
        {{{"ALL_PROXY", proxy}}, a, a},
        {{{"all_proxy", proxy}, {"ALL_PROXY", zweiterProxy}}, a, a},
        {{{"all_proxy", ""}, {"ALL_PROXY", zweiterProxy}}, b, b},
        {{{"HTTPS_PROXY", proxy}, {"ALL_PROXY", zweiterProxy}}, b, a},
        {{{"http_proxy", proxy}, {"all_proxy", zweiterProxy}}, a, b},
        {{{"http_proxy", "http://127.0.0.1"}}, &ohnePort, nullptr},
        {{{"ALL_PROXY", "127.0.0.1"}}, &ohnePort, &ohnePort},
        {{{"http_proxy", "http://" + v6Proxy}}, &v6, nullptr},
        {{{"HTTPS_PROXY", v6Proxy}}, nullptr, &v6},
        {{{"http_proxy", proxy}, {"https_proxy", proxy}, {"no_proxy", "." + name}}, nullptr, nullptr},
        {{{"ALL_PROXY", proxy}, {"NO_PROXY", "." + name}}, nullptr, nullptr},
        {{{"http_proxy", proxy}, {"no_proxy", "example.org,." + name}}, nullptr, nullptr},
        {{{"http_proxy", proxy}, {"no_proxy", ".x." + name}}, a, nullptr},
        {{{"http_proxy", proxy}, {"no_proxy", "example.org"}, {"NO_PROXY", name}}, a, nullptr},
    };
    const std::vector<Stellvertreter*> alle{a, b, &ohnePort, &v6};
    for (const auto& f : faelle) {
      test::Umgebungsvariablen variablen(proxyvariablen(f.variablen));
      std::string zeile;
      for (const auto& [n, w] : f.variablen) zeile += n + "=\"" + w + "\" ";
      const std::vector<std::pair<std::string, Stellvertreter*>> ziele{
          {"http://" + name + ":" + p + "/api/hello", f.http},
          {"https://" + name + ":" + p + "/api/hello", f.https},
          {"http://[::1]:" + p + "/api/hello", nullptr},
          {"https://127.1:" + p + "/api/hello", nullptr},
          {"http://localhost:" + p + "/api/hello", nullptr}};
      for (const auto& [url, erwartet] : ziele) {
        std::vector<std::size_t> vorher;
        for (auto* s : alle) vorher.push_back(s->zeilen().size());
        std::optional<HttpAntwort> antwort;
        std::optional<HttpFehler> fehler;
        try {
          antwort = sende(url);
        } catch (const HttpFehler& e) {
          fehler = e;
        }
        for (std::size_t i = 0; i < alle.size(); ++i) {
          const auto zeilen = alle[i]->zeilen();
          EXPECT_EQ(zeilen.size(), vorher[i] + (alle[i] == erwartet ? 1 : 0))
              << zeile << ": " << url << " beim Stellvertreter " << i;
          if (alle[i] != erwartet || zeilen.size() <= vorher[i]) continue;
          EXPECT_NE(zeilen.back().find(name + ":" + p), std::string::npos) << zeile << ": " << zeilen.back();
          EXPECT_EQ(zeilen.back().starts_with("CONNECT "), url.starts_with("https:")) << zeile << ": " << url;
        }
        // (No ASSERT here: the redirecting server's thread must still be joined.)
        if (erwartet && url.starts_with("http:")) {
          EXPECT_EQ(
              antwort ? antwort->koerper : std::string("keine Antwort: ") + (fehler ? fehler->what() : ""),
              Stellvertreter::koerper)
              << zeile << ": " << url;
        } else if (erwartet) {
          EXPECT_TRUE(fehler) << zeile << ": " << url << ": der Tunnel ging auf";
        } else {
          EXPECT_EQ(fehler ? fehler->art() : HttpFehlerArt::uebertragung, HttpFehlerArt::fremderLauscher)
              << zeile << ": " << url << ": " << (fehler ? fehler->what() : "eine Antwort");
        }
      }
    }
  }
  EXPECT_EQ(fremd.verbindungen(), 0);

  // A proxy given by name, and one that another user's program serves: the user chose it, so it is asked,
  // and the other user's listener at the address asked for still gets nothing.
  {
    test::Umgebungsvariablen variablen(
        proxyvariablen({{"http_proxy", "localhost:" + std::to_string(stellvertreterPort)}}));
    const auto vorher = stellvertreter.zeilen().size();
    EXPECT_EQ(sende("http://" + name + ":" + p + "/api/hello").koerper, Stellvertreter::koerper);
    EXPECT_EQ(stellvertreter.zeilen().size(), vorher + 1);
  }
  {
    Lauschend fremderProxy("0.0.0.0", true, false, Umgang::antwortet, fremderProxyPort);
    test::Umgebungsvariablen variablen(
        proxyvariablen({{"http_proxy", "http://127.0.0.1:" + std::to_string(fremderProxyPort)}}));
    EXPECT_EQ(sende("http://" + name + ":" + p + "/api/hello").koerper, "ok");
    EXPECT_EQ(fremderProxy.antworten(), 1);
    // Its port at another address is not the proxy, though the same program listens there.
    try {
      sende("http://127.0.0.2:" + std::to_string(fremderProxyPort) + "/api/hello");
      ADD_FAILURE() << "127.0.0.2: eine Antwort";
    } catch (const HttpFehler& e) {
      EXPECT_EQ(e.art(), HttpFehlerArt::fremderLauscher) << e.what();
    }
    EXPECT_EQ(fremderProxy.antworten(), 1);
  }
  // The same for a proxy without a port (curl's 1080) and one at [::1], with and without a scheme: known as
  // the proxy, and asked.
  for (const auto& [ip, host] :
       std::vector<std::pair<std::string, std::string>>{{"127.0.0.1", "127.0.0.1"}, {"::1", "[::1]"}}) {
    Lauschend fremderProxy(ip, true, false, Umgang::antwortet, 1080);
    for (const auto& wert : {"http://" + host, host}) {
      test::Umgebungsvariablen variablen(proxyvariablen({{"ALL_PROXY", wert}}));
      try {
        EXPECT_EQ(sende("http://" + name + ":" + p + "/api/hello").koerper, "ok") << wert;
      } catch (const HttpFehler& e) {
        ADD_FAILURE() << wert << ": " << e.what();
      }
    }
    EXPECT_EQ(fremderProxy.antworten(), 2) << host;
  }
  {
    // An https proxy without a port listens on 443 (which another user may take in this network); this one
    // closes at once, so the handshake fails there.
    std::ofstream("/proc/sys/net/ipv4/ip_unprivileged_port_start") << 0;
    Lauschend fremderProxy("127.0.0.1", true, false, Umgang::schliesst, 443);
    test::Umgebungsvariablen variablen(proxyvariablen({{"http_proxy", "https://127.0.0.1"}}));
    try {
      sende("http://" + name + ":" + p + "/api/hello");
      ADD_FAILURE() << "https://127.0.0.1: eine Antwort";
    } catch (const HttpFehler& e) {
      EXPECT_NE(e.art(), HttpFehlerArt::fremderLauscher) << e.what();
    }
    EXPECT_EQ(fremderProxy.verbindungen(), 1);
  }
  EXPECT_EQ(fremd.verbindungen(), 0);
  umleiter.stop();
  faden.join();
}

// Who holds the far end of a connection made to an address of this computer: found by the exact addresses
// of the connection, from the kernel and from the tables alike; the one of this user's listener, or of
// another user's, whichever address led there. This computer's addresses are those the routing table makes
// local, listed by an interface or not.
TEST(Lauscher, GegenstelleEinerVerbindung) {
  MAVO_IM_EIGENEN_NETZ();
  test::gibLanAdressen();
  test::gibUngelisteteAdressen();
  const std::string lan = test::lanAdresse, lan6 = test::lanAdresse6;
  const std::string netz = test::loopbackNetzAdresse, route = test::lokaleRouteAdresse,
                    route6 = test::lokaleRouteAdresse6;
  for (const auto& text :
       std::vector<std::string>{lan, lan6, "::ffff:" + lan, netz, "10.66.0.1", "10.66.0.254", route,
                                "10.99.255.1", "::ffff:" + route, route6, "fd99::ffff:1"})
    EXPECT_TRUE(Tcpziel::aus(text, port)->istDiesesRechners()) << text;
  // The neighbours on the link, beside the local prefix and route, and where no route leads.
  for (const auto& text :
       {"10.77.0.2", "fd00:77::2", "10.66.1.9", "10.100.0.1", "fd99:0:0:1::7", "192.0.2.1", "2001:db8::1"})
    EXPECT_FALSE(Tcpziel::aus(text, port)->istDiesesRechners()) << text;

  const uid_t ich = ::geteuid();
  struct Fall {
    const char* lauscht;
    bool fremd;
    std::vector<std::string> ziele;
  };
  const Fall faelle[] = {
      {"0.0.0.0", false, {"127.0.0.1", "0.0.0.0", lan, "::ffff:127.0.0.1", "::ffff:" + lan, netz, route}},
      {"0.0.0.0", true, {"127.0.0.1", "0.0.0.0", lan, "::ffff:127.0.0.1", "::ffff:" + lan, netz, route}},
      {"::", true, {"::1", "::", lan6, "127.0.0.1", "0.0.0.0", lan, "::ffff:" + lan, netz, route, route6}},
      {"::", false, {"::1", "::", lan6, "127.0.0.1", lan, netz, route6, "::ffff:" + route}},
      // Bound to the very address, which no interface lists.
      {netz.c_str(), true, {netz, "::ffff:" + netz}},
      {route.c_str(), true, {route}},
      {route6.c_str(), true, {route6}},
      {route6.c_str(), false, {route6}},
  };
  for (const auto& f : faelle) {
    Lauschend lauscher(f.lauscht, f.fremd, false, Umgang::haelt);
    const auto erwartet = f.fremd ? Lauscher::fremder : Lauscher::eigener;
    for (const auto& dortText : f.ziele) {
      // The listener that takes connections there, asked before any is made.
      EXPECT_EQ(mavo::plattform::lauscher(*Tcpziel::aus(dortText, port), ich), erwartet)
          << f.lauscht << " " << dortText;
      const auto name = std::string(f.lauscht) + (f.fremd ? " fremd, " : " eigen, ") + dortText;
      const int familie = familieVon(dortText);
      socklen_t laenge = 0;
      const auto adresse = socketadresse(familie, dortText, port, laenge);
      const int s = ::socket(familie, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ASSERT_GE(s, 0);
      ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&adresse), laenge), 0)
          << name << ": " << std::strerror(errno);
      sockaddr_storage eigen{};
      socklen_t eigenLaenge = sizeof eigen;
      ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&eigen), &eigenLaenge), 0);
      const auto hier = Tcpziel::aus(reinterpret_cast<sockaddr*>(&eigen), eigenLaenge);
      const auto dort = Tcpziel::aus(dortText, port);
      ASSERT_TRUE(hier && dort) << name;
      EXPECT_EQ(gegenstelle(*hier, *dort, ich), erwartet) << name;
      EXPECT_EQ(gegenstelleNachTabellen(*hier, *dort, ich), erwartet) << name;
      ::close(s);
    }
  }

  // Another user's program that closed the connection at once: its end waits out the close, listed without
  // an owner (as root's); the listener there answers for it.
  Lauschend schliessend("0.0.0.0", true);
  socklen_t laenge = 0;
  const auto adresse = socketadresse(AF_INET, "127.0.0.1", port, laenge);
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(s, reinterpret_cast<const sockaddr*>(&adresse), laenge), 0) << std::strerror(errno);
  char c;
  ASSERT_EQ(::read(s, &c, 1), 0);
  sockaddr_storage eigen{};
  socklen_t eigenLaenge = sizeof eigen;
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&eigen), &eigenLaenge), 0);
  const auto hier = Tcpziel::aus(reinterpret_cast<sockaddr*>(&eigen), eigenLaenge);
  ASSERT_TRUE(hier);
  // Its end turns into the closed form once our acknowledgement of its close arrived.
  char zeile[64];
  std::snprintf(zeile, sizeof zeile, "0100007F:%04X 0100007F:%04X", port, hier->port);
  const auto geschlossen = [&] {
    std::ifstream f("/proc/net/tcp");
    for (std::string z; std::getline(f, z);)
      if (z.find(zeile) != std::string::npos && z.find(" 03:") != std::string::npos) return true;
    return false;
  };
  for (int i = 0; i < 30000 && !geschlossen(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(geschlossen());
  EXPECT_EQ(gegenstelle(*hier, ziel("127.0.0.1"), 0), Lauscher::fremder);
  EXPECT_EQ(gegenstelleNachTabellen(*hier, ziel("127.0.0.1"), 0), Lauscher::fremder);
  ::close(s);
}

// Tables that cannot be read tell nobody's name: the answer is that it is not known, never "nobody".
TEST(Lauscher, UnlesbareTabellenSindUnbekannt) {
  const auto ordner = test::frischerOrdner("lauscher-unlesbar");
  const auto a = *Tcpziel::aus("127.0.0.1", 40000), b = *Tcpziel::aus("127.0.0.1", port);
  EXPECT_EQ(lauscherNachTabellen(b, 0, ordner / "fehlt", ordner / "fehlt6"), Lauscher::unbekannt);
  EXPECT_EQ(gegenstelleNachTabellen(a, b, 0, ordner / "fehlt", ordner / "fehlt6"), Lauscher::unbekannt);
  // One table is enough (a kernel without IPv6 has no second one).
  test::schreibeDatei(ordner / "tcp", "  sl  local_address rem_address   st\n");
  EXPECT_EQ(lauscherNachTabellen(b, 0, ordner / "tcp", ordner / "fehlt6"), Lauscher::keiner);
}

// Whether a TCP connection from this network namespace to `port` waits for the first answer to its
// opening (its first attempt went unanswered).
bool wartetAufAntwort(std::uint16_t p) {
  for (const char* tabelle : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream f(tabelle);
    std::string zeile;
    std::getline(f, zeile);
    while (std::getline(f, zeile)) {
      std::istringstream felder(zeile);
      std::string sl, lokal, gegen, zustand;
      if (!(felder >> sl >> lokal >> gegen >> zustand)) continue;
      const auto doppelpunkt = gegen.rfind(':');
      if (zustand == "02" && doppelpunkt != std::string::npos &&
          std::stoul(gegen.substr(doppelpunkt + 1), nullptr, 16) == p)
        return true;
    }
  }
  return false;
}

// At 127.0.0.1:port, first a listening socket of this user, which a child made while it still was this user
// and whose queue of waiting connections it filled, so that a new connection's opening goes unanswered and
// is sent again a second later. On wechsle() the child, now another user, closes it and listens there with a
// socket of its own, which the connection then reaches. Keeps and reports its connections (Umgang::haelt).
class Wechselnd : public Kindbericht {
 public:
  explicit Wechselnd(std::uint16_t p) {
    socklen_t laenge = 0;
    const auto adresse = socketadresse(AF_INET, "127.0.0.1", p, laenge);
    if (::pipe2(los_, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    starte("im Wechsel", [&](int bereit, int zaehler) {
      // No queue beyond the one connection made here: the next opening is dropped.
      const int eigener = oeffneLauscher(AF_INET, false, adresse, laenge, 0);
      const int fueller = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (eigener < 0 || fueller < 0 ||
          ::connect(fueller, reinterpret_cast<const sockaddr*>(&adresse), laenge) != 0)
        ::_exit(1);
      if (!werdeFremd()) ::_exit(2);
      const int fremder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      const int ja = 1;
      if (fremder < 0 || ::setsockopt(fremder, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja) != 0) ::_exit(3);
      char c = 1;
      if (::write(bereit, &c, 1) != 1 || ::read(los_[0], &c, 1) != 1) ::_exit(4);
      ::close(eigener);
      if (::bind(fremder, reinterpret_cast<const sockaddr*>(&adresse), laenge) != 0 ||
          ::listen(fremder, 16) != 0)
        ::_exit(5);
      if (::write(bereit, &c, 1) != 1) ::_exit(6);
      dieneAls(fremder, Umgang::haelt, zaehler);
    });
    ::close(los_[0]);
  }
  ~Wechselnd() { ::close(los_[1]); }
  void wechsle() {
    const char c = 1;
    if (::write(los_[1], &c, 1) != 1 || !warteAufKind()) throw std::runtime_error("kein Wechsel");
  }

 private:
  int los_[2]{-1, -1};
};

// Another user's program that starts listening while the connection is being made, after the check before
// connecting found this user's listener there: the connection reaches it, and the request is not sent on
// it. Without that check after connecting, the request would go to the other user's program.
TEST(Lauscher, FremderLauscherZwischenPruefungUndVerbindung) {
  MAVO_IM_EIGENEN_NETZ();
  HttpClient http;
  // A connection's opening sent again can meet the moment without a listener and be refused: then the
  // change is tried once more, on another port.
  for (std::uint16_t p = port + 10;; ++p) {
    ASSERT_LT(p, port + 20) << "jeder Wechsel kam zur Unzeit";
    Wechselnd wechsel(p);
    HttpAnfrage anfrage;
    anfrage.url = "http://127.0.0.1:" + std::to_string(p) + "/api/hello";
    anfrage.nurEigeneLauscher = true;
    anfrage.verbindungsfrist = std::chrono::seconds(60);
    anfrage.gesamtfrist = std::chrono::seconds(120);
    std::optional<HttpFehlerArt> fehler;
    bool beantwortet = false;
    std::thread faden([&] {
      try {
        http.sende(anfrage);
        beantwortet = true;
      } catch (const HttpFehler& e) {
        fehler = e.art();
      }
    });
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!wartetAufAntwort(p) && std::chrono::steady_clock::now() < ende)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool wartet = wartetAufAntwort(p);
    wechsel.wechsle();
    faden.join();
    ASSERT_TRUE(wartet) << "die Verbindung wartete nie";
    if (fehler == HttpFehlerArt::keineVerbindung && wechsel.verbindungen() == 0) continue;
    EXPECT_FALSE(beantwortet);
    ASSERT_EQ(fehler, HttpFehlerArt::fremderLauscher);
    // The connection reached the other user's socket, and was closed without a byte.
    for (int i = 0; i < 30000 && wechsel.geschlossen() < 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(wechsel.verbindungen(), 1);
    EXPECT_EQ(wechsel.geschlossen(), 1);
    EXPECT_EQ(wechsel.empfangen(), 0);
    break;
  }
}

// A connection that a request without the check made to another user's program and left in the pool is
// never taken by a checked request of the same client, and the pool of checked requests, holding a
// connection to this user's service, is not where the unchecked request looked for one.
TEST(Lauscher, GepruefteAnfrageNimmtKeineFremdeVerbindungAusDemVorrat) {
  MAVO_IM_EIGENEN_NETZ();
  httplib::Server eigener;
  eigener.Get("/api/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  const std::uint16_t eigenerPort = port + 1;
  ASSERT_TRUE(eigener.bind_to_port("127.0.0.1", eigenerPort));
  std::thread faden([&] { eigener.listen_after_bind(); });
  while (!eigener.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  auto http = std::make_unique<HttpClient>();
  const auto sende = [&](bool nurEigene, std::uint16_t p = port) {
    HttpAnfrage anfrage;
    anfrage.url = "http://127.0.0.1:" + std::to_string(p) + "/api/hello";
    anfrage.nurEigeneLauscher = nurEigene;
    anfrage.gesamtfrist = std::chrono::seconds(60);
    return http->sende(anfrage);
  };
  {
    Lauschend fremd("0.0.0.0", true, false, Umgang::antwortet);
    // This user's service asked with the check: its connection stays in the pool.
    EXPECT_EQ(sende(true, eigenerPort).status, 200);
    // The other user's program asked without the check: it answers, on a connection kept for the next
    // request.
    const auto antwort = sende(false);
    EXPECT_EQ(antwort.status, 200);
    EXPECT_EQ(antwort.koerper, "ok");
    EXPECT_EQ(fremd.antworten(), 1);
    for (int i = 0; i < 3; ++i) {
      try {
        sende(true);
        ADD_FAILURE() << i << ": eine Antwort";
      } catch (const HttpFehler& e) {
        EXPECT_EQ(e.art(), HttpFehlerArt::fremderLauscher) << i << ": " << e.what();
      }
    }
    // The unchecked request's connection is still there to be used again: one connection, two requests.
    EXPECT_EQ(sende(false).status, 200);
    EXPECT_EQ(fremd.verbindungen(), 1);
    EXPECT_EQ(fremd.antworten(), 2);
    EXPECT_EQ(fremd.empfangen(), 2);
    // And this user's service is still reached with the check.
    EXPECT_EQ(sende(true, eigenerPort).status, 200);
  }
  // The pooled connections close with the client, and the server stops without waiting for them.
  http.reset();
  eigener.stop();
  faden.join();
}

}  // namespace
}  // namespace mavo::plattform
