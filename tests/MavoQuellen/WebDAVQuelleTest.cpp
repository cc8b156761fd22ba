// The WebDAV source against rclone serving a tree made here (nine levels, an NFD name, natural order, side
// files), and against a bare server for what rclone does not show: the request itself, status refusals,
// redirects and the limit on the number of finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "MavoQuellen/WebDAVQuelle.hpp"
#include "RcloneDienst.hpp"
#include "RohServer.hpp"
#include "URLFehlerVon.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

using test::fehlerVon;

namespace fs = std::filesystem;
using test::RohAnfrage;
using test::RohServer;
using test::RohVerbindung;

const std::string amelieNfd = "Ame\xCC\x81lie.mkv";  // e + combining acute, as some systems store names

// Keeps the order of the finds, so comparing the result also checks the sorting.
std::vector<std::string> pfade(const std::vector<Fund>& funde) {
  std::vector<std::string> p;
  for (const auto& f : funde) p.push_back(f.pfad);
  return p;
}

// A real two-second film with H.264 and AAC, needed where bytes are compared or the file is
// probed; the other files of the tree hold a few characters of text.
fs::path film() {
  return mavo::test::medienDatei(
      "webdav-h264-aac.mkv", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-f", "lavfi",
                              "-i", "sine=frequency=440:duration=2:sample_rate=48000", "-pix_fmt", "yuv420p",
                              "-c:v", "libx264", "-c:a", "aac"});
}

// Tree and server are made once for the suite and shared by its tests, which only read from them.
// A test that added or removed files would change the listings the others expect.
class WebDAVRclone : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    wurzel_ = new fs::path(mavo::test::frischerOrdner("webdav-baum"));
    const fs::path& w = *wurzel_;
    // Creates the parent folders first, so a test file can be named by its full path below the
    // root.
    auto datei = [&](const fs::path& p, const std::string& inhalt = "x") {
      fs::create_directories((w / p).parent_path());
      mavo::test::schreibeDatei(w / p, inhalt);
    };
    fs::create_directories(w / "Filme");
    fs::copy_file(film(), w / "Filme" / "Film 2.mkv");
    // The names are chosen in contrast: 2 against 10 for natural order, upper against lower case,
    // a "%" that must survive encoding, and subtitles and texts that do or do not belong to "Film
    // 2.mkv".
    for (auto name : {"Film 10.mkv", "A.mkv", "b.mkv", "100%.mkv", "trailer.webm", "Film 2.de.srt",
                      "Film 2.srt", "Film 2.txt", "Andere.srt", "notiz.txt"})
      datei(fs::path("Filme") / name);
    datei(fs::path("Filme") / amelieNfd, "amelie");
    // A folder whose name starts like a side file of "Film 2.mkv". It is empty, so it adds nothing
    // to the film listings.
    fs::create_directories(w / "Filme" / "Film 2.srt.d");
    datei("Serien/X/Folge.mkv");
    datei("Serien/X/Folge.de.srt");
    fs::create_directories(w / "Serien" / "X" / "Folge.srt");
    fs::path tief;
    // Each level gets its own film, from t1/tief1.mkv down to t1/.../t9/tief9.mkv, so the listing
    // shows exactly at which depth the walk stops.
    for (int i = 1; i <= 9; ++i) {
      tief /= "t" + std::to_string(i);
      datei(tief / ("tief" + std::to_string(i) + ".mkv"));
    }
    dienst_ = new test::RcloneDienst(w);
  }
  static void TearDownTestSuite() {
    // Undone in reverse order of creation. wurzel_ is just the path object; deleting it leaves the
    // tree on disk.
    delete dienst_;
    delete wurzel_;
  }

  // Each call gives a new source, so no state passes from one to the next. The default password is
  // the one the server accepts together with "u"; pfad is the share folder below the server's
  // root.
  std::shared_ptr<WebDAVQuelle> quelle(const std::string& pfad = "", const std::string& kennwort = "p") {
    return std::make_shared<WebDAVQuelle>(dienst_->url(), pfad, "u", kennwort, "");
  }

  // Pointers, so that the tree and the server come into being in SetUpTestSuite and not during
  // static initialisation.
  static fs::path* wurzel_;
  static test::RcloneDienst* dienst_;
};
fs::path* WebDAVRclone::wurzel_ = nullptr;
test::RcloneDienst* WebDAVRclone::dienst_ = nullptr;

