// Row records and row preferences: kinds, complete order, moves, the JSON form, jumps, tile face and
// progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "MavoClient/ShelfPreferences.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using K = Shelf::Kind;

namespace {

using Liste = std::vector<Shelf::Kind>;

ShelfEntry kachel(std::string id, std::string initial,
                  ShelfEntry::Target ziel = ShelfEntry::Target::genre("g")) {
  return ShelfEntry{.id = std::move(id),
                    .title = "t",
                    .subtitle = "",
                    .target = std::move(ziel),
                    .initial = std::move(initial),
                    .artworkURL = std::nullopt,
                    .fallbackArtworkURL = std::nullopt,
                    .backdropURL = std::nullopt,
                    .progress = std::nullopt,
                    .year = std::nullopt,
                    .rating = std::nullopt,
                    .runtime = std::nullopt,
                    .watch = model::WatchState::unwatched(),
                    .watchedEpisodes = std::nullopt,
                    .addedAt = std::nullopt};
}

// The list move of the platform's lists, as plainly as it can be written.
Liste einfacheListenbewegung(const Liste& liste, const std::set<std::int64_t>& von, std::int64_t nach) {
  Liste bewegt, rest;
  for (std::size_t i = 0; i < liste.size(); ++i)
    (von.contains(static_cast<std::int64_t>(i)) ? bewegt : rest).push_back(liste[i]);
  auto davor = std::count_if(von.begin(), von.end(), [&](std::int64_t o) { return o < nach; });
  rest.insert(rest.begin() + (nach - davor), bewegt.begin(), bewegt.end());
  return rest;
}

}  // namespace

class ShelfKinds : public test::Sprachumgebung {};

TEST_F(ShelfKinds, StandardreihenfolgeRohwerteTitelUndBreite) {
  EXPECT_EQ(K::allCases(), K::defaultOrder());
  EXPECT_EQ(K::defaultOrder(),
            (Liste{K::continueWatching, K::upNext, K::recentSeries, K::recentMovies, K::unwatchedSeries,
                   K::unwatchedMovies, K::series, K::movies, K::boxsets, K::epochs, K::genres}));
  struct Fall {
    K kind;
    std::string_view roh;
    std::string titel;
    bool breit;
  };
  const std::vector<Fall> faelle = {
      {K::continueWatching, "continueWatching", "Weiterschauen", true},
      {K::upNext, "upNext", "Als Nächstes", true},
      {K::series, "series", "Serien", false},
      {K::movies, "movies", "Filme", false},
      {K::genres, "genres", "Genres", true},
      {K::epochs, "epochs", "Epochen", true},
      {K::boxsets, "boxsets", "Sammlungen", true},
      {K::recentSeries, "recentSeries", "Neue Serien", false},
      {K::recentMovies, "recentMovies", "Neue Filme", false},
      {K::unwatchedSeries, "unwatchedSeries", "Ungesehene Serien", false},
      {K::unwatchedMovies, "unwatchedMovies", "Ungesehene Filme", false},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(f.kind.rawValue(), f.roh);
    EXPECT_EQ(K::ausRawValue(f.roh), f.kind);
    EXPECT_EQ(f.kind.title(), f.titel);
    EXPECT_EQ(f.kind.settingsLabel(), f.titel);
    EXPECT_EQ(f.kind.isWide(), f.breit) << f.roh;
    EXPECT_EQ(std::hash<K>()(f.kind), std::hash<std::string_view>()(f.roh));
  }
  EXPECT_EQ(K::ausRawValue("Movies"), std::nullopt);
  EXPECT_EQ(K::ausRawValue(""), std::nullopt);
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(K(K::continueWatching).title(), "Continue Watching");
  EXPECT_EQ(label(model::BoxSet::Kind::director), "Directors");
}

