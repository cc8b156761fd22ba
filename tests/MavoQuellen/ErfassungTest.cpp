// Cataloguing runs against the TVmaze and TMDb stand-ins on 127.0.0.1: progress reports, series and episode
// artwork, what a later run reuses, save points, a failed listing, cancellation and the film phase.
#include <gtest/gtest.h>

#include <future>
#include <iostream>
#include <thread>

#include "Anbieterattrappen.hpp"
#include "MavoErfassung/FilenameParser.hpp"
#include "MavoQuellen/Erfassung.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "Ordnerquelle.hpp"
#include "support/Hilfen.hpp"
#include "support/Temporaerwache.hpp"

namespace mavo::quellen {
namespace {

using Fortschritt = Geraetekatalog::Fortschritt;
using Schritt = Fortschritt::Schritt;
using namespace test;

// Found files handed over as they are, or a listing that fails.
class Listenquelle : public Quelle {
 public:
  using Quelle::filme;
  // Takes the finds by value and hands out a copy on each listing, so one source can serve several
  // runs.
  explicit Listenquelle(std::vector<Fund> funde) : funde_(std::move(funde)) {}
  std::string name() const override { return "Liste"; }
  void oeffne(std::stop_token) override {}
  void schliesse() noexcept override {}
  std::vector<Fund> filme(const std::string&, std::stop_token) override {
    // Thrown before anything is handed out, so the run sees a listing that failed and not an empty
    // one.
    if (scheitern) throw std::system_error(std::make_error_code(std::errc::host_unreachable));
    return funde_;
  }
  // There is no content behind the finds; a run over this source has only keys, names and sizes to
  // go by.
  remux::Bytes daten(const std::string&, Bereich, std::stop_token) override { return {}; }
  bool scheitern = false;

