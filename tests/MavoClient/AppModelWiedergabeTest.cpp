// Playback and progress actions against the stand-in library service and a real on-device catalogue: where
// playback resumes, what a progress report sends, and how the watch state is refreshed and forgotten.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AktionenHilfen.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "Testdaten.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using test::anfragen;
using test::antwort;
using test::ergebnis;
using test::Meldungen;
using test::Umfeld;
using PlaybackError = AppModel::PlaybackError;

// Runs a real AppModel against a scripted HTTP service or an on-device catalogue and checks the
// playback actions from both sides: the value returned and the fields announced, and the requests
// or catalogue entries left behind. Umfeld owns the models, and ergebnis waits for an action and
// hands back its result. Most tests connect the model or switch it to device mode, act, then read
// the service's request log. Scripts and log last as long as the service object, so tests that
// reuse it clear them between steps.
model::MediaItem mitDauer(model::MediaItem item, std::optional<double> dauer) {
  if (!dauer) {
    item.streams.reset();
  } else {
    if (!item.streams) item.streams.emplace();
    item.streams->duration = dauer;
  }
  return item;
}

// Body of a progress answer as the service would send it, with the date in ISO 8601 form. The time
// is simply now, since the tests that use it look only at position and duration.
std::string fortschrittText(const model::MediaID& id, double position, double dauer) {
  model::PlaybackProgress p{id, position, dauer, std::chrono::system_clock::now(), "Wohnzimmer"};
  return model::alsText(model::alsJsonWert(p, model::Datumsform::iso8601));
}

// The position comes back unchanged only from 20 seconds on, that limit included, and while the
// title does not count as watched: 1746 / 1800 is 0.97 and starts over at 0. Without a usable
// duration the device gives 0 even for a stored 600, unlike the service path in the next test.
TEST(Fortsetzen, GeraetestandEntscheidet) {
  struct Fall {
    const char* name;
    std::optional<std::pair<double, double>> stand;
    double erwartet;
  };
  const std::vector<Fall> faelle = {
      {"gesehen bei 0.97", std::pair(1746.0, 1800.0), 0},
      {"genau 20 s", std::pair(20.0, 1800.0), 20},
      {"unter 20 s", std::pair(19.5, 1800.0), 0},
      {"Dauer 0", std::pair(600.0, 0.0), 0},
      {"kein Stand", std::nullopt, 0},
  };
  Umfeld u("fortsetzen-geraet");
  auto& m = u.neuesModell();
  const auto betrieb = test::geraetebetrieb(u);
  // The model and the test share this catalogue, so positions remembered after the switch are seen
  // by the next call.
  m.geraet.setzeImmer(betrieb);
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // The case name serves as file name, which gives separate films, so a position stored for one
    // case does not turn up in "kein Stand".
    const auto item = mavo::test::film(f.name);
    if (f.stand) betrieb.katalog->merke(item.id, f.stand->first, f.stand->second);
    EXPECT_EQ(ergebnis(u, m.resumePosition(item)), f.erwartet);
  }
}