TEST(ShelfPreferences, VollstaendigeReihenfolge) {
  struct Fall {
    Liste order;
    Liste erwartet;
  };
  const std::vector<Fall> faelle = {
      {{}, K::defaultOrder()},
      {{K::genres},
       {K::genres, K::continueWatching, K::upNext, K::recentSeries, K::recentMovies, K::unwatchedSeries,
        K::unwatchedMovies, K::series, K::movies, K::boxsets, K::epochs}},
      {{K::upNext, K::continueWatching},
       {K::upNext, K::continueWatching, K::recentSeries, K::recentMovies, K::unwatchedSeries,
        K::unwatchedMovies, K::series, K::movies, K::boxsets, K::epochs, K::genres}},
      // After the furthest-back earlier kind (movies), not after the nearest one in the default order.
      {{K::movies, K::continueWatching, K::genres},
       {K::movies, K::continueWatching, K::upNext, K::recentSeries, K::recentMovies, K::unwatchedSeries,
        K::unwatchedMovies, K::series, K::boxsets, K::epochs, K::genres}},
      // Repeated kinds keep their places.
      {{K::series, K::series},
       {K::series, K::series, K::continueWatching, K::upNext, K::recentSeries, K::recentMovies,
        K::unwatchedSeries, K::unwatchedMovies, K::movies, K::boxsets, K::epochs, K::genres}},
      {K::defaultOrder(), K::defaultOrder()},
  };
  for (const auto& f : faelle) EXPECT_EQ((ShelfPreferences{f.order, {}, true}.fullOrder()), f.erwartet);
}

TEST(ShelfPreferences, BewegenUmEinenSchritt) {
  ShelfPreferences p;
  p.move(K::continueWatching, -1);
  EXPECT_EQ(p.order, K::defaultOrder());
  p.move(K::genres, 1);
  EXPECT_EQ(p.order, K::defaultOrder());
  p.move(K::genres, INT64_MAX);
  EXPECT_EQ(p.order, K::defaultOrder());

  // A short order stays short when the move leaves the list.
  ShelfPreferences kurz{{K::genres}, {}, true};
  kurz.move(K::genres, -1);
  EXPECT_EQ(kurz.order, Liste{K::genres});
  kurz.move(K::epochs, 1);
  EXPECT_EQ(kurz.order, Liste{K::genres});
  // A move inside the list stores the complete order.
  kurz.move(K::genres, 1);
  auto erwartet = ShelfPreferences{{K::genres}, {}, true}.fullOrder();
  std::swap(erwartet[0], erwartet[1]);
  EXPECT_EQ(kurz.order, erwartet);
}

TEST(ShelfPreferences, ListenbewegungNachDerVollstaendigenReihenfolge) {
  ShelfPreferences p;
  p.move(std::set<std::int64_t>{0}, 3);
  EXPECT_EQ(p.order,
            (Liste{K::upNext, K::recentSeries, K::continueWatching, K::recentMovies, K::unwatchedSeries,
                   K::unwatchedMovies, K::series, K::movies, K::boxsets, K::epochs, K::genres}));

  ShelfPreferences kurz{{K::genres}, {}, true};
  kurz.move(std::set<std::int64_t>{}, 2);
  EXPECT_EQ(kurz.order, Liste{K::genres});
  kurz.move(std::set<std::int64_t>{11, 40, -1}, 0);
  EXPECT_EQ(kurz.order, Liste{K::genres});
  // An offset past the end is skipped, the others move; the full order is stored.
  kurz.move(std::set<std::int64_t>{0, 99}, 11);
  EXPECT_EQ(kurz.order.size(), 11u);
  EXPECT_EQ(kurz.order.back(), K::genres);
  // Destinations outside the list are clamped.
  ShelfPreferences q;
  q.move(std::set<std::int64_t>{10}, -5);
  EXPECT_EQ(q.order.front(), K::genres);
  q.move(std::set<std::int64_t>{0}, 500);
  EXPECT_EQ(q.order.back(), K::genres);
}

TEST(ShelfPreferences, TausendZufaelligeZuegeWieEineEinfacheListenbewegung) {
  std::mt19937 zufall(4711);
  ShelfPreferences p;
  for (int zug = 0; zug < 1000; ++zug) {
    // Now and then start again from a short or repeating order.
    if (zug % 97 == 0) {
      Liste kurz;
      for (int i = 0, n = static_cast<int>(zufall() % 4); i < n; ++i)
        kurz.push_back(K::defaultOrder()[zufall() % 11]);
      p = ShelfPreferences{kurz, {}, true};
    }
    auto voll = p.fullOrder();
    const auto n = static_cast<std::int64_t>(voll.size());
    std::set<std::int64_t> von;
    for (int i = 0, k = 1 + static_cast<int>(zufall() % 3); i < k; ++i) von.insert(zufall() % n);
    const std::int64_t nach = zufall() % (n + 1);
    auto erwartet = einfacheListenbewegung(voll, von, nach);
    p.move(von, nach);
    ASSERT_EQ(p.order, erwartet) << "Zug " << zug;
  }
}

