// The Jellyfin source against the stand-in server on 127.0.0.1: the Authorization field, login, listing,
// ranged reads, refused answers, redirects, and that no secret shows in an error or on standard error.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "JellyfinErsatz.hpp"
#include "MavoModel/Json.hpp"
#include "MavoPlattform/Http.hpp"
#include "MavoQuellen/JellyfinQuelle.hpp"
#include "URLFehlerVon.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

using nlohmann::json;
using test::JellyfinErsatz;

// The header as the login sends it, without a token. erwarteterKopf replaces {ID} with the real
// device id.
const std::string ohneToken =
    "MediaBrowser Client=\"Mavo Pro\", Device=\"Mac\", DeviceId=\"{ID}\", Version=\"0.2\"";
// Compared as a whole with the request target, so the order of the parameters and the unencoded
// commas are part of the expectation.
const std::string listenAbfrage =
    "IncludeItemTypes=Movie,Episode&Recursive=true&Fields=Path,MediaSources"
    "&SortBy=SeriesSortName,ParentIndexNumber,IndexNumber,SortName";

// The device id goes to the user defaults: never the user's own, one folder per test process.
void eigeneVoreinstellungen() {
  // The variable has to be set before the device id is first asked for, and only once, so that all
  // tests of the process keep the same folder.
  static std::once_flag einmal;
  std::call_once(
      einmal, [] { ::setenv("XDG_CONFIG_HOME", mavo::test::frischerOrdner("jellyfin-konfig").c_str(), 1); });
}

std::string erwarteterKopf(const std::string& token = {}) {
  // The braces are escaped because a regex reads them as a repeat count.
  std::string k = std::regex_replace(ohneToken, std::regex("\\{ID\\}"), JellyfinQuelle::geraeteKennung());
  // The token is the last parameter; with an empty one the parameter is left out entirely, not
  // sent as Token="".
  if (!token.empty()) k += ", Token=\"" + token + "\"";
  return k;
}