TEST_F(WebDAVRclone, GoldeneReihenfolgeMitTiefengrenze) {
  auto q = quelle();
  q->oeffne({});
  auto funde = q->filme();
  // Natural order without regard to case: "b.mkv" comes before "Film 2.mkv", which a plain byte
  // comparison would reverse, and "Film 2" before "Film 10".
  std::vector<std::string> golden{"Filme/100%.mkv",     "Filme/A.mkv",       "Filme/" + amelieNfd,
                                  "Filme/b.mkv",        "Filme/Film 2.mkv",  "Filme/Film 10.mkv",
                                  "Filme/trailer.webm", "Serien/X/Folge.mkv"};
  // Digits come before letters: "t1/t2/..." before "t1/tief1.mkv", so the deepest film comes first.
  std::vector<std::string> tiefe;
  std::string tief;
  for (int i = 1; i <= 8; ++i) {
    tief += "t" + std::to_string(i) + "/";
    tiefe.push_back(tief + "tief" + std::to_string(i) + ".mkv");
  }
  // The loop collects from shallow to deep, but the listing sorts the deepest first, hence the
  // reversed insertion.
  golden.insert(golden.end(), tiefe.rbegin(), tiefe.rend());
  EXPECT_EQ(pfade(funde), golden);  // tief9.mkv lies nine folders down: left out

  auto amelie = std::find_if(funde.begin(), funde.end(), [](const Fund& f) { return f.name == amelieNfd; });
  ASSERT_NE(amelie, funde.end());
  // The content "amelie" has six bytes. Reading it by the listed path shows that the decomposed
  // name goes back to the server unchanged.
  EXPECT_EQ(amelie->groesse, 6u);
  EXPECT_EQ(q->daten(amelie->pfad, {0, 6}, {}).span().size(), 6u);

  auto film2 = std::find_if(funde.begin(), funde.end(), [](const Fund& f) { return f.name == "Film 2.mkv"; });
  ASSERT_NE(film2, funde.end());
  EXPECT_EQ(film2->groesse, fs::file_size(film()));
  EXPECT_EQ(film2->behaelter, "mkv");
  // Listing does not probe a film, so an mkv stays unchecked, while the webm below is already
  // judged by its container.
  EXPECT_EQ(film2->eignung, Eignung::ungeprueft());
  EXPECT_TRUE(film2->geaendert);
  // Index 6 is trailer.webm in the golden order above.
  EXPECT_EQ(funde[6].eignung, Eignung::behaelter("webm"));
}

TEST_F(WebDAVRclone, UnterordnerUndFreigabepfad) {
  // The paths stay relative to the share, not to the sub-folder asked for, so they can be handed
  // to daten as they are.
  EXPECT_EQ(pfade(quelle()->filme("Serien", {})), std::vector<std::string>{"Serien/X/Folge.mkv"});
  // Slashes around the folder change nothing: the folder is not listed as its own member.
  EXPECT_EQ(pfade(quelle()->filme("/Serien//X/", {})), std::vector<std::string>{"Serien/X/Folge.mkv"});
  // A share folder below the server's root: paths are relative to it.
  EXPECT_EQ(pfade(quelle("Serien/X")->filme()), std::vector<std::string>{"Folge.mkv"});
}

