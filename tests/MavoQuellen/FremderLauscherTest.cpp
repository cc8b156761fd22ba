// A WebDAV share or Jellyfin server "on this computer" whose port another user's program holds (the stand-in
// run as uid 65534 inside the test's own network): at every address of this computer, with and without proxy
// variables, no request of the source reaches it (no password, no login) and the source fails with the
// sentence that names the port. The user's own servers there still list and read.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "JellyfinErsatz.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoQuellen/HTTPZugriff.hpp"
#include "MavoQuellen/JellyfinQuelle.hpp"
#include "MavoQuellen/WebDAVQuelle.hpp"
#include "RcloneDienst.hpp"
#include "support/Fremddienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"
#include "support/Warten.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;
using mavo::test::Fremddienst;
using mavo::test::Proxyvariablen;
using Variablen = std::vector<std::pair<std::string, std::string>>;

const fs::path standin = MAVO_BIBLIOTHEKSDIENST;

std::string fremd(int port) {
  return "Port " + std::to_string(port) + " gehört einem anderen Benutzer.";
}
const std::string ueberDenProxy = plattform::HttpFehler(plattform::HttpFehlerArt::keineVerbindung).what();

// What a call failed with: the client's sentence, or what else happened.
std::string fehlschlag(const std::function<void()>& f) {
  try {
    f();
  } catch (const plattform::HttpFehler& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("ein anderer Fehler: ") + e.what();
  }
  return "kein Fehler";
}

std::string text(const remux::Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// A share with one film and its subtitles.
fs::path freigabe() {
  const auto wurzel = mavo::test::frischerOrdner("fremder-lauscher-webdav");
  fs::create_directories(wurzel / "Filme");
  mavo::test::schreibeDatei(wurzel / "Filme" / "Film.mkv", "Inhalt des Films");
  mavo::test::schreibeDatei(wurzel / "Filme" / "Film.de.srt", "1\n");
  return wurzel;
}

void richteJellyfinEin(test::JellyfinErsatz& server) {
  server.titel = nlohmann::json::array({{{"Id", "f1"}, {"Name", "Film"}, {"Type", "Movie"}}});
  server.dateien["f1"] = "Inhalt des Films";
}

// Every request a WebDAV or Jellyfin source at `basis` makes (listing, PROPFIND of a folder and of a film's
// folder, ranged reads, the size, login), each failing with `erwartet`.
void erwarteUeberall(const std::string& basis, const std::string& erwartet, const std::string& wobei) {
  const Fund film("Filme/Film.mkv", "Film.mkv", std::nullopt, 16);
  WebDAVQuelle webdav(basis, "", "u", "p", "");
  EXPECT_EQ(fehlschlag([&] { webdav.oeffne({}); }), erwartet) << wobei << " WebDAV oeffne";
  EXPECT_EQ(fehlschlag([&] { webdav.filme("Filme", {}); }), erwartet) << wobei << " WebDAV filme";
  EXPECT_EQ(fehlschlag([&] { webdav.nebendateien(film, {}); }), erwartet) << wobei << " WebDAV nebendateien";
  EXPECT_EQ(fehlschlag([&] { webdav.daten(film.pfad, {0, 16}, {}); }), erwartet) << wobei << " WebDAV daten";
  EXPECT_EQ(fehlschlag([&] { HTTPZugriff::basic("u", "p").groesse(basis + "/Filme/Film.mkv"); }), erwartet)
      << wobei << " groesse";

  JellyfinQuelle jellyfin(basis, "anna", "geheim", "", "");
  EXPECT_EQ(fehlschlag([&] { jellyfin.oeffne({}); }), erwartet) << wobei << " Jellyfin oeffne";
  EXPECT_EQ(fehlschlag([&] { jellyfin.filme("", {}); }), erwartet) << wobei << " Jellyfin filme";
  // A source given its token reads without logging in.
  JellyfinQuelle lesend(basis, "anna", "", "tok-0815", "");
  EXPECT_EQ(fehlschlag([&] { lesend.daten("f1", {0, 16}, {}); }), erwartet) << wobei << " Jellyfin daten";
}

// Another user's program on the source's port, which takes connections at every address of this computer:
// each spelling of an address of it, the host name, the network addresses and those that no interface lists
// but the routing table makes local, with proxy variables in the forms a desktop has them. Only what curl
// sends through the configured proxy (the host name, unless no_proxy names it) goes there; the proxy here
// is a closed port.
TEST(QuellenFremderLauscher, BekommtWederKennwortNochAnmeldung) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::gibLanAdressen();
  mavo::test::gibUngelisteteAdressen();
  const std::string name = mavo::test::gibRechnernamen();
  const std::string lan = mavo::test::lanAdresse, lan6 = mavo::test::lanAdresse6;
  constexpr int port = 18080;
  Fremddienst dienst(standin, {.host = "::", .port = port});
  mavo::test::GeschlossenerPort proxy;
  const std::string proxyAdresse = "http://127.0.0.1:" + std::to_string(proxy.port());

  std::vector<std::string> hosts{
      "127.0.0.1", "127.1", "0x7f000001",         "2130706433", "127.0.1.1", "[::1]",         "localhost",
      "0.0.0.0",   "[::]",  "[::ffff:127.0.0.1]", name,         lan,         "[" + lan6 + "]"};
  for (const auto& host : mavo::test::ungelisteteHosts()) hosts.push_back(host);
  for (const auto& f : mavo::test::proxyfaelle(proxyAdresse, name)) {
    Proxyvariablen variablen(f.variablen);
    std::string zeile;
    for (const auto& [n, w] : f.variablen) zeile += n + "=" + w + " ";
    for (const auto& host : hosts) {
      const auto erwartet = host == name && f.nameUeberProxy ? ueberDenProxy : fremd(port);
      erwarteUeberall("http://" + host + ":" + std::to_string(port), erwartet, zeile + host);
      ASSERT_EQ(dienst.anfragen(), 0u) << zeile << host << ": " << dienst.protokoll();
    }
  }
  EXPECT_EQ(dienst.protokoll(), "");
}

