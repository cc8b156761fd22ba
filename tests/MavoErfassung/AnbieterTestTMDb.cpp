// The TMDb provider against a local server in TMDb's API shapes: query items and headers, the lookup with
// and without year, the hit choice, details with age rating, candidates, texts, images, the token check and
// a token that never shows in an error text or on standard error.
#include <gtest/gtest.h>

#include "support/AnbieterTestServer.hpp"
#include "MavoErfassung/TMDbProvider.hpp"

namespace mavo::erfassung {
namespace {

using model::Json;
using test::Testserver;
using test::Testuhr;
using Treffer = TMDbProvider::SearchResult;

// The middle part contains the marker word that the token test near the end searches for in error
// texts. If this value changes without that word, the test passes without checking anything.
const std::string token = "eyJhbGciOiJIUzI1NiJ9.geheimes-lesetoken-fuer-tests.abc123";

// Builds one search hit whose overview and image paths derive from the title and the id, so a test
// can tell whether a field came from the hit or from the details.
Json film(std::int64_t id, std::string title, std::optional<std::string> datum = {},
          std::optional<int> stimmen = {}) {
  Json j = {{"adult", false},
            {"id", id},
            {"title", title},
            {"original_title", title},
            {"original_language", "de"},
            {"overview", "Über " + title},
            {"poster_path", "/p" + std::to_string(id) + ".jpg"},
            {"backdrop_path", "/b" + std::to_string(id) + ".jpg"},
            {"genre_ids", {18, 80}},
            {"popularity", 12.5},
            {"video", false},
            {"vote_average", 7.1}};
  // A hit without a date carries an empty text, while missing votes leave the key out altogether.
  // Both forms must be read as no value.
  j["release_date"] = datum ? Json(*datum) : Json("");
  if (stimmen) j["vote_count"] = *stimmen;
  return j;
}

std::string seite(std::initializer_list<Json> filme) {
  // Starting from an explicit array makes an empty page serialise as [] and not as null.
  Json r = Json::array();
  for (const auto& f : filme) r.push_back(f);
  return Json{{"page", 1}, {"results", r}, {"total_pages", 1}, {"total_results", r.size()}}.dump();
}

// Arranged so that a wrong pick shows. Overview and poster differ from those of film(), six actors
// exceed the limit of five, a lower-case "director" precedes two real ones, and Germany appears
// twice with different ratings.
const char* const detailsPate = R"({
  "adult": false, "backdrop_path": "/pate-b.jpg",
  "belongs_to_collection": {"id": 230, "name": "Der Pate – Filmreihe", "poster_path": "/c.jpg", "backdrop_path": null},
  "budget": 6000000, "genres": [{"id": 18, "name": "Drama"}, {"id": 80, "name": "Krimi"}], "homepage": "",
  "id": 238, "imdb_id": "tt0068646", "original_language": "en", "original_title": "The Godfather",
  "overview": "Die Geschichte einer Familie.", "popularity": 100.1, "poster_path": "/pate.jpg",
  "release_date": "1972-03-14", "revenue": 245066411, "runtime": 175, "status": "Released",
  "tagline": "Ein Angebot, das man nicht ablehnen kann.", "title": "Der Pate", "video": false,
  "vote_average": 8.7, "vote_count": 19000,
  "credits": {
    "cast": [{"id": 1, "name": "Marlon Brando", "character": "Don Vito Corleone", "order": 0},
             {"id": 2, "name": "Al Pacino", "order": 1}, {"id": 3, "name": "James Caan", "order": 2},
             {"id": 4, "name": "Robert Duvall", "order": 3}, {"id": 5, "name": "Diane Keaton", "order": 4},
             {"id": 6, "name": "John Cazale", "order": 5}],
    "crew": [{"id": 7, "name": "Ohne Aufgabe"}, {"id": 8, "name": "Mario Puzo", "job": "Screenplay"},
             {"id": 9, "name": "Jemand", "job": "director"}, {"id": 10, "name": "Francis Ford Coppola", "job": "Director"},
             {"id": 11, "name": "Zweiter", "job": "Director"}]
  },
  "release_dates": {"results": [
    {"iso_3166_1": "US", "release_dates": [{"certification": "R", "type": 3, "release_date": "1972-03-24T00:00:00.000Z"}]},
    {"release_dates": [{"certification": "X"}]},
    {"iso_3166_1": "DE", "release_dates": [{"certification": "", "type": 3}, {"certification": "16", "type": 4}]},
    {"iso_3166_1": "DE", "release_dates": [{"certification": "18"}]}
  ]}
})";

