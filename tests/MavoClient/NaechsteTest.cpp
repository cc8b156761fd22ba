// The up-next row: which series are followed, which episode is chosen, and the order of the row.
#include <gtest/gtest.h>

#include <cmath>

#include "MavoClient/ShelfBuilder.hpp"
#include "Regaleingabe.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using test::film;
using test::folge;

namespace {

// A series with episodes 1..n of season 1, the given fractions (nothing: no entry) by episode.
struct Serie {
  std::string name;
  std::vector<model::MediaItem> folgen;

  Serie(std::string n, int anzahl) : name(std::move(n)) {
    for (int i = 1; i <= anzahl; ++i) folgen.push_back(folge(name, 1, i));
  }
};

// Flattens the picks to text such as "S S1E4", so one vector comparison checks selection, count
// and order together. It reads episodeInfo without a check, so the list passed in may hold
// episodes only.
std::vector<std::string> gewaehlt(const std::vector<Medium>& m) {
  std::vector<std::string> aus;
  for (const auto& i : m)
    aus.push_back(i->kind.episodeInfo->series + " S" + std::to_string(i->kind.episodeInfo->season) + "E" +
                  std::to_string(i->kind.episodeInfo->episode));
  return aus;
}

}  // namespace

class Naechste : public test::Sprachumgebung {};

