// TVmaze lookup by series title: the search texts, article-free keys, the word test, the choice by weight and
// year, and whole lookups against a local server.
#include <gtest/gtest.h>

#include "support/AnbieterTestServer.hpp"
#include "MavoErfassung/TVmazeProvider.hpp"

namespace mavo::erfassung {
namespace {

using model::Json;
using test::Testserver;
using test::Testuhr;
using Show = TVmazeProvider::TVmazeShow;

// The tests pin how a series title becomes one TVmaze show: first each static step against a
// table, then whole lookups over HTTP. A title gives an ordered list of search texts, the shows
// found are compared by an article-free key and failing that by words, and weight and year pick
// among several key matches. The fixture's replies have to be set up before lookup is called;
// afterwards the server's recorded requests show which steps ran and where the lookup stopped. The
// closing test leaves TVmaze aside and checks the provider interface's own lookup with a year.
TEST(TVmazeSuchbegriffe, Tabelle) {
  // The order counts, because lookup tries the texts from first to last. The title comes first
  // exactly as given, outer spaces included, and each later text is a shortened form: "ZDF
  // Nordlicht 2004" loses the year, then the station. 2099 is taken off as a year but 1899 is not,
  // "X (2001)" stays whole where only one letter would be left, and of "(Neu) (de)" only the
  // country part goes. An empty title still gives one text.
  const std::vector<std::pair<std::string, std::vector<std::string>>> faelle{
      {"Haus am See (2005)", {"Haus am See (2005)", "Haus am See"}},
      {"Nordlicht 1-3", {"Nordlicht 1-3", "Nordlicht"}},
      {"Nordlicht 1 - 12 komplett", {"Nordlicht 1 - 12 komplett", "Nordlicht"}},
      {"Nordlicht (UK)", {"Nordlicht (UK)", "Nordlicht"}},
      {"Nordlicht uk", {"Nordlicht uk", "Nordlicht"}},
      {"ZDF Nordlicht 2004", {"ZDF Nordlicht 2004", "ZDF Nordlicht", "Nordlicht"}},
      {"Nordlicht 1899", {"Nordlicht 1899"}},
      {"Nordlicht 2099", {"Nordlicht 2099", "Nordlicht"}},
      {"X (2001)", {"X (2001)"}},
      {" Nordlicht ", {" Nordlicht ", "Nordlicht"}},
      {"Nordlicht", {"Nordlicht"}},
      {"bbc2.Nordlicht", {"bbc2.Nordlicht", "Nordlicht"}},
      {"Channel4 - Nordlicht", {"Channel4 - Nordlicht", "Nordlicht"}},
      {"Nordlicht (Neu) (de)", {"Nordlicht (Neu) (de)", "Nordlicht (Neu)"}},
      {"", {""}},
  };
  for (const auto& [titel, erwartet] : faelle)
    EXPECT_EQ(TVmazeProvider::suchbegriffe(titel), erwartet) << titel;
}

TEST(TVmazeOhneArtikel, Tabelle) {
  // The key is lower case, without accents or spaces, and the article is cut as a plain prefix,
  // not as a word: "Lost Girl" becomes "lostgirl", loses "los" and ends as "tgirl". The cut is not
  // made when too little would remain: "Theo" and "Lost" would shrink to one letter and "Die" to
  // none, while "Dieter" keeps three and becomes "ter".
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"The Nordlicht", "nordlicht"},
      {"Les Voisins", "voisins"},
      {"Il Postino", "postino"},
      {"Theo", "theo"},
      {"Lost", "lost"},
      {"Lost Girl", "tgirl"},
      {"Theodora", "odora"},
      {"Dieter", "ter"},
      {"Müller", "muller"},
      {"Die", "die"},
      {"Laura", "ura"},
      {"", ""},
  };
  for (const auto& [text, key] : faelle) EXPECT_EQ(TVmazeProvider::ohneArtikel(text), key) << text;
}

