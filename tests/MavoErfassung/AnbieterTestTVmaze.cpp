// The TVmaze provider against a local server that answers in TVmaze's shapes: the record of a show with its
// background and cast, summaries, candidates, episodes and guarded image downloads.
#include <gtest/gtest.h>

#include "support/AnbieterTestServer.hpp"
#include "MavoErfassung/TVmazeProvider.hpp"

namespace mavo::erfassung {
namespace {

using model::Json;
using test::Testserver;
using test::Testuhr;

// Offers two values wherever the provider has to choose: medium and original image, runtime 60 and
// average 58. The summary mixes tags, entities and a trailing line break, so that its clean-up is
// visible in the record.
const char* const showNordlicht = R"({
  "id": 82, "url": "https://www.tvmaze.test/shows/82/nordlicht", "name": "Nordlicht", "type": "Scripted",
  "language": "German", "genres": ["Drama", "Crime", "Thriller"], "status": "Ended", "runtime": 60,
  "averageRuntime": 58, "premiered": "2011-04-17", "ended": "2019-05-19", "officialSite": null,
  "schedule": {"time": "21:00", "days": ["Sunday"]}, "rating": {"average": 8.9}, "weight": 98,
  "network": {"id": 8, "name": "ZDF", "country": {"name": "Germany", "code": "DE", "timezone": "Europe/Berlin"}},
  "webChannel": null, "externals": {"tvrage": null, "thetvdb": 1234, "imdb": "tt0000001"},
  "image": {"medium": "https://static.tvmaze.test/medium/82.jpg", "original": "https://static.tvmaze.test/original/82.jpg"},
  "summary": "<p><b>Nordlicht</b> folgt Anna &amp; Ben&nbsp;</p>\n", "updated": 1700000000,
  "_links": {"self": {"href": "https://api.tvmaze.test/shows/82"}}
})";

// The first background is not the main one, and the entry marked main at the top is a poster. Only
// a choice that looks at both type and main reaches b2.jpg.
const char* const bilderNordlicht = R"([
  {"id": 1, "type": "poster", "main": true, "resolutions": {"original": {"url": "https://static.tvmaze.test/p.jpg", "width": 680, "height": 1000}}},
  {"id": 2, "type": "background", "main": false, "resolutions": {"original": {"url": "https://static.tvmaze.test/b1.jpg"}}},
  {"id": 3, "type": "background", "main": true, "resolutions": {"original": {"url": "https://static.tvmaze.test/b2.jpg"}, "medium": {"url": "https://static.tvmaze.test/b2m.jpg"}}}
])";

// Covers the three forms of a role: named, with an empty name, and null. Only the first one adds
// "als" and the role to the actor.
const char* const besetzungNordlicht = R"([
  {"person": {"id": 1, "name": "Anna Berg", "birthday": "1980-01-01"}, "character": {"id": 11, "name": "Kommissarin Lund"}, "self": false, "voice": false},
  {"person": {"id": 2, "name": "Ben Stahl"}, "character": {"id": 12, "name": ""}},
  {"person": {"id": 3, "name": "Clara Nord"}, "character": null}
])";

class TVmaze : public ::testing::Test {
 protected:
  // Declared before the server, which is initialised with its address.
  Testuhr uhr;
  Testserver server{&uhr};
  plattform::HttpClient client;

  TVmazeEinstellungen einstellungen() {
    TVmazeEinstellungen e;
    e.api = server.basis();
    // Allows plain http for the local test server only. Image addresses on other hosts still need
    // https.
    e.bilder.httpHost = "127.0.0.1";
    e.warten = uhr.warten();
    return e;
  }
  // Builds a new provider on every call, so a test that changes the settings has to construct its
  // own.
  TVmazeProvider anbieter() { return TVmazeProvider(client, einstellungen()); }
};