TEST(ShelfPreferences, JsonAllesOderNichts) {
  struct Fall {
    std::string json;
    std::optional<ShelfPreferences> erwartet;  // nothing: decoding fails
  };
  const ShelfPreferences standard;
  const std::vector<Fall> faelle = {
      {"{}", standard},
      {R"({"order":null,"hidden":null,"buehne":null})", standard},
      {R"({"order":["genres"]})", ShelfPreferences{{K::genres}, {}, true}},
      {R"({"order":["upNext","continueWatching"],"hidden":["genres"],"buehne":false})",
       ShelfPreferences{{K::upNext, K::continueWatching}, {K::genres}, false}},
      {R"({"hidden":["genres","genres"]})", ShelfPreferences{K::defaultOrder(), {K::genres}, true}},
      {R"({"order":[]})", ShelfPreferences{{}, {}, true}},
      {R"({"unbekannt":1})", standard},
      {R"({"order":["bogus"]})", std::nullopt},
      {R"({"order":["genres","bogus"],"buehne":false})", std::nullopt},
      {R"({"hidden":["Genres"]})", std::nullopt},
      {R"({"buehne":"nein"})", std::nullopt},
      {R"({"buehne":0})", std::nullopt},
      {R"({"order":"genres"})", std::nullopt},
      {R"({"order":[1]})", std::nullopt},
      {R"(["genres"])", std::nullopt},
      {R"({"order":)", std::nullopt},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.json);
    if (f.erwartet) {
      EXPECT_EQ(model::ausJsonText<ShelfPreferences>(f.json), *f.erwartet);
    } else {
      EXPECT_THROW(model::ausJsonText<ShelfPreferences>(f.json), model::DecodingError);
    }
  }
}

TEST(ShelfPreferences, SchreibtAlleDreiSchluessel) {
  EXPECT_EQ(model::alsJsonText(ShelfPreferences{{K::upNext, K::continueWatching}, {K::genres}, false}),
            R"({"order":["upNext","continueWatching"],"hidden":["genres"],"buehne":false})");
  EXPECT_EQ(model::alsJsonText(ShelfPreferences{{}, {}, true}), R"({"order":[],"hidden":[],"buehne":true})");
  ShelfPreferences p{{K::movies, K::series}, {K::epochs, K::upNext}, false};
  EXPECT_EQ(model::ausJsonText<ShelfPreferences>(model::alsJsonText(p)), p);
}

TEST(ShelfPreferences, GleichheitVerstecktAlsMengeReihenfolgeAlsFolge) {
  ShelfPreferences a{{K::movies, K::series}, {K::genres, K::epochs}, true};
  ShelfPreferences b{{K::movies, K::series}, {K::epochs, K::genres}, true};
  ShelfPreferences c{{K::series, K::movies}, {K::genres, K::epochs}, true};
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  a.setHidden(K::genres, true);
  EXPECT_EQ(a, b);
  a.setHidden(K::genres, false);
  EXPECT_FALSE(a.isHidden(K::genres));
  a.setHidden(K::genres, false);
  EXPECT_TRUE(a.isHidden(K::epochs));
}

class ShelfZeilen : public test::Sprachumgebung {};