class TMDb : public ::testing::Test {
 protected:
  // The clock must be declared before the server, because the server is initialised with its
  // address and members are built in order of declaration.
  Testuhr uhr;
  Testserver server{&uhr};
  plattform::HttpClient client;

  // Returned by value, so a test can change its own copy, for example the API address, without
  // touching the others.
  TMDbEinstellungen einstellungen() {
    TMDbEinstellungen e;
    e.api = server.basis();
    // This host is never contacted. It only shows up in the image addresses the provider builds,
    // which keeps them apart from the API address.
    e.bilder = "https://bilder.tmdb.test";
    // The local server speaks plain http, which the image rules refuse unless its host is named
    // here.
    e.bildregeln.httpHost = "127.0.0.1";
    e.warten = uhr.warten();
    return e;
  }
  TMDbProvider anbieter(std::string sprache = "de-DE") {
    // Every call builds a new provider, so calls through this helper share the client but no state
    // held in a provider object.
    return TMDbProvider(token, client, sprache, einstellungen());
  }

  // Search answers by the query and year items.
  void suche(std::map<std::string, std::string> antworten) {
    // The map is captured by copy because the handler runs long after suche() has returned. Keys
    // are the title alone or title and year, such as "Alien|1980". An unknown key answers with an
    // empty page and not with an error, which lets a lookup go on to its search without the year.
    server.server.Get("/3/search/movie", [antworten](const httplib::Request& req, httplib::Response& res) {
      std::string schluessel = req.get_param_value("query");
      if (req.has_param("year")) schluessel += "|" + req.get_param_value("year");
      auto it = antworten.find(schluessel);
      res.set_content(it == antworten.end() ? seite({}) : it->second, "application/json");
    });
  }
};

TEST_F(TMDb, SucheMitAbfrageInDerRichtigenReihenfolgeUndKopfzeilen) {
  suche({{"Der Pate & Sohn|1972", seite({film(238, "Der Pate & Sohn", "1972-03-14")})}});
  server.json("/3/movie/238", detailsPate);
  auto m = anbieter().lookup("Der Pate & Sohn", 1972);
  ASSERT_TRUE(m);
  auto a = server.anfragen();
  ASSERT_EQ(a.size(), 2u);
  // The whole target is compared, so the order of the query items is fixed too. The & of the title
  // must arrive as %26, otherwise it would start a new item.
  EXPECT_EQ(a[0].ziel,
            "/3/search/movie?query=Der%20Pate%20%26%20Sohn&include_adult=true&language=de-DE&year=1972");
  // The details request fetches cast, crew and age ratings in one go. The comma is encoded on the
  // wire and the next check decodes it again.
  EXPECT_EQ(a[1].ziel, "/3/movie/238?language=de-DE&append_to_response=credits%2Crelease_dates");
  EXPECT_EQ(a[1].param("append_to_response"), "credits,release_dates");
  for (const auto& x : a) {
    EXPECT_EQ(x.kopfzeile("Authorization"), "Bearer " + token);
    EXPECT_EQ(x.kopfzeile("Accept"), "application/json");
  }
}

TEST_F(TMDb, TrefferMitDetails) {
  suche({{"Der Pate", seite({film(238, "Der Pate", "1972-03-14")})}});
  server.json("/3/movie/238", detailsPate);
  auto m = anbieter().lookup("Der Pate", std::nullopt);
  ASSERT_TRUE(m);
  // The record is a mix. Overview and image addresses come from the search hit, although the
  // details hold others. Genres, tagline, runtime, rating, director, cast, certification and
  // collection come from the details, so the rating is 8.7 and not the hit's 7.1. "16" is the
  // first non-empty rating in the first German group, and the director is the first crew member
  // whose job is exactly "Director".
  MovieMetadata erwartet{"238",
                         "TMDb",
                         "Der Pate",
                         "Über Der Pate",
                         1972,
                         "https://bilder.tmdb.test/t/p/w500/p238.jpg",
                         "https://bilder.tmdb.test/t/p/w1280/b238.jpg",
                         {"Drama", "Krimi"},
                         "Ein Angebot, das man nicht ablehnen kann.",
                         175,
                         8.7,
                         "Francis Ford Coppola",
                         {"Marlon Brando", "Al Pacino", "James Caan", "Robert Duvall", "Diane Keaton"},
                         "16",
                         "230",
                         "Der Pate – Filmreihe"};
  EXPECT_EQ(*m, erwartet);
}