// Two stages: first the service answers with a stored progress, then it has none or fails. Only a
// failure lets the model estimate from its own watch fraction times the stream duration.
TEST(Fortsetzen, AusDemDienstUndGeschaetztNachFehler) {
  struct Fall {
    const char* name;
    std::optional<int> status;           // a scripted status for the progress request
    std::optional<std::string> koerper;  // or a scripted progress (position, duration)
    std::optional<double> anteil;        // the model's own watch fraction
    std::optional<double> streamdauer;
    double erwartet;
  };
  Bibliotheksdienst dienst;
  Umfeld u("fortsetzen-dienst");
  auto& m = test::verbunden(u, dienst);
  const auto vorlage = dienst.items().front();
  const std::vector<std::pair<const char*, std::pair<double, double>>> gespeichert = {
      {"ohne Dauer", {600, 0}}, {"ohne Dauer, kurz", {5, 0}}, {"ohne Dauer, negativ", {-5, 0}},
      {"0.83", {1000, 1200}},   {"gesehen", {1170, 1200}},
  };
  // A stored position without a duration is taken as it is, even the 5 that lies under 20 seconds,
  // but a negative one becomes 0. With a duration the watched rule applies: 1000 / 1200 is about
  // 0.83 and resumes, 1170 / 1200 is 0.975 and starts over.
  const std::vector<double> erwartetGespeichert = {600, 5, 0, 1000, 0};
  for (std::size_t i = 0; i < gespeichert.size(); ++i) {
    SCOPED_TRACE(gespeichert[i].first);
    dienst.vergissSkripte();
    dienst.skripte(
        antwort("/api/progress/" + vorlage.id.rawValue, 200, "GET",
                fortschrittText(vorlage.id, gespeichert[i].second.first, gespeichert[i].second.second)));
    EXPECT_EQ(ergebnis(u, m.resumePosition(vorlage)), erwartetGespeichert[i]);
  }

  // A 404 is a definite answer that nothing is stored, so the fraction 0.5 is ignored and the
  // result is 0. After a 500 the estimate is 0.5 * 3600 = 1800, while 0.005 * 3600 = 18 falls
  // below the 20 seconds. A missing fraction or missing streams leave nothing to multiply.
  const std::vector<Fall> faelle = {
      {"404", std::nullopt, std::nullopt, 0.5, 3600, 0},
      {"500, halb von 3600", 500, std::nullopt, 0.5, 3600, 1800},
      {"500, 18 s sind zu wenig", 500, std::nullopt, 0.005, 3600, 0},
      {"500, gesehen", 500, std::nullopt, 0.97, 3600, 0},
      {"500, keine Spuren", 500, std::nullopt, 0.5, std::nullopt, 0},
      {"500, kein Anteil", 500, std::nullopt, std::nullopt, 3600, 0},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    dienst.vergissSkripte();
    // Without a status no script is set, and the service answers by itself for an item that nobody
    // has reported yet.
    if (f.status) dienst.skripte(antwort("/api/progress/" + vorlage.id.rawValue, *f.status, "GET"));
    Zahlentabelle eigene;
    if (f.anteil) eigene[vorlage.id.rawValue] = *f.anteil;
    // Set in every round, even when empty, because the model is shared and would otherwise keep
    // the fraction of the case before.
    m.watchFractions.set(Geteilt(eigene));
    EXPECT_EQ(ergebnis(u, m.resumePosition(mitDauer(vorlage, f.streamdauer))), f.erwartet);
  }
}

// Fractions of a second are cut off, not rounded: 754.6 is sent as 754 and 2580.9 as 2580. The
// values travel in the query and the body stays empty.
TEST(Fortschritt, MeldetGanzeSekundenEinmalAuchBeiAbbruch) {
  Bibliotheksdienst dienst;
  Umfeld u("fortschritt-melden");
  auto& m = test::verbunden(u, dienst);
  const auto item = dienst.items().front();
  const auto pfad = "/api/progress/" + item.id.rawValue;
  const auto query = "device=" + AppModel::geraetename() + "&duration=2580&position=754";

  for (bool schliessen : {false, true}) {
    SCOPED_TRACE(schliessen ? "Verbindung geschlossen" : "beantwortet");
    dienst.vergissSkripte();
    dienst.leereProtokoll();
    // The service takes the request and closes the connection without an answer. There must still
    // be exactly one request, so a report is not repeated after such a break.
    if (schliessen) {
      auto r = test::regel(pfad);
      r.methode = "POST";
      r.schliessen = true;
      dienst.skripte(r);
    }
    Meldungen meldungen(m);
    ergebnis(u, m.report(item, 754.6, 2580.9));
    const auto gesendet = anfragen(dienst, "POST", pfad);
    ASSERT_EQ(gesendet.size(), 1u);
    EXPECT_EQ(gesendet[0]["query"], query);
    EXPECT_EQ(gesendet[0]["koerper"], "");
    // While connected, a report changes no observable field by itself; the watch state follows
    // with the next refresh.
    EXPECT_TRUE(meldungen.folge.empty());
  }

  dienst.vergissSkripte();
  dienst.leereProtokoll();
  // Values that are not finite or too large for whole seconds must be stopped before the
  // conversion, which C++ leaves undefined for them. One bad value of the pair is enough to drop
  // the whole report.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [position, dauer] : std::vector<std::pair<double, double>>{
           {754.6, nan}, {nan, 2580}, {1e300, 2580}, {754, 1e300}, {754, -INFINITY}})
    ergebnis(u, m.report(item, position, dauer));
  EXPECT_TRUE(dienst.anfragen().empty());
}