TEST(TVmazeWorttest, Tabelle) {
  struct Fall {
    // The two sides are not interchangeable: the words of von are looked for in the text in, which
    // may hold further words.
    std::string von, in;
    bool erwartet;
  };
  // Words must match whole, in any order, with case, accents and punctuation ignored, and numbers
  // count as words, so "Haus 3" is not found in "Das Haus 2". Articles are left out of the demand,
  // which lets "Die Akte" match "Akte". If no word remains, as with "The" or an empty text, the
  // answer is false; otherwise such a text would match every show.
  const std::vector<Fall> faelle{
      {"Nordlicht", "Das Nordlicht ermittelt", true},
      {"Nordlicht", "Nordlichter", false},
      {"The", "The Office", false},
      {"Müller ermittelt", "Muller Ermittelt!", true},
      {"ermittelt Müller", "Müller ermittelt", true},
      {"Haus 2", "Das Haus 2", true},
      {"Haus 3", "Das Haus 2", false},
      {"", "Irgendwas", false},
      {"Die Akte", "Akte", true},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(TVmazeProvider::enthaeltAlleWoerter(f.von, f.in), f.erwartet) << f.von << " / " << f.in;
}

// Values not passed stay empty, so a row can tell a show without a weight from one with weight 0.
Show show(std::int64_t id, std::string name, std::optional<std::string> premiered = {},
          std::optional<std::int64_t> weight = {}) {
  Show s;
  s.id = id;
  s.name = std::move(name);
  s.premiered = std::move(premiered);
  s.weight = weight;
  return s;
}

TEST(TVmazeBestMatch, Tabelle) {
  // The expected value is the id of the chosen show, or nullopt if none may be chosen.
  struct Fall {
    std::string beschreibung;
    std::string suchtext;
    std::optional<std::int64_t> jahr;
    std::vector<Show> shows;
    std::optional<std::int64_t> erwartet;
  };
  // Among shows with an equal key, those near the wanted year go first and weight decides between
  // them: for 2005 both 2004 and 2005 are near, but 2001 is not, so weight 5 beats 90 there. If
  // none is near, the year is dropped. A missing weight counts like 0, and a tie keeps the earlier
  // show. The word test is used only without an equal key and ignores the year, so a 2020 show is
  // accepted for 1990.
  const std::vector<Fall> faelle{
      {"naher Jahrgang, schwerer gewinnt",
       "Nordlicht",
       2005,
       {show(1, "Nordlicht", "2004-01-01", 10), show(2, "Nordlicht", "2005-01-01", 20)},
       2},
      {"naher Jahrgang, schwerer gewinnt (umgekehrt)",
       "Nordlicht",
       2005,
       {show(1, "Nordlicht", "2004-01-01", 30), show(2, "Nordlicht", "2005-01-01", 20)},
       1},
      {"nur einer nah, auch wenn leichter",
       "Nordlicht",
       2005,
       {show(1, "Nordlicht", "2001-01-01", 90), show(2, "Nordlicht", "2005-01-01", 5)},
       2},
      {"keiner nah: schwerster",
       "Nordlicht",
       2020,
       {show(1, "Nordlicht", "2001-01-01", 5), show(2, "Nordlicht", "2005-01-01", 50)},
       2},
      {"ohne Jahr: schwerster",
       "Nordlicht",
       std::nullopt,
       {show(1, "Nordlicht", "2001-01-01", 5), show(2, "The Nordlicht", "2005-01-01", 50)},
       2},
      {"gleiche Gewichte: erster",
       "Nordlicht",
       std::nullopt,
       {show(1, "Nordlicht", {}, 7), show(2, "Nordlicht", {}, 7)},
       1},
      {"beide ohne Gewicht: erster",
       "Nordlicht",
       std::nullopt,
       {show(1, "Nordlicht"), show(2, "Nordlicht")},
       1},
      {"fehlend gegen 0: erster",
       "Nordlicht",
       std::nullopt,
       {show(1, "Nordlicht"), show(2, "Nordlicht", {}, 0)},
       1},
      {"fehlend verliert gegen 1",
       "Nordlicht",
       std::nullopt,
       {show(1, "Nordlicht"), show(2, "Nordlicht", {}, 1)},
       2},
      {"Worttest ohne Schlüsseltreffer",
       "Nordlicht",
       std::nullopt,
       {show(1, "Das Nordlicht ermittelt"), show(2, "Nordlichter")},
       1},
      {"Worttest beachtet Jahr nicht",
       "Nordlicht",
       1990,
       {show(1, "Nordlichter"), show(2, "Nordlicht Wache", "2020")},
       2},
      {"nur Stoppwörter", "The", std::nullopt, {show(1, "The Office"), show(2, "The")}, 2},
      {"nur Stoppwörter ohne Schlüssel", "The", std::nullopt, {show(1, "The Office")}, std::nullopt},
      {"nichts passt", "Nordlicht", std::nullopt, {show(1, "Südwind")}, std::nullopt},
      {"keine Treffer", "Nordlicht", 2000, {}, std::nullopt},
      {"Diakritika egal", "Muller", std::nullopt, {show(1, "Müller")}, 1},
  };
  for (const auto& f : faelle) {
    auto r = TVmazeProvider::bestMatch(f.suchtext, f.jahr, f.shows);
    // Only the id is compared, and an empty result is turned into nullopt before anything is read
    // from it.
    EXPECT_EQ(r ? std::optional<std::int64_t>(r->id) : std::nullopt, f.erwartet) << f.beschreibung;
  }
}

class TVmazeSuche : public ::testing::Test {
 protected:
  // Must stay declared before server, which is given its address: members are built in this order
  // and destroyed in reverse.
  Testuhr uhr;
  Testserver server{&uhr};
  plattform::HttpClient client;

  // Both settings matter: api sends the requests to the local server, and warten routes the
  // provider's waits through uhr, where a test can hook in.
  TVmazeProvider anbieter() {
    TVmazeEinstellungen e;
    e.api = server.basis();
    e.warten = uhr.warten();
    return TVmazeProvider(client, e);
  }

  // Search answers by the q item.
  void suche(std::map<std::string, std::string> antworten) {
    // The map is captured by copy because the handler runs after suche has returned.
    server.server.Get("/search/shows", [antworten](const httplib::Request& req, httplib::Response& res) {
      auto it = antworten.find(req.get_param_value("q"));
      // A text without an entry gets a valid empty list, not an error, so the lookup goes on to
      // its next search text.
      res.set_content(it == antworten.end() ? "[]" : it->second, "application/json");
    });
  }
};

std::string treffer(std::initializer_list<Json> shows) {
  Json r = Json::array();
  // The score is the same for each show, so it cannot influence which one is picked.
  for (const auto& s : shows) r.push_back({{"score", 0.7}, {"show", s}});
  return r.dump();
}

TEST_F(TVmazeSuche, LaenderkuerzelWirdWeggelassen) {
  // Only the shortened text has a reply; the search for the full title comes back empty first.
  suche({{"Nordlicht", treffer({{{"id", 82}, {"name", "Nordlicht"}, {"premiered", "2011-04-17"}}})}});
  server.json("/shows/82/images", "[]");
  server.json("/shows/82/cast", "[]");
  auto m = anbieter().lookup("Nordlicht (UK)");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->providerID, "82");
  EXPECT_EQ(m->premiered, 2011);
  // The whole list is compared, so an extra, missing or reordered request fails: details are
  // fetched only after a show has been chosen.
  EXPECT_EQ(server.ziele(),
            (std::vector<std::string>{"/search/shows?q=Nordlicht%20%28UK%29", "/search/shows?q=Nordlicht",
                                      "/shows/82/images", "/shows/82/cast"}));
  auto anfragen = server.anfragen();
  EXPECT_EQ(anfragen[0].param("q"), "Nordlicht (UK)");
  for (const auto& a : anfragen) EXPECT_EQ(a.kopfzeile("User-Agent"), "MavoPro/0.2");
}

