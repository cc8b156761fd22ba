// The home row builder: rows and their cuts, tile fields by kind, orders, hiding and order, the stage, the
// version query, index letters and collection tiles.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "MavoClient/ShelfBuilder.hpp"
#include "Regaleingabe.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using test::film;
using test::folge;
using K = Shelf::Kind;

namespace {

// Fills a Regaleingabe with a few items, builds the complete home page from it and checks single
// rows or tiles of the result. Ids come from the items themselves and are not known beforehand, so
// expected orders by id are computed in the tests, by sorting or with min and max. Later cases
// pass the built rows on to the functions that pick the stage tile or collect the entries of a
// collection view. Changing a field of the input has no effect on rows already built, so a test
// calls zeilen() again after each change.
model::Date tag(int n) {
  return model::dateAusSekunden2001(86400.0 * n);
}

// Gives the films distinct file names but sets neither a title nor an added date, so orders by
// date have nothing to go on but the id.
std::vector<model::MediaItem> filme(int anzahl) {
  std::vector<model::MediaItem> aus;
  for (int i = 0; i < anzahl; ++i) aus.push_back(film("f" + std::to_string(i) + ".mkv"));
  return aus;
}

}  // namespace

class ShelfBuilderTest : public test::Sprachumgebung {};

TEST_F(ShelfBuilderTest, OhneInhaltKeineZeilen) {
  EXPECT_TRUE(test::Regaleingabe{}.zeilen().empty());
}

TEST_F(ShelfBuilderTest, NeueUndUngeseheneZeilenNach40Abgeschnitten) {
  // 41 is the first size that gets cut and 40 the last that does not. The full films row shows all
  // 41, which proves that the cut belongs to the other two rows. Without watch data each film
  // counts as unwatched.
  for (auto [anzahl, erwartet] : {std::pair{41, 41u}, std::pair{40, 40u}}) {
    test::Regaleingabe e;
    e.items = filme(anzahl);
    auto zeilen = e.zeilen();
    EXPECT_EQ(test::arten(zeilen), (std::vector<std::string>{"recentMovies", "unwatchedMovies", "movies"}));
    ASSERT_NE(test::zeile(zeilen, K::movies), nullptr);
    EXPECT_EQ(test::zeile(zeilen, K::movies)->entries.size(), erwartet);
    EXPECT_EQ(test::zeile(zeilen, K::recentMovies)->entries.size(), 40u);
    EXPECT_EQ(test::zeile(zeilen, K::unwatchedMovies)->entries.size(), 40u);
  }
}

TEST_F(ShelfBuilderTest, NeueZeilenNachZugangSonstNachKennung) {
  test::Regaleingabe e;
  e.items = filme(45);
  auto zeilen = e.zeilen();
  auto alle = test::kennungen(test::zeile(zeilen, K::movies)->entries);
  // Sorts all 45 ids before keeping 40. A builder that cut first and sorted afterwards would show
  // other films than these.
  std::sort(alle.begin(), alle.end());
  alle.resize(40);
  EXPECT_EQ(test::kennungen(test::zeile(zeilen, K::recentMovies)->entries), alle);

  test::Regaleingabe d;
  d.items = {film("alt.mkv"), film("ohne1.mkv"), film("neu.mkv"), film("ohne2.mkv"), film("gleich.mkv")};
  d.items[0].addedAt = tag(1);
  d.items[2].addedAt = tag(5);
  d.items[4].addedAt = tag(1);
  // Copies the ids out while the temporary rows still exist; a pointer from zeile() kept past this
  // statement would dangle.
  auto neu = test::kennungen(test::zeile(d.zeilen(), K::recentMovies)->entries);
  std::vector<std::string> gleichAlt{"film-" + d.items[0].id.rawValue, "film-" + d.items[4].id.rawValue};
  std::sort(gleichAlt.begin(), gleichAlt.end());
  std::vector<std::string> ohne{"film-" + d.items[1].id.rawValue, "film-" + d.items[3].id.rawValue};
  std::sort(ohne.begin(), ohne.end());
  // Newest first: day 5, then the two films of day 1 ordered by id, then the two without a date,
  // again by id.
  EXPECT_EQ(neu, (std::vector<std::string>{"film-" + d.items[2].id.rawValue, gleichAlt[0], gleichAlt[1],
                                           ohne[0], ohne[1]}));
}