// The user's own WebDAV share and Jellyfin server on this computer list and read at its addresses, with and
// without proxy variables. Once they stop and another user's program takes their ports, the same sources
// (their connections still pooled) send it nothing.
TEST(QuellenFremderLauscher, EigenerDienstJaFremderNein) {
  MAVO_IM_EIGENEN_NETZ();
  // The stopped servers' ends of their connections would wait out their time on the ports, and keep the other
  // user's program from listening there meanwhile: in this network they are dropped at once.
  {
    std::ofstream zeitwarten("/proc/sys/net/ipv4/tcp_max_tw_buckets");
    zeitwarten << 0;
    ASSERT_TRUE(zeitwarten.flush());
  }
  mavo::test::gibRechnernamen();
  mavo::test::GeschlossenerPort proxy;
  const std::string proxyAdresse = "http://127.0.0.1:" + std::to_string(proxy.port());
  const Variablen ohne{};
  const Variablen mit{{"http_proxy", proxyAdresse}, {"all_proxy", proxyAdresse}};
  const std::vector<std::string> hosts{"127.0.0.1", "127.1", "localhost", "0.0.0.0", "[::ffff:127.0.0.1]"};

  auto rclone = std::make_unique<test::RcloneDienst>(freigabe());
  auto jellyfin = std::make_unique<test::JellyfinErsatz>();
  richteJellyfinEin(*jellyfin);
  const int webdavPort = rclone->port(), jellyfinPort = jellyfin->port();
  std::vector<std::unique_ptr<WebDAVQuelle>> webdavQuellen;
  std::vector<std::unique_ptr<JellyfinQuelle>> jellyfinQuellen;
  for (const auto* variablen : {&ohne, &mit}) {
    Proxyvariablen gesetzt(*variablen);
    for (const auto& host : hosts) {
      const std::string wobei = (variablen->empty() ? "ohne Proxy " : "mit Proxy ") + host;
      auto& webdav = *webdavQuellen.emplace_back(std::make_unique<WebDAVQuelle>(
          "http://" + host + ":" + std::to_string(webdavPort), "", "u", "p", ""));
      try {
        webdav.oeffne({});
        const auto funde = webdav.filme("", {});
        ASSERT_EQ(funde.size(), 1u) << wobei;
        EXPECT_EQ(funde[0].pfad, "Filme/Film.mkv") << wobei;
        EXPECT_EQ(webdav.nebendateien(funde[0], {}).size(), 1u) << wobei;
        EXPECT_EQ(text(webdav.daten(funde[0].pfad, {3, 12}, {})), "alt des F") << wobei;
      } catch (const std::exception& e) {
        ADD_FAILURE() << wobei << " WebDAV: " << e.what();
      }
      auto& quelle = *jellyfinQuellen.emplace_back(std::make_unique<JellyfinQuelle>(
          "http://" + host + ":" + std::to_string(jellyfinPort), "anna", "geheim", "", ""));
      try {
        quelle.oeffne({});
        const auto funde = quelle.filme("", {});
        ASSERT_EQ(funde.size(), 1u) << wobei;
        EXPECT_EQ(text(quelle.daten(funde[0].pfad, {3, 12}, {})), "alt des F") << wobei;
      } catch (const std::exception& e) {
        ADD_FAILURE() << wobei << " Jellyfin: " << e.what();
      }
    }
  }

  // The user's servers stop; another user's program takes both ports.
  rclone.reset();
  jellyfin.reset();
  Fremddienst fremdesWebdav(standin, {.host = "::", .port = webdavPort});
  Fremddienst fremderJellyfin(standin, {.host = "::", .port = jellyfinPort});
  const Fund film("Filme/Film.mkv", "Film.mkv", std::nullopt, 16);
  for (const auto* variablen : {&ohne, &mit}) {
    Proxyvariablen gesetzt(*variablen);
    for (auto& webdav : webdavQuellen) {
      EXPECT_EQ(fehlschlag([&] { webdav->filme("", {}); }), fremd(webdavPort));
      EXPECT_EQ(fehlschlag([&] { webdav->nebendateien(film, {}); }), fremd(webdavPort));
      EXPECT_EQ(fehlschlag([&] { webdav->daten(film.pfad, {0, 16}, {}); }), fremd(webdavPort));
    }
    for (auto& quelle : jellyfinQuellen) {
      // Logged in before: the listing and the reads go out at once with the token.
      EXPECT_EQ(fehlschlag([&] { quelle->filme("", {}); }), fremd(jellyfinPort));
      EXPECT_EQ(fehlschlag([&] { quelle->daten("f1", {0, 16}, {}); }), fremd(jellyfinPort));
    }
  }
  EXPECT_EQ(fremdesWebdav.protokoll(), "");
  EXPECT_EQ(fremderJellyfin.protokoll(), "");
}