// Three ways for the details to fail: a server error, an unreadable answer and a 404. In each case
// the lookup still returns what the search hit supplied.
TEST_F(TMDb, DetailsFehlerLassenDenSuchtrefferStehen) {
  suche({{"A", seite({film(1, "A", "2001-01-01")})},
         {"B", seite({film(2, "B", "2002-01-01")})},
         {"C", seite({film(3, "C")})}});
  server.folge("/3/movie/1", {500});
  // The genre lacks its name, which makes the whole answer unreadable. The valid runtime of 90
  // must be dropped as well, since details are taken completely or not at all.
  server.json("/3/movie/2", R"({"title": "B", "genres": [{"id": 1}], "runtime": 90})");
  server.json("/3/movie/3", "{}", 404);
  for (std::string titel : {"A", "B", "C"}) {
    auto m = anbieter().lookup(titel, std::nullopt);
    ASSERT_TRUE(m) << titel;
    EXPECT_EQ(m->title, titel);
    EXPECT_EQ(m->overview, "Über " + titel);
    EXPECT_TRUE(m->genres.empty());
    EXPECT_TRUE(m->cast.empty());
    EXPECT_EQ(m->runtime, std::nullopt);
    EXPECT_EQ(m->tagline, std::nullopt);
    EXPECT_EQ(m->certification, std::nullopt);
    EXPECT_EQ(m->collectionID, std::nullopt);
  }
}

// Failed details are normally swallowed, as the test above shows. A cancellation must not be, or
// the caller would receive a half-filled record after asking to stop.
TEST_F(TMDb, AbbruchWaehrendDerDetailsGiltAlsAbbruch) {
  suche({{"Alien", seite({film(348, "Alien", "1979-05-25")})}});
  server.folge("/3/movie/348", {503});
  std::stop_source quelle;
  // The stop comes from inside the wait that follows the first 503, so it hits the provider
  // between two tries.
  uhr.beimWarten = [&](std::stop_token) { quelle.request_stop(); };
  try {
    anbieter().lookup("Alien", std::nullopt, quelle.get_token());
    FAIL();
  } catch (const plattform::HttpFehler& f) {
    EXPECT_EQ(f.art(), plattform::HttpFehlerArt::abgebrochen);
  }
  // One search and one details request: after the stop no further try is sent.
  EXPECT_EQ(server.anzahl(), 2u);
}

// The search with 1980 gives an empty page, the second one without a year finds the film of 1979,
// and the third request is for its details. Their 404 leaves the hit standing.
TEST_F(TMDb, ZweiteSucheNurNachLeeremErgebnis) {
  suche({{"Alien", seite({film(348, "Alien", "1979-05-25")})}});
  server.json("/3/movie/348", "{}", 404);
  auto m = anbieter().lookup("Alien", 1980);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->providerID, "348");
  auto z = server.ziele();
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0], "/3/search/movie?query=Alien&include_adult=true&language=de-DE&year=1980");
  EXPECT_EQ(z[1], "/3/search/movie?query=Alien&include_adult=true&language=de-DE");
}

// An error is not the same as finding nothing. The three requests are tries of the same search
// with the year, and the search without it must not follow.
TEST_F(TMDb, FehlerDerErstenSucheBeendetDieSuche) {
  server.folge("/3/search/movie", {503});
  try {
    anbieter().lookup("Alien", 1979);
    FAIL();
  } catch (const MetadataError& e) {
    EXPECT_EQ(e.status(), 503);
  }
  for (const auto& z : server.ziele()) EXPECT_NE(z.find("year=1979"), std::string::npos);
  EXPECT_EQ(server.anzahl(), 3u);
}