TEST_F(TVmaze, SatzEinerShowMitHintergrundUndBesetzung) {
  server.json("/shows/82", showNordlicht);
  server.json("/shows/82/images", bilderNordlicht);
  server.json("/shows/82/cast", besetzungNordlicht);
  // The sign is accepted and disappears: the request goes to /shows/82 and the record carries
  // "82".
  auto m = anbieter().metadata("+82");
  ASSERT_TRUE(m);
  // Shows which source wins: the original image, the main background, the average runtime of 58
  // and the network's name. The dates shrink to the years 2011 and 2019, and the summary has lost
  // its tags, entities and outer white space.
  SeriesMetadata erwartet{"82",
                          "TVmaze",
                          "Nordlicht",
                          "Nordlicht folgt Anna & Ben",
                          2011,
                          "https://static.tvmaze.test/original/82.jpg",
                          "https://static.tvmaze.test/b2.jpg",
                          {"Drama", "Crime", "Thriller"},
                          "Ended",
                          "ZDF",
                          2019,
                          8.9,
                          58,
                          {"Anna Berg als Kommissarin Lund", "Ben Stahl", "Clara Nord"}};
  EXPECT_EQ(*m, erwartet);
  // Show, images and cast are requested in this order, once each.
  EXPECT_EQ(server.ziele(), (std::vector<std::string>{"/shows/82", "/shows/82/images", "/shows/82/cast"}));
  for (const auto& a : server.anfragen()) EXPECT_EQ(a.kopfzeile("User-Agent"), "MavoPro/0.2");
}

// Only a whole decimal number is an id. Anything else must be turned away before a request goes
// out, which the count of 0 confirms for metadata and episodes alike.
TEST_F(TVmaze, UngueltigeKennungSchicktNichts) {
  for (std::string id : {"abc", "", " 82", "8 2", "0x52", "82.0"}) {
    EXPECT_EQ(anbieter().metadata(id), std::nullopt) << id;
    EXPECT_TRUE(anbieter().episodes(id).empty()) << id;
  }
  EXPECT_EQ(server.anzahl(), 0u);
}

TEST_F(TVmaze, ShowFehltOderIstKaputt) {
  server.json("/shows/1", "{}", 404);
  EXPECT_EQ(anbieter().metadata("1"), std::nullopt);
  server.json("/shows/2", R"({"id": 2})");  // no name
  // A text where a list is expected makes the whole show unreadable. It is not skipped as a
  // missing field.
  server.json("/shows/3", R"({"id": 3, "name": "X", "genres": "Drama"})");
  server.json("/shows/4", R"(<html>)");
  for (std::string id : {"2", "3", "4"}) {
    try {
      anbieter().metadata(id);
      // ADD_FAILURE does not end the test, so the remaining ids are still tried.
      ADD_FAILURE() << id;
    } catch (const MetadataError& e) {
      EXPECT_EQ(e.status(), -2) << id;
    }
  }
}