std::string inhalt(std::size_t n) {
  std::string s(n, '\0');
  // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts it, so byte 0 is 0 but byte
  // 256 is 1, and a slice from a wrong offset is noticed.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

std::string text(const remux::Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

class Jellyfin : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so each one starts with a fresh server and an
  // empty log. The film states container and size in MediaSources; the episode has only a path, so
  // its container must come from the file extension.
  void SetUp() override {
    eigeneVoreinstellungen();
    server.titel = json::array({
        {{"Id", "f1"},
         {"Name", "Film"},
         {"Type", "Movie"},
         {"MediaSources", {{{"Container", "mkv"}, {"Size", 4096}}}}},
        {{"Id", "e1"},
         {"Name", "Pilot"},
         {"Type", "Episode"},
         {"SeriesName", "Serie"},
         {"ParentIndexNumber", 1},
         {"IndexNumber", 1},
         {"Path", "/medien/Serie/S01E01.mp4"}},
    });
  }

  std::shared_ptr<JellyfinQuelle> quelle(std::string kennwort = "geheim", std::string schluessel = {}) {
    return std::make_shared<JellyfinQuelle>(server.basis(), "anna", std::move(kennwort),
                                            std::move(schluessel), "Zuhause");
  }

  JellyfinErsatz server;
};

TEST_F(Jellyfin, KopfOhneUndMitTokenUndAbfrageInReihenfolge) {
  auto q = quelle();
  // Opening logs in and learns the user id, which the listing needs for its path. Hence exactly
  // two requests, in this order.
  q->oeffne({});
  auto funde = q->filme();
  auto log = server.protokoll();
  ASSERT_EQ(log.size(), 2u);

  EXPECT_EQ(log[0].methode, "POST");
  EXPECT_EQ(log[0].ziel, "/Users/AuthenticateByName");
  EXPECT_EQ(log[0].kopfzeile("Authorization"), erwarteterKopf());
  EXPECT_EQ(log[0].kopfzeile("Content-Type"), "application/json");
  ASSERT_EQ(server.anmeldeKoerper().size(), 1u);
  // Compared as parsed JSON, so key order and spacing of the body do not matter.
  EXPECT_EQ(json::parse(server.anmeldeKoerper()[0]), (json{{"Username", "anna"}, {"Pw", "geheim"}}));

  EXPECT_EQ(log[1].methode, "GET");
  EXPECT_EQ(log[1].ziel, "/Users/nutzer-1/Items?" + listenAbfrage);
  EXPECT_EQ(log[1].kopfzeile("Authorization"), erwarteterKopf("tok-0815"));
  // Only the login carries a Content-Type, and nothing asks for a range here.
  EXPECT_FALSE(log[1].hatKopfzeile("Content-Type"));
  EXPECT_FALSE(log[1].hatKopfzeile("Range"));

  EXPECT_EQ(q->zugangsschluessel(), "tok-0815");
  ASSERT_EQ(funde.size(), 2u);
  EXPECT_EQ(funde[0], Fund("f1", "Film", "mkv", 4096));
  // An episode's name is put together from series, season and episode number, and title. "mp4" is
  // taken from the path, and the size is 0 because the item states none.
  EXPECT_EQ(funde[1], Fund("e1", "Serie \u00B7 S1E1 \u00B7 Pilot", "mp4", 0));
}

TEST_F(Jellyfin, GeraeteKennungIstEineUuidUndGespeichert) {
  // Upper-case hex digits in groups of 8-4-4-4-12, which with the dashes makes 36 characters.
  const auto& id = JellyfinQuelle::geraeteKennung();
  EXPECT_TRUE(
      std::regex_match(id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
      << id;
  EXPECT_EQ(plattform::Voreinstellungen::standard().text(JellyfinQuelle::geraeteSchluessel), id);
  EXPECT_EQ(JellyfinQuelle::kennungKopf(), erwarteterKopf());
  // An empty token means the same as none: the header is the plain device header.
  EXPECT_EQ(JellyfinQuelle::autorisierung(""), erwarteterKopf());
  EXPECT_EQ(JellyfinQuelle::autorisierung("t"), erwarteterKopf("t"));
}

TEST(JellyfinKennung, GespeicherteKennungGiltUnveraendert) {
  const auto ordner = mavo::test::frischerOrdner("jellyfin-kennung");
  plattform::Voreinstellungen v(ordner / "defaults.json");
  // Deliberately not a UUID: a stored id is taken over as long as it can stand in the header,
  // whatever its form.
  v.setzeText(JellyfinQuelle::geraeteSchluessel, "meine-kennung");
  EXPECT_EQ(JellyfinQuelle::geraeteKennung(v), "meine-kennung");

  // No text, an empty text or one that cannot stand in the header: a new id, stored.
  for (auto vorher : {json(), json(""), json(42), json("a\"b"), json("a\r\nb")}) {
    plattform::Voreinstellungen w(ordner / "andere.json");
    // The null case matches neither this line nor the next, so nothing is stored and the key is
    // missing.
    if (vorher.is_string()) w.setzeText(JellyfinQuelle::geraeteSchluessel, vorher.get<std::string>());
    // A number under the key must not be taken for an id, although "42" could stand in the header.
    if (vorher.is_number()) w.setzeZahl(JellyfinQuelle::geraeteSchluessel, 42);
    const auto neu = JellyfinQuelle::geraeteKennung(w);
    EXPECT_EQ(neu.size(), 36u);
    EXPECT_EQ(w.text(JellyfinQuelle::geraeteSchluessel), neu);
    // The second call has to find the id stored by the first instead of making another one.
    EXPECT_EQ(JellyfinQuelle::geraeteKennung(w), neu);
    // The rounds share one file, so the key is removed to let the next one start without an id.
    w.entferne(JellyfinQuelle::geraeteSchluessel);
  }
}

// Run only as a child of the test below: prints the device id the source sends.
TEST(JellyfinKindprozess, DISABLED_ZeigtGesendeteGeraeteKennung) {
  JellyfinErsatz server;
  JellyfinQuelle q(server.basis(), "anna", "geheim", "", "");
  q.oeffne({});
  std::smatch m;
  const auto kopf = server.protokoll().at(0).kopfzeile("Authorization");
  ASSERT_TRUE(std::regex_search(kopf, m, std::regex("DeviceId=\"([^\"]*)\"")));
  // The parent searches the output for exactly this form, line end included; change both together.
  std::printf("GERAET=%s\n", m[1].str().c_str());
}

TEST(JellyfinKennung, GleichUeberZweiProzesse) {
  const auto ordner = mavo::test::frischerOrdner("jellyfin-zwei-prozesse");
  // On Linux this link names the running test binary, so the child is the same build.
  const auto selbst = std::filesystem::read_symlink("/proc/self/exe").string();
  // Starts the binary with only the disabled test and returns the id it prints. That test does not
  // call eigeneVoreinstellungen, so the folder given here stays in force, and both runs share it.
  auto lauf = [&] {
    std::string ausgabe;
    EXPECT_EQ(mavo::test::fuehreAus(
                  {"env", "XDG_CONFIG_HOME=" + ordner.string(), selbst, "--gtest_also_run_disabled_tests",
                   "--gtest_filter=JellyfinKindprozess.DISABLED_ZeigtGesendeteGeraeteKennung"},
                  &ausgabe),
              0)
        << ausgabe;
    std::smatch m;
    EXPECT_TRUE(std::regex_search(ausgabe, m, std::regex("GERAET=([0-9A-F-]{36})\n"))) << ausgabe;
    // Without a match the result has size 0 and an empty string is returned.
    return m.size() > 1 ? m[1].str() : std::string();
  };
  const auto erste = lauf();
  const auto zweite = lauf();
  // Two failed runs would both give an empty string and so count as equal.
  EXPECT_FALSE(erste.empty());
  EXPECT_EQ(erste, zweite);
  // The id must lie in the folder handed to the children, which also shows that they did not use
  // another store.
  plattform::Voreinstellungen gespeichert(ordner / "MavoPro" / "defaults.json");
  EXPECT_EQ(gespeichert.text(JellyfinQuelle::geraeteSchluessel), erste);
}

TEST_F(Jellyfin, ZweiQuellenSendenDieselbeKennung) {
  JellyfinErsatz zweiter;
  quelle()->oeffne({});
  JellyfinQuelle(zweiter.basis(), "anna", "geheim", "", "").oeffne({});
  // Both logins go out without a token, so the whole headers can be compared, not just the ids.
  EXPECT_EQ(server.protokoll().at(0).kopfzeile("Authorization"),
            zweiter.protokoll().at(0).kopfzeile("Authorization"));
}

TEST_F(Jellyfin, OeffnenMitTokenOhneBenutzerMeldetSichAn) {
  // A token alone is not enough: the listing path needs the user id, which only a login supplies.
  auto q = quelle("geheim", "alter-token");
  q->oeffne({});
  auto log = server.protokoll();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].ziel, "/Users/AuthenticateByName");
  // The login still carries the old token; the one from the answer replaces it afterwards.
  EXPECT_EQ(log[0].kopfzeile("Authorization"), erwarteterKopf("alter-token"));
  EXPECT_EQ(q->zugangsschluessel(), "tok-0815");

  // Token and user id held: opening again asks nothing; closing keeps both.
  q->schliesse();
  // No request may follow here, so the log stays at the single login.
  q->oeffne({});
  EXPECT_EQ(server.protokoll().size(), 1u);
  EXPECT_EQ(q->zugangsschluessel(), "tok-0815");
}

TEST_F(Jellyfin, ListeOhneBenutzerMeldetSichZuerstAn) {
  auto q = quelle();
  // Called without oeffne: the first listing logs in by itself, the second reuses the user id.
  // That makes one login and two listings.
  EXPECT_EQ(q->filme().size(), 2u);
  EXPECT_EQ(q->filme().size(), 2u);
  auto log = server.protokoll();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].ziel, "/Users/AuthenticateByName");
  EXPECT_EQ(log[1].pfad, "/Users/nutzer-1/Items");
  EXPECT_EQ(log[2].pfad, "/Users/nutzer-1/Items");
}