TEST_F(TVmazeSuche, DritterSuchtextFindetDieShow) {
  // The first search does return a show, but its name fits neither by key nor by words, so it must
  // not end the search. The second text, "ZDF Nordlicht", has no reply and gets the empty list.
  suche({{"ZDF Nordlicht 2004", treffer({{{"id", 1}, {"name", "Etwas anderes"}}})},
         {"Nordlicht", treffer({{{"id", 2}, {"name", "Nordlicht"}}})}});
  auto m = anbieter().lookup("ZDF Nordlicht 2004", std::nullopt);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->providerID, "2");
  auto z = server.ziele();
  // Only searches are counted, since requests for the chosen show's details follow them.
  EXPECT_EQ(std::count_if(z.begin(), z.end(), [](const std::string& s) { return s.starts_with("/search/"); }),
            3);
}

TEST_F(TVmazeSuche, JahrBevorzugtDieNaheShow) {
  suche({{"Nordlicht",
          treffer({{{"id", 1}, {"name", "Nordlicht"}, {"premiered", "1995-01-01"}, {"weight", 90}},
                   {{"id", 2}, {"name", "Nordlicht"}, {"premiered", "2011-01-01"}, {"weight", 10}}})}});
  // 2011 is one year from 2012 and therefore near, so weight 10 wins over 90; without a year the
  // heavier show wins.
  EXPECT_EQ(anbieter().lookup("Nordlicht", 2012)->providerID, "2");
  EXPECT_EQ(anbieter().lookup("Nordlicht")->providerID, "1");
}