TEST_F(ShelfBuilderTest, TitelOhneFallNachKennung) {
  test::Regaleingabe e;
  e.items = {film("1.mkv", "alien"), film("2.mkv", "Alien"), film("3.mkv", "Zorro"), film("4.mkv", "Äon")};
  // auto makes a copy of the entries here; a reference would outlive the rows that zeilen()
  // returns.
  auto kacheln = test::zeile(e.zeilen(), K::movies)->entries;
  ASSERT_EQ(kacheln.size(), 4u);
  auto a = "film-" + e.items[0].id.rawValue, b = "film-" + e.items[1].id.rawValue;
  // "alien" and "Alien" compare as equal titles, so the id decides. Which of the two is smaller is
  // not known in advance, hence min and max.
  EXPECT_EQ(kacheln[0].id, std::min(a, b));
  EXPECT_EQ(kacheln[1].id, std::max(a, b));
  EXPECT_EQ(kacheln[2].title, "Äon");
  EXPECT_EQ(kacheln[3].title, "Zorro");
}

TEST_F(ShelfBuilderTest, SehstandDerFilme) {
  test::Regaleingabe e;
  e.items = {film("halb.mkv"), film("null.mkv"), film("ohne.mkv"), film("fast.mkv"), film("nan.mkv")};
  // One film for each kind of watch value; ohne.mkv has no entry at all. Zero, a missing entry and
  // NaN count as unwatched, 0.5 is partial, and 0.97 already passes as watched without reaching 1.
  e.watch = {{e.items[0].id.rawValue, 0.5},
             {e.items[1].id.rawValue, 0.0},
             {e.items[3].id.rawValue, 0.97},
             {e.items[4].id.rawValue, std::nan("")}};
  auto zeilen = e.zeilen();
  auto ungesehen = test::kennungen(test::zeile(zeilen, K::unwatchedMovies)->entries);
  std::vector<std::string> erwartet{"film-" + e.items[1].id.rawValue, "film-" + e.items[2].id.rawValue,
                                    "film-" + e.items[4].id.rawValue};
  // The order of the row is not the subject here, so both sides are sorted and only membership
  // counts.
  std::sort(ungesehen.begin(), ungesehen.end());
  std::sort(erwartet.begin(), erwartet.end());
  EXPECT_EQ(ungesehen, erwartet);
  for (const auto& k : test::zeile(zeilen, K::movies)->entries) {
    if (k.id == "film-" + e.items[0].id.rawValue) EXPECT_EQ(k.watch, model::WatchState::partial(0.5));
    if (k.id == "film-" + e.items[3].id.rawValue) EXPECT_EQ(k.watch, model::WatchState::watched());
  }
}

TEST_F(ShelfBuilderTest, SerienzaehlungUndSerienstand) {
  struct Fall {
    std::vector<std::optional<double>> anteile;
    ShelfEntry::EpisodeTally zaehlung;
    model::WatchState stand;
    bool ungesehen;
  };
  // The series share is finished episodes over all episodes, not the mean of the fractions: 1.0,
  // 0.3 and two without a value give 1 of 4, so 0.25. A single episode at 0.3 finishes nothing,
  // yet the series counts as begun and gets partial(0) instead of unwatched. NaN is treated like
  // no progress.
  const std::vector<Fall> faelle = {
      {{1.0, 0.3, std::nullopt, std::nullopt}, {1, 4}, model::WatchState::partial(0.25), false},
      {{0.3, std::nullopt}, {0, 2}, model::WatchState::partial(0), false},
      {{std::nullopt, std::nullopt}, {0, 2}, model::WatchState::unwatched(), true},
      {{0.0, std::nan("")}, {0, 2}, model::WatchState::unwatched(), true},
      {{1.0, 0.97}, {2, 2}, model::WatchState::watched(), false},
  };
  for (const auto& f : faelle) {
    test::Regaleingabe e;
    for (std::size_t i = 0; i < f.anteile.size(); ++i) {
      e.items.push_back(folge("Hafenlicht", 1, static_cast<std::int64_t>(i + 1)));
      // An empty optional leaves the map without an entry, which is a different input from a
      // stored 0.0.
      if (f.anteile[i]) e.watch[e.items.back().id.rawValue] = *f.anteile[i];
    }
    auto zeilen = e.zeilen();
    const auto& kachel = test::zeile(zeilen, K::series)->entries.at(0);
    EXPECT_EQ(kachel.watchedEpisodes, f.zaehlung);
    EXPECT_EQ(kachel.watch, f.stand);
    // The input holds a single series, so once it is begun its unwatched row has no tile left and
    // must be missing altogether.
    EXPECT_EQ(test::zeile(zeilen, K::unwatchedSeries) != nullptr, f.ungesehen);
  }
}