// Fields of a show that depend on its own keys; the images and cast requests fail (404) and stay empty.
TEST_F(TVmaze, FelderAusDerShow) {
  struct Fall {
    std::string zusatz;  // keys added to {"id":…, "name":"S"}
    std::function<void(const SeriesMetadata&)> pruefe;
  };
  // A fallback applies only when the preferred value is missing. An original address that is
  // present but invalid gives no poster, although the medium one would be usable. A network
  // without a name does give way to the web channel. A summary that is empty after clean-up stays
  // an empty text, while null means no overview.
  const std::vector<Fall> faelle{
      {R"("image": {"medium": "https://b.test/m.jpg"})",
       [](const SeriesMetadata& m) { EXPECT_EQ(m.posterURL, "https://b.test/m.jpg"); }},
      {R"("image": {"medium": "https://b.test/m.jpg", "original": "kein Bild"})",
       [](const SeriesMetadata& m) { EXPECT_EQ(m.posterURL, std::nullopt); }},
      {R"("image": null)", [](const SeriesMetadata& m) { EXPECT_EQ(m.posterURL, std::nullopt); }},
      {R"("network": null, "webChannel": {"name": "Netzkanal"})",
       [](const SeriesMetadata& m) { EXPECT_EQ(m.network, "Netzkanal"); }},
      {R"("network": {"id": 1}, "webChannel": {"name": "Netzkanal"})",
       [](const SeriesMetadata& m) { EXPECT_EQ(m.network, "Netzkanal"); }},
      {R"("network": {"id": 1})", [](const SeriesMetadata& m) { EXPECT_EQ(m.network, std::nullopt); }},
      {R"("runtime": 60)", [](const SeriesMetadata& m) { EXPECT_EQ(m.runtime, 60); }},
      {R"("runtime": 60, "averageRuntime": 55)", [](const SeriesMetadata& m) { EXPECT_EQ(m.runtime, 55); }},
      {R"("premiered": "2014-05-01")", [](const SeriesMetadata& m) { EXPECT_EQ(m.premiered, 2014); }},
      {R"("premiered": "")", [](const SeriesMetadata& m) { EXPECT_EQ(m.premiered, std::nullopt); }},
      {R"("premiered": "Mai 2014")", [](const SeriesMetadata& m) { EXPECT_EQ(m.premiered, std::nullopt); }},
      {R"("summary": "<p> </p>")", [](const SeriesMetadata& m) { EXPECT_EQ(m.overview, ""); }},
      {R"("summary": null, "genres": null, "rating": {"average": null})",
       [](const SeriesMetadata& m) {
         EXPECT_EQ(m.overview, std::nullopt);
         EXPECT_TRUE(m.genres.empty());
         EXPECT_EQ(m.rating, std::nullopt);
         EXPECT_TRUE(m.cast.empty());
         EXPECT_EQ(m.backdropURL, std::nullopt);
       }},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    const auto id = std::to_string(100 + i);
    // Every case is a show of its own, such as /shows/100 for the first, because the paths share
    // one server.
    server.json("/shows/" + id, R"({"id": )" + id + R"(, "name": "S", )" + faelle[i].zusatz + "}");
    auto m = anbieter().metadata(id);
    ASSERT_TRUE(m) << faelle[i].zusatz;
    faelle[i].pruefe(*m);
  }
}

TEST_F(TVmaze, HintergrundbildWahl) {
  struct Fall {
    std::string antwort;
    std::optional<std::string> erwartet;
  };
  // Type and main are inserted as raw JSON, so a text brings its own quotes and null can be passed
  // as well.
  auto eintrag = [](std::string typ, std::string main, std::string url) {
    return R"({"type": )" + typ + R"(, "main": )" + main + R"(, "resolutions": {"original": {"url": ")" +
           url + R"("}}})";
  };
  // The first background marked main wins, otherwise the first background in the list. The type is
  // compared with its case. After the choice there is no second attempt: if the chosen address is
  // invalid, the usable one behind it is ignored. An entry without resolutions spoils the entire
  // list, even when the main background before it is complete.
  const std::vector<Fall> faelle{
      {"[" + eintrag("\"background\"", "false", "https://b.test/1") + "," +
           eintrag("\"background\"", "true", "https://b.test/2") + "]",
       "https://b.test/2"},
      {"[" + eintrag("\"background\"", "false", "https://b.test/1") + "," +
           eintrag("\"background\"", "null", "https://b.test/2") + "]",
       "https://b.test/1"},
      {"[" + eintrag("\"poster\"", "true", "https://b.test/p") + "," +
           eintrag("\"background\"", "false", "https://b.test/1") + "]",
       "https://b.test/1"},
      {"[" + eintrag("\"Background\"", "true", "https://b.test/1") + "]", std::nullopt},
      {"[" + eintrag("null", "true", "https://b.test/1") + "]", std::nullopt},
      {"[" + eintrag("\"background\"", "true", "kein url") + "," +
           eintrag("\"background\"", "false", "https://b.test/1") + "]",
       std::nullopt},
      {"[" + eintrag("\"background\"", "true", "https://b.test/1") +
           R"(, {"type": "background", "main": false}])",
       std::nullopt},
      {"[]", std::nullopt},
      {"kaputt", std::nullopt},
  };
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    const auto id = std::to_string(200 + i);
    server.json("/shows/" + id, R"({"id": )" + id + R"(, "name": "S"})");
    server.json("/shows/" + id + "/images", faelle[i].antwort);
    auto m = anbieter().metadata(id);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->backdropURL, faelle[i].erwartet) << faelle[i].antwort;
  }
}