TEST_F(Jellyfin, ElternkennungAlsLetztesAbfrageglied) {
  auto q = quelle();
  // Slash, space and ampersand have to be encoded. A bare "&" would end the value and begin a new
  // parameter.
  q->filme("ordner/1 & 2", {});
  EXPECT_EQ(server.protokoll().back().ziel,
            "/Users/nutzer-1/Items?" + listenAbfrage + "&ParentId=ordner%2F1%20%26%202");
  // An empty parent id leaves the parameter out instead of sending it without a value.
  q->filme("", {});
  EXPECT_EQ(server.protokoll().back().ziel, "/Users/nutzer-1/Items?" + listenAbfrage);
}

TEST_F(Jellyfin, BenutzerkennungAlsEinSegment) {
  server.benutzerID = "a/b c";
  auto q = quelle();
  q->filme();
  EXPECT_EQ(server.protokoll().back().ziel, "/Users/a%2Fb%20c/Items?" + listenAbfrage);
}

TEST_F(Jellyfin, BasisMitPfadUndSchraegstrich) {
  // A server behind a path prefix: requests go below it, with one slash between.
  httplib::Server vorne;
  // Filled by the handler on a server thread, hence the mutex. The checks below read it without a
  // lock because the thread has been joined by then.
  std::vector<std::string> ziele;
  std::mutex m;
  vorne.Post("/jf/Users/AuthenticateByName", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m);
    ziele.push_back(req.target);
    res.set_content(R"({"AccessToken":"t","User":{"Id":"u"}})", "application/json");
  });
  vorne.set_keep_alive_max_count(1);
  const int port = vorne.bind_to_any_port("127.0.0.1");
  // The port is bound before the thread starts, so its number is known here. The wait below makes
  // sure that the later stop() meets a running server.
  std::thread faden([&] { vorne.listen_after_bind(); });
  while (!vorne.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  JellyfinQuelle q("http://127.0.0.1:" + std::to_string(port) + "/jf/", "anna", "x", "", "");
  // Catches an exception on the spot. If it left the test here, the unjoined thread's destructor
  // would end the process.
  EXPECT_NO_THROW(q.oeffne({}));
  vorne.stop();
  faden.join();
  ASSERT_EQ(ziele.size(), 1u);
  EXPECT_EQ(ziele[0], "/jf/Users/AuthenticateByName");
}