// Whether a stand-in process runs in this test's own process namespace (its name as the kernel keeps it).
bool standinLaeuft() {
  for (const auto& e : fs::directory_iterator("/proc")) {
    std::ifstream f(e.path() / "comm");
    std::string name;
    if (f && std::getline(f, name) && name == "mavo-bibliothek") return true;
  }
  return false;
}

// The port of a server that has just stopped, still held a moment longer (here by a socket of this user bound
// to it until the other user's program has tried it once and given up): that program takes it once it is
// free, as it does a port whose server's connections are still closing.
TEST(QuellenFremderLauscher, NimmtEinenPortSobaldErFreiIst) {
  MAVO_IM_EIGENEN_NETZ();
  const int halter = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(halter, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  ASSERT_EQ(::bind(halter, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(halter, reinterpret_cast<sockaddr*>(&a), &laenge), 0);
  const int port = ntohs(a.sin_port);
  std::thread gibFrei([halter] {
    bool gesehen = false;
    mavo::test::bisGilt([&] {
      const bool laeuft = standinLaeuft();
      gesehen = gesehen || laeuft;
      return gesehen && !laeuft;
    });
    ::close(halter);
  });
  std::optional<Fremddienst> dienst;
  EXPECT_NO_THROW(dienst.emplace(standin, Fremddienst::Vorgaben{.host = "::", .port = port}));
  gibFrei.join();
  EXPECT_TRUE(mavo::test::nimmtAn("127.0.0.1", port, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace mavo::quellen