// What a report leaves where it goes, by which the player window tells a new place from one reported
// already: the whole seconds a library is sent, the values a device catalogue keeps.
TEST(Fortschritt, BerichtsformGanzeSekundenOderDieWerteDesGeraets) {
  Umfeld u("fortschritt-form");
  auto& m = u.neuesModell();
  using Form = std::pair<double, double>;
  EXPECT_EQ(m.berichtsform(754.6, 2580.9), Form(754, 2580));
  // Both pairs become (754, 2580), so moving within the same second is no new place for a library.
  EXPECT_EQ(m.berichtsform(754.0, 2580.0), m.berichtsform(754.99, 2580.5));
  m.geraet.setzeImmer(test::geraetebetrieb(u));
  EXPECT_EQ(m.berichtsform(754.6, 2580.9), Form(754.6, 2580.9));
  // Cut to whole seconds both would be (4, 5); the device catalogue has to keep them apart.
  EXPECT_NE(m.berichtsform(4.0, 5.0), m.berichtsform(4.96, 5.0));
}

// The same call is made twice: without a connection it leaves no trace, in device mode it writes
// to the catalogue and updates the model's fields directly.
TEST(Fortschritt, OhneVerbindungNichtsUndImGeraetbetriebNurAnteileUndDaten) {
  Umfeld u("fortschritt-geraet");
  auto& m = u.neuesModell();
  Meldungen meldungen(m);
  const auto item = mavo::test::film("Ein Film.mkv", "Ein Film");
  ergebnis(u, m.report(item, 120, 1000));
  EXPECT_TRUE(meldungen.folge.empty());

  const auto betrieb = test::geraetebetrieb(u);
  // Positions are stored by id alone, so the catalogue also needs the film itself for the row
  // checked below.
  betrieb.katalog->aendereInhalt([&](quellen::Geraetekatalog::Inhalt& i) { i.items = {item}; });
  m.geraet.setzeImmer(betrieb);
  // Drops whatever the switch to device mode announced, so that the comparison sees only the
  // report's own messages and their order.
  meldungen.folge.clear();
  ergebnis(u, m.report(item, 120.5, 1000));
  EXPECT_EQ(meldungen.folge, (std::vector<std::string>{"watchFractions", "watchDates"}));
  EXPECT_EQ(betrieb.katalog->stand(item.id)->position, 120.5);
  // 120.5 / 1000 gives 0.1205; the position keeps its half second here.
  EXPECT_EQ(test::anteile(m), (Zahlentabelle{{item.id.rawValue, 0.1205}}));
  EXPECT_TRUE(m.watchDates.get()->contains(item.id.rawValue));
  EXPECT_TRUE(m.continueWatching.get()->empty());

  // The row follows on the next refresh; forgetting empties all three.
  ergebnis(u, m.refreshContinueWatching());
  ASSERT_EQ(m.continueWatching.get()->size(), 1u);
  EXPECT_EQ(m.continueWatching.get()->front().item, item);
  EXPECT_TRUE(ergebnis(u, m.forget(item)));
  EXPECT_TRUE(m.continueWatching.get()->empty());
  EXPECT_TRUE(m.watchFractions.get()->empty());
  EXPECT_TRUE(m.watchDates.get()->empty());
  EXPECT_FALSE(betrieb.katalog->stand(item.id));
}