// An answer without results cannot be read. It is reported as status -2, and the single request
// shows that it is neither tried again nor followed by a search without the year.
TEST_F(TMDb, KaputteSuchantwortIstMinusZwei) {
  server.json("/3/search/movie", R"({"page": 1})");
  try {
    anbieter().lookup("Alien", 1979);
    FAIL();
  } catch (const MetadataError& e) {
    EXPECT_EQ(e.status(), -2);
  }
  EXPECT_EQ(server.anzahl(), 1u);
}

TEST_F(TMDb, LeererTitelSuchtUndFindetNichts) {
  // The server does offer hits, so the empty outcome comes from the choice and not from the
  // search. Even the rule that accepts a lone hit of the right year does not apply to a blank
  // title.
  suche({{"  ", seite({film(1, "Irgendwas")})}, {"  |2000", seite({film(1, "Irgendwas", "2000-01-01")})}});
  EXPECT_EQ(anbieter().lookup("  ", 2000), std::nullopt);
  // Both searches ran although the first page held a film, so it is the lack of a chosen hit that
  // triggers the second one. The counter adds up, hence 3 after one more search without a year.
  EXPECT_EQ(server.anzahl(), 2u);
  EXPECT_EQ(anbieter().lookup("  ", std::nullopt), std::nullopt);
  EXPECT_EQ(server.anzahl(), 3u);
}

// Builds the provider's own hit type directly, so bestMatch can be tested without a server. Date,
// votes and original title stay absent unless given.
Treffer treffer(std::int64_t id, std::string title, std::optional<std::string> datum = {},
                std::optional<std::int64_t> stimmen = {}, std::optional<std::string> original = {}) {
  Treffer t;
  t.id = id;
  t.title = std::move(title);
  t.release_date = std::move(datum);
  t.vote_count = stimmen;
  t.original_title = std::move(original);
  return t;
}