TEST_F(Naechste, WahlJeSerie) {
  struct Fall {
    std::string name;
    std::vector<std::optional<double>> anteile;  // episodes 1.. of season 1
    std::vector<std::string> erwartet;
  };
  const auto x = std::nullopt;
  // Comparisons with NaN are false, so a NaN fraction is neither watched nor half watched; the
  // case below expects it to count as unwatched.
  const double nan = std::nan("");
  // The pick is the episode after the last watched one, not the first gap: with 1, 2 and 4 watched
  // it is 5, not 3. A fraction of 0.97 or more counts as watched. Anything between 0 and 0.97
  // counts as started and takes the whole series out of the row, even when, as in "halb", a later
  // episode is watched and episode 5 is open.
  const std::vector<Fall> faelle = {
      {"drei gesehen", {1.0, 1.0, 1.0, x, x, x}, {"S S1E4"}},
      {"Lücke", {1.0, 1.0, x, 1.0, x, x}, {"S S1E5"}},
      {"halb", {1.0, 1.0, 0.5, 1.0, x, x}, {}},
      {"genau 0,97", {0.97, x}, {"S S1E2"}},
      {"0,9699", {0.9699, x, x}, {}},
      {"null und weniger", {1.0, 0.0, -1.0}, {"S S1E2"}},
      {"keine Zahl", {1.0, nan}, {"S S1E2"}},
      {"alle gesehen", {1.0, 1.0}, {}},
      {"nichts gesehen", {x, x}, {}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    std::vector<model::MediaItem> items;
    Anteile watch;
    for (std::size_t i = 0; i < f.anteile.size(); ++i) {
      items.push_back(folge("S", 1, static_cast<std::int64_t>(i + 1)));
      // An empty fraction leaves the episode out of the map altogether, which keeps "no entry"
      // distinct from the stored 0.0 and -1.0.
      if (f.anteile[i]) watch[items.back().id.rawValue] = *f.anteile[i];
    }
    EXPECT_EQ(gewaehlt(ShelfBuilder::naechsteFolgen(items, watch, {})), f.erwartet);
  }
}

TEST_F(Naechste, ZusatzmaterialUndStaffelgrenzen) {
  // Season 0 holds the extras; seasons 1 and 2 are regular.
  auto s1e1 = folge("S", 1, 1), s1e2 = folge("S", 1, 2), s0e1 = folge("S", 0, 1), s2e1 = folge("S", 2, 1);
  // All regular episodes watched, an extra unwatched: nothing.
  EXPECT_TRUE(
      ShelfBuilder::naechsteFolgen({s1e1, s1e2, s0e1}, {{s1e1.id.rawValue, 1}, {s1e2.id.rawValue, 1}}, {})
          .empty());
  // A watched extra alone follows nothing; a half-watched extra blocks nothing.
  EXPECT_TRUE(ShelfBuilder::naechsteFolgen({s1e1, s0e1}, {{s0e1.id.rawValue, 1}}, {}).empty());
  EXPECT_EQ(gewaehlt(ShelfBuilder::naechsteFolgen({s1e1, s1e2, s0e1},
                                                  {{s1e1.id.rawValue, 1}, {s0e1.id.rawValue, 0.5}}, {})),
            std::vector<std::string>{"S S1E2"});
  // Across seasons, whatever the input order.
  EXPECT_EQ(gewaehlt(ShelfBuilder::naechsteFolgen({s2e1, s1e2, s1e1},
                                                  {{s1e1.id.rawValue, 1}, {s1e2.id.rawValue, 1}}, {})),
            std::vector<std::string>{"S S2E1"});
  EXPECT_TRUE(ShelfBuilder::naechsteFolgen({s1e1, s1e2}, {}, {}).empty());
  // Films never enter the row, even watched ones. The entry only applies because film("a") yields
  // the same id on both calls.
  EXPECT_TRUE(ShelfBuilder::naechsteFolgen({film("a"), film("b")}, {{film("a").id.rawValue, 1}}, {}).empty());
}

TEST_F(Naechste, ReihenfolgeNachDatumDannName) {
  std::vector<model::MediaItem> items;
  Anteile watch, daten;
  // Each series: episode 1 watched, episode 2 open.
  auto serie = [&](const std::string& name, std::optional<double> datum,
                   std::optional<double> datumDerOffenen) {
    auto a = folge(name, 1, 1), b = folge(name, 1, 2);
    watch[a.id.rawValue] = 1.0;
    // The date belongs to the watched episode, since that is the one that places the series in the
    // row.
    if (datum) daten[a.id.rawValue] = *datum;
    if (datumDerOffenen) daten[b.id.rawValue] = *datumDerOffenen;
    items.push_back(a);
    items.push_back(b);
  };
  serie("Beta", std::nullopt, 900.0);  // the open episode's date counts for nothing
  serie("alpha", std::nullopt, std::nullopt);
  serie("Gamma", 50.0, std::nullopt);
  serie("Delta", 70.0, std::nullopt);
  serie("Epsilon", std::nan(""), std::nullopt);  // a date that is not a number is none
  serie("Zeta", -5.0, std::nullopt);             // earlier than "no date" (0)
  // Newest date first: Delta (70), Gamma (50), then the three that count as 0, then Zeta (-5). The
  // ties go by name regardless of case; a plain byte comparison would put alpha after Epsilon.
  EXPECT_EQ(gewaehlt(ShelfBuilder::naechsteFolgen(items, watch, daten)),
            (std::vector<std::string>{"Delta S1E2", "Gamma S1E2", "alpha S1E2", "Beta S1E2", "Epsilon S1E2",
                                      "Zeta S1E2"}));
}

TEST_F(Naechste, KachelnDerZeile) {
  test::Regaleingabe e;
  auto a = folge("Hafenlicht", 2, 3), b = folge("Hafenlicht", 2, 4);
  e.items = {a, b};
  e.watch = {{a.id.rawValue, 1.0}};
  // The facts are keyed by the lowercase series name, although the episodes carry "Hafenlicht".
  e.facts.series["hafenlicht"] = model::TitleFacts{"Hafenlicht (Fakten)", 2020, 7.0, 50};
  auto zeilen = e.zeilen();
  const auto* z = test::zeile(zeilen, Shelf::Kind::upNext);
  ASSERT_NE(z, nullptr);
  // Stops the test here if the row is empty, because the next line indexes it.
  ASSERT_EQ(z->entries.size(), 1u);
  const auto& k = z->entries[0];
  EXPECT_EQ(k.id, "naechste-" + b.id.rawValue);
  EXPECT_EQ(k.title, "Hafenlicht (Fakten)");
  EXPECT_EQ(k.subtitle, "S2E4");
  EXPECT_EQ(k.artworkURL, "http://192.168.1.20:7847/artwork/episode/hafenlicht/2/4");
  EXPECT_EQ(k.backdropURL, k.artworkURL);
  // If the episode's own picture is missing, the series backdrop stands in.
  EXPECT_EQ(k.fallbackArtworkURL, "http://192.168.1.20:7847/artwork/series/hafenlicht/backdrop");
  EXPECT_EQ(k.watch, model::WatchState::unwatched());
  // The year stays empty although the series facts supply 2020; only the title is taken over here.
  EXPECT_EQ(k.year, std::nullopt);
  EXPECT_EQ(*k.target.movie(), b);
}