TEST_F(ShelfBuilderTest, KachelnJeArt) {
  test::Regaleingabe e;
  e.version = 2;
  auto f = film("der.film.mkv", "Der Film", 1999);
  f.addedAt = tag(3);
  auto ohneTitel = film("ohne.titel.mkv");
  auto s1 = folge("Hafen Licht", 1, 1);
  auto s0 = folge("Hafen Licht", 0, 1);
  // Only the extra carries a date, so the date of the series tile further down can come from
  // nowhere else.
  s0.addedAt = tag(9);
  e.items = {f, ohneTitel, s1, s0};
  // The facts differ from the film's own title and year on purpose: the tile must show 2001 from
  // the facts, not 1999 from the file.
  e.facts.movies[f.id.rawValue] = model::TitleFacts{"Der Film (Fakten)", 2001, 7.5, 110};
  // Series facts are looked up by the folded key, so the entry "hafenlicht" reaches the series
  // whose files say "Hafen Licht".
  e.facts.series["hafenlicht"] = model::TitleFacts{"Hafenlicht", 2010, std::nan(""), 45};
  e.genres = {{"sci-fi & fantasy", 3}, {"Heimatfilm", 1}};
  e.boxSets = {{model::BoxSet::Kind::director, "", 2}};
  auto zeilen = e.zeilen();
  const std::string b = "http://192.168.1.20:7847/artwork/";

  const auto& filmKachel = *std::find_if(
      test::zeile(zeilen, K::movies)->entries.begin(), test::zeile(zeilen, K::movies)->entries.end(),
      [&](const ShelfEntry& k) { return k.id == "film-" + f.id.rawValue; });
  EXPECT_EQ(filmKachel.title, "Der Film (Fakten)");
  EXPECT_EQ(filmKachel.subtitle, "2001");
  EXPECT_EQ(filmKachel.initial, "D");
  EXPECT_EQ(filmKachel.artworkURL, b + "movie/" + f.id.rawValue + "?v=2");
  EXPECT_EQ(filmKachel.fallbackArtworkURL, std::nullopt);
  EXPECT_EQ(filmKachel.backdropURL, b + "movie/" + f.id.rawValue + "/backdrop?v=2");
  EXPECT_EQ(filmKachel.year, 2001);
  EXPECT_EQ(filmKachel.rating, 7.5);
  EXPECT_EQ(filmKachel.runtime, 110);
  EXPECT_EQ(filmKachel.addedAt, tag(3));
  EXPECT_EQ(filmKachel.progress, std::nullopt);
  EXPECT_EQ(filmKachel.watchedEpisodes, std::nullopt);
  ASSERT_NE(filmKachel.target.movie(), nullptr);
  EXPECT_EQ(*filmKachel.target.movie(), f);

  const auto& ohne = test::zeile(zeilen, K::movies)->entries;
  // With neither title nor facts the file name serves as title, and the missing year leaves the
  // subtitle empty.
  auto o = std::find_if(ohne.begin(), ohne.end(),
                        [&](const ShelfEntry& k) { return k.title == "ohne.titel.mkv"; });
  ASSERT_NE(o, ohne.end());
  EXPECT_EQ(o->subtitle, "");
  EXPECT_EQ(o->year, std::nullopt);

  const auto& serie = test::zeile(zeilen, K::series)->entries.at(0);
  EXPECT_EQ(serie.id, "serie-hafenlicht");
  EXPECT_EQ(serie.title, "Hafenlicht");
  EXPECT_EQ(serie.subtitle, "1 Folgen");  // the extra is not counted
  EXPECT_EQ(serie.artworkURL, b + "series/hafenlicht?v=2");
  EXPECT_EQ(serie.backdropURL, b + "series/hafenlicht/backdrop?v=2");
  EXPECT_EQ(serie.rating, std::nullopt);  // a rating that is not a number is none
  EXPECT_EQ(serie.runtime, 45);
  // The tally covers the extra too, so it says 0 of 2 while the subtitle speaks of one episode.
  EXPECT_EQ(serie.watchedEpisodes, (ShelfEntry::EpisodeTally{0, 2}));
  EXPECT_EQ(serie.addedAt, tag(9));
  ASSERT_NE(serie.target.series(), nullptr);
  EXPECT_EQ(serie.target.series()->episodes.size(), 2u);

  const auto& genre = test::zeile(zeilen, K::genres)->entries;
  EXPECT_EQ(genre.at(0).id, "genre-sci-fi & fantasy");
  // The known genre gets a display spelling while id and target keep the raw name; "Heimatfilm" is
  // shown as it came.
  EXPECT_EQ(genre.at(0).title, "Sci-Fi & Fantasy");
  EXPECT_EQ(genre.at(0).subtitle, "3 Titel");
  EXPECT_EQ(*genre.at(0).target.genre(), "sci-fi & fantasy");
  EXPECT_EQ(genre.at(1).title, "Heimatfilm");
  EXPECT_EQ(genre.at(1).artworkURL, std::nullopt);

  const auto& box = test::zeile(zeilen, K::boxsets)->entries.at(0);
  EXPECT_EQ(box.id, "boxset-director:");
  // An empty box set name has no letter to offer, so the index falls back to "#".
  EXPECT_EQ(box.initial, "#");
  EXPECT_EQ(box.subtitle, "2 Titel");
  EXPECT_EQ(box.watch, model::WatchState::unwatched());
}