TEST_F(TVmaze, BesetzungHoechstensZwoelfEintraege) {
  Json antwort = Json::array();
  for (int i = 1; i <= 15; ++i) {
    Json e = {{"person", {{"name", "P" + std::to_string(i)}}},
              {"character", {{"name", "R" + std::to_string(i)}}}};
    // Entries 3 and 4 lack the person or the person's name. They are left out without making the
    // other entries unreadable.
    if (i == 3) e.erase("person");
    if (i == 4) e["person"].erase("name");
    antwort.push_back(e);
  }
  server.json("/shows/5", R"({"id": 5, "name": "S"})");
  server.json("/shows/5/cast", antwort.dump());
  auto m = anbieter().metadata("5");
  ASSERT_TRUE(m);
  std::vector<std::string> erwartet;
  // The limit of twelve applies to the entries received, before the unusable ones are dropped. Ten
  // names remain, and P13 does not move up.
  for (int i = 1; i <= 12; ++i)
    if (i != 3 && i != 4) erwartet.push_back("P" + std::to_string(i) + " als R" + std::to_string(i));
  EXPECT_EQ(m->cast, erwartet);
}

// Images and cast are extras: when they fail after all tries, their fields stay empty and the
// record is still returned.
TEST_F(TVmaze, FehlschlagVonBildernUndBesetzungLaesstDenSatzStehen) {
  server.json("/shows/6", R"({"id": 6, "name": "S"})");
  server.folge("/shows/6/images", {503});
  server.folge("/shows/6/cast", {500});
  auto m = anbieter().metadata("6");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->backdropURL, std::nullopt);
  EXPECT_TRUE(m->cast.empty());
  EXPECT_EQ(server.anzahl(), 7u);  // the show, then three tries each
}

TEST(TVmazeText, StripHTML) {
  // Tags go first, then entities are replaced, and only the ends are trimmed. Inner blanks stay,
  // so "a <br/>  b" keeps all three. The ampersand is decoded before the quote, which turns
  // "&amp;quot;" into a quotation mark, while &lt; and &gt; are left alone. A tag needs at least
  // one character between its brackets, so "<>" survives, but " 2 und 3 " between two comparison
  // signs is taken for a tag.
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"<p>Anna &amp; Ben&nbsp;</p>\n", "Anna & Ben"},
      {"&amp;quot;", "\""},
      {"&#39;x&#39; &lt;b&gt;", "'x' &lt;b&gt;"},
      {"a <br/>  b", "a   b"},
      {"<>kein Tag", "<>kein Tag"},
      {"  \n ", ""},
      {"1 < 2 und 3 > 2", "1  2"},
  };
  for (const auto& [ein, aus] : faelle) EXPECT_EQ(TVmazeProvider::stripHTML(ein), aus) << ein;
}

TEST_F(TVmaze, Kandidaten) {
  Json treffer = Json::array();
  for (int i = 1; i <= 20; ++i) {
    Json show = {{"id", i}, {"name", "Show " + std::to_string(i)}};
    // The first four shows vary what the detail line is made of: all parts, a web channel in place
    // of the network, an empty genre list and an empty language.
    if (i == 1) {
      show["network"] = {{"name", "ZDF"}};
      show["language"] = "German";
      show["genres"] = {"Drama", "Crime", "Thriller"};
      show["premiered"] = "2011-04-17";
    }
    if (i == 2) {
      show["network"] = nullptr;
      show["webChannel"] = {{"name", "Netz"}};
      show["genres"] = {"Comedy"};
    }
    if (i == 3) show["genres"] = Json::array();
    if (i == 4) show["language"] = "";
    // The search wraps each show in an object with a score, unlike the request for a single show.
    treffer.push_back({{"score", 0.5}, {"show", show}});
  }
  server.json("/search/shows", treffer.dump());
  auto k = anbieter().candidates("Show & Co");
  ASSERT_EQ(k.size(), 12u);
  // Only the first two of the three genres enter the detail line.
  EXPECT_EQ(k[0],
            (model::MatchCandidate{"1", "Show 1", 2011, "ZDF \u00B7 German \u00B7 Drama, Crime", "TVmaze"}));
  EXPECT_EQ(k[1].detail, "Netz \u00B7 Comedy");
  EXPECT_EQ(k[2].detail, std::nullopt);
  EXPECT_EQ(k[2].year, std::nullopt);
  // An empty language counts as a part that is present, so the detail is an empty text. The show
  // before it has no parts at all and gets nullopt.
  EXPECT_EQ(k[3].detail, "");
  EXPECT_EQ(k[11].id, "12");
  // The decoded parameter still holds the whole title, so the & was encoded and did not split the
  // query.
  EXPECT_EQ(server.anfragen().at(0).param("q"), "Show & Co");
}

