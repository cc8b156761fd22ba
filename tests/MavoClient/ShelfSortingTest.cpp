// Grid sorting: keys and labels, orders in both directions with missing values last, captions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "MavoClient/ShelfSorting.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using S = SortCriterion;

namespace {

ShelfEntry kachel(std::string id, std::string titel = "t", std::optional<std::int64_t> jahr = std::nullopt,
                  std::optional<double> bewertung = std::nullopt,
                  std::optional<std::int64_t> laenge = std::nullopt) {
  return ShelfEntry{.id = std::move(id),
                    .title = std::move(titel),
                    .subtitle = "unter",
                    .target = ShelfEntry::Target::genre("g"),
                    .initial = "T",
                    .artworkURL = std::nullopt,
                    .fallbackArtworkURL = std::nullopt,
                    .backdropURL = std::nullopt,
                    .progress = std::nullopt,
                    .year = jahr,
                    .rating = bewertung,
                    .runtime = laenge,
                    .watch = model::WatchState::unwatched(),
                    .watchedEpisodes = std::nullopt,
                    .addedAt = std::nullopt};
}

std::vector<std::string> ids(const std::vector<ShelfEntry>& k) {
  std::vector<std::string> aus;
  for (const auto& e : k) aus.push_back(e.id);
  return aus;
}

}  // namespace

class Rastersortierung : public test::Sprachumgebung {};

TEST_F(Rastersortierung, SchluesselUndBeschriftung) {
  EXPECT_EQ(model::alleFaelle<S>(), (std::array<S, 4>{S::year, S::title, S::rating, S::runtime}));
  EXPECT_EQ(model::rawValue(S::runtime), "runtime");
  EXPECT_EQ(model::ausRawValue<S>("Titel"), std::nullopt);
  EXPECT_EQ(model::ausJsonText<S>("\"rating\""), S::rating);
  EXPECT_THROW(model::ausJsonText<S>("\"jahr\""), model::DecodingError);
  for (auto s : model::alleFaelle<S>()) EXPECT_EQ(startsAscending(s), s == S::title);
  EXPECT_EQ(label(S::year), "Jahr");
  EXPECT_EQ(label(S::title), "Titel");
  EXPECT_EQ(label(S::rating), "Bewertung");
  EXPECT_EQ(label(S::runtime), "Länge");
}