TEST_F(WebDAVRclone, FalschesKennwort) {
  auto q = quelle("", "falsch");
  // The refusal surfaces in each operation by itself; filme and daten do not depend on an earlier
  // oeffne to report it.
  EXPECT_EQ(fehlerVon([&] { q->oeffne({}); }), URLFehlerArt::userAuthenticationRequired);
  EXPECT_EQ(fehlerVon([&] { q->filme(); }), URLFehlerArt::userAuthenticationRequired);
  EXPECT_EQ(fehlerVon([&] {
              q->daten("Filme/A.mkv", {0, 1}, {});
            }),
            URLFehlerArt::userAuthenticationRequired);
}

TEST_F(WebDAVRclone, BereichGleichDd) {
  auto q = quelle();
  // Ranges are half-open: {100, 1100} means 1000 bytes, from 100 up to and including 1099.
  for (auto [von, bis] : {std::pair<std::uint64_t, std::uint64_t>{0, 1}, {100, 1100}, {4000, 4099}}) {
    std::string dd;
    // The two iflag values make dd count skip and count in bytes; otherwise both would be blocks
    // of 4096.
    ASSERT_EQ(mavo::test::fuehreAus({"dd", "if=" + (*wurzel_ / "Filme" / "Film 2.mkv").string(), "bs=4096",
                                     "iflag=skip_bytes,count_bytes", "skip=" + std::to_string(von),
                                     "count=" + std::to_string(bis - von), "status=none"},
                                    &dd),
              0);
    auto daten = q->daten("Filme/Film 2.mkv", {von, bis}, {});
    EXPECT_EQ(std::string(daten.begin(), daten.end()), dd) << von;
  }
  // A "%" in a name comes back as it is and can be read.
  EXPECT_EQ(q->daten("Filme/100%.mkv", {0, 1}, {}).size(), 1u);
  EXPECT_EQ(fehlerVon([&] { q->daten("Filme/fehlt.mkv", {0, 1}, {}); }), URLFehlerArt::badServerResponse);
}

TEST_F(WebDAVRclone, Nebendateien) {
  auto q = quelle();
  // The find is built by hand, so the search needs no listing beforehand.
  auto neben = q->nebendateien(Fund("Filme/Film 2.mkv", "Film 2.mkv", std::nullopt, 1), {});
  // A set, because the order of the side files is not part of what is tested.
  std::set<std::string> namen;
  for (const auto& n : neben) {
    namen.insert(n.pfad);
    EXPECT_EQ(n.eignung, Eignung::ungeprueft());
    EXPECT_EQ(n.behaelter, "srt");
  }
  // "Film 2.txt" has the right stem but is no subtitle, "Andere.srt" is one for another name, and
  // "Film 2.srt.d" is a folder.
  EXPECT_EQ(namen, (std::set<std::string>{"Filme/Film 2.de.srt", "Filme/Film 2.srt"}));

  auto folge = q->nebendateien(Fund("Serien/X/Folge.mkv", "Folge.mkv", std::nullopt, 1), {});
  ASSERT_EQ(folge.size(), 1u);  // the folder Folge.srt is no side file
  EXPECT_EQ(folge[0].pfad, "Serien/X/Folge.de.srt");
  EXPECT_EQ(folge[0].name, "Folge.de.srt");
}

TEST_F(WebDAVRclone, PruefungLiestDenFilmUeberDasNetz) {
  // Held through the base class, so that listing and checking run through the common interface.
  std::shared_ptr<Quelle> q = quelle();
  auto funde = q->filme("Filme", {});
  auto film2 = std::find_if(funde.begin(), funde.end(), [](const Fund& f) { return f.name == "Film 2.mkv"; });
  ASSERT_NE(film2, funde.end());
  // The same film is unchecked in a listing; pruefe has to read its content over the network to
  // reach this verdict.
  EXPECT_EQ(q->pruefe(*film2), Eignung::spielt());
}

// --- a bare server for what rclone does not show ---