 private:
  std::vector<Fund> funde_;
};

// Shortens the expected lists: step, number done, total.
Fortschritt f(Schritt s, std::int64_t erledigt, std::int64_t gesamt) {
  return {s, erledigt, gesamt};
}

// Runs its action when the scope ends, so that a failed assertion never leaves a held request behind.
struct AmEnde {
  std::function<void()> tu;
  // Runs on every way out of the scope, early returns by ASSERT included. A destructor must not
  // throw, so neither may the action.
  ~AmEnde() { tu(); }
};

// In alphabetical order, with Juliett as the tenth: the cancellation test counts nine films before
// it.
const std::vector<std::string> natoFilme{"Alpha", "Bravo", "Charlie", "Delta",   "Echo", "Foxtrot",
                                         "Golf",  "Hotel", "India",   "Juliett", "Kilo", "Lima"};

class Erfassen : public ::testing::Test {
 protected:
  // A folder per test name keeps the catalogues of different tests apart.
  std::filesystem::path wurzel = mavo::test::frischerOrdner(
      std::string("erfassen-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  Testuhr uhr;
  Testserver server{&uhr};
  Riegel riegel{server};
  Bilderdienst bilder{server, riegel};
  TVmazeAttrappe tvmaze{server, riegel};
  TMDbAttrappe tmdb{server, riegel};
  plattform::HttpClient client;
  Erfassungsanbieter anbieter = attrappenAnbieter(server, uhr, client);
  std::shared_ptr<Ordnerquelle> ordner = std::make_shared<Ordnerquelle>(wurzel / "medien");

  // Guards the reports: some tests run the cataloguing on a thread of its own and its callback
  // adds to the list.
  std::mutex berichtSperre;
  std::vector<Fortschritt> berichte;

  // Held handlers use the stand-ins and the latch: the server stops before they go.
  ~Erfassen() override { server.beende(); }

  plattform::Umgebung umgebung() {
    // The folder is copied into the lambda, so the environment does not depend on the fixture. Any
    // variable not named here counts as unset, which keeps the real user's folders out.
    auto w = wurzel;
    return [w](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return (w / "cache").string();
      if (name == "XDG_DATA_HOME") return (w / "daten").string();
      if (name == "HOME") return w.string();
      return std::nullopt;
    };
  }
  // Each call opens the same entry in the same folders anew. A second catalogue therefore knows
  // just what the first one saved, as after a restart of the program.
  std::unique_ptr<Geraetekatalog> katalog() {
    return std::make_unique<Geraetekatalog>(
        QuellenEintrag("eintrag-1", QuellenEintrag::Art::webdav, "Regal", "https://nas.test/", "", "", ""),
        umgebung());
  }
  // The files are empty, so what a test expects of titles, seasons and episodes comes from path
  // and provider.
  void datei(const std::string& pfad) {
    std::filesystem::create_directories((wurzel / "medien" / pfad).parent_path());
    mavo::test::schreibeDatei(wurzel / "medien" / pfad, "");
  }
  void erfasse(Geraetekatalog& k, Quelle& q, std::optional<std::string> token = std::nullopt,
               std::stop_token halt = {}) {
    k.erfasse(
        q, token, "de-DE",
        [this](const Fortschritt& p) {
          std::lock_guard l(berichtSperre);
          berichte.push_back(p);
        },
        halt, anbieter);
  }
  std::vector<Fortschritt> gemeldet() {
    std::lock_guard l(berichtSperre);
    return berichte;
  }
  std::filesystem::path kunst(const Geraetekatalog& k, const std::string& name) {
    return k.artworkOrdner() / name;
  }
  // Reads the raw file past the catalogue's own loader, so that a test can see which keys were
  // really written.
  model::Json gespeichert(const Geraetekatalog& k) {
    return model::parse(mavo::test::liesDatei(k.ordner() / "katalog.json"));
  }
  // Counts requests by the beginning of their target; a whole target such as "/search/shows?q=..."
  // works as well as a folder.
  std::size_t anfragenMit(const std::string& anfang) {
    std::size_t n = 0;
    for (const auto& z : server.ziele()) n += z.starts_with(anfang);
    return n;
  }

  // Dark with three episodes (one listed twice by the provider), Babylon unknown to the provider.
  void serienbaum() {
    datei("Dark/Season 1/Dark S01E01.mkv");
    datei("Dark/Season 1/Dark S01E02.mkv");
    datei("Dark/Season 1/Dark S01E100.mkv");
    datei("Babylon/Babylon S01E01.mkv");
    // The sizes lie on both sides of the limit: 100 bytes are dropped, 101 are kept. Episode 2 has
    // an empty name, and the second entry for episode 1 has a large picture that would win if the
    // wrong entry were taken.
    tvmaze.show({1,
                 "Dark",
                 {"Drama", "Mystery"},
                 bilder.bild("dark-plakat", 100),
                 {{1, 1, "Geheimnisse", bilder.bild("s1e1", 101)},
                  {1, 2, "", bilder.bild("s1e2", 100)},
                  {1, 100, "Hundert", bilder.bild("s1e100", 4000)},
                  {1, 1, "Zweiter Eintrag", bilder.bild("s1e1-doppelt", 5000)}},
                 false});
  }
  // Gives a copy of the first item whose path ends this way, case included. Callers dereference
  // the result at once, so the ending has to belong to an item.
  std::optional<model::MediaItem> item(const Geraetekatalog::Inhalt& i, const std::string& pfadEnde) {
    for (const auto& it : i.items)
      if (it.relativePath.ends_with(pfadEnde)) return it;
    return std::nullopt;
  }
};

TEST_F(Erfassen, SerienbaumMitFortschrittUndBildern) {
  serienbaum();
  auto k = katalog();
  erfasse(*k, *ordner);

  // A series is reported before it is looked up, hence 0 of 2 and 1 of 2, never 2 of 2. The
  // closing report counts files and no longer series: 4 of 4.
  EXPECT_EQ(gemeldet(), (std::vector<Fortschritt>{f(Schritt::auflisten, 0, 0), f(Schritt::serien, 0, 2),
                                                  f(Schritt::serien, 1, 2), f(Schritt::fertig, 4, 4)}));
  EXPECT_EQ(std::filesystem::file_size(kunst(*k, "folge-dark-s01e01.jpg")), 101u);
  EXPECT_EQ(std::filesystem::file_size(kunst(*k, "folge-dark-s01e100.jpg")), 4000u);
  EXPECT_FALSE(std::filesystem::exists(kunst(*k, "folge-dark-s01e02.jpg")));  // 100 bytes
  EXPECT_FALSE(std::filesystem::exists(kunst(*k, "serie-dark.jpg")));         // 100 bytes
  EXPECT_FALSE(std::filesystem::exists(kunst(*k, "serie-dark-hg.jpg")));
  // For an episode listed twice the first entry supplies both the still and the title.
  EXPECT_EQ(anfragenMit("/bild/s1e1-doppelt"), 0u);
  EXPECT_EQ(anfragenMit("/3/"), 0u);  // no token, no film request
  // The pictures and the catalogue are the user's alone, in folders of their own.
  namespace fs = std::filesystem;
  for (const auto& pfad : {kunst(*k, "folge-dark-s01e01.jpg"), kunst(*k, "folge-dark-s01e100.jpg"),
                           k->ordner() / "katalog.json"})
    EXPECT_EQ(fs::status(pfad).permissions(), fs::perms::owner_read | fs::perms::owner_write) << pfad;
  for (const auto& o : {k->ordner(), k->artworkOrdner()})
    EXPECT_EQ(fs::status(o).permissions(), fs::perms::owner_all) << o;

  auto i = k->inhalt();
  ASSERT_EQ(i.items.size(), 4u);
  EXPECT_EQ(i.items[0].volumeName, "Regal");
  EXPECT_EQ(i.items[0].parts, 1);
  EXPECT_EQ(i.items[0].streams, std::nullopt);
  EXPECT_EQ(item(i, "Dark S01E01.mkv")->metadata.title, "Geheimnisse");
  EXPECT_EQ(item(i, "Dark S01E100.mkv")->metadata.title, "Hundert");
  // The episode number alone is no reason to rename: the provider's entry for episode 2 is found,
  // but its name is empty.
  EXPECT_EQ(item(i, "Dark S01E02.mkv")->metadata.title, "Dark");  // an empty name keeps the file's title
  EXPECT_EQ(item(i, "Babylon S01E01.mkv")->metadata.title,
            erfassung::FilenameParser::metadata("Babylon/Babylon S01E01.mkv").title);
  ASSERT_TRUE(i.serien.contains("dark"));
  EXPECT_FALSE(i.serien.contains("babylon"));
  // The provider's list is kept whole, the doubled episode included. hasStill stays false even for
  // episodes whose still was saved as a file.
  EXPECT_EQ(i.serien["dark"].episodes.size(), 4u);
  for (const auto& e : i.serien["dark"].episodes) EXPECT_FALSE(e.hasStill);
  EXPECT_EQ(i.serienKennungen["dark"], "1");
  EXPECT_EQ(i.facts.series["dark"].title, "Dark");
  EXPECT_EQ(i.genreMitglieder["Drama"].series, std::vector<std::string>{"dark"});
  EXPECT_TRUE(i.erfasstAm);
  EXPECT_TRUE(i.quellenPfade.empty());
  EXPECT_TRUE(k->istErfasst());

  // What was saved is what the catalogue holds (dates only to the file's precision).
  auto geladen = katalog()->inhalt();
  // Opened from disk by a new object. Metadata is compared item by item, since whole items would
  // differ in their dates.
  ASSERT_EQ(geladen.items.size(), 4u);
  for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(geladen.items[n].metadata, i.items[n].metadata);
  EXPECT_EQ(geladen.serien, i.serien);
  EXPECT_EQ(geladen.genreMitglieder, i.genreMitglieder);
}

TEST_F(Erfassen, ZweiterLaufFragtBekannteSerienNichtUndBehaeltTitelUndGenres) {
  serienbaum();
  datei("Alpha.mkv");
  tmdb.film({7, "Alpha", {"Krimi"}, "/alpha.jpg", std::nullopt});
  // The catalogue is a temporary and gone after this line, so the second run can build only on the
  // saved file.
  erfasse(*katalog(), *ordner, "token");
  auto vorher = server.anzahl();

  auto k = katalog();
  erfasse(*k, *ordner, "token");
  std::vector<std::string> neu;
  auto ziele = server.ziele();
  // Cuts the log at the number of requests after the first run; what remains was asked by the
  // second.
  neu.assign(ziele.begin() + static_cast<std::ptrdiff_t>(vorher), ziele.end());
  // Only the series the provider did not know is asked again; no film, no image.
  EXPECT_EQ(neu, std::vector<std::string>{"/search/shows?q=Babylon"});

  auto i = k->inhalt();
  EXPECT_EQ(item(i, "Dark S01E01.mkv")->metadata.title, "Geheimnisse");
  EXPECT_EQ(item(i, "Dark S01E100.mkv")->metadata.title, "Hundert");
  EXPECT_EQ(i.genreMitglieder["Drama"].series, std::vector<std::string>{"dark"});
  EXPECT_EQ(i.genreMitglieder["Mystery"].series, std::vector<std::string>{"dark"});
  // The genres of a run that asked nothing have to come from the saved state: Drama and Mystery
  // from the series, Krimi from the film.
  ASSERT_EQ(i.genreMitglieder["Krimi"].movies.size(), 1u);
  EXPECT_EQ(i.genreMitglieder["Krimi"].movies[0], item(i, "Alpha.mkv")->id.rawValue);
  EXPECT_EQ(i.genres().size(), 3u);
}

// Names that differ only in case form one series, looked up by the name listed last; a file whose container
// cannot play still becomes an item; a file without a time gets the run's.
TEST_F(Erfassen, EineSerieAusZweiSchreibweisenUndJedeDateiWirdItem) {
  datei("Dark S01E01.mkv");
  datei("dark S01E02.mkv");
  datei("Aufnahme.ts");
  tvmaze.show({5, "dark", {}, std::nullopt, {{1, 2, "Zwei", std::nullopt}}, false});
  // Taken after the files were created. A modification time at or after this moment is thus the
  // run's and not the file's.
  const auto vorher = std::chrono::system_clock::now();
  auto k = katalog();
  erfasse(*k, *ordner);
  EXPECT_EQ(server.ziele().front(), "/search/shows?q=dark");
  // One request for both spellings; two series would also make four reports instead of the three
  // expected below.
  EXPECT_EQ(anfragenMit("/search/shows"), 1u);
  auto i = k->inhalt();
  ASSERT_EQ(i.items.size(), 3u);
  EXPECT_EQ(item(i, "dark S01E02.mkv")->metadata.title, "Zwei");
  EXPECT_EQ(item(i, "Aufnahme.ts")->metadata.title, "Aufnahme");
  for (const auto& it : i.items) EXPECT_GE(it.modifiedAt, vorher);
  EXPECT_EQ(gemeldet().size(), 3u);  // auflisten, one series, fertig
}

TEST_F(Erfassen, VorhandenesBildWirdWederGeladenNochErsetzt) {
  serienbaum();
  auto k = katalog();
  // Three bytes, far below the size limit, and still kept: the file's presence decides, not its
  // size or content.
  mavo::test::schreibeDatei(kunst(*k, "folge-dark-s01e100.jpg"), "alt");
  erfasse(*k, *ordner);
  EXPECT_EQ(mavo::test::liesDatei(kunst(*k, "folge-dark-s01e100.jpg")), "alt");
  EXPECT_EQ(anfragenMit("/bild/s1e100"), 0u);
}

TEST_F(Erfassen, FehlendeFolgenlisteSpeichertSerieOhneFolgen) {
  datei("Dark/Dark S01E01.mkv");
  // The last value makes the episode list answer 500. The search has succeeded by then, so genres
  // and poster are expected all the same.
  tvmaze.show({1, "Dark", {"Drama"}, bilder.bild("dark-plakat", 500), {}, true});
  auto k = katalog();
  erfasse(*k, *ordner);
  auto i = k->inhalt();
  EXPECT_TRUE(i.serien["dark"].episodes.empty());
  EXPECT_EQ(i.genreMitglieder["Drama"].series, std::vector<std::string>{"dark"});
  EXPECT_TRUE(std::filesystem::exists(kunst(*k, "serie-dark.jpg")));
}

TEST_F(Erfassen, ScheiterndeAuflistungLaesstKatalogUnveraendert) {
  serienbaum();
  auto k = katalog();
  erfasse(*k, *ordner);
  const auto datei = mavo::test::liesDatei(k->ordner() / "katalog.json");
  const auto vorher = k->inhalt();
  // Leaves only the second run's reports to compare. No lock is needed, since no run is under way.
  berichte.clear();

  Listenquelle kaputt({});
  kaputt.scheitern = true;
  EXPECT_THROW(erfasse(*k, kaputt), std::system_error);
  // The start of the listing is the last thing reported: a failed run never reports itself
  // finished.
  EXPECT_EQ(gemeldet(), std::vector<Fortschritt>{f(Schritt::auflisten, 0, 0)});
  // File and memory are both compared, because a run that cleared the items before listing would
  // harm either of them.
  EXPECT_EQ(mavo::test::liesDatei(k->ordner() / "katalog.json"), datei);
  EXPECT_EQ(k->inhalt(), vorher);
}

TEST_F(Erfassen, LeereQuelleEndetMitFertigNull) {
  // The folder is made by hand, since no call of datei() does it here; the source is meant to be
  // empty, not absent.
  std::filesystem::create_directories(wurzel / "medien");
  auto k = katalog();
  erfasse(*k, *ordner, "token");
  EXPECT_EQ(gemeldet(), (std::vector<Fortschritt>{f(Schritt::auflisten, 0, 0), f(Schritt::fertig, 0, 0)}));
  EXPECT_TRUE(k->istErfasst());
  EXPECT_EQ(server.anzahl(), 0u);
}

// A media server's item: key without a folder, name without an extension.
TEST_F(Erfassen, ErsterSicherungspunktSchreibtItemsMitQuellpfaden) {
  // The key "a1b2" says nothing about the content. Series, season and episode are read from the
  // name, and "S1E2" becomes "Season 1" and "S01E02" in the item's path.
  Listenquelle liste({Fund("a1b2", "Dark · S1E2 · Lügen", "mkv", 1000)});
  tvmaze.show({1, "Dark", {"Drama"}, std::nullopt, {}, false});
  // Set before the run starts. The run then stands still at its first request, after the listing
  // and before it knows anything of the series.
  riegel.halte("/search/shows?q=Dark");
  auto k = katalog();
  std::jthread lauf([&] { erfasse(*k, liste); });
  // Declared after the thread and so destroyed before it: the request is released first, and only
  // then does the jthread's destructor wait for the run.
  AmEnde freigabe{[&] { riegel.gibFrei("/search/shows?q=Dark"); }};
  ASSERT_TRUE(riegel.warteAuf("/search/shows?q=Dark"));

  // Stopped here, the saved catalogue can already lead every item back to its file.
  auto gesichert = katalog()->inhalt();
  ASSERT_EQ(gesichert.items.size(), 1u);
  EXPECT_EQ(gesichert.items[0].relativePath, "Dark/Season 1/Dark S01E02 Lügen.mkv");
  // The item's path is made up from the name, so the key has to be saved with it; without it the
  // item could not be traced to its file.
  EXPECT_EQ(katalog()->quellenpfad(gesichert.items[0]), "a1b2");
  riegel.gibFrei("/search/shows?q=Dark");
}

TEST_F(Erfassen, SehstandAntwortetWaehrendEineAnfrageGehaltenWird) {
  serienbaum();
  riegel.halte("/search/shows?q=Dark");
  auto k = katalog();
  std::jthread lauf([&] { erfasse(*k, *ordner); });
  AmEnde freigabe{[&] { riegel.gibFrei("/search/shows?q=Dark"); }};
  ASSERT_TRUE(riegel.warteAuf("/search/shows?q=Dark"));

  // The content is a copy taken while the search is held. The items are already in it, so the
  // viewing position can be set for one of them.
  auto zeigt = k->inhalt();
  auto id = zeigt.items.at(0).id;
  // The request is still held: these calls must not wait for the run.
  auto merken = std::async(std::launch::async, [&] {
    auto beginn = std::chrono::steady_clock::now();
    k->merke(id, 120, 600);
    (void)k->weiterschauen();
    return std::chrono::steady_clock::now() - beginn;
  });
  ASSERT_EQ(merken.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Printed for information only; no limit is set on the time taken, as it depends on the machine.
  std::cerr << "Sehstand während gehaltener Anfrage: "
            << std::chrono::duration_cast<std::chrono::microseconds>(merken.get()).count() << " µs\n";
  EXPECT_EQ(k->stand(id)->position, 120);
  EXPECT_TRUE(zeigt.serien.empty());  // the content of the last save point
  riegel.gibFrei("/search/shows?q=Dark");
  // The run has to be over before the position is read again: its last save must not replace a
  // position set in the meantime by an older state.
  lauf.join();
  EXPECT_EQ(k->stand(id)->position, 120);
  EXPECT_TRUE(k->istErfasst());
}

class Filme : public Erfassen {
 protected:
  // Ids run from 100 for Alpha to 111 for Lima. Each film has a poster and a backdrop; with no
  // size registered both are large enough to be kept.
  void zwoelfFilme() {
    std::int64_t id = 100;
    for (const auto& t : natoFilme) {
      datei(t + ".mkv");
      tmdb.film({id++, t, {"Drama"}, "/p-" + t + ".jpg", "/b-" + t + ".jpg"});
    }
  }
};

TEST_F(Filme, ZwoelfFilmeMeldenJedenUndDannFertig) {
  zwoelfFilme();
  auto k = katalog();
  erfasse(*k, *ordner, "token");
  std::vector<Fortschritt> erwartet{f(Schritt::auflisten, 0, 0)};
  // Films are reported before they are looked up as well, so the count goes from 0 to 11 and 12
  // appears only in the closing report.
  for (int i = 0; i < 12; ++i) erwartet.push_back(f(Schritt::filme, i, 12));
  erwartet.push_back(f(Schritt::fertig, 12, 12));
  EXPECT_EQ(gemeldet(), erwartet);

  auto i = k->inhalt();
  EXPECT_EQ(i.filme.size(), 12u);
  // Films and their pictures are filed under the item's id, not under the title or the provider's
  // number.
  auto alpha = item(i, "Alpha.mkv")->id.rawValue;
  EXPECT_EQ(i.filme[alpha].title, "Alpha");
  EXPECT_EQ(i.filme[alpha].certification, std::nullopt);
  EXPECT_EQ(i.filme[alpha].director, "Ein Regisseur");
  EXPECT_EQ(i.filmKennungen[alpha], "100");
  EXPECT_EQ(i.facts.movies[alpha].runtime, 96);
  EXPECT_TRUE(std::filesystem::exists(kunst(*k, "film-" + alpha + ".jpg")));
  EXPECT_TRUE(std::filesystem::exists(kunst(*k, "film-" + alpha + "-hg.jpg")));
  EXPECT_TRUE(i.erfasstAm);
  // Search with the language; the film items keep their file-name titles.
  EXPECT_EQ(server.anfragen().front().param("language"), "de-DE");
}

TEST_F(Filme, AbbruchBeimZehntenFilmBehaeltGesichertesOhneStempel) {
  zwoelfFilme();
  // The latch's short form of the address, without "query="; the request log further down uses the
  // full form.
  riegel.halte("/3/search/movie?Juliett");
  auto k = katalog();
  std::stop_source stopp;
  // Declared before the thread, which writes to it, and read only after join(), so no lock is
  // needed.
  std::exception_ptr fehler;
  std::jthread lauf([&] {
    // An exception leaving a thread's function would end the whole test program, so it is carried
    // over to the test's own thread.
    try {
      erfasse(*k, *ordner, "token", stopp.get_token());
    } catch (...) {
      fehler = std::current_exception();
    }
  });
  AmEnde freigabe{[&] {
    // Stop first, then release: in the other order the run could go on to the next film before it
    // sees the stop.
    stopp.request_stop();
    riegel.gibFrei("/3/search/movie?Juliett");
  }};
  ASSERT_TRUE(riegel.warteAuf("/3/search/movie?Juliett"));
  stopp.request_stop();
  // The latch is still closed here. The run therefore has to give up the pending request because
  // of the stop alone and must not wait for the answer.
  lauf.join();

  ASSERT_TRUE(fehler);
  try {
    std::rethrow_exception(fehler);
  } catch (const ErfassungsFehler& e) {
    EXPECT_EQ(e.fall(), ErfassungsFehler::Fall::abgebrochen);
  }
  auto b = gemeldet();
  // Nine were done when the tenth was announced; no closing report follows.
  EXPECT_EQ(b.back(), f(Schritt::filme, 9, 12));
  EXPECT_EQ(anfragenMit("/3/search/movie?query=Kilo"), 0u);

  // The items were saved before the film phase and the nine films on the way. Only the stamp is
  // absent, and this is what makes the catalogue count as not finished, in memory and after
  // loading.
  auto datei = gespeichert(*k);
  EXPECT_FALSE(datei.contains("erfasstAm"));
  EXPECT_EQ(datei["items"].size(), 12u);
  EXPECT_EQ(datei["filme"].size(), 9u);  // the films found before the cancellation
  EXPECT_FALSE(k->istErfasst());
  EXPECT_FALSE(katalog()->istErfasst());
}

TEST_F(Filme, OhneTokenKeineAnfrageAnTMDb) {
  zwoelfFilme();
  // An empty token has to act like none at all. Both rounds use the same folders, so the second
  // starts from a finished catalogue.
  for (std::optional<std::string> token : {std::optional<std::string>(), std::optional<std::string>("")}) {
    berichte.clear();
    auto k = katalog();
    erfasse(*k, *ordner, token);
    EXPECT_EQ(gemeldet(),
              (std::vector<Fortschritt>{f(Schritt::auflisten, 0, 0), f(Schritt::fertig, 12, 12)}));
    EXPECT_TRUE(k->istErfasst());
    EXPECT_TRUE(k->inhalt().filme.empty());
  }
  EXPECT_EQ(server.anzahl(), 0u);
}

TEST_F(Filme, GenresOhneDoppelteUndSortiert) {
  datei("Alpha.mkv");
  datei("Bravo.mkv");
  datei("Charlie.mkv");
  // Krimi is given twice for one film; the item may still stand only once in the genre's list.
  tmdb.film({1, "Alpha", {"Krimi", "Drama", "Krimi"}, std::nullopt, std::nullopt});
  tmdb.film({2, "Bravo", {"Krimi"}, std::nullopt, std::nullopt});
  tmdb.film({3, "Charlie", {"Drama", "Krimi"}, std::nullopt, std::nullopt});
  auto k = katalog();
  erfasse(*k, *ordner, "token");
  auto i = k->inhalt();
  std::vector<std::string> ids;
  for (const auto& it : i.items) ids.push_back(it.id.rawValue);
  // The items come in an order of their own, while the members of a genre are expected sorted by
  // id.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(i.genreMitglieder["Krimi"].movies, ids);
  auto drama = i.genreMitglieder["Drama"].movies;
  EXPECT_EQ(drama.size(), 2u);
  EXPECT_TRUE(std::is_sorted(drama.begin(), drama.end()));
}

TEST_F(Filme, BildgrenzeUndFilmOhneJahr) {
  datei("Alpha.mkv");
  datei("Bravo.mkv");
  tmdb.film({1, "Alpha", {}, "/a.jpg", std::nullopt});
  tmdb.film({2, "Bravo", {}, "/b.jpg", "/bh.jpg"});
  // The same limit as for series: 100 bytes are dropped, 101 kept. The backdrop "/bh.jpg" has no
  // size registered and so passes.
  tmdb.bildgroesse("/a.jpg", 100);
  tmdb.bildgroesse("/b.jpg", 101);
  auto k = katalog();
  erfasse(*k, *ordner, "token");
  auto i = k->inhalt();
  auto a = item(i, "Alpha.mkv")->id.rawValue, b = item(i, "Bravo.mkv")->id.rawValue;
  EXPECT_FALSE(std::filesystem::exists(kunst(*k, "film-" + a + ".jpg")));
  EXPECT_FALSE(std::filesystem::exists(kunst(*k, "film-" + a + "-hg.jpg")));
  EXPECT_EQ(std::filesystem::file_size(kunst(*k, "film-" + b + ".jpg")), 101u);
  EXPECT_TRUE(std::filesystem::exists(kunst(*k, "film-" + b + "-hg.jpg")));
  for (const auto& a : server.anfragen()) {
    if (a.pfad == "/3/search/movie") {
      // "<fehlt>" is what the test server gives for a parameter not sent: without a year in the
      // file name none may be asked for.
      EXPECT_EQ(a.param("year"), "<fehlt>");
    }
  }
}

// Runs killed at random points (in a child each, in folders of their own, so that every run fetches and
// writes all its pictures): no temporary file is ever executable, and opening the catalogue again, without
// a run or a save, leaves none behind.
TEST_F(Erfassen, GetoeteteLaeufeHinterlassenNachDemNaechstenOeffnenNichts) {
  // The exact size tells a whole picture from one cut off, and 41 pictures of it give the run some
  // length in which a kill can fall.
  constexpr std::size_t bildgroesse = 64 * 1024;
  std::vector<Folge> folgen;
  for (int n = 1; n <= 40; ++n) {
    const auto nummer = (n < 10 ? "0" : "") + std::to_string(n);
    datei("Dark/Season 1/Dark S01E" + nummer + ".mkv");
    folgen.push_back({1, n, "Folge " + nummer, bilder.bild("f" + nummer, bildgroesse)});
  }
  tvmaze.show({1, "Dark", {"Drama"}, bilder.bild("plakat", bildgroesse), folgen, false});

  auto umgebungFuer = [&](int runde) -> plattform::Umgebung {
    // Each round has cache and data folders of its own; -1 stands for the undisturbed run that
    // comes first.
    const auto w = wurzel / ("runde-" + std::to_string(runde));
    return [w](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return (w / "cache").string();
      if (name == "XDG_DATA_HOME") return (w / "daten").string();
      return std::nullopt;
    };
  };
  auto katalogFuer = [&](int runde) {
    return std::make_unique<Geraetekatalog>(
        QuellenEintrag("eintrag-1", QuellenEintrag::Art::webdav, "Regal", "https://nas.test/", "", "", ""),
        umgebungFuer(runde));
  };
  // A client of its own: nothing of this process's connections is shared with the child.
  auto lauf = [&](int runde) {
    // The round is captured by value, the rest by reference. The server stays in this process and
    // answers the child over its address.
    return mavo::test::kindprozess([&, runde] {
      plattform::HttpClient eigener;
      const auto eigene = attrappenAnbieter(server, uhr, eigener);
      katalogFuer(runde)->erfasse(*ordner, std::nullopt, "de-DE", {}, {}, eigene);
    });
  };

  const auto anfang = std::chrono::steady_clock::now();
  int status = 0;
  ::waitpid(lauf(-1), &status, 0);
  // One run is left to finish. It shows that the child can do the whole work, and its duration is
  // the span from which the moments to kill are drawn.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto dauer =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - anfang);
  {
    auto k = katalogFuer(-1);
    ASSERT_TRUE(k->istErfasst());
    ASSERT_EQ(std::filesystem::file_size(kunst(*k, "folge-dark-s01e40.jpg")), bildgroesse);
  }

  // Its owner's only while it is written; with another mode it holds the whole content.
  auto pruefung = [&](const std::filesystem::path& pfad, int fd, const struct stat& st) {
    EXPECT_EQ(st.st_mode & 0111, 0u) << pfad;
    if ((st.st_mode & 07777) == 0600) return;
    if (pfad.parent_path().filename() == "artwork") {
      EXPECT_EQ(static_cast<std::size_t>(st.st_size), bildgroesse) << pfad;
    } else {
      std::string inhalt(static_cast<std::size_t>(st.st_size), '\0');
      // Reads through the open descriptor and from offset 0, so it does not matter if the file has
      // been renamed meanwhile or where the descriptor stands.
      EXPECT_EQ(::pread(fd, inhalt.data(), inhalt.size(), 0), st.st_size);
      EXPECT_NO_THROW(model::parse(inhalt)) << pfad;
    }
  };
  mavo::test::Zufallsfrist frist;
  std::size_t mitResten = 0;
  for (int runde = 0; runde < 30; ++runde) {
    // Puts round and seed into any failure message, so that the same moments can be drawn again.
    SCOPED_TRACE("Runde " + std::to_string(runde) + ", Saat " + std::to_string(frist.saat));
    const auto k = katalogFuer(runde);
    // Temporary files may appear beside the catalogue, beside the pictures and in the data folder
    // of this entry, so all three are watched.
    const std::vector<std::filesystem::path> ordnerDesKatalogs{
        k->ordner(), k->artworkOrdner(),
        wurzel / ("runde-" + std::to_string(runde)) / "daten/mavo-katalog/eintrag-1"};
    // Set up before the child starts, so that its first temporary file is not missed.
    mavo::test::Temporaerwache wache(ordnerDesKatalogs);
    const pid_t pid = lauf(runde);
    // Half of the kills fall anywhere in the run, the others after its first temporary file appeared.
    if (runde % 2 == 1)
      EXPECT_TRUE(
          wache.beobachteBisZurErsten(std::chrono::steady_clock::now() + std::chrono::seconds(30), pruefung));
    // In odd rounds the random span begins only after the first temporary file was seen, which
    // makes a kill in the middle of writing more likely.
    wache.beobachteBis(std::chrono::steady_clock::now() + frist.bis(dauer), pruefung);
    mavo::test::toete(pid);
    // A last look with a limit already reached takes in what happened between the previous look
    // and the kill.
    wache.beobachteBis(std::chrono::steady_clock::now(), pruefung);
    // Where a kill falls is chance, so the number of rounds with leftovers is only printed and not
    // asserted.
    mitResten += !wache.reste().empty();

    // The object is dropped at once: opening alone has to clear the leftovers away.
    katalogFuer(runde);
    EXPECT_EQ(wache.reste(), std::vector<std::filesystem::path>{});
    std::filesystem::remove_all(wurzel / ("runde-" + std::to_string(runde)));
  }
  std::cout << "Runden mit Resten eines getöteten Laufs: " << mitResten << " von 30\n";
}

}  // namespace
}  // namespace mavo::quellen
