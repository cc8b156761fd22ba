// The library browser against a real Avahi daemon in a network namespace of the test's own, and without one.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "MavoDiscovery/LibraryBrowser.hpp"
#include "MavoDiscovery/LibraryMerger.hpp"
#include "support/Netzraum.hpp"

namespace mavo::discovery {
namespace {

using test::Hintergrund;

constexpr const char* lidA = "5E2A2D5C-6C35-4C1B-9A1F-1D2A3B4C5D6E";
constexpr const char* lidB = "0C9B7F2E-1A4D-4E8B-8C3F-6A5B4C3D2E1F";
constexpr const char* iid = "11111111-2222-3333-4444-555555555555";
constexpr const char* typ = "_mavopro._tcp";

// Every access report, from whichever thread it comes.
struct Zugang {
  std::mutex sperre;
  std::vector<bool> meldungen;
  std::function<void(bool)> rueckruf() {
    return [this](bool wert) {
      std::lock_guard lock(sperre);
      meldungen.push_back(wert);
    };
  }
  std::vector<bool> alle() {
    std::lock_guard lock(sperre);
    return meldungen;
  }
};

// The next service; a guard ends the wait (and the stream) should nothing come, so a fault cannot hang the
// run.
std::optional<DiscoveredService> naechster(DienstStrom& strom) {
  std::stop_source halt;
  std::jthread waechter([&halt](std::stop_token ende) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    if (!cv.wait_for(lock, ende, std::chrono::seconds(20), [] { return false; }) && !ende.stop_requested()) {
      halt.request_stop();
    }
  });
  return strom.naechster(halt.get_token());
}

std::string lidVon(const DiscoveredService& s) {
  return s.announcement.libraryID.description();
}

TEST(LibraryBrowserImNetz, MeldetAnkuendigungenUndDieGanzeMengeBeiJederAenderung) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();

  Hintergrund ohneLid({"avahi-publish", "-s", "Ohne lid", typ, "7847", std::string("iid=") + iid});
  Hintergrund a({"avahi-publish", "-s", "Bibliothek A", typ, "7847", std::string("lid=") + lidA,
                 std::string("iid=") + iid});
  LibraryBrowser browser;
  Zugang zugang;
  auto strom = browser.services(zugang.rueckruf());

  auto erster = naechster(strom);
  ASSERT_TRUE(erster);
  EXPECT_EQ(lidVon(*erster), lidA);
  EXPECT_EQ(erster->announcement.displayName, "Mediathek");
  EXPECT_TRUE(erster->announcement.isComplete);
  EXPECT_EQ(erster->announcement.version, "0");
  EXPECT_TRUE(erster->addresses.empty());
  ASSERT_TRUE(erster->endpoint);
  EXPECT_EQ(erster->endpoint->name, "Bibliothek A");
  EXPECT_EQ(erster->endpoint->typ, typ);

  // A second library: the whole set comes again, the first one included.
  Hintergrund b({"avahi-publish", "-s", "Bibliothek B", typ, "7847", std::string("lid=") + lidB,
                 std::string("iid=") + iid, "name=Keller", "addr=10.0.1.5, ,10.0.1.6", "full=0", "ver=3.1"});
  std::set<std::string> gesehen;
  std::optional<DiscoveredService> dienstB;
  while (!(gesehen.count(lidA) && dienstB)) {
    auto s = naechster(strom);
    ASSERT_TRUE(s) << "Strom endete, bevor beide Bibliotheken gemeldet wurden";
    gesehen.insert(lidVon(*s));
    if (lidVon(*s) == lidB) dienstB = s;
  }
  EXPECT_EQ(gesehen, (std::set<std::string>{lidA, lidB}));  // the one without "lid" never appears
  EXPECT_EQ(dienstB->announcement.displayName, "Keller");
  EXPECT_FALSE(dienstB->announcement.isComplete);
  EXPECT_EQ(dienstB->announcement.version, "3.1");
  ASSERT_EQ(dienstB->addresses.size(), 2u);
  EXPECT_EQ(dienstB->addresses[0].host, "10.0.1.5");
  EXPECT_EQ(dienstB->addresses[1].host, "10.0.1.6");
  EXPECT_EQ(dienstB->addresses[1].port, 7847);

  auto meldungen = zugang.alle();
  EXPECT_FALSE(meldungen.empty());
  for (bool m : meldungen) EXPECT_TRUE(m);

  // Folding repeats by id: one entry per library.
  std::vector<model::KnownLibrary> bekannt;
  LibraryMerger merger;
  EXPECT_EQ(merger.merge(*erster, bekannt), LibraryMerger::MergeOutcome::addedNew);
  EXPECT_EQ(merger.merge(*erster, bekannt), LibraryMerger::MergeOutcome::updatedExisting);
  EXPECT_EQ(bekannt.size(), 1u);

  browser.stop();
  while (naechster(strom)) {
  }
}

// A TCP listener on every loopback address, IPv4 and IPv6, at a port of the system's choosing.
struct Zuhoerer {
  int fd = -1;
  std::uint16_t port = 0;
  Zuhoerer() {
    fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int aus = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &aus, sizeof aus);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;  // only inside the test's own network namespace
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
      throw std::runtime_error("Zuhörer");
    }
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    port = ntohs(a.sin6_port);
  }
  ~Zuhoerer() { ::close(fd); }
};