// A failed request keeps its field as it was and is logged; the others are replaced.
TEST(Sehstand, AuffrischenBehaeltDasFeldDerGescheitertenAnfrage) {
  struct Fall {
    const char* pfad;
    bool reiheNeu;
    bool anteileNeu;
  };
  for (const auto& f : std::vector<Fall>{{"/api/continue", false, true}, {"/api/progress", true, false}}) {
    SCOPED_TRACE(f.pfad);
    // Service and model are new for each case, because the counts below start from an empty watch
    // state.
    Bibliotheksdienst dienst;
    Umfeld u("sehstand-auffrischen");
    auto& m = test::verbunden(u, dienst);
    const auto items = dienst.items();
    ergebnis(u, m.report(items[0], 100, 1000));
    ergebnis(u, m.refreshContinueWatching());
    ASSERT_EQ(m.continueWatching.get()->size(), 1u);
    // Kept as a whole table, since a failed request must preserve the values and not just their
    // number.
    const auto vorher = test::anteile(m);
    ASSERT_EQ(vorher.size(), 1u);

    ergebnis(u, m.report(items[1], 300, 1000));
    // Scripted only after the second report, so the first refresh succeeds and there is an old
    // state to keep.
    dienst.skripte(antwort(f.pfad, 500, "GET"));
    ergebnis(u, m.refreshContinueWatching());
    EXPECT_EQ(m.continueWatching.get()->size(), f.reiheNeu ? 2u : 1u);
    EXPECT_EQ(test::anteile(m).size(), f.anteileNeu ? 2u : 1u);
    if (!f.anteileNeu) EXPECT_EQ(test::anteile(m), vorher);
    // The dates cover both items whichever request failed, so neither answer alone decides them.
    EXPECT_EQ(m.watchDates.get()->size(), 2u);
    ASSERT_EQ(u.protokoll.size(), 1u);
    EXPECT_EQ(u.protokoll[0], std::string(f.pfad).substr(1) + ": Unerwartete Antwort (500).");
  }
}

TEST(Sehstand, VergessenNurNachErfolgUndDieDatenBleiben) {
  Bibliotheksdienst dienst;
  Umfeld u("sehstand-vergessen");
  auto& m = test::verbunden(u, dienst);
  const auto item = dienst.items()[0];
  ergebnis(u, m.report(item, 100, 1000));
  ergebnis(u, m.refreshContinueWatching());
  ASSERT_EQ(m.continueWatching.get()->size(), 1u);

  // Only the DELETE fails. The model must wait for the answer before it removes anything, or the
  // row would vanish although the service still holds the progress.
  dienst.skripte(antwort("/api/progress/" + item.id.rawValue, 500, "DELETE"));
  Meldungen meldungen(m);
  EXPECT_FALSE(ergebnis(u, m.forget(item)));
  EXPECT_TRUE(meldungen.folge.empty());
  EXPECT_EQ(m.continueWatching.get()->size(), 1u);

  dienst.vergissSkripte();
  EXPECT_TRUE(ergebnis(u, m.forget(item)));
  EXPECT_TRUE(m.continueWatching.get()->empty());
  EXPECT_FALSE(m.watchFractions.get()->contains(item.id.rawValue));
  // The date stays after forgetting in a library, whereas device mode removes it as well.
  EXPECT_TRUE(m.watchDates.get()->contains(item.id.rawValue));
}

// Adds nothing to its base; TEST_F takes the suite's name from the class.
class OhneVerbindung : public mavo::test::Sprachumgebung {};

TEST_F(OhneVerbindung, WirftNurDieWiedergabeadresse) {
  mavo::test::Bibliotheksdienst dienst;
  Umfeld u("wiedergabe-ohne");
  auto& m = u.neuesModell();
  const auto item = dienst.items().front();
  try {
    ergebnis(u, m.playbackURL(item, false));
    ADD_FAILURE() << "kein Fehler";
  } catch (const PlaybackError& e) {
    EXPECT_EQ(e.fall(), PlaybackError::Fall::notConnected);
    EXPECT_EQ(AppModel::describe(e), "Keine Verbindung zur Bibliothek.");
  }
  // what() returns a char pointer, so the expected text is a std::string to compare contents and
  // not addresses.
  EXPECT_EQ(PlaybackError(PlaybackError::Fall::noStreams).what(),
            std::string("Für diesen Titel liegen noch keine Spurinformationen vor."));
  EXPECT_TRUE(ergebnis(u, m.subtitles(item)).empty());
  EXPECT_FALSE(ergebnis(u, m.movieDetails(item)));
  EXPECT_FALSE(ergebnis(u, m.forget(item)));
  EXPECT_EQ(ergebnis(u, m.resumePosition(item)), 0);
  ergebnis(u, m.refreshContinueWatching());
  ergebnis(u, m.reload());
  // The model was never given this service, which only lends an item and would show a stray
  // request.
  EXPECT_TRUE(dienst.anfragen().empty());
}