TEST_F(ShelfZeilen, BuchstabenUndSammlungsartenAlsSprungmarken) {
  Shelf serien{
      "series", K::series, {kachel("s1", "B"), kachel("s2", "A"), kachel("s3", "B"), kachel("s4", "#")}};
  EXPECT_EQ(serien.jumps(), (std::vector<Shelf::Jump>{{"B", "s1"}, {"A", "s2"}, {"#", "s4"}}));
  EXPECT_EQ(serien.jumps()[0].id(), "jump-B");
  EXPECT_EQ(serien.title(), "Serien");

  Shelf neu{"recentMovies", K::recentMovies, serien.entries};
  EXPECT_TRUE(neu.jumps().empty());
  EXPECT_EQ(neu.initials(), (std::vector<std::string>{"B", "A", "#"}));
  ASSERT_NE(neu.firstEntry("B"), nullptr);
  EXPECT_EQ(neu.firstEntry("B")->id, "s1");
  EXPECT_EQ(neu.firstEntry("b"), nullptr);

  using B = model::BoxSet;
  Shelf sammlungen{
      "boxsets",
      K::boxsets,
      {kachel("g", "G"), kachel("b1", "X", ShelfEntry::Target::boxSet(B{B::Kind::director, "X", 2})),
       kachel("b2", "Y", ShelfEntry::Target::boxSet(B{B::Kind::collection, "Y", 3})),
       kachel("b3", "Z", ShelfEntry::Target::boxSet(B{B::Kind::director, "Z", 1}))}};
  EXPECT_EQ(sammlungen.jumps(), (std::vector<Shelf::Jump>{{"Regie", "b1"}, {"Filmreihen", "b2"}}));
  EXPECT_EQ(label(B::Kind::network), "Sender");
}

TEST(ShelfEntry, FortschrittUndKachelflaeche) {
  auto e = kachel("x", "X");
  e.watch = model::WatchState::partial(0);
  EXPECT_EQ(e.fortschritt(), std::nullopt);
  e.watch = model::WatchState::partial(-0.5);
  EXPECT_EQ(e.fortschritt(), std::nullopt);
  e.watch = model::WatchState::partial(0.4);
  EXPECT_EQ(e.fortschritt(), 0.4);
  e.progress = 0.0;
  EXPECT_EQ(e.fortschritt(), 0.0);
  e.watch = model::WatchState::watched();
  e.progress.reset();
  EXPECT_EQ(e.fortschritt(), std::nullopt);

  EXPECT_EQ(kachel("g", "G", ShelfEntry::Target::genre("Drama")).kachelstil(),
            model::TileStyles::genre("Drama"));
  const auto& alle = model::Epoch::all();
  EXPECT_EQ(kachel("e", "E", ShelfEntry::Target::epoch(alle[2])).kachelstil(),
            model::TileStyles::epoch("1970s", 2, static_cast<std::int64_t>(alle.size())));
  // An epoch that is not one of the fixed ones takes position 0.
  EXPECT_EQ(kachel("e", "E", ShelfEntry::Target::epoch(model::Epoch{"1970s", 1970, 1980})).kachelstil(),
            model::TileStyles::epoch("1970s", 0, static_cast<std::int64_t>(alle.size())));
  model::BoxSet b{model::BoxSet::Kind::network, "Arte", 4};
  EXPECT_EQ(kachel("b", "B", ShelfEntry::Target::boxSet(b)).kachelstil(),
            model::TileStyles::boxSet("network", "Arte"));
  EXPECT_EQ(kachel("f", "F", ShelfEntry::Target::movie(test::film("a.mkv"))).kachelstil(), std::nullopt);
}

TEST(ShelfEntry, GleichheitNachInhalt) {
  auto item = test::film("a.mkv", "A");
  auto a = kachel("f", "A", ShelfEntry::Target::movie(item));
  auto b = kachel("f", "A", ShelfEntry::Target::movie(item));  // another shared copy, same content
  EXPECT_EQ(a, b);
  item.metadata.year = 1999;
  EXPECT_NE(a, kachel("f", "A", ShelfEntry::Target::movie(item)));
  EXPECT_NE(ShelfEntry::Target::genre("Drama"), ShelfEntry::Target::movie(item));
  EXPECT_EQ(ShelfEntry::Target::epoch(model::Epoch::all()[0]),
            ShelfEntry::Target::epoch(model::Epoch::all()[0]));
  SeriesGrouping::Series s{"x", "X", {}};
  EXPECT_EQ(ShelfEntry::Target::series(s), ShelfEntry::Target::series(s));
  s.name = "Y";
  EXPECT_NE(ShelfEntry::Target::series(s), ShelfEntry::Target::series(SeriesGrouping::Series{"x", "X", {}}));
  b.watchedEpisodes = ShelfEntry::EpisodeTally{1, 2};
  EXPECT_NE(a, b);
}