// The counts under series, genre and box-set tiles are written with the locale's grouping.
TEST_F(ShelfBuilderTest, ZahlenUnterDenKachelnNachOrt) {
  test::Regaleingabe e;
  // Spreads the episodes over seasons 1 to 4: n = 1000 is still in season 1, n = 1001 opens season
  // 2 and n = 3334 lands in season 4. None falls into season 0, where it would be missing from the
  // count.
  for (std::int64_t n = 1; n <= 3334; ++n) e.items.push_back(folge("Langlauf", 1 + (n - 1) / 1000, n));
  e.genres = {{"Drama", 50000}};
  e.boxSets = {{model::BoxSet::Kind::director, "Nolan", 1234}};
  struct Fall {
    const char* ort;
    std::string folgen, titel, sammlung;
  };
  for (const Fall& f : {Fall{"de_DE", "3.334 Folgen", "50.000 Titel", "1.234 Titel"},
                        Fall{"en_US", "3,334 Episodes", "50,000 Titles", "1,234 Titles"}}) {
    plattform::setzeGebietsschema(f.ort);
    // The subtitles are finished texts made while building, so the rows must be built again after
    // each change of locale.
    const auto zeilen = e.zeilen();
    EXPECT_EQ(test::zeile(zeilen, K::series)->entries.at(0).subtitle, f.folgen) << f.ort;
    EXPECT_EQ(test::zeile(zeilen, K::genres)->entries.at(0).subtitle, f.titel) << f.ort;
    EXPECT_EQ(test::zeile(zeilen, K::boxsets)->entries.at(0).subtitle, f.sammlung) << f.ort;
    EXPECT_EQ(ShelfBuilder::titelzahl(50000), f.titel) << f.ort;
  }
}

