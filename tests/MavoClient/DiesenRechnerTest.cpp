// The library service on this computer: another user's program on its port gets nothing however it is
// reached (the quiet try, a typed address, a remembered library), and the quiet try never pushes aside what
// came while it waited.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "AppModelHilfen.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Fremddienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::Fremddienst;
using test::Umfeld;
using Status = AppModel::Status;

const std::filesystem::path standin = MAVO_BIBLIOTHEKSDIENST;

Status keine(const std::string& host, int port = 7847) {
  return Status::failed("Unter " + host + ":" + std::to_string(port) + " antwortet keine Bibliothek.");
}
Status fremd(int port = 7847) {
  return Status::failed("Port " + std::to_string(port) + " gehört einem anderen Benutzer");
}

// Another user's program in each form of listener, asked by the quiet try and at typed addresses of this
// computer: named where it would take the connection, never asked, nothing remembered.
TEST(DiesenRechner, FremderLauscherBekommtNichts) {
  MAVO_IM_EIGENEN_NETZ();
  struct Fall {
    Fremddienst::Vorgaben wo;
    // The quiet try (127.0.0.1:7847), then each typed host at the listener's port.
    Status still;
    std::vector<std::pair<std::string, Status>> getippt;
  };
  const Fall faelle[] = {
      {{.host = "127.0.0.1"},
       fremd(),
       {{"127.0.0.1", fremd()},
        {"localhost", fremd()},
        {"::1", keine("::1")},
        {"127.0.0.2", keine("127.0.0.2")}}},
      {{.host = "0.0.0.0"},
       fremd(),
       {{"127.0.0.1", fremd()}, {"localhost", fremd()}, {"::1", keine("::1")}, {"127.0.0.2", fremd()}}},
      {{.host = "::"},
       fremd(),
       {{"127.0.0.1", fremd()}, {"localhost", fremd()}, {"[::1]", fremd()}, {"127.0.0.2", fremd()}}},
      // IPv6 only: it cannot take the try's IPv4 connection and is not named there.
      {{.host = "::", .nurIPv6 = true},
       keine("127.0.0.1"),
       {{"127.0.0.1", keine("127.0.0.1")}, {"localhost", fremd()}, {"::1", fremd()}}},
      {{.host = "127.0.0.1", .port = 17847},
       keine("127.0.0.1"),
       {{"127.0.0.1", fremd(17847)}, {" 127.0.0.1\t", fremd(17847)}}},
  };
  for (const auto& f : faelle) {
    Fremddienst dienst(standin, f.wo);
    Umfeld u("diesen-rechner-fremd");
    auto& m = u.neuesModell();
    auto versuch = m.versucheDiesenRechner();
    u.warte(versuch);
    EXPECT_EQ(versuch.ergebnis(), std::optional<Status>(f.still)) << dienst.name();
    EXPECT_EQ(m.status.get(), f.still) << dienst.name();
    for (const auto& [host, erwartet] : f.getippt) {
      auto t = m.addManualAddress(host, f.wo.port);
      u.warte(t);
      EXPECT_EQ(m.status.get(), erwartet) << dienst.name() << " " << host;
    }
    EXPECT_TRUE(m.libraries.get().empty()) << dienst.name();
    EXPECT_FALSE(u.voreinstellungen().daten(AppModel::knownLibrariesSchluessel)) << dienst.name();
    EXPECT_EQ(dienst.anfragen(), 0u) << dienst.name() << ": " << dienst.protokoll();
  }
}