TEST_F(Jellyfin, AnmeldefehlerUndUnveraenderterToken) {
  EXPECT_EQ(test::fehlerVon([&] { quelle("falsch")->oeffne({}); }), URLFehlerArt::userAuthenticationRequired);

  // A 403 counts as a bad response here, unlike in a ranged read. The 204 shows that only a 200 is
  // accepted as a login.
  for (int status : {403, 404, 500, 204}) {
    server.aendere([&](JellyfinErsatz& s) { s.anmeldeAntwort = {{status, "{}"}}; });
    EXPECT_EQ(test::fehlerVon([&] { quelle()->oeffne({}); }), URLFehlerArt::badServerResponse) << status;
  }

  // A 200 that carries no token and user is an unexpected answer like the others, with its German sentence
  // rather than the decoder's English.
  for (std::string koerper :
       {R"({"AccessToken":"neu"})", R"({"AccessToken":"neu","User":{"Id":5}})", R"({"User":{"Id":"u"}})",
        R"({"AccessToken":null,"User":{"Id":"u"}})", "[]", "kein json"}) {
    server.aendere([&](JellyfinErsatz& s) { s.anmeldeAntwort = {{200, koerper}}; });
    // Starts with a token, so a half-finished takeover shows: some of the bodies offer "neu"
    // without a usable user id, and "alt" must stay.
    auto q = quelle("geheim", "alt");
    try {
      q->oeffne({});
      // Unlike FAIL, this carries on with the remaining bodies.
      ADD_FAILURE() << "no error: " << koerper;
    } catch (const URLFehler& f) {
      EXPECT_EQ(f.art(), URLFehlerArt::badServerResponse) << koerper;
      EXPECT_STREQ(f.what(), "Der Server hat unerwartet geantwortet.") << koerper;
    } catch (const std::exception& f) {
      ADD_FAILURE() << koerper << ": " << f.what();
    }
    EXPECT_EQ(q->zugangsschluessel(), "alt");
    // Still no user id: the next listing logs in again.
    server.aendere([&](JellyfinErsatz& s) { s.anmeldeAntwort.reset(); });
    EXPECT_EQ(q->filme().size(), 2u);
    EXPECT_EQ(q->zugangsschluessel(), "tok-0815");
  }
}