TEST_F(TVmaze, KandidatenBeiFehlernLeer) {
  TVmazeEinstellungen e = einstellungen();
  // The last case is valid JSON with status 200, but an object where a list is expected. It ends
  // in an empty list like the others.
  for (auto antwort : {std::pair<std::string, int>{"[]", 503}, {"kaputt", 200}, {"{}", 404}, {"{}", 200}}) {
    Testserver s(&uhr);
    s.json("/search/shows", antwort.first, antwort.second);
    e.api = s.basis();
    EXPECT_TRUE(TVmazeProvider(client, e).candidates("x").empty()) << antwort.first;
  }
}

TEST_F(TVmaze, Episoden) {
  // The special without a number and the episode without a season cannot be placed, so two of the
  // four entries remain.
  server.json("/shows/82/episodes", R"([
    {"id": 1, "name": "<i>Pilot</i>", "season": 1, "number": 1, "type": "regular", "airdate": "2011-04-17",
     "airtime": "21:00", "runtime": 60, "rating": {"average": 8.1},
     "image": {"medium": "https://static.tvmaze.test/e1m.jpg", "original": "https://static.tvmaze.test/e1.jpg"},
     "summary": "<p>Es beginnt &amp; endet.</p>"},
    {"id": 2, "name": "Sonderfolge", "season": 1, "number": null, "type": "significant_special"},
    {"id": 3, "name": "Zwei", "season": 1, "number": 2, "airdate": "", "image": null, "rating": {"average": null}},
    {"id": 4, "name": "Ohne Staffel", "number": 3}
  ])");
  auto folgen = anbieter().episodes("82");
  ASSERT_EQ(folgen.size(), 2u);
  // Only the summary is cleaned of tags and entities. The name is passed on as it arrives.
  EXPECT_EQ(folgen[0], (EpisodeMetadata{1, 1, "<i>Pilot</i>", "Es beginnt & endet.", "2011-04-17", 60, 8.1,
                                        "https://static.tvmaze.test/e1.jpg"}));
  // An empty air date stays an empty text, whereas null for the image and the rating becomes
  // nullopt.
  EXPECT_EQ(folgen[1],
            (EpisodeMetadata{1, 2, "Zwei", std::nullopt, "", std::nullopt, std::nullopt, std::nullopt}));
}

// A missing show has no episodes, but an unreadable answer and a server error throw. Callers can
// therefore tell an empty list from a failure, which candidates() does not allow.
TEST_F(TVmaze, EpisodenFehlenOderSindKaputt) {
  server.json("/shows/1/episodes", "{}", 404);
  EXPECT_TRUE(anbieter().episodes("1").empty());
  server.json("/shows/2/episodes", R"([{"season": "eins"}])");
  EXPECT_THROW(anbieter().episodes("2"), MetadataError);
  server.folge("/shows/3/episodes", {502});
  try {
    anbieter().episodes("3");
    FAIL();
  } catch (const MetadataError& e) {
    EXPECT_EQ(e.status(), 502);
  }
}

// ---- Images ----

TEST_F(TVmaze, BildWirdGeholt) {
  server.server.Get("/bild.jpg", [](const httplib::Request& req, httplib::Response& res) {
    // Echoes the User-Agent into the body, so the result proves which header was sent along with
    // the image request.
    res.set_content("JPEG:" + req.get_header_value("User-Agent"), "image/jpeg");
  });
  // An empty body with status 200 is a valid result, and the content is not checked for being an
  // image.
  server.json("/leer.jpg", "");
  server.json("/text.jpg", "kein Bild", 200);
  EXPECT_EQ(anbieter().fetchImage(server.url("/bild.jpg")), "JPEG:MavoPro/0.2");
  EXPECT_EQ(anbieter().fetchImage(server.url("/leer.jpg")), "");
  EXPECT_EQ(anbieter().fetchImage(server.url("/text.jpg")), "kein Bild");
}