std::string multistatus(const std::vector<std::pair<std::string, bool>>& glieder) {
  // Each member is an href and whether it is a folder. Names, lengths and dates are absent, so the
  // source must manage with the href alone.
  std::string xml = "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
  for (const auto& [href, ordner] : glieder)
    xml += "<D:response><D:href>" + href + "</D:href><D:propstat><D:prop><D:resourcetype>" +
           (ordner ? "<D:collection/>" : "") + "</D:resourcetype></D:prop></D:propstat></D:response>";
  return xml + "</D:multistatus>";
}

TEST(WebDAVQuelle, ListingAnfrage) {
  RohServer server([](const RohAnfrage&, RohVerbindung& v) {
    v.antworte(207, multistatus({{"/dav/", true}}));
  });
  WebDAVQuelle q(server.url("/dav"), "", "u", "p", "");
  q.oeffne({});
  auto a = server.anfragen();
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].methode, "PROPFIND");
  EXPECT_EQ(a[0].ziel, "/dav");
  EXPECT_EQ(a[0].feld("Depth"), "1");
  EXPECT_EQ(a[0].feld("Content-Type"), "application/xml");
  // Base64 of "u:p".
  EXPECT_EQ(a[0].feld("Authorization"), "Basic dTpw");
  EXPECT_EQ(a[0].koerper.size(), 172u);
  EXPECT_EQ(
      a[0].koerper,
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<d:propfind xmlns:d=\"DAV:\"><d:prop>\n"
      "<d:resourcetype/><d:getcontentlength/><d:getlastmodified/><d:displayname/>\n</d:prop></d:propfind>");
  // Without a user nothing is sent for authentication, even though a password is set. The request
  // is the second one on the same server, hence index 1.
  WebDAVQuelle ohne(server.url("/dav"), "", "", "p", "");
  ohne.oeffne({});
  EXPECT_FALSE(server.anfragen()[1].feld("Authorization"));
}

TEST(WebDAVQuelle, StatusDesListings) {
  struct Fall {
    int status;
    URLFehlerArt art;
  };
  // Even 200 is refused, although the body is a well-formed multistatus: the status decides before
  // the content does. 403 counts as a login problem just like 401.
  for (auto [status, art] :
       {Fall{200, URLFehlerArt::badServerResponse}, Fall{401, URLFehlerArt::userAuthenticationRequired},
        Fall{403, URLFehlerArt::userAuthenticationRequired}, Fall{404, URLFehlerArt::badServerResponse},
        Fall{500, URLFehlerArt::badServerResponse}}) {
    RohServer server([status](const RohAnfrage&, RohVerbindung& v) { v.antworte(status, multistatus({})); });
    WebDAVQuelle q(server.url("/"), "", "u", "p", "");
    EXPECT_EQ(fehlerVon([&] { q.oeffne({}); }), art) << status;
  }
}

TEST(WebDAVQuelle, TieferFehlerBeendetDenGanzenGang) {
  // The root has already delivered a.mkv when the sub-folder fails. The error must still reach the
  // caller, since a partial list would look like a complete one.
  RohServer server([](const RohAnfrage& a, RohVerbindung& v) {
    if (a.ziel == "/")
      v.antworte(207, multistatus({{"/", true}, {"/a.mkv", false}, {"/kaputt/", true}}));
    else
      v.antworte(500, "");
  });
  WebDAVQuelle q(server.url("/"), "", "", "", "");
  EXPECT_EQ(fehlerVon([&] { q.filme(); }), URLFehlerArt::badServerResponse);
}

TEST(WebDAVQuelle, UmleitungZuAnderemPortOhneAnmeldung) {
  RohServer ziel([](const RohAnfrage&, RohVerbindung& v) {
    v.antworte(207, multistatus({{"/x.mkv", false}}));
  });
  // ziel is captured by reference and declared first, so it outlives the server that redirects to
  // it.
  RohServer server(
      [&](const RohAnfrage&, RohVerbindung& v) { v.antworte(302, "", {"Location: " + ziel.url("/")}); });
  WebDAVQuelle q(server.url("/"), "", "u", "geheim", "");
  EXPECT_EQ(pfade(q.filme()), std::vector<std::string>{"x.mkv"});
  ASSERT_EQ(ziel.anfragen().size(), 1u);
  // The redirect has to repeat PROPFIND, not turn into a GET, and the login must stay with the
  // first server: another port is another origin.
  EXPECT_EQ(ziel.anfragen()[0].methode, "PROPFIND");
  EXPECT_FALSE(ziel.anfragen()[0].feld("Authorization"));
}