TEST_F(Jellyfin, Liste401IstServerfehlerOhneNeueAnmeldung) {
  auto q = quelle();
  q->oeffne({});
  server.aendere([](JellyfinErsatz& s) { s.listenAntwort = {{401, ""}}; });
  // A refused listing does not ask for credentials and does not log in again; the log below holds
  // one login and two listings.
  EXPECT_EQ(test::fehlerVon([&] { q->filme(); }), URLFehlerArt::badServerResponse);
  server.aendere([](JellyfinErsatz& s) { s.listenAntwort = {{500, ""}}; });
  EXPECT_EQ(test::fehlerVon([&] { q->filme(); }), URLFehlerArt::badServerResponse);
  auto log = server.protokoll();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].pfad, "/Users/nutzer-1/Items");
  EXPECT_EQ(log[2].pfad, "/Users/nutzer-1/Items");
}

TEST_F(Jellyfin, UnlesbareListeIstLeer) {
  // The item has nothing but an id. A 200 that cannot be read as a listing gives an empty list,
  // not an error.
  server.aendere([](JellyfinErsatz& s) { s.listenAntwort = {{200, R"({"Items":[{"Id":"1"}]})"}}; });
  EXPECT_TRUE(quelle()->filme().empty());
}

TEST_F(Jellyfin, BereichLesenUndKennungAlsEinSegment) {
  const auto datei = inhalt(10000);
  server.dateien["a/b"] = datei;
  auto q = quelle();
  q->oeffne({});
  // Start and end of a half-open range: {100, 200} goes out as "bytes=100-199".
  EXPECT_EQ(text(q->daten("a/b", {100, 200}, {})), datei.substr(100, 100));
  EXPECT_EQ(text(q->daten("a/b", {0, 1}, {})), datei.substr(0, 1));
  // This reader takes offset and length, not start and end: 9990 and 10 become "bytes=9990-9999".
  EXPECT_EQ(text(q->quelle(Fund("a/b", "x.mkv", std::nullopt, 10000)).lies(9990, 10)), datei.substr(9990));

  auto log = server.protokoll();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].methode, "GET");
  EXPECT_EQ(log[1].ziel, "/Videos/a%2Fb/stream?static=true");
  EXPECT_EQ(log[1].kopfzeile("Range"), "bytes=100-199");
  EXPECT_EQ(log[1].kopfzeile("Authorization"), erwarteterKopf("tok-0815"));
  EXPECT_EQ(log[2].kopfzeile("Range"), "bytes=0-0");
  EXPECT_EQ(log[3].kopfzeile("Range"), "bytes=9990-9999");
}

TEST_F(Jellyfin, ServerOhneBereichLiefertDenAusschnitt) {
  const auto datei = inhalt(300000);
  server.dateien["f1"] = datei;
  server.bereichIgnorieren = true;
  auto q = quelle();
  q->oeffne({});
  EXPECT_EQ(text(q->daten("f1", {1000, 1016}, {})), datei.substr(1000, 16));
  // The range ends 100 bytes past the file, so only the last 10 bytes come back.
  EXPECT_EQ(text(q->daten("f1", {299990, 300100}, {})), datei.substr(299990));
}