TEST_F(TVmazeSuche, NichtsGefunden) {
  suche({});
  EXPECT_EQ(anbieter().lookup("Haus am See (2005)"), std::nullopt);
  // One request for each of the two search texts and none for details; finding nothing is an empty
  // result, not an exception.
  EXPECT_EQ(server.anzahl(), 2u);
}

TEST_F(TVmazeSuche, FehlerDerErstenSucheBeendetDieSuche) {
  server.folge("/search/shows", {503});
  try {
    anbieter().lookup("Nordlicht (UK)");
    // Reached only if lookup did not throw; without it the test would pass silently in that case.
    FAIL();
  } catch (const MetadataError& e) {
    EXPECT_EQ(e.status(), 503);
  }
  // The same search is sent three times before the error is passed on. Unlike an empty list, a
  // failure does not lead to the next text, "Nordlicht".
  EXPECT_EQ(server.ziele(), std::vector<std::string>(3, "/search/shows?q=Nordlicht%20%28UK%29"));
}

TEST_F(TVmazeSuche, KaputteAntwortBeendetDieSuche) {
  // Well-formed JSON, but the entry has no show. The single request expected below means neither a
  // retry nor a second search text.
  server.json("/search/shows", R"([{"score": 1}])");
  try {
    anbieter().lookup("Nordlicht (UK)");
    FAIL();
  } catch (const MetadataError& e) {
    EXPECT_EQ(e.status(), -2);
  }
  EXPECT_EQ(server.anzahl(), 1u);
}

TEST_F(TVmazeSuche, AbbruchWaehrendBildUndBesetzungGiltAlsAbbruch) {
  suche({{"Nordlicht", treffer({{{"id", 82}, {"name", "Nordlicht"}}})}});
  server.folge("/shows/82/images", {503});
  std::stop_source quelle;
  // The stop is requested while the provider waits after the 503 from images, so it arrives in the
  // middle of the detail stage.
  uhr.beimWarten = [&](std::stop_token) { quelle.request_stop(); };
  try {
    anbieter().lookup("Nordlicht", std::nullopt, quelle.get_token());
    FAIL();
  } catch (const plattform::HttpFehler& f) {
    // A stop at this stage must reach the caller as an abort, not as a MetadataError or as a show
    // without pictures.
    EXPECT_EQ(f.art(), plattform::HttpFehlerArt::abgebrochen);
  }
  EXPECT_EQ(server.anzahl(), 2u);  // the search and one images request; the cast is never asked for
}

// A provider that only answers the title: the interface's own lookup with a year must ignore the year.
class NurTitel : public SeriesMetadataProvider {
 public:
  using SeriesMetadataProvider::lookup;
  std::string name() const override { return "Nur"; }
  std::string attribution() const override { return ""; }
  // Declaring this overload would hide the base's lookup with a year; the using declaration above
  // keeps it visible.
  std::optional<SeriesMetadata> lookup(const std::string& series, std::stop_token) const override {
    // Gives the test a way to see that an error passes unchanged through the lookup with a year.
    if (series == "kaputt") throw MetadataError::dienstAntwortetNicht(500);
    SeriesMetadata m;
    m.name = series;
    return m;
  }
  std::vector<model::MatchCandidate> candidates(const std::string&, std::stop_token) const override {
    return {};
  }
  std::optional<SeriesMetadata> metadata(const std::string&, std::stop_token) const override { return {}; }
  std::string fetchImage(const std::string&, std::stop_token) const override { return {}; }
  std::vector<EpisodeMetadata> episodes(const std::string&, std::stop_token) const override { return {}; }
};

TEST(SeriesProvider, JahrOhneEigeneUmsetzungWirdIgnoriert) {
  NurTitel p;
  // Calls go through the base type, so the interface's own overload with a year is the one that
  // runs.
  const SeriesMetadataProvider& schnittstelle = p;
  auto ohne = schnittstelle.lookup("Nordlicht", std::nullopt);
  EXPECT_EQ(schnittstelle.lookup("Nordlicht", 1999), ohne);
  EXPECT_EQ(schnittstelle.lookup("Nordlicht", 2020), ohne);
  // Rules out that the comparisons above held only because all results were empty.
  EXPECT_EQ(ohne->name, "Nordlicht");
  try {
    schnittstelle.lookup("kaputt", 2020);
    FAIL();
  } catch (const MetadataError& e) {
    EXPECT_EQ(e.status(), 500);
  }
}

}  // namespace
}  // namespace mavo::erfassung