TEST(TMDbBestMatch, Tabelle) {
  struct Fall {
    std::string beschreibung;
    std::string query;
    std::optional<std::int64_t> jahr;
    // True stands for hits of a search that already filtered by year. Only then may a single hit
    // with a different title be accepted, and only if its year agrees.
    bool gefiltert;
    std::vector<Treffer> ergebnisse;
    std::optional<std::int64_t> erwartet;
  };
  // Among equal titles the requested year comes before votes: film 3 has 99 votes but is from
  // 1980, so film 2 wins with 50. Without a hit in that year the nearest one counts: for 1990 the
  // distances 11, 4 and 3 select 1993. A hit without a date loses even to 2050, and ties go to the
  // earlier entry. Without an exact title a prefix match may be at most four characters longer.
  // "Alien Tale" passes and "Alien Story" does not, which fits a count without blanks.
  const std::vector<Fall> faelle{
      {"mehr Stimmen im Jahr",
       "Alien",
       1979,
       false,
       {treffer(1, "Alien", "1979-01-01", 10), treffer(2, "Alien", "1979-06-01", 50),
        treffer(3, "Alien", "1980", 99)},
       2},
      {"gleiche Stimmen: erster",
       "Alien",
       1979,
       false,
       {treffer(1, "Alien", "1979-01-01", 10), treffer(2, "Alien", "1979-06-01", 10)},
       1},
      {"beide ohne Stimmen: erster",
       "Alien",
       1979,
       false,
       {treffer(1, "Alien", "1979-01-01"), treffer(2, "Alien", "1979-06-01", 0)},
       1},
      {"Originaltitel zählt",
       "Alien",
       std::nullopt,
       false,
       {treffer(1, "Aliens"), treffer(2, "Das Fremde", "1979", {}, "Alien")},
       2},
      {"nächstes Jahr",
       "Alien",
       1990,
       false,
       {treffer(1, "Alien", "1979-01-01"), treffer(2, "Alien", "1986-01-01"),
        treffer(3, "Alien", "1993-01-01")},
       3},
      {"nächstes Jahr, Gleichstand: erster",
       "Alien",
       1990,
       false,
       {treffer(1, "Alien", "1988-01-01"), treffer(2, "Alien", "1992-01-01")},
       1},
      {"ohne Datum verliert",
       "Alien",
       1990,
       false,
       {treffer(1, "Alien"), treffer(2, "Alien", "2050-01-01")},
       2},
      {"ohne Jahr: erster Titeltreffer",
       "Alien",
       std::nullopt,
       false,
       {treffer(1, "Aliens"), treffer(2, "Alien", "2000", 1), treffer(3, "Alien", "1979", 99)},
       2},
      {"Präfixregel überspringt Ziffer",
       "Alien",
       std::nullopt,
       false,
       {treffer(1, "Alien 3"), treffer(2, "Aliens")},
       2},
      {"Präfix höchstens vier mehr", "Alien", std::nullopt, false, {treffer(1, "Alien Story")}, std::nullopt},
      {"Präfix vier mehr", "Alien", std::nullopt, false, {treffer(1, "Alien Tale")}, 1},
      {"Präfix kürzerer Titel", "Aliens", std::nullopt, false, {treffer(1, "Alien")}, 1},
      {"gefiltert, einziger im Jahr", "Der Pate", 1972, true, {treffer(1, "The Godfather", "1972-03-14")}, 1},
      {"gefiltert, einziger anderes Jahr",
       "Der Pate",
       1972,
       true,
       {treffer(1, "The Godfather", "1973-03-14")},
       std::nullopt},
      {"gefiltert, zwei: Präfixregel",
       "Der Pate",
       1972,
       true,
       {treffer(1, "The Godfather", "1972"), treffer(2, "Der Paten", "1972")},
       2},
      {"ungefiltert, einziger", "Der Pate", 1972, false, {treffer(1, "The Godfather", "1972")}, std::nullopt},
      {"leerer Schlüssel", "  ", std::nullopt, false, {treffer(1, "  ")}, std::nullopt},
      {"keine Ergebnisse", "Alien", 1979, true, {}, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto r = TMDbProvider::bestMatch(f.query, f.jahr, f.ergebnisse, f.gefiltert);
    // Reduces the hit to its id, so that no choice and a wrong choice show up as different values
    // in the failure text.
    EXPECT_EQ(r ? std::optional<std::int64_t>(r->id) : std::nullopt, f.erwartet) << f.beschreibung;
  }
}

TEST_F(TMDb, Altersfreigabe) {
  struct Fall {
    std::string sprache;
    std::string gruppen;
    std::optional<std::string> erwartet;
  };
  // The country comes from the language setting: "de-DE" and "de" lead to DE, "pt-br" to BR, and
  // an empty or unusable setting to US. The first group of that country decides alone. If it has
  // no rating, a later group of the same country is not consulted, as the second case shows.
  // Within a group the first non-empty rating wins. The country code in the answer is compared
  // exactly, so "de" does not match.
  const std::vector<Fall> faelle{
      {"de-DE", R"([{"iso_3166_1": "US", "release_dates": [{"certification": "R"}]},
                    {"iso_3166_1": "DE", "release_dates": [{"certification": ""}, {"certification": "12"}]}])",
       "12"},
      {"de-DE", R"([{"iso_3166_1": "DE", "release_dates": [{"certification": ""}]},
                    {"iso_3166_1": "DE", "release_dates": [{"certification": "12"}]}])",
       std::nullopt},
      {"de", R"([{"iso_3166_1": "DE", "release_dates": [{"certification": "6"}]}])", "6"},
      {"", R"([{"iso_3166_1": "DE", "release_dates": [{"certification": "6"}]},
               {"iso_3166_1": "US", "release_dates": [{"certification": "PG"}]}])",
       "PG"},
      {"--", R"([{"iso_3166_1": "US", "release_dates": [{"certification": "PG"}]}])", "PG"},
      {"pt-br", R"([{"iso_3166_1": "BR", "release_dates": [{"type": 3}, {"certification": "L"}]}])", "L"},
      {"de-DE", R"([{"iso_3166_1": "de", "release_dates": [{"certification": "6"}]}])", std::nullopt},
      {"de-DE", R"([{"iso_3166_1": "DE"}, {"iso_3166_1": "DE", "release_dates": [{"certification": "6"}]}])",
       std::nullopt},
      {"de-DE", "null", std::nullopt},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    // Each case gets a path of its own, because all of them are registered on the same server.
    const auto id = std::to_string(500 + i);
    server.json("/3/movie/" + id,
                R"({"title": "F", "release_dates": {"results": )" + faelle[i].gruppen + "}}");
    auto m = anbieter(faelle[i].sprache).metadata(id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->certification, faelle[i].erwartet) << faelle[i].sprache << " " << faelle[i].gruppen;
  }
}

