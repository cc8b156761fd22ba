// The epochs row: counts, faces, names and the tiles of one epoch.
#include <gtest/gtest.h>

#include <cmath>

#include "MavoClient/ShelfBuilder.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "Regaleingabe.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using test::film;
using test::folge;
using K = Shelf::Kind;

namespace {

// A film with its facts: year, rating, running time.
model::MediaItem mitFakten(test::Regaleingabe& e, const std::string& datei, std::optional<std::int64_t> jahr,
                           std::optional<double> bewertung = std::nullopt,
                           std::optional<std::int64_t> laenge = std::nullopt) {
  auto f = film(datei, datei);
  e.facts.movies[f.id.rawValue] = model::TitleFacts{datei, jahr, bewertung, laenge};
  e.items.push_back(f);
  return f;
}

const ShelfEntry* epochenkachel(const std::vector<Shelf>& zeilen, const std::string& id) {
  const auto* z = test::zeile(zeilen, K::epochs);
  if (!z) return nullptr;
  for (const auto& k : z->entries)
    if (k.id == "epoch-" + id) return &k;
  return nullptr;
}

}  // namespace

class Epochen : public test::Sprachumgebung {};

TEST_F(Epochen, OhneJahreKeineZeile) {
  test::Regaleingabe e;
  e.items = {film("a.mkv"), folge("S", 1, 1)};
  EXPECT_EQ(test::zeile(e.zeilen(), K::epochs), nullptr);
}

TEST_F(Epochen, ZaehlungAnDenGrenzen) {
  test::Regaleingabe e;
  for (auto [datei, jahr] : {std::pair{"a", 1959}, {"b", 1960}, {"c", 2099}, {"d", 1899}, {"e", 2100}})
    mitFakten(e, datei, jahr);
  auto zeilen = e.zeilen();
  const auto* z = test::zeile(zeilen, K::epochs);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(test::kennungen(z->entries),
            (std::vector<std::string>{"epoch-classics", "epoch-1960s", "epoch-2020s"}));
  for (const auto& k : z->entries) {
    EXPECT_EQ(k.subtitle, "1 Titel");
    EXPECT_EQ(k.artworkURL, std::nullopt);
    EXPECT_EQ(*k.target.epoch(), *model::Epoch::containing(k.id == "epoch-classics" ? 1959
                                                           : k.id == "epoch-1960s"  ? 1960
                                                                                    : 2099));
  }
  EXPECT_EQ(z->entries[0].title, "Klassiker (bis 1959)");
  EXPECT_EQ(z->entries[0].initial, "K");
  EXPECT_EQ(z->id, "epochs");
}

TEST_F(Epochen, GesichtDerEpoche) {
  test::Regaleingabe e;
  mitFakten(e, "neun", 1995, 9.0, 120);
  auto gut = mitFakten(e, "achtneun", 1995, 8.9, 120);
  mitFakten(e, "fuenfneun", 1995, 5.9, 120);
  mitFakten(e, "kein", 1995, std::nan(""), 120);
  auto zeilen = e.zeilen();
  const auto* k = epochenkachel(zeilen, "1990s");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->subtitle, "4 Titel");
  const std::string b = "http://192.168.1.20:7847/artwork/movie/" + gut.id.rawValue;
  EXPECT_EQ(k->artworkURL, b);
  EXPECT_EQ(k->fallbackArtworkURL, b);
  EXPECT_EQ(k->backdropURL, b + "/backdrop");

  struct Fall {
    std::int64_t laenge;
    bool gesicht;
  };
  for (auto f : {Fall{59, false}, Fall{60, true}}) {
    test::Regaleingabe l;
    mitFakten(l, "film", 2005, 7.0, f.laenge);
    EXPECT_EQ(epochenkachel(l.zeilen(), "2000s")->artworkURL.has_value(), f.gesicht) << f.laenge;
  }
  // Without an artwork base there is no backdrop, so no face.
  test::Regaleingabe ohneBasis;
  mitFakten(ohneBasis, "film", 2005, 7.0, 100);
  ohneBasis.basis.reset();
  EXPECT_EQ(epochenkachel(ohneBasis.zeilen(), "2000s")->artworkURL, std::nullopt);
}

