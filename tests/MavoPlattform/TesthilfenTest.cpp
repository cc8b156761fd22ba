// The shared test helpers that keep parallel tests apart: a fixture put in place is never replaced by a
// later one, and a held port refuses connections; the wait for a condition and a test server's start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/Hilfen.hpp"
#include "support/Serverfaden.hpp"
#include "support/Warten.hpp"

namespace {

namespace fs = std::filesystem;
using mavo::test::liesDatei;
using mavo::test::schreibeDatei;

TEST(Testhilfen, EinAbgelegtesFixtureBleibtUndEinSpaeteresGeht) {
  const auto ordner = mavo::test::frischerOrdner("erstes-ab");
  // A file to a free name, then another file to the same name.
  schreibeDatei(ordner / "a.tmp", "erstes");
  mavo::test::legeErstesAb(ordner / "a.tmp", ordner / "a");
  schreibeDatei(ordner / "b.tmp", "zweites");
  mavo::test::legeErstesAb(ordner / "b.tmp", ordner / "a");
  EXPECT_EQ(liesDatei(ordner / "a"), "erstes");
  EXPECT_FALSE(fs::exists(ordner / "a.tmp"));
  EXPECT_FALSE(fs::exists(ordner / "b.tmp"));
  // Folders the same way: the first one's files stay.
  schreibeDatei(ordner / "d1" / "x", "erstes");
  mavo::test::legeErstesAb(ordner / "d1", ordner / "d");
  schreibeDatei(ordner / "d2" / "x", "zweites");
  mavo::test::legeErstesAb(ordner / "d2", ordner / "d");
  EXPECT_EQ(liesDatei(ordner / "d" / "x"), "erstes");
  EXPECT_FALSE(fs::exists(ordner / "d2"));
  fs::remove_all(ordner);
}

TEST(Testhilfen, EinGehaltenerPortWeistAb) {
  const mavo::test::GeschlossenerPort geschlossen;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(geschlossen.port()));
  EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
  ::close(fd);
}

// Every answer of the condition counts, also one that takes what it looks at; what runs between the checks
// runs before each pause; a condition that never holds ends the wait with a no.
TEST(Testhilfen, WartenZaehltJedeAntwort) {
  int gefragt = 0;
  EXPECT_TRUE(mavo::test::bisGilt([&] { return ++gefragt == 3; }));
  EXPECT_EQ(gefragt, 3);
  int gelaufen = 0;
  EXPECT_TRUE(mavo::test::bisGilt([&] { return gelaufen == 2; }, [&] { ++gelaufen; }));
  EXPECT_EQ(gelaufen, 2);
  EXPECT_FALSE(mavo::test::bisGilt([] { return false; }, std::chrono::milliseconds(20)));
}

// A started server answers, and stopping it ends its thread, also when it stops at once.
TEST(Testhilfen, GestarteterServerAntwortetUndEndet) {
  for (const bool fragen : {true, false}) {
    httplib::Server server;
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("da", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread faden = mavo::test::starteServer(server);
    if (fragen) {
      httplib::Client client("127.0.0.1", port);
      const auto antwort = client.Get("/");
      ASSERT_TRUE(antwort);
      EXPECT_EQ(antwort->body, "da");
    }
    server.stop();
    faden.join();
  }
}

}  // namespace