TEST_F(TMDb, Kandidaten) {
  Json liste = Json::array();
  // Twenty hits against a limit of twelve. The first five are then altered one by one to cover the
  // forms an overview and a date can take.
  for (int i = 1; i <= 20; ++i) liste.push_back(film(i, "Film " + std::to_string(i), "2000-01-01"));
  liste[0]["overview"] = std::string(100, 'x');
  liste[1].erase("release_date");
  liste[2]["overview"] = "";
  liste[3].erase("overview");
  liste[4]["overview"] = "Größenwahn";
  server.json("/3/search/movie", Json{{"results", liste}}.dump());
  auto k = anbieter().candidates("Film");
  ASSERT_EQ(k.size(), 12u);
  // The overview of 100 characters is cut to 80 for the detail line.
  EXPECT_EQ(k[0], (model::MatchCandidate{"1", "Film 1", 2000, std::string(80, 'x'), "TMDb"}));
  EXPECT_EQ(k[1].year, std::nullopt);
  // An empty overview stays an empty detail, while a missing one gives no detail.
  EXPECT_EQ(k[2].detail, "");
  EXPECT_EQ(k[3].detail, std::nullopt);
  EXPECT_EQ(k[4].detail, "Größenwahn");
  EXPECT_EQ(server.anfragen().at(0).ziel, "/3/search/movie?query=Film&include_adult=true&language=de-DE");
}

// Candidates are only suggestions, so an outage, an unreadable answer, a 404 and a refused token
// all end in an empty list. The lookup and metadata calls throw for such errors.
TEST_F(TMDb, KandidatenBeiFehlernLeer) {
  auto e = einstellungen();
  for (auto antwort : {std::pair<std::string, int>{"{}", 503}, {"kaputt", 200}, {"{}", 404}, {"{}", 401}}) {
    // A new server per case, whose address replaces the one in the local copy of the settings.
    Testserver s(&uhr);
    s.json("/3/search/movie", antwort.first, antwort.second);
    e.api = s.basis();
    EXPECT_TRUE(TMDbProvider(token, client, "de-DE", e).candidates("x").empty()) << antwort.first;
  }
}

TEST_F(TMDb, SatzNachKennung) {
  server.json("/3/movie/603", R"({"title": "Matrix", "overview": "", "release_date": "1999-03-31",
                                  "poster_path": "/m.jpg", "backdrop_path": null, "runtime": 136})");
  // A missing title means there is no usable record, so the result is empty. A title of the wrong
  // type, as for 606, makes the answer unreadable and throws.
  server.json("/3/movie/604", R"({"overview": "ohne Titel"})");
  server.json("/3/movie/605", "{}", 404);
  server.json("/3/movie/606", R"({"title": 5})");
  auto m = anbieter().metadata("+603");
  ASSERT_TRUE(m);
  // The record keeps the id as the caller wrote it, while the request path uses the parsed number
  // 603.
  EXPECT_EQ(m->providerID, "+603");
  EXPECT_EQ(m->title, "Matrix");
  EXPECT_EQ(m->overview, std::nullopt);
  EXPECT_EQ(m->year, 1999);
  EXPECT_EQ(m->posterURL, "https://bilder.tmdb.test/t/p/w500/m.jpg");
  EXPECT_EQ(m->backdropURL, std::nullopt);
  EXPECT_EQ(m->runtime, 136);
  EXPECT_EQ(server.anfragen().at(0).pfad, "/3/movie/603");
  EXPECT_EQ(anbieter().metadata("604"), std::nullopt);
  EXPECT_EQ(anbieter().metadata("605"), std::nullopt);
  EXPECT_THROW(anbieter().metadata("606"), MetadataError);
  // An id that is no number must be rejected before anything is sent, so the request count stays
  // the same for both calls.
  const auto vorher = server.anzahl();
  EXPECT_EQ(anbieter().metadata("abc"), std::nullopt);
  EXPECT_EQ(anbieter().text("abc", "en-US"), std::nullopt);
  EXPECT_EQ(server.anzahl(), vorher);
}