TEST_F(Jellyfin, LesenMeldetSichNieAn) {
  server.dateien["f1"] = inhalt(100);
  auto q = quelle();
  // Not opened yet, so there is no token and the server refuses. The read reports that instead of
  // logging in, as the log below confirms.
  EXPECT_EQ(test::fehlerVon([&] { q->daten("f1", {0, 10}, {}); }), URLFehlerArt::userAuthenticationRequired);
  q->oeffne({});
  EXPECT_EQ(test::fehlerVon([&] { q->daten("fehlt", {0, 10}, {}); }), URLFehlerArt::badServerResponse);
  auto log = server.protokoll();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].pfad, "/Videos/f1/stream");
  EXPECT_EQ(log[0].kopfzeile("Authorization"), erwarteterKopf());
  EXPECT_EQ(log[1].pfad, "/Users/AuthenticateByName");
  EXPECT_EQ(log[2].pfad, "/Videos/fehlt/stream");
}

TEST_F(Jellyfin, PunktkennungenWerdenAbgewiesen) {
  auto q = quelle();
  q->oeffne({});
  // As a path segment these would address something else: "/Videos/../stream" normalises to
  // "/stream". They are refused before a request is made, so the log keeps only the login.
  for (std::string id : {".", "..", ""})
    EXPECT_EQ(test::fehlerVon([&] { q->daten(id, {0, 10}, {}); }), URLFehlerArt::badURL) << id;
  EXPECT_EQ(server.protokoll().size(), 1u);
  // A dot in a longer id is an ordinary character.
  server.dateien["..a"] = "xyz";
  EXPECT_EQ(text(q->daten("..a", {0, 3}, {})), "xyz");
}

TEST_F(Jellyfin, TokenFolgtKeinerUmleitungZuAndererHerkunft) {
  JellyfinErsatz anderer;
  // The same token as on the first server: had it been passed along, the read would succeed. The
  // refusal therefore proves that it was left behind.
  anderer.token = "tok-0815";
  anderer.dateien["f1"] = "inhalt";
  server.streamUmleitung = anderer.basis();
  auto q = quelle();
  q->oeffne({});
  // The other server never sees the token, so it refuses.
  EXPECT_EQ(test::fehlerVon([&] { q->daten("f1", {0, 6}, {}); }), URLFehlerArt::userAuthenticationRequired);
  auto dort = anderer.protokoll();
  ASSERT_EQ(dort.size(), 1u);
  EXPECT_EQ(dort[0].ziel, "/Videos/f1/stream?static=true");
  EXPECT_FALSE(dort[0].hatKopfzeile("Authorization"));
  // The range is kept across the redirect, although the authorisation is dropped.
  EXPECT_EQ(dort[0].kopfzeile("Range"), "bytes=0-5");
}

TEST_F(Jellyfin, AnmeldungFolgtKeinerUmleitung) {
  JellyfinErsatz anderer;
  // A 307 repeats method and body, so following it would hand the password to the other server.
  // The redirect is reported as a bad response, and the other log stays empty.
  server.anmeldeUmleitung = anderer.basis();
  EXPECT_EQ(test::fehlerVon([&] { quelle()->oeffne({}); }), URLFehlerArt::badServerResponse);
  EXPECT_TRUE(anderer.protokoll().empty());
}

TEST_F(Jellyfin, GleichzeitigeAnmeldungen) {
  // One source shared by six threads, each of which may find no user id yet. What counts is that
  // every listing succeeds; the number of logins is left open.
  auto q = quelle();
  std::vector<std::thread> faeden;
  std::atomic<int> gelungen{0};
  for (int i = 0; i < 6; ++i)
    faeden.emplace_back([&] {
      if (q->filme().size() == 2) ++gelungen;
    });
  for (auto& f : faeden) f.join();
  EXPECT_EQ(gelungen, 6);
  EXPECT_EQ(q->zugangsschluessel(), "tok-0815");
}

TEST_F(Jellyfin, Abbruch) {
  auto q = quelle();
  std::stop_source halt;
  halt.request_stop();
  try {
    // The stop was requested beforehand. It surfaces as the HTTP client's error, not as a
    // URLFehler, so a caller can tell it from a server failure.
    q->oeffne(halt.get_token());
    FAIL();
  } catch (const plattform::HttpFehler& e) {
    EXPECT_EQ(e.art(), plattform::HttpFehlerArt::abgebrochen);
  }
}