TEST(Wiedergabe, VerbundenAdresseDetailsUndUntertitel) {
  Bibliotheksdienst dienst;
  Umfeld u("wiedergabe-verbunden");
  auto& m = test::verbunden(u, dienst);
  const auto items = dienst.items();
  // Both searches are dereferenced at once, so the service's library must hold at least one film
  // and one episode.
  const auto film =
      *std::find_if(items.begin(), items.end(), [](const auto& i) { return !i.kind.isEpisode(); });
  const auto folge =
      *std::find_if(items.begin(), items.end(), [](const auto& i) { return i.kind.isEpisode(); });

  EXPECT_EQ(ergebnis(u, m.playbackURL(film, true)),
            dienst.basis() + "/hls/" + film.id.rawValue + "/master.m3u8");
  auto details = ergebnis(u, m.movieDetails(film));
  ASSERT_TRUE(details);
  EXPECT_EQ(details->mediaID, film.id.rawValue);
  auto serie = ergebnis(u, m.seriesDetails({folge, film}));
  ASSERT_TRUE(serie);
  EXPECT_EQ(serie->key, model::SeriesKey::make(folge.kind.episodeInfo->series));

  // Only the first item counts, and a film first asks nothing.
  dienst.leereProtokoll();
  EXPECT_FALSE(ergebnis(u, m.seriesDetails({film, folge})));
  EXPECT_FALSE(ergebnis(u, m.seriesDetails({})));
  EXPECT_TRUE(dienst.anfragen().empty());

  // Failing subtitles give an empty list and no exception, so playback can go on without them.
  dienst.skripte(antwort("/api/subtitles/*", 500));
  EXPECT_TRUE(ergebnis(u, m.subtitles(film)).empty());
}

TEST(Wiedergabe, GeraetbetriebLiestDenKatalog) {
  Bibliotheksdienst dienst;
  Umfeld u("wiedergabe-geraet");
  // Connected on purpose: device mode must take precedence, and the cleared log shows that the
  // reachable service is not asked.
  auto& m = test::verbunden(u, dienst);
  const auto folge = mavo::test::folge("Dark Matter", 1, 2);
  const auto film = mavo::test::film("Amelie.mkv", "Amelie");
  auto betrieb = test::geraetebetrieb(u);
  betrieb.katalog->aendereInhalt([&](quellen::Geraetekatalog::Inhalt& i) {
    model::SeriesDetails s;
    // Must equal the key derived from the episode's series name, here lower case without the
    // space, or the lookup finds nothing.
    s.key = "darkmatter";
    s.name = "Dark Matter";
    i.serien[s.key] = s;
    model::MovieDetails d;
    d.mediaID = film.id.rawValue;
    d.title = "Amelie";
    i.filme[film.id.rawValue] = d;
  });
  m.geraet.setzeImmer(betrieb);
  dienst.leereProtokoll();

  EXPECT_EQ(ergebnis(u, m.seriesDetails({folge}))->name, "Dark Matter");
  EXPECT_EQ(ergebnis(u, m.movieDetails(film))->title, "Amelie");
  EXPECT_FALSE(ergebnis(u, m.movieDetails(mavo::test::film("anders.mkv"))));
  EXPECT_TRUE(ergebnis(u, m.subtitles(film)).empty());
  EXPECT_TRUE(dienst.anfragen().empty());
}

}  // namespace
}  // namespace mavo::client