TEST_F(TMDb, TexteInEinerWeiterenSprache) {
  // The title is passed on with its blanks. Overview and tagline are trimmed, and an overview that
  // is empty afterwards counts as missing.
  server.json("/3/movie/1", R"({"title": "  ", "overview": "  \n", "tagline": " Kurz "})");
  server.json("/3/movie/2", R"({"title": ""})");
  server.json("/3/movie/3", "{}", 404);
  server.json("/3/movie/4", R"({"title": ["x"]})");
  EXPECT_EQ(anbieter().text("1", "en-US"), (MovieText{"  ", std::nullopt, "Kurz"}));
  EXPECT_EQ(server.anfragen().at(0).ziel, "/3/movie/1?language=en-US");
  // With an empty title and nothing else there is no text to offer, so the result is nullopt and
  // not a MovieText of empty fields.
  EXPECT_EQ(anbieter().text("2", "en-US"), std::nullopt);
  EXPECT_EQ(anbieter().text("3", "en-US"), std::nullopt);
  EXPECT_THROW(anbieter().text("4", "en-US"), MetadataError);
}

TEST_F(TMDb, BilderOhneToken) {
  // The handler turns the presence of the header into the body, so the check for "PNG" proves that
  // image requests go out without the token.
  server.server.Get("/t/p/w500/p.jpg", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(req.has_header("Authorization") ? "mit Token" : "PNG", "image/png");
  });
  // A 304 brings no image, so it must be reported like a missing one even though it is not an
  // error status.
  server.json("/alt.jpg", "", 304);
  server.json("/weg.jpg", "", 404);
  auto a = anbieter();
  EXPECT_EQ(a.fetchImage(server.url("/t/p/w500/p.jpg")), "PNG");
  for (std::string pfad : {"/alt.jpg", "/weg.jpg"}) {
    try {
      a.fetchImage(server.url(pfad));
      ADD_FAILURE();
    } catch (const MetadataError& e) {
      EXPECT_EQ(e.fall(), MetadataError::Fall::imageUnavailable);
      EXPECT_EQ(e.url(), server.url(pfad));
    }
  }
  EXPECT_THROW(a.fetchImage("file:///etc/passwd"), MetadataError);
}

TEST_F(TMDb, Tokenpruefung) {
  server.server.Get("/3/configuration", [](const httplib::Request& req, httplib::Response& res) {
    // Both headers must be right for a 200, so a true result also proves that the check sends
    // them.
    bool gut = req.get_header_value("Authorization") == "Bearer " + token &&
               req.get_header_value("Accept") == "application/json";
    res.status = gut ? 200 : 401;
    res.set_content(R"({"images": {}})", "application/json");
  });
  auto e = einstellungen();
  EXPECT_TRUE(TMDbProvider::pruefe(token, client, e));
  EXPECT_FALSE(TMDbProvider::pruefe("falsch", client, e));
  // A line break cannot be part of a header value. The check has to answer false here and must not
  // throw.
  EXPECT_FALSE(TMDbProvider::pruefe("mit\r\nZeilenumbruch", client, e));
  EXPECT_EQ(server.ziele().at(0), "/3/configuration");
  {
    // The server lives only inside this block. Afterwards nothing listens at its address, and the
    // check runs into a failed connection.
    Testserver weg;
    e.api = weg.basis();
  }
  EXPECT_FALSE(TMDbProvider::pruefe(token, client, e));
  e.api = "file:///etc";
  EXPECT_FALSE(TMDbProvider::pruefe(token, client, e));
}