TEST_F(TVmaze, BildFehltOderWirdVerweigert) {
  server.json("/weg.jpg", "", 404);
  server.json("/alt.jpg", "", 304);
  server.server.Get("/zu-datei", [](const httplib::Request&, httplib::Response& res) {
    // The first address is allowed and only the target is not, so the rules have to be applied to
    // redirects as well.
    res.set_redirect("file:///etc/passwd");
  });
  Testserver fremd;
  fremd.json("/geheim", "geheim");
  server.server.Get("/zu-fremd", [&](const httplib::Request&, httplib::Response& res) {
    // The target is plain http on localhost, while the rules name 127.0.0.1. It must be refused
    // before a connection is made.
    res.set_redirect("http://localhost:" + std::to_string(fremd.port()) + "/geheim");
  });
  server.server.Get("/gross.jpg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(5000, 'x'), "image/jpeg");
  });
  auto e = einstellungen();
  // The limit of 1000 bytes lies below the 5000 that /gross.jpg sends.
  e.bilder.hoechstgroesse = 1000;
  // This local object hides the fixture's anbieter(), which would use settings without the size
  // limit.
  TVmazeProvider anbieter(client, e);
  for (std::string url : {server.url("/weg.jpg"), server.url("/alt.jpg"), std::string("file:///etc/passwd"),
                          server.url("/zu-datei"), server.url("/zu-fremd"), server.url("/gross.jpg"),
                          "http://localhost:" + std::to_string(fremd.port()) + "/geheim",
                          std::string("kein url"), std::string("ftp://127.0.0.1/x.jpg")}) {
    try {
      anbieter.fetchImage(url);
      ADD_FAILURE() << url;
    } catch (const MetadataError& f) {
      EXPECT_EQ(f.fall(), MetadataError::Fall::imageUnavailable);
      // The error names the address the caller asked for, also when a redirect target was the
      // reason for the refusal.
      EXPECT_EQ(f.url(), url);
      EXPECT_EQ(std::string(f.what()), "Bild nicht abrufbar: " + url);
    }
  }
  // Neither the redirect nor the direct address reached the foreign server, so the refusal comes
  // before the request.
  EXPECT_EQ(fremd.anzahl(), 0u);
  EXPECT_EQ(uhr.waits().size(), 0u);  // image downloads are never retried
}

TEST_F(TVmaze, BildOhneTesthostNurUeberHttps) {
  server.json("/bild.jpg", "x");
  auto e = einstellungen();
  // Without the exception for the test host the address is refused by its scheme, and the server
  // sees no request.
  e.bilder.httpHost.reset();
  EXPECT_THROW(TVmazeProvider(client, e).fetchImage(server.url("/bild.jpg")), MetadataError);
  EXPECT_EQ(server.anzahl(), 0u);
}

TEST_F(TVmaze, BildUmleitungImErlaubtenBereich) {
  server.server.Get("/alt/bild.jpg", [](const httplib::Request&, httplib::Response& res) {
    // A relative target has to be resolved against the address of the request: ../neu/bild.jpg
    // seen from /alt/bild.jpg becomes /neu/bild.jpg, which stays on the allowed host.
    res.set_redirect("../neu/bild.jpg", 301);
  });
  server.json("/neu/bild.jpg", "neu");
  EXPECT_EQ(anbieter().fetchImage(server.url("/alt/bild.jpg")), "neu");
}

TEST_F(TVmaze, BildTransportfehlerGehtDurch) {
  std::string adresse;
  {
    // The server is gone at the end of the block, so its address is well formed and allowed, but
    // nobody answers.
    Testserver weg;
    adresse = weg.url("/x.jpg");
  }
  // A failed connection keeps its own exception type. It is not turned into the MetadataError for
  // an unavailable image, so callers have to handle both.
  EXPECT_THROW(anbieter().fetchImage(adresse), plattform::HttpFehler);
}

}  // namespace
}  // namespace mavo::erfassung