// A library remembered at 127.0.0.1:7847 (with its cached copy) whose port another user's program took
// meanwhile: connecting it again asks that program nothing, and its pictures are not fetched from it.
TEST(DiesenRechner, GemerkteBibliothekNurBeimEigenenDienst) {
  MAVO_IM_EIGENEN_NETZ();
  Umfeld u("diesen-rechner-gemerkt");
  model::LibraryID id;
  {
    Bibliotheksdienst eigener({.port = 7847});
    id = eigener.libraryID();
    auto& m = u.neuesModell();
    auto versuch = m.versucheDiesenRechner();
    u.warte(versuch);
    EXPECT_EQ(versuch.ergebnis(), std::nullopt);
    ASSERT_TRUE(u.pruefeBis([&] { return m.status.get() == Status::ready(); }));
    ASSERT_EQ(m.libraries.get().size(), 1u);
    EXPECT_EQ(m.libraries.get()[0].addresses.at(0).host, "127.0.0.1");
    EXPECT_EQ(m.selected.get(), id);
    ASSERT_TRUE(u.pruefeBis([&] { return std::filesystem::exists(u.merkdatei(id)); }));
    u.entferneModelle();
  }
  Fremddienst fremd(standin, {.host = "0.0.0.0"});
  auto& m = u.neuesModell();
  ASSERT_EQ(m.libraries.get().size(), 1u);
  auto t = m.select(id);
  u.warte(t);
  EXPECT_EQ(m.status.get().fall(), Status::Fall::failed);
  // Nothing to try on this computer while a library is known.
  auto versuch = m.versucheDiesenRechner();
  u.warte(versuch);
  EXPECT_EQ(versuch.ergebnis(), std::nullopt);
  auto bericht = m.report(m.items.get()->empty() ? model::MediaItem{} : m.items.get()->front(), 60, 600);
  u.warte(bericht);
  EXPECT_EQ(fremd.anfragen(), 0u) << fremd.protokoll();
}

// Another user's program on port 7847 of every address: the other addresses at which a connection stays on
// this computer (its address in the local network, the unspecified ones, IPv4 in IPv6's mapped form, and
// those that no interface lists but the routing table makes local: a prefix on loopback, local routes) lead
// to it no less than loopback. A library remembered at them from this user's service is connected again
// without asking it anything; typed, each is named as another user's port and nothing is remembered.
TEST(DiesenRechner, FremderLauscherAnJederAdresseDiesesRechners) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::gibLanAdressen();
  mavo::test::gibUngelisteteAdressen();
  const std::string lan = mavo::test::lanAdresse, lan6 = mavo::test::lanAdresse6;
  const std::string netz = mavo::test::loopbackNetzAdresse, route = mavo::test::lokaleRouteAdresse,
                    route6 = mavo::test::lokaleRouteAdresse6;
  struct Fall {
    Fremddienst::Vorgaben wo;
    std::vector<std::string> hosts;
  };
  const Fall faelle[] = {
      {{.host = "0.0.0.0"},
       {lan, "0.0.0.0", "::ffff:127.0.0.1", "::ffff:" + lan, "[::ffff:" + lan + "]", netz, route,
        "[::ffff:" + route + "]"}},
      {{.host = "::"},
       {lan, lan6, "[" + lan6 + "]", "0.0.0.0", "::", "[::]", "::ffff:127.0.0.1", netz, route, route6,
        "[" + route6 + "]", "::ffff:" + netz}},
  };
  for (const auto& f : faelle) {
    const auto name = f.wo.host;
    Umfeld u("diesen-rechner-jede-adresse");
    model::LibraryID id;
    {
      // This user's service on every address, added at each of them.
      Bibliotheksdienst eigener({.host = "::", .port = 7847});
      id = eigener.libraryID();
      auto& m = u.neuesModell();
      for (const auto& host : f.hosts) {
        auto t = m.addManualAddress(host, 7847);
        u.warte(t);
        EXPECT_EQ(m.status.get(), Status::ready()) << name << " " << host;
      }
      // One address per host, written without brackets.
      std::set<std::string> ohneKlammern;
      for (auto host : f.hosts)
        ohneKlammern.insert(host.starts_with('[') ? host.substr(1, host.size() - 2) : host);
      ASSERT_EQ(m.libraries.get().size(), 1u) << name;
      EXPECT_EQ(m.libraries.get()[0].addresses.size(), ohneKlammern.size()) << name;
      u.entferneModelle();
    }
    Fremddienst dienst(standin, f.wo);
    {
      // Remembered: connected again, and a progress report, with the other user's program at each address.
      auto& m = u.neuesModell();
      ASSERT_EQ(m.libraries.get().size(), 1u) << name;
      auto t = m.select(id);
      u.warte(t);
      EXPECT_EQ(m.status.get().fall(), Status::Fall::failed) << name;
      auto bericht = m.report(m.items.get()->empty() ? model::MediaItem{} : m.items.get()->front(), 60, 600);
      u.warte(bericht);
      u.entferneModelle();
    }
    {
      // Typed on an empty home.
      Umfeld leer("diesen-rechner-jede-adresse-getippt");
      auto& m = leer.neuesModell();
      for (const auto& host : f.hosts) {
        auto t = m.addManualAddress(host, 7847);
        leer.warte(t);
        EXPECT_EQ(m.status.get(), fremd()) << name << " " << host;
      }
      EXPECT_TRUE(m.libraries.get().empty()) << name;
      EXPECT_FALSE(leer.voreinstellungen().daten(AppModel::knownLibrariesSchluessel)) << name;
    }
    EXPECT_EQ(dienst.anfragen(), 0u) << name << ": " << dienst.protokoll();
  }
}

