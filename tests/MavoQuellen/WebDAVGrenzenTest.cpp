// The WebDAV source against shares built to exhaust it: replies nested without end or larger than any
// listing, a share of 200,000 empty folders and one whose folders never end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "MavoQuellen/WebDAVQuelle.hpp"
#include "RohServer.hpp"
#include "URLFehlerVon.hpp"

namespace mavo::quellen {
namespace {

using test::fehlerVon;

using test::RohAnfrage;
using test::RohServer;
using test::RohVerbindung;

std::string antwort(const std::string& href, bool ordner) {
  return "<d:response><d:href>" + href + "</d:href><d:propstat><d:prop><d:resourcetype>" +
         (ordner ? "<d:collection/>" : "") + "</d:resourcetype><d:getcontentlength>1</d:getcontentlength>" +
         "</d:prop></d:propstat></d:response>";
}

// A listing of the folder `ziel` (as requested, "/dav/..." with or without a trailing "/") with sub-folders
// and films.
std::string liste(std::string ordner, int unterordner, int filme) {
  if (!ordner.ends_with('/')) ordner += '/';
  std::string xml = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)" + antwort(ordner, true);
  for (int i = 0; i < unterordner; ++i) xml += antwort(ordner + "o" + std::to_string(i) + "/", true);
  for (int i = 0; i < filme; ++i) xml += antwort(ordner + "film" + std::to_string(i) + ".mkv", false);
  return xml + "</d:multistatus>";
}

std::string verschachtelt(std::size_t groesse) {
  std::string xml = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)" + antwort("/dav/a.mkv", false);
  while (xml.size() < groesse) xml += "<d:prop>";
  return xml;
}

TEST(WebDAVGrenzen, VerschachtelteOderRiesigeAntwortIstBeschaedigt) {
  for (std::size_t groesse : {std::size_t{20} << 20, std::size_t{119} << 20}) {
    const std::string koerper = verschachtelt(groesse);
    RohServer server([&](const RohAnfrage&, RohVerbindung& v) { v.antworte(207, koerper); });
    WebDAVQuelle quelle(server.url("/dav"), "", "", "", "");
    EXPECT_EQ(fehlerVon([&] { quelle.oeffne({}); }), URLFehlerArt::badServerResponse) << groesse;
  }
  // Read on its own, the reply gives what came before the nesting, and says that it stopped there.
  bool zuTief = false;
  auto eintraege = WebDAVQuelle::parse(verschachtelt(100000), "http://h/dav", "", &zuTief);
  EXPECT_TRUE(zuTief);
  ASSERT_EQ(eintraege.size(), 1u);
  EXPECT_EQ(eintraege[0].pfad, "a.mkv");
  zuTief = true;
  EXPECT_EQ(WebDAVQuelle::parse(liste("/dav/", 2, 1), "http://h/dav", "", &zuTief).size(), 3u);
  EXPECT_FALSE(zuTief);
}

// 200 folders of 1000 empty folders each, a film in each of the 200: the walk lists at most its bound of
// folders and hands over what it found, unsorted.
TEST(WebDAVGrenzen, ZweihunderttausendLeereOrdner) {
  std::atomic<std::size_t> anfragen{0};
  RohServer server([&](const RohAnfrage& a, RohVerbindung& v) {
    ++anfragen;
    const auto tiefe = std::count(a.ziel.begin() + 1, a.ziel.end() - (a.ziel.ends_with('/') ? 1 : 0), '/');
    v.antworte(207, tiefe == 0   ? liste(a.ziel, 200, 0)
                    : tiefe == 1 ? liste(a.ziel, 1000, 1)
                                 : liste(a.ziel, 0, 0));
  });
  WebDAVQuelle quelle(server.url("/dav"), "", "", "", "");
  auto funde = quelle.filme({});
  EXPECT_EQ(anfragen.load(), WebDAVQuelle::hoechstensOrdner);
  EXPECT_FALSE(funde.empty());
  // Depth first from the last folder listed: its film comes first, not the one sorting first.
  EXPECT_EQ(funde.front().pfad, "o199/film0.mkv");
}

// Every folder holds 30 folders and a film, without end: the walk ends at its bound of folders with the
// films of the folders it listed.
TEST(WebDAVGrenzen, EndloseOrdner) {
  std::atomic<std::size_t> anfragen{0};
  RohServer server([&](const RohAnfrage& a, RohVerbindung& v) {
    ++anfragen;
    v.antworte(207, liste(a.ziel, 30, 1));
  });
  WebDAVQuelle quelle(server.url("/dav"), "", "", "", "");
  auto funde = quelle.filme({});
  EXPECT_EQ(anfragen.load(), WebDAVQuelle::hoechstensOrdner);
  EXPECT_EQ(funde.size(), WebDAVQuelle::hoechstensOrdner);
}

}  // namespace
}  // namespace mavo::quellen