TEST_F(ShelfBuilderTest, WeiterschauenKacheln) {
  test::Regaleingabe e;
  auto s = folge("Hafenlicht", 1, 5);
  auto f = film("f.mkv", "Film");
  // Position and duration in seconds. The first entry has 23 * 60 + 30 = 1410 left, which is shown
  // as 23 minutes, and the last has 7170 left, 119.5 minutes shown as 119: the rest is rounded
  // down. The middle one has duration 0, where a plain division would give NaN instead of the
  // expected progress 0.0.
  e.weiter = {{s, 600, 600 + 23 * 60 + 30}, {f, 0, 0}, {f, 30, 7200}};
  e.facts.series["hafenlicht"] = model::TitleFacts{"Hafenlicht (Fakten)", 2010, 8.0, 45};
  auto zeilen = e.zeilen();
  const auto& k = test::zeile(zeilen, K::continueWatching)->entries;
  // The same film stands in the list twice and keeps both tiles; this row does not drop repeated
  // ids.
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[0].subtitle, "S1E5 · noch 23 min");
  EXPECT_EQ(k[0].title, "Hafenlicht (Fakten)");
  EXPECT_EQ(k[0].id, "weiter-" + s.id.rawValue);
  EXPECT_EQ(k[0].artworkURL, "http://192.168.1.20:7847/artwork/episode/hafenlicht/1/5");
  // An episode tile uses the episode picture for both addresses and falls back to the backdrop of
  // its series.
  EXPECT_EQ(k[0].backdropURL, k[0].artworkURL);
  EXPECT_EQ(k[0].fallbackArtworkURL, "http://192.168.1.20:7847/artwork/series/hafenlicht/backdrop");
  // The facts do hold the year 2010, but a tile in this row leaves it out.
  EXPECT_EQ(k[0].year, std::nullopt);
  EXPECT_EQ(k[1].progress, 0.0);
  EXPECT_EQ(k[1].watch, model::WatchState::unwatched());
  EXPECT_EQ(k[1].subtitle, "noch 0 min");
  EXPECT_EQ(k[2].subtitle, "noch 119 min");
  EXPECT_EQ(k[2].title, "Film");
  // A film in this row shows its backdrop as the main picture and keeps the poster as fallback,
  // unlike the tile in the films row.
  EXPECT_EQ(k[2].artworkURL, k[2].backdropURL);
  EXPECT_EQ(k[2].fallbackArtworkURL, "http://192.168.1.20:7847/artwork/movie/" + f.id.rawValue);
  EXPECT_EQ(k[2].watch, model::WatchState::partial(30.0 / 7200));
  EXPECT_EQ(k[2].progress, 30.0 / 7200);
}

TEST_F(ShelfBuilderTest, VerstecktGeordnetUndBuehne) {
  test::Regaleingabe e;
  e.items = {film("a.mkv", "A"), folge("S", 1, 1)};
  e.weiter = {{e.items[0], 10, 100}, {e.items[1], 10, 100}};
  e.genres = {{"Drama", 1}};
  e.preferences.hidden = {K::series};
  auto zeilen = e.zeilen();
  EXPECT_EQ(test::zeile(zeilen, K::series), nullptr);
  auto alle = ShelfBuilder::alleEintraege(zeilen);
  // With the series row hidden, the films row alone supplies the entries; genre and continue tiles
  // do not fill the gap.
  EXPECT_EQ(test::kennungen(alle), test::kennungen(test::zeile(zeilen, K::movies)->entries));

  e.preferences = ShelfPreferences{{K::genres, K::continueWatching}, {}, true};
  zeilen = e.zeilen();
  EXPECT_EQ(zeilen.front().kind, K::genres);
  auto [buehne, rest] = ShelfBuilder::buehneUndZeilen(zeilen, true);
  ASSERT_TRUE(buehne);
  EXPECT_EQ(buehne->id, "weiter-" + e.items[0].id.rawValue);
  // The continue row is not in front here, so the stage borrows its first tile and the rows stay
  // complete, with that tile still in its place.
  EXPECT_EQ(rest, zeilen);
  EXPECT_EQ(ShelfBuilder::buehneUndZeilen(zeilen, false).buehne, std::nullopt);

  // Continue row first: its first tile becomes the stage, the row keeps the rest or goes.
  e.preferences = ShelfPreferences{};
  zeilen = e.zeilen();
  auto geteilt = ShelfBuilder::buehneUndZeilen(zeilen, true);
  ASSERT_TRUE(geteilt.buehne);
  EXPECT_EQ(geteilt.zeilen.front().kind, K::continueWatching);
  EXPECT_EQ(geteilt.zeilen.front().entries.size(), 1u);
  e.weiter.pop_back();
  zeilen = e.zeilen();
  geteilt = ShelfBuilder::buehneUndZeilen(zeilen, true);
  ASSERT_TRUE(geteilt.buehne);
  // The only tile moved to the stage, so the row goes too instead of staying behind empty, and the
  // page is one row shorter.
  EXPECT_EQ(test::zeile(geteilt.zeilen, K::continueWatching), nullptr);
  EXPECT_EQ(geteilt.zeilen.size(), zeilen.size() - 1);
  EXPECT_EQ(ShelfBuilder::buehneUndZeilen({}, true), (BuehneUndZeilen{}));
  e.weiter.clear();
  // The stage is fed from the continue row alone: films and series are still there, but no stage
  // results.
  EXPECT_EQ(ShelfBuilder::buehneUndZeilen(e.zeilen(), true).buehne, std::nullopt);
}