TEST_F(TMDb, TokenErscheintInKeinemFehlertextUndNichtAufStderr) {
  Testserver fremd;
  fremd.json("/3/movie/9", "{}");
  server.json("/3/search/movie", "{}", 401);
  server.folge("/3/movie/1", {500});
  server.json("/3/movie/2", R"({"title": 1})");
  server.server.Get("/3/movie/3", [&](const httplib::Request&, httplib::Response& res) {
    // The target uses localhost and another port, while the provider talks to 127.0.0.1. Both
    // differences make it a foreign origin.
    res.set_redirect("http://localhost:" + std::to_string(fremd.port()) + "/3/movie/9");
  });
  std::vector<std::string> texte;
  testing::internal::CaptureStderr();
  auto a = anbieter();
  // Collects the text of each exception and lets the run go on, so one pass covers several kinds
  // of failure.
  auto merke = [&](const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      texte.emplace_back(e.what());
    }
  };
  merke([&] { a.lookup("Alien", 1979); });
  merke([&] { a.metadata("1"); });
  merke([&] { a.metadata("2"); });
  merke([&] { a.metadata("3"); });
  // The trailing line break makes the token unusable in a header, a case where an error text could
  // easily quote the value.
  merke([&] { TMDbProvider(token + "\n", client, "de", einstellungen()).metadata("1"); });
  std::string stderrText = testing::internal::GetCapturedStderr();
  // Five calls leave four texts: the redirected request receives {} without a title, which gives
  // an empty result and no exception.
  EXPECT_EQ(texte.size(), 4u);
  for (const auto& t : texte) EXPECT_EQ(t.find("geheimes"), std::string::npos) << t;
  EXPECT_EQ(stderrText.find("geheimes"), std::string::npos);
  // A redirect to another origin does not take the token along.
  ASSERT_EQ(fremd.anzahl(), 1u);
  EXPECT_EQ(fremd.anfragen()[0].kopfzeile("Authorization"), "<fehlt>");
}

// Tells a key of exactly 32 hex digits from a token. Nothing is trimmed, so a blank or a line
// break at either end counts as a wrong character.
TEST(TMDbSchluessel, IstAPISchluessel) {
  const std::string hex32 = "0123456789abcdefABCDEF0123456789";
  // Length is counted in characters, not bytes: 30 ASCII digits and two fullwidth ones take 36
  // bytes in UTF-8 and still pass. Fullwidth hex digits are accepted in both cases, the fullwidth
  // g is not, and an a with a combining accent must not pass as a plain a.
  const std::vector<std::pair<std::string, bool>> faelle{
      {hex32, true},
      {hex32.substr(0, 31), false},
      {hex32 + "a", false},
      {hex32.substr(0, 31) + " ", false},
      {hex32.substr(0, 31) + "g", false},
      {hex32.substr(0, 31) + "\n", false},
      {" " + hex32.substr(0, 31), false},
      {hex32.substr(0, 30) + "\uFF10\uFF41", true},
      {hex32.substr(0, 30) + "\uFF21\uFF46", true},
      {hex32.substr(0, 31) + "\uFF47", false},
      {hex32.substr(0, 31) + "a\u0301", false},
      {token, false},
      {"", false},
  };
  for (const auto& [text, erwartet] : faelle)
    EXPECT_EQ(TMDbProvider::istAPISchluessel(text), erwartet) << text;
}

TEST(TMDbSchluessel, StoreResultAusRohwert) {
  using SR = TMDbProvider::StoreResult;
  EXPECT_EQ(model::ausRawValue<SR>("abgelegt"), SR::abgelegt);
  EXPECT_EQ(model::ausRawValue<SR>("fehlgeschlagen"), SR::fehlgeschlagen);
  EXPECT_EQ(model::ausRawValue<SR>("Abgelegt"), std::nullopt);
  EXPECT_EQ(model::ausRawValue<SR>("abgelegt "), std::nullopt);
  // The round trip runs over all cases the enum reports, so a case added later is covered without
  // a change here.
  for (auto fall : model::alleFaelle<SR>()) EXPECT_EQ(model::ausRawValue<SR>(model::rawValue(fall)), fall);
  // Spelled out because the round trip alone would still pass if the text changed in both
  // directions at once.
  EXPECT_EQ(model::rawValue(SR::apiSchluessel), "apiSchluessel");
}

}  // namespace
}  // namespace mavo::erfassung
