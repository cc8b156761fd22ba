// A library added by host and port against the stand-in service: what is asked, what is remembered, and
// hosts that must never make a request.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "AppModelHilfen.hpp"
#include "Suchattrappe.hpp"
#include "support/Hilfen.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::Dienstvorgaben;
using test::Umfeld;
using Status = AppModel::Status;

bool hatIPv6() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Replaces the network search with a dummy, so that libraries enter the list only through the
// test. The model is declared after its surroundings and is therefore destroyed before them.
struct Aufbau {
  explicit Aufbau(const std::string& name) : u(name) {
    auto a = u.anschluesse();
    a.suche = std::make_shared<test::Suchattrappe>();
    modell = std::make_unique<AppModel>(a);
  }
  AppModel& m() { return *modell; }
  Umfeld u;
  std::unique_ptr<AppModel> modell;
};

TEST(Adresse, IPv6ZwischenLeerzeichenWirdEinmalAufgenommen) {
  if (!hatIPv6()) MAVO_OHNE_VORAUSSETZUNG("kein IPv6 auf der Schleife");
  Aufbau a("adresse-ipv6");
  Bibliotheksdienst dienst({.host = "::1"});

  // The second round adds the same address again and must update the entry, not append one. The
  // blank, tab and no-break space around the host are removed before it is used and stored.
  for (int mal = 0; mal < 2; ++mal) {
    auto t = a.m().addManualAddress(" \t::1\u00A0", dienst.port());
    a.u.warte(t);
    EXPECT_EQ(a.m().status.get(), Status::ready());
  }
  ASSERT_GE(dienst.anfragen("/api/hello").size(), 2u);
  EXPECT_EQ(dienst.anfragen()[0]["pfad"], "/api/hello");
  ASSERT_EQ(a.m().libraries.get().size(), 1u);
  const auto& bibliothek = a.m().libraries.get()[0];
  EXPECT_EQ(bibliothek.id, dienst.libraryID());
  ASSERT_EQ(bibliothek.addresses.size(), 1u);
  EXPECT_EQ(bibliothek.addresses[0].host, "::1");
  EXPECT_EQ(bibliothek.addresses[0].port, dienst.port());
  EXPECT_EQ(bibliothek.addresses[0].origin, model::ServerAddress::Origin::manual);
  EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
}

TEST(Adresse, InKlammernWieEntdeckt) {
  if (!hatIPv6()) MAVO_OHNE_VORAUSSETZUNG("kein IPv6 auf der Schleife");
  Aufbau a("adresse-klammern");
  Bibliotheksdienst dienst({.host = "::1"});
  auto t = a.m().addManualAddress("[::1]", dienst.port());
  a.u.warte(t);
  EXPECT_EQ(a.m().status.get(), Status::ready());
  ASSERT_EQ(a.m().libraries.get().size(), 1u);
  // The brackets belong to the URL form only; the host is stored bare, so both spellings give the
  // same address.
  EXPECT_EQ(a.m().libraries.get()[0].addresses.at(0).host, "::1");
}

// Texts that are no host: nothing is sent, even where a naive URL would reach the stand-in.
TEST(Adresse, KeinHostSchicktNichts) {
  Aufbau a("adresse-kein-host");
  Bibliotheksdienst dienst;
  const auto port = dienst.port();
  // Put into a URL unchecked, the first would turn "a" into user information and reach the
  // service, and the next ones would add a path, query, fragment or second port. The last shows
  // that a line break is not trimmed like blanks and tabs.
  const std::string hosts[] = {
      "a@127.0.0.1", "127.0.0.1/x", "h?x", "h#x", "127.0.0.1:" + std::to_string(port), "", "127.0.0.1\n"};
  for (const auto& host : hosts) {
    SCOPED_TRACE(host);
    auto t = a.m().addManualAddress(host, port);
    a.u.warte(t);
    EXPECT_EQ(a.m().status.get(),
              Status::failed("Unter " + host + ":" + std::to_string(port) + " antwortet keine Bibliothek."));
  }
  // Just outside 0 to 65535. Cut to 16 bits they would become the valid numbers 65535 and 0, so
  // the check has to come before any narrowing, and the message must show the number as given.
  for (const std::int64_t falsch : {-1, 65536}) {
    auto t = a.m().addManualAddress("127.0.0.1", falsch);
    a.u.warte(t);
    EXPECT_EQ(a.m().status.get(),
              Status::failed("Unter 127.0.0.1:" + std::to_string(falsch) + " antwortet keine Bibliothek."));
  }
  EXPECT_TRUE(dienst.anfragen().empty());
  EXPECT_TRUE(a.m().libraries.get().empty());
}