TEST_F(Epochen, FilmVorSerieGleicheBewertungNachKennung) {
  test::Regaleingabe e;
  auto s = folge("Serie", 1, 1);
  e.items.push_back(s);
  e.facts.series["serie"] = model::TitleFacts{"Serie", 1985, 8.5, 60};
  auto zeilen = e.zeilen();
  EXPECT_EQ(epochenkachel(zeilen, "1980s")->artworkURL, "http://192.168.1.20:7847/artwork/series/serie");

  auto f = mitFakten(e, "film", 1985, 6.5, 90);
  zeilen = e.zeilen();
  EXPECT_EQ(epochenkachel(zeilen, "1980s")->artworkURL,
            "http://192.168.1.20:7847/artwork/movie/" + f.id.rawValue);
  EXPECT_EQ(epochenkachel(zeilen, "1980s")->subtitle, "2 Titel");

  test::Regaleingabe gleich;
  auto a = mitFakten(gleich, "a", 1975, 7.0, 90);
  auto b = mitFakten(gleich, "b", 1975, 7.0, 90);
  auto kleiner = std::min(a.id.rawValue, b.id.rawValue);
  EXPECT_EQ(epochenkachel(gleich.zeilen(), "1970s")->artworkURL,
            "http://192.168.1.20:7847/artwork/movie/" + kleiner);
}

TEST_F(Epochen, FuenfTitelUndNamen) {
  test::Regaleingabe e;
  for (int i = 0; i < 3; ++i) mitFakten(e, "f" + std::to_string(i), 2012);
  for (int i = 0; i < 2; ++i) {
    auto s = folge("Serie " + std::to_string(i), 1, 1);
    e.items.push_back(s);
    e.facts.series[model::SeriesKey::make(s.kind.episodeInfo->series)] = model::TitleFacts{"S", 2015, {}, {}};
  }
  EXPECT_EQ(epochenkachel(e.zeilen(), "2010s")->subtitle, "5 Titel");

  struct Fall {
    std::string id;
    std::string name;
  };
  for (const auto& f : std::vector<Fall>{{"classics", "Klassiker (bis 1959)"},
                                         {"1960s", "Die 60er"},
                                         {"1990s", "Die 90er"},
                                         {"2000s", "Die 2000er"},
                                         {"2010s", "Die 2010er"},
                                         {"2020s", "Die 2020er"},
                                         {"2030s", "Die 2020er"},
                                         {"", "Die 2020er"}})
    EXPECT_EQ(title(model::Epoch{f.id, 0, 0}), f.name) << f.id;
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(title(model::Epoch::all()[1]), "The 60s");
}

TEST_F(Epochen, KachelnEinerEpoche) {
  test::Regaleingabe e;
  mitFakten(e, "b", 1994);
  mitFakten(e, "a", 1991);
  mitFakten(e, "c", 2001);
  auto s = folge("Serie", 1, 1);
  e.items.push_back(s);
  e.facts.series["serie"] = model::TitleFacts{"Serie", 1999, {}, {}};
  e.weiter = {{e.items[0], 1, 100}};
  auto zeilen = e.zeilen();
  auto neunziger = ShelfBuilder::entries(model::Epoch::all()[4], zeilen);
  EXPECT_EQ(test::kennungen(neunziger),
            (std::vector<std::string>{"serie-serie", "film-" + e.items[1].id.rawValue,
                                      "film-" + e.items[0].id.rawValue}));
  std::vector<Shelf> andere;
  for (const auto& z : zeilen)
    if (z.kind != K::series && z.kind != K::movies) andere.push_back(z);
  EXPECT_TRUE(ShelfBuilder::entries(model::Epoch::all()[4], andere).empty());
}