// With proxy variables set, as a desktop behind a proxy has them: typing this computer's host name or an
// address of it in any spelling (also one that no interface lists) still reaches only this user's listener.
// Another user's program on every address is named and gets nothing; what curl sends through the proxy goes
// to the proxy alone (here a closed port: no library answers).
TEST(DiesenRechner, FremderLauscherMitProxyVariablen) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::gibLanAdressen();
  mavo::test::gibUngelisteteAdressen();
  const auto name = mavo::test::gibRechnernamen();
  mavo::test::GeschlossenerPort proxy;
  const std::string proxyAdresse = "http://127.0.0.1:" + std::to_string(proxy.port());
  Fremddienst dienst(standin, {.host = "::"});
  struct Fall {
    std::vector<std::pair<std::string, std::optional<std::string>>> variablen;
    std::vector<std::pair<std::string, Status>> getippt;
  };
  // Spellings of an address of this computer that a typed address takes, and those it refuses outright
  // (a numeric last label other than in a dotted quad): never asked at all.
  std::vector<std::string> schreibweisen{"0x7f000001", "127.0.1.1", mavo::test::lanAdresse};
  for (const auto& host : mavo::test::ungelisteteHosts()) schreibweisen.push_back(host);
  const std::vector<std::string> abgelehnt{"127.1", "2130706433", "0177.0.0.1", "0x7f.1"};
  std::vector<std::pair<std::string, Status>> direkt{{name, fremd()}}, ueberProxy{{name, keine(name)}};
  for (auto* liste : {&direkt, &ueberProxy}) {
    for (const auto& s : schreibweisen) liste->emplace_back(s, fremd());
    for (const auto& s : abgelehnt) liste->emplace_back(s, keine(s));
  }
  const Fall faelle[] = {
      {{{"https_proxy", proxyAdresse}}, direkt},
      {{{"http_proxy", proxyAdresse}}, ueberProxy},
      {{{"http_proxy", proxyAdresse}, {"https_proxy", proxyAdresse}, {"no_proxy", name}}, direkt},
      {{{"all_proxy", proxyAdresse}, {"no_proxy", "*"}}, direkt},
  };
  for (const auto& f : faelle) {
    mavo::test::Umgebungsvariablen variablen(f.variablen);
    Umfeld u("diesen-rechner-proxy");
    auto& m = u.neuesModell();
    for (const auto& [host, erwartet] : f.getippt) {
      auto t = m.addManualAddress(host, 7847);
      u.warte(t);
      EXPECT_EQ(m.status.get(), erwartet) << f.variablen.front().first << " " << host;
    }
    EXPECT_TRUE(m.libraries.get().empty());
  }
  EXPECT_EQ(dienst.anfragen(), 0u) << dienst.protokoll();
}