TEST(Adresse, NiemandAntwortetLaesstDieListe) {
  Aufbau a("adresse-niemand");
  Bibliotheksdienst bekannt;
  // Set directly in the model and not saved, so the empty preference below proves that the failed
  // attempt wrote nothing.
  a.m().libraries.set({test::eintragFuer(bekannt)});
  const mavo::test::GeschlossenerPort geschlossen;
  const auto port = geschlossen.port();
  auto t = a.m().addManualAddress("127.0.0.1", port);
  a.u.warte(t);
  EXPECT_EQ(a.m().status.get(),
            Status::failed("Unter 127.0.0.1:" + std::to_string(port) + " antwortet keine Bibliothek."));
  EXPECT_EQ(a.m().libraries.get(), std::vector<model::KnownLibrary>{test::eintragFuer(bekannt)});
  EXPECT_FALSE(a.u.voreinstellungen().daten(AppModel::knownLibrariesSchluessel));
  EXPECT_FALSE(a.m().selected.get());
}

TEST(Adresse, FehlerstatusMitAnkuendigungZaehlt) {
  Aufbau a("adresse-500");
  Bibliotheksdienst dienst;
  auto regel = test::regel("/api/hello");
  // The body is a valid announcement despite the error status, and that is enough to recognise the
  // library. The rule holds for one request; later ones get the normal answer.
  regel.status = 500;
  regel.koerper = model::alsText(test::ansageVon(dienst).alsJson());
  regel.mal = 1;
  dienst.skripte(regel);
  auto t = a.m().addManualAddress("127.0.0.1", dienst.port());
  a.u.warte(t);
  EXPECT_EQ(a.m().status.get(), Status::ready());
  ASSERT_EQ(a.m().libraries.get().size(), 1u);
  EXPECT_EQ(a.m().libraries.get()[0].id, dienst.libraryID());
}

TEST(Adresse, EntdeckteBibliothekWirdManuell) {
  Aufbau a("adresse-entdeckt");
  Bibliotheksdienst dienst;
  // The known entry has the same id and address but an old name. Adding it by hand must take over
  // the announced name and turn the one address into a manual one, without a duplicate.
  a.m().libraries.set({test::eintragFuer(dienst, "Alt")});
  auto t = a.m().addManualAddress("127.0.0.1", dienst.port());
  a.u.warte(t);
  EXPECT_EQ(a.m().status.get(), Status::ready());
  ASSERT_EQ(a.m().libraries.get().size(), 1u);
  const auto& b = a.m().libraries.get()[0];
  EXPECT_EQ(b.displayName, "Mediathek");
  ASSERT_EQ(b.addresses.size(), 1u);
  EXPECT_EQ(b.addresses[0].origin, model::ServerAddress::Origin::manual);
  EXPECT_TRUE(a.u.voreinstellungen().daten(AppModel::knownLibrariesSchluessel));
}

// A select in device mode as well: the manual library wins.
TEST(Adresse, WaehltAuchImGeraetebetrieb) {
  Aufbau a("adresse-geraet");
  auto demo = a.m().waehleVorfuehrung("");
  // The demo has to be fully chosen first, otherwise its task could still change the selection
  // after the manual one.
  a.u.warte(demo);
  Bibliotheksdienst dienst;
  auto t = a.m().addManualAddress("127.0.0.1", dienst.port());
  a.u.warte(t);
  EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
  // One request asks the typed address who is there, the other checks the address when the library
  // is selected.
  EXPECT_EQ(test::anfragenAn(dienst, "/api/hello"), 2u);
}

}  // namespace
}  // namespace mavo::client