TEST_F(Jellyfin, KeinGeheimnisInFehlertextenOderAufStderr) {
  // Every password and token here contains "4711", so one search finds any of them.
  const std::string kennwort = "Kennwort-4711";
  server.kennwort = kennwort;
  server.token = "Token-4711";
  server.dateien["f1"] = inhalt(10);
  std::vector<std::string> texte;
  // Keeps the text of a thrown error and adds nothing if none is thrown, which is why the number
  // of texts is checked at the end.
  auto sammle = [&](auto f) {
    try {
      f();
    } catch (const std::exception& e) {
      texte.push_back(e.what());
    }
  };
  ::testing::internal::CaptureStderr();
  auto falsch = quelle("Kennwort-4711-falsch", "Token-4711-alt");
  sammle([&] { falsch->oeffne({}); });
  sammle([&] { falsch->daten("f1", {0, 1}, {}); });
  auto q = quelle(kennwort);
  // Has to succeed, so it runs outside sammle and before the login answer is replaced further
  // down.
  q->oeffne({});
  // The server itself repeats the secrets in its body, which must not find its way into the error
  // text.
  server.aendere([](JellyfinErsatz& s) { s.listenAntwort = {{401, "Token-4711 Kennwort-4711"}}; });
  sammle([&] { q->filme(); });
  server.aendere([](JellyfinErsatz& s) { s.anmeldeAntwort = {{200, R"({"AccessToken":"Token-4711"})"}}; });
  sammle([&] { quelle(kennwort)->oeffne({}); });
  server.aendere([](JellyfinErsatz& s) {
    s.anmeldeAntwort = {{200, R"({"AccessToken":"Token-4711","User":7})"}};
  });
  sammle([&] { quelle(kennwort)->oeffne({}); });
  // A server that is not there.
  sammle([&] { JellyfinQuelle("http://127.0.0.1:1", "anna", kennwort, "Token-4711", "").oeffne({}); });
  const auto stderrText = ::testing::internal::GetCapturedStderr();

  // One text for each call of sammle; fewer would mean that a failure went unnoticed.
  EXPECT_EQ(texte.size(), 6u);
  for (const auto& t : texte) {
    EXPECT_EQ(t.find("4711"), std::string::npos) << t;
    // An empty text would pass the search for secrets but tell the user nothing.
    EXPECT_FALSE(t.empty());
  }
  EXPECT_EQ(stderrText.find("4711"), std::string::npos) << stderrText;
}

TEST(JellyfinName, NameAusAdresse) {
  // Without a given name the host serves as one, without port and path.
  EXPECT_EQ(JellyfinQuelle("http://medien.local:8096/jf", "", "", "", "").name(), "medien.local");
  // The brackets belong to the address syntax and are removed from an IPv6 host.
  EXPECT_EQ(JellyfinQuelle("http://[::1]:8096", "", "", "", "").name(), "::1");
  // Where no host can be found, the text is shown as entered.
  EXPECT_EQ(JellyfinQuelle("keine adresse", "", "", "", "").name(), "keine adresse");
  EXPECT_EQ(JellyfinQuelle("http://medien.local", "", "", "", "Wohnzimmer").name(), "Wohnzimmer");
  EXPECT_EQ(JellyfinQuelle("http://medien.local", "", "", "tok", "").zugangsschluessel(), "tok");
}

TEST(JellyfinName, UnbrauchbareAdresse) {
  // These tests do not use the fixture, so its SetUp does not redirect the user defaults for them.
  eigeneVoreinstellungen();
  JellyfinQuelle q("keine adresse", "anna", "x", "", "");
  // The constructor accepts the address; the error appears only on opening.
  EXPECT_EQ(test::fehlerVon([&] { q.oeffne({}); }), URLFehlerArt::badURL);
}

}  // namespace
}  // namespace mavo::quellen