TEST_F(Rastersortierung, WerteFehlendeZuletztGleicheNachKennung) {
  const double nan = std::nan("");
  std::vector<ShelfEntry> liste{kachel("e", "t", std::nullopt, nan), kachel("c", "t", 2001, 7.0, 90),
                                kachel("a", "t", 1999, 8.0, 120),    kachel("d", "t", std::nullopt),
                                kachel("b", "t", 2001, 7.0, 90),     kachel("f", "t", 1980, 5.5)};
  struct Fall {
    S nach;
    bool auf;
    std::vector<std::string> erwartet;
  };
  const std::vector<Fall> faelle = {
      {S::year, true, {"f", "a", "b", "c", "d", "e"}},    {S::year, false, {"b", "c", "a", "f", "d", "e"}},
      {S::rating, true, {"f", "b", "c", "a", "d", "e"}},  {S::rating, false, {"a", "b", "c", "f", "d", "e"}},
      {S::runtime, true, {"b", "c", "a", "d", "e", "f"}}, {S::runtime, false, {"a", "b", "c", "d", "e", "f"}},
      {S::title, true, {"a", "b", "c", "d", "e", "f"}},   {S::title, false, {"a", "b", "c", "d", "e", "f"}},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(ids(ShelfSorting::sorted(liste, f.nach, f.auf)), f.erwartet)
        << model::rawValue(f.nach) << (f.auf ? " auf" : " ab");
}

TEST_F(Rastersortierung, TitelOhneFall) {
  std::vector<ShelfEntry> liste{kachel("2", "Zorro"), kachel("3", "alien"), kachel("1", "Alien")};
  EXPECT_EQ(ids(ShelfSorting::sorted(liste, S::title, true)), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(ids(ShelfSorting::sorted(liste, S::title, false)), (std::vector<std::string>{"2", "1", "3"}));
  EXPECT_TRUE(ShelfSorting::sorted({}, S::title, true).empty());
  EXPECT_EQ(ShelfSorting::sorted({kachel("x")}, S::year, false), std::vector<ShelfEntry>{kachel("x")});
  // Same value and same id: the input order stays.
  auto a = kachel("same", "A", 2000), b = kachel("same", "B", 2000);
  EXPECT_EQ(ShelfSorting::sorted({a, b}, S::year, true), (std::vector<ShelfEntry>{a, b}));
  EXPECT_EQ(ShelfSorting::sorted({b, a}, S::year, false), (std::vector<ShelfEntry>{b, a}));
}

TEST_F(Rastersortierung, KeineZahlWieKeineBewertungInZwanzigGemischtenLaeufen) {
  const double nan = std::nan("");
  std::vector<ShelfEntry> liste;
  for (int i = 0; i < 30; ++i) {
    std::optional<double> r;
    if (i % 3 == 0)
      r = nan;
    else if (i % 3 == 1)
      r = (i % 7) * 1.5;
    liste.push_back(kachel("k" + std::to_string(100 + i), "t", std::nullopt, r));
  }
  std::mt19937 zufall(7);
  std::optional<std::vector<std::string>> erste;
  for (int lauf = 0; lauf < 20; ++lauf) {
    std::shuffle(liste.begin(), liste.end(), zufall);
    auto sortiert = ids(ShelfSorting::sorted(liste, S::rating, lauf % 2 == 0));
    if (lauf % 2 == 0) {
      if (!erste) erste = sortiert;
      EXPECT_EQ(sortiert, *erste);
    }
    // The rating-less tail, NaN included, is in id order.
    auto ende = ShelfSorting::sorted(liste, S::rating, lauf % 2 == 0);
    std::vector<std::string> ohne;
    for (const auto& e : ende)
      if (!e.rating || std::isnan(*e.rating)) ohne.push_back(e.id);
    EXPECT_TRUE(std::is_sorted(ohne.begin(), ohne.end()));
    EXPECT_EQ(
        std::vector<std::string>(sortiert.end() - static_cast<std::ptrdiff_t>(ohne.size()), sortiert.end()),
        ohne);
  }
}

TEST_F(Rastersortierung, BeschriftungJeSchluessel) {
  auto k = kachel("a", "t", 2001, 7.0, 95);
  EXPECT_EQ(ShelfSorting::label(k, S::year), "2001");
  EXPECT_EQ(ShelfSorting::label(kachel("a", "t", 12345), S::year), "12345");
  EXPECT_EQ(ShelfSorting::label(k, S::title), "unter");
  EXPECT_EQ(ShelfSorting::label(k, S::rating), "7,0");
  EXPECT_EQ(ShelfSorting::label(kachel("a", "t", {}, 7.46), S::rating), "7,5");
  EXPECT_EQ(ShelfSorting::label(k, S::runtime), "95 min");
  auto leer = kachel("b");
  leer.subtitle = "";
  EXPECT_EQ(ShelfSorting::label(leer, S::year), "\u2014");
  EXPECT_EQ(ShelfSorting::label(leer, S::rating), "\u2014");
  EXPECT_EQ(ShelfSorting::label(kachel("b", "t", {}, std::nan("")), S::rating), "\u2014");
  EXPECT_EQ(ShelfSorting::label(leer, S::runtime), "\u2014");
  EXPECT_EQ(ShelfSorting::label(leer, S::title), "");
  plattform::setzeGebietsschema("en_US");
  EXPECT_EQ(ShelfSorting::label(k, S::rating), "7.0");
  EXPECT_EQ(label(S::runtime), "Length");
}