TEST(LibraryBrowserImNetz, ResolveFuegtDenVerbundenenHostEinmalHinzu) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();
  Zuhoerer zuhoerer;
  auto port = std::to_string(zuhoerer.port);

  Hintergrund a({"avahi-publish", "-s", "Nur fremd", typ, port, std::string("lid=") + lidA,
                 std::string("iid=") + iid, "addr=10.0.1.5"});
  LibraryBrowser browser;
  auto strom = browser.services();
  auto s = naechster(strom);
  ASSERT_TRUE(s);

  auto aufgeloest = browser.resolve(*s, 5.0);
  ASSERT_EQ(aufgeloest.addresses.size(), 2u);
  EXPECT_EQ(aufgeloest.addresses[0], s->addresses[0]);
  const auto& neu = aufgeloest.addresses[1];
  EXPECT_TRUE(neu.host == "127.0.0.1" || neu.host == "::1") << neu.host;
  EXPECT_EQ(neu.port, zuhoerer.port);  // the port of the connection, not the standard one
  EXPECT_EQ(neu.origin, model::ServerAddress::Origin::discovered);
  EXPECT_EQ(aufgeloest.announcement, s->announcement);
  EXPECT_EQ(aufgeloest.endpoint, s->endpoint);

  // Resolving again adds nothing: the host is listed now (ports are not compared).
  EXPECT_EQ(browser.resolve(aufgeloest, 5.0), aufgeloest);
  auto mitHost = *s;
  mitHost.addresses.push_back(model::ServerAddress{neu.host, 7847, model::ServerAddress::Origin::discovered,
                                                   std::nullopt, std::nullopt});
  EXPECT_EQ(browser.resolve(mitHost, 5.0), mitHost);

  // No such service, or nothing listens at its port: unchanged.
  auto unbekannt = *s;
  unbekannt.endpoint->name = "Gibt es nicht";
  EXPECT_EQ(browser.resolve(unbekannt, 0.5), unbekannt);
  {
    // A stop ends the wait long before its deadline and before the daemon's own failure for an unknown name,
    // about 5 s later (a quitting program does not wait for it).
    // Measured from the stop, so that only the stop's own effect counts, not the machine's pace before it.
    std::stop_source halt;
    std::atomic<std::chrono::steady_clock::rep> gestoppt{0};
    std::jthread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      gestoppt = std::chrono::steady_clock::now().time_since_epoch().count();
      halt.request_stop();
    });
    EXPECT_EQ(browser.resolve(unbekannt, 120.0, halt.get_token()), unbekannt);
    stopper.join();
    const auto seitDemStopp =
        std::chrono::steady_clock::now() -
        std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(gestoppt));
    EXPECT_LT(seitDemStopp, std::chrono::seconds(3));
  }
  Hintergrund ohneZuhoerer({"avahi-publish", "-s", "Ohne Zuhoerer", typ, "9", std::string("lid=") + lidB,
                            std::string("iid=") + iid});
  std::optional<DiscoveredService> tot;
  while (!tot) {
    auto n = naechster(strom);
    ASSERT_TRUE(n);
    if (lidVon(*n) == lidB) tot = n;
  }
  EXPECT_EQ(browser.resolve(*tot, 5.0), *tot);
}

TEST(LibraryBrowserImNetz, OhneAvahiKeinZugangUndDerStromEndet) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();  // a bus, but no daemon on it

  LibraryBrowser browser;
  Zugang zugang;
  auto strom = browser.services(zugang.rueckruf());
  EXPECT_FALSE(naechster(strom));
  EXPECT_EQ(zugang.alle(), std::vector<bool>{false});
}

TEST(LibraryBrowserImNetz, DaemonEndetWaehrendDerSuche) {
  MAVO_IM_EIGENEN_NETZ();
  test::starteSystembus();
  test::starteAvahi();
  Hintergrund a({"avahi-publish", "-s", "Bibliothek A", typ, "7847", std::string("lid=") + lidA,
                 std::string("iid=") + iid});
  LibraryBrowser browser;
  Zugang zugang;
  auto strom = browser.services(zugang.rueckruf());
  ASSERT_TRUE(naechster(strom));

  test::stoppeAvahi();
  while (naechster(strom)) {
  }
  auto meldungen = zugang.alle();
  ASSERT_FALSE(meldungen.empty());
  EXPECT_FALSE(meldungen.back());
}

// Runs anywhere: a system bus address where nothing listens stands for a machine without the daemon.
struct OhneSystembus : ::testing::Test {
  void SetUp() override {
    const char* v = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    vorher = v ? std::optional<std::string>(v) : std::nullopt;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mavo-test/system_bus_socket", 1);
  }
  void TearDown() override {
    if (vorher) {
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", vorher->c_str(), 1);
    } else {
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
  }
  std::optional<std::string> vorher;
};

TEST_F(OhneSystembus, KeinZugangUndResolveUnveraendert) {
  LibraryBrowser browser;
  Zugang zugang;
  auto strom = browser.services(zugang.rueckruf());
  EXPECT_FALSE(naechster(strom));
  EXPECT_EQ(zugang.alle(), std::vector<bool>{false});

  auto s = detail::makeService(plattform::DnsSdTxt({{"lid", lidA}, {"iid", iid}}),
                               plattform::DnsSdEndpunkt{"Bibliothek A", typ, "local", -1, -1});
  ASSERT_TRUE(s);
  EXPECT_EQ(browser.resolve(*s, 5.0), *s);
}

// Stopping from inside the access report (on the browse's own thread) neither hangs nor crashes.
TEST_F(OhneSystembus, StopAusDemZugangsbericht) {
  LibraryBrowser browser;
  std::mutex sperre;
  std::condition_variable signal;
  bool gestoppt = false;
  auto strom = browser.services([&](bool) {
    browser.stop();
    std::lock_guard lock(sperre);
    gestoppt = true;
    signal.notify_all();
  });
  EXPECT_FALSE(naechster(strom));
  std::unique_lock lock(sperre);
  EXPECT_TRUE(signal.wait_for(lock, std::chrono::seconds(20), [&] { return gestoppt; }));
}

}  // namespace
}  // namespace mavo::discovery