TEST_F(ShelfBuilderTest, StandNurAbEins) {
  test::Regaleingabe e;
  e.items = {film("a.mkv", "A", 1990), folge("S", 1, 1)};
  e.weiter = {{e.items[1], 10, 100}};
  // Version 0 must add no query to any address and version 1 must add one to each, on main,
  // fallback and backdrop pictures alike.
  for (std::int64_t v : {0, 1}) {
    e.version = v;
    for (const auto& z : e.zeilen())
      for (const auto& k : z.entries)
        for (const auto& a : {k.artworkURL, k.fallbackArtworkURL, k.backdropURL})
          if (a) EXPECT_EQ(a->find('?') != std::string::npos, v == 1) << *a;
  }
  // Without a base address a tile has no picture address at all, not even a relative one.
  e.basis.reset();
  for (const auto& z : e.zeilen())
    for (const auto& k : z.entries) EXPECT_FALSE(k.artworkURL || k.fallbackArtworkURL || k.backdropURL);
}

TEST_F(ShelfBuilderTest, Indexbuchstaben) {
  struct Fall {
    std::string titel;
    std::string erwartet;
  };
  // Leading punctuation and emoji are skipped, then the first letter or digit decides: "...und
  // dann" gives "U", but "(1) Anfang" gives "#" because the digit comes before the "A". Accents
  // and the Japanese sound mark are stripped, so "ポ" ends up under "ホ". Text without a usable
  // character, including bytes that are not valid UTF-8, gives "#".
  const std::vector<Fall> faelle = {
      {"Ärger", "A"}, {"...und dann", "U"},   {"12 Monkeys", "#"}, {"(1) Anfang", "#"},
      {"", "#"},      {"  --  ", "#"},        {"ßeta", "S"},       {"élan", "E"},
      {"Ωmega", "Ω"}, {"ポートライト", "ホ"}, {"😀 Lachen", "L"},   {"ǆungel", "Ǆ"},
      {"zebra", "Z"}, {"…Ölspur", "O"},       {"\xff\xfe", "#"},
  };
  for (const auto& f : faelle) EXPECT_EQ(ShelfBuilder::initial(f.titel), f.erwartet) << f.titel;
  // Latin letters before ASCII take a shortcut; a zero-width space after them takes the full way.
  for (char32_t c = 0xC0; c < 0x250; ++c) {
    std::string zeichen;
    model::text::haengeAn(zeichen, c);
    EXPECT_EQ(ShelfBuilder::initial(zeichen + "x"), ShelfBuilder::initial(zeichen + "\u200bx")) << zeichen;
  }
}

TEST_F(ShelfBuilderTest, SammlungskachelnOhneDoppelte) {
  auto a = test::Regaleingabe{};
  a.items = {film("a.mkv", "A"), folge("S", 1, 1)};
  a.genres = {{"Drama", 2}};
  auto zeilen = a.zeilen();
  auto alle = ShelfBuilder::alleEintraege(zeilen);
  // One film tile and one series tile: the genre is left out, and the copies in the recent and
  // unwatched rows do not count again.
  EXPECT_EQ(alle.size(), 2u);
  // Without series and films rows every row counts, each id once.
  std::vector<Shelf> ohne;
  for (const auto& z : zeilen)
    if (z.kind != K::series && z.kind != K::movies) ohne.push_back(z);
  auto rest = ShelfBuilder::alleEintraege(ohne);
  std::set<std::string> ids;
  // insert reports false for an id it already holds. The film is in both the recent and the
  // unwatched row, so a missing duplicate check would show up here.
  for (const auto& k : rest) EXPECT_TRUE(ids.insert(k.id).second) << k.id;
  EXPECT_TRUE(ids.contains("genre-Drama"));
  EXPECT_TRUE(ids.contains("film-" + a.items[0].id.rawValue));
  EXPECT_EQ(ShelfBuilder::titelzahl(5), "5 Titel");
}