// The try while a remembered source is being entered: not made at all. Made before, with a listener that
// never answers: its failure does not replace the demo that came meanwhile.
TEST(DiesenRechner, StillNebenDerVorfuehrung) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::StummerLauscher stumm;
  {
    Umfeld u("diesen-rechner-vorfuehrung");
    auto& m = u.neuesModell();
    auto demo = m.waehleVorfuehrung("");
    auto versuch = m.versucheDiesenRechner();
    EXPECT_TRUE(versuch.istFertig());
    EXPECT_EQ(versuch.ergebnis(), std::nullopt);
    u.warte(demo);
    EXPECT_EQ(m.status.get(), Status::ready());
  }
  {
    Umfeld u("diesen-rechner-vorfuehrung-danach");
    auto& m = u.neuesModell();
    const auto beginn = std::chrono::steady_clock::now();
    auto versuch = m.versucheDiesenRechner();
    auto demo = m.waehleVorfuehrung("");
    u.warte(demo);
    EXPECT_EQ(m.status.get(), Status::ready());
    u.warte(versuch);
    // The five seconds of asking have passed, and the demo is still shown as ready.
    EXPECT_GE(std::chrono::steady_clock::now() - beginn, std::chrono::milliseconds(4900));
    EXPECT_EQ(versuch.ergebnis(), std::nullopt);
    EXPECT_EQ(m.status.get(), Status::ready());
    EXPECT_TRUE(m.geraet.get());
    EXPECT_TRUE(m.libraries.get().empty());
  }
}

// The try while nothing is known: the service that answers is remembered and shown; where a library was
// chosen meanwhile, a failure of the try leaves it shown, and a service found late is remembered only.
TEST(DiesenRechner, NurWoNichtsDazwischenkam) {
  MAVO_IM_EIGENEN_NETZ();
  {
    Umfeld u("diesen-rechner-niemand");
    auto& m = u.neuesModell();
    auto versuch = m.versucheDiesenRechner();
    u.warte(versuch);
    EXPECT_EQ(versuch.ergebnis(), std::optional<Status>(keine("127.0.0.1")));
    EXPECT_EQ(m.status.get(), keine("127.0.0.1"));
  }
  {
    // A library typed by the user while the try hangs: the try's failure changes nothing.
    mavo::test::StummerLauscher stumm;
    Bibliotheksdienst anderer;
    Umfeld u("diesen-rechner-dazwischen");
    auto& m = u.neuesModell();
    auto versuch = m.versucheDiesenRechner();
    auto getippt = m.addManualAddress("127.0.0.1", anderer.port());
    u.warte(getippt);
    ASSERT_EQ(m.status.get(), Status::ready());
    u.warte(versuch);
    EXPECT_EQ(versuch.ergebnis(), std::nullopt);
    EXPECT_EQ(m.status.get(), Status::ready());
    EXPECT_EQ(m.selected.get(), anderer.libraryID());
  }
  {
    // The service on this computer answers after the demo was chosen: remembered, the demo stays.
    Bibliotheksdienst eigener(
        {.port = 7847, .libraryID = model::LibraryID::ausText("11111111-2222-4333-8444-555555555555")});
    Umfeld u("diesen-rechner-spaet");
    auto& m = u.neuesModell();
    auto versuch = m.versucheDiesenRechner();
    auto demo = m.waehleVorfuehrung("");
    u.warte(versuch);
    u.warte(demo);
    EXPECT_EQ(m.status.get(), Status::ready());
    EXPECT_TRUE(m.geraet.get());
    EXPECT_FALSE(m.selected.get());
    ASSERT_EQ(m.libraries.get().size(), 1u);
    EXPECT_EQ(m.libraries.get()[0].id, eigener.libraryID());
    EXPECT_TRUE(eigener.anfragen("/api/items").empty());
  }
}

}  // namespace
}  // namespace mavo::client