// N films in one folder, listed in falling order: at the limit the walk stops at once, keeps the listing
// order and lists no further folder; below it, everything comes sorted.
TEST(WebDAVQuelle, GrenzeVonZwanzigtausendFunden) {
  for (std::size_t anzahl : {std::size_t{20001}, std::size_t{20000}, std::size_t{19999}}) {
    std::vector<std::pair<std::string, bool>> glieder{{"/", true}};
    // Falling numbers make listing order and sorted order opposite, so the result shows whether it
    // was sorted.
    for (std::size_t i = anzahl; i > 0; --i) glieder.emplace_back("/f" + std::to_string(i) + ".mkv", false);
    // Listed after the films. A walk that went on past the limit would show up as a second
    // request.
    if (anzahl >= 20000) glieder.emplace_back("/spaeter/", true);
    const std::string xml = multistatus(glieder);
    RohServer server([&](const RohAnfrage& a, RohVerbindung& v) {
      v.antworte(207, a.ziel == "/" ? xml : multistatus({{"/spaeter/", true}, {"/spaeter/z.mkv", false}}));
    });
    WebDAVQuelle q(server.url("/"), "", "", "", "");
    auto funde = q.filme();
    if (anzahl >= 20000) {
      ASSERT_EQ(funde.size(), 20000u) << anzahl;
      EXPECT_EQ(funde.front().pfad, "f" + std::to_string(anzahl) + ".mkv");
      // With 20001 films the last one kept is f2, with 20000 it is f1.
      EXPECT_EQ(funde.back().pfad, "f" + std::to_string(anzahl - 19999) + ".mkv");
      EXPECT_EQ(server.anfragen().size(), 1u);
    } else {
      ASSERT_EQ(funde.size(), anzahl);
      // Sorted by number, so that f2 comes before f10 and index i holds f(i + 1).
      for (std::size_t i = 0; i < anzahl; ++i) ASSERT_EQ(funde[i].pfad, "f" + std::to_string(i + 1) + ".mkv");
    }
  }
}

TEST(WebDAVQuelle, GangGehtZuerstInDenZuletztGelistetenOrdner) {
  // Folders still to visit are taken from the end, so "/b" is asked before "/a". The slash at the
  // end of the listed href is gone in the request, and the sub-folders name just themselves, which
  // ends the walk.
  RohServer server([](const RohAnfrage& a, RohVerbindung& v) {
    if (a.ziel == "/")
      v.antworte(207, multistatus({{"/", true}, {"/a/", true}, {"/b/", true}}));
    else
      v.antworte(207, multistatus({{a.ziel, true}}));
  });
  WebDAVQuelle q(server.url("/"), "", "", "", "");
  EXPECT_TRUE(q.filme().empty());
  auto a = server.anfragen();
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].ziel, "/b");
  EXPECT_EQ(a[2].ziel, "/a");
}

TEST(WebDAVQuelle, PunktsegmentOhneAnfrageAbgelehnt) {
  // The server would answer whatever it is asked, so its empty request list proves that the path
  // is refused before anything is sent.
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "x"); });
  WebDAVQuelle q(server.url("/dav"), "", "", "", "");
  EXPECT_EQ(fehlerVon([&] { q.daten("../etc/passwd", {0, 1}, {}); }), URLFehlerArt::badURL);
  // "a/.." would lead back to the base itself and is refused all the same.
  EXPECT_EQ(fehlerVon([&] { q.filme("a/..", {}); }), URLFehlerArt::badURL);
  EXPECT_TRUE(server.anfragen().empty());
}

}  // namespace
}  // namespace mavo::quellen
