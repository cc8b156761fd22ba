// The real builder against the naive reference over seeded random libraries, wild data included.
#include <gtest/gtest.h>

#include <thread>

#include "MavoClient/ShelfSorting.hpp"
#include "MavoClient/Sortierschluessel.hpp"
#include "Referenz.hpp"
#include "Regaleingabe.hpp"
#include "Testdaten.hpp"
#include "Zufallsbibliothek.hpp"

using namespace mavo;
using namespace mavo::client;

namespace {

// Where two row lists first differ, for the failure message.
std::string ersterUnterschied(const std::vector<Shelf>& a, const std::vector<Shelf>& b) {
  if (a.size() != b.size())
    return "Zeilenzahl " + std::to_string(a.size()) + " statt " + std::to_string(b.size());
  for (std::size_t z = 0; z < a.size(); ++z) {
    if (a[z].kind != b[z].kind)
      return "Zeile " + std::to_string(z) + ": Art " + std::string(a[z].kind.rawValue());
    const auto& x = a[z].entries;
    const auto& y = b[z].entries;
    if (x.size() != y.size())
      return std::string(a[z].kind.rawValue()) + ": " + std::to_string(x.size()) + " Kacheln";
    for (std::size_t k = 0; k < x.size(); ++k)
      if (!(x[k] == y[k]))
        return std::string(a[z].kind.rawValue()) + "[" + std::to_string(k) + "]: " + x[k].id + " / " +
               y[k].id + " „" + x[k].title + "“ / „" + y[k].title + "“";
  }
  return "gleich";
}

std::vector<std::string> ids(const std::vector<Medium>& m) {
  std::vector<std::string> aus;
  for (const auto& i : m) aus.push_back(i->id.rawValue + i->relativePath);
  return aus;
}

std::vector<std::string> ids(const std::vector<model::MediaItem>& m) {
  std::vector<std::string> aus;
  for (const auto& i : m) aus.push_back(i.id.rawValue + i.relativePath);
  return aus;
}

}  // namespace

class Vergleich : public test::Sprachumgebung {};

TEST_F(Vergleich, ZweihundertZufallsbibliothekenWieDieReferenz) {
  for (std::uint64_t samen = 1; samen <= 200; ++samen) {
    SCOPED_TRACE("Samen " + std::to_string(samen));
    plattform::setzeGebietsschema(samen % 3 == 0 ? "en_US" : "de_DE");
    const auto b = test::zufallsbibliothek(samen, {.filme = static_cast<int>(samen % 60),
                                                   .folgen = static_cast<int>((samen * 7) % 90),
                                                   .serien = 1 + static_cast<int>(samen % 9),
                                                   .gesehen = static_cast<int>(samen % 70),
                                                   .wild = true});
    auto echt = ShelfBuilder::shelves(b.items, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                      b.preferences, b.watch, b.watchDates);
    auto naiv = test::referenz::shelves(b.items, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                        b.preferences, b.watch, b.watchDates);
    ASSERT_TRUE(echt == naiv) << ersterUnterschied(echt, naiv);
    ASSERT_TRUE(ShelfBuilder::buehneUndZeilen(echt, b.preferences.buehne) ==
                ShelfBuilder::buehneUndZeilen(naiv, b.preferences.buehne));

    ASSERT_TRUE(SeriesGrouping::group(b.items) == test::referenz::group(b.items));
    ASSERT_EQ(ids(SeriesGrouping::movies(b.items)), ids(test::referenz::movies(b.items)));
    ASSERT_EQ(ids(ShelfBuilder::naechsteFolgen(b.items, b.watch, b.watchDates)),
              ids(test::referenz::naechsteFolgen(b.items, b.watch, b.watchDates)));
    auto alle = ShelfBuilder::alleEintraege(echt);
    for (bool auf : {true, false})
      ASSERT_TRUE(ShelfSorting::sorted(alle, SortCriterion::title, auf) ==
                  test::referenz::nachTitel(alle, auf));
  }
}

TEST_F(Vergleich, GrosseBibliothekWieDieReferenz) {
  const auto b = test::zufallsbibliothek(99, {.filme = 3000, .folgen = 4000, .serien = 200, .gesehen = 2500});
  auto echt = ShelfBuilder::shelves(b.items, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                    b.preferences, b.watch, b.watchDates);
  auto naiv = test::referenz::shelves(b.items, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                      b.preferences, b.watch, b.watchDates);
  ASSERT_TRUE(echt == naiv) << ersterUnterschied(echt, naiv);
  EXPECT_NE(test::zeile(echt, Shelf::Kind::upNext), nullptr);
  EXPECT_NE(test::zeile(echt, Shelf::Kind::epochs), nullptr);
}

// The series and films in order are kept between builds over the same shared list: they must follow a
// change of locale, and a new list (a reload with a renamed film or series) must be ordered afresh, even
// when it takes the freed list's place in memory.
TEST_F(Vergleich, GemerkteOrdnungFolgtListeUndSprache) {
  auto b = test::zufallsbibliothek(5, {.filme = 60, .folgen = 90, .serien = 8, .gesehen = 30, .wild = true});
  auto pruefe = [&](const Bestand& bestand, const std::string& wann) {
    SCOPED_TRACE(wann);
    auto echt = ShelfBuilder::shelves(bestand, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                      b.preferences, b.watch, b.watchDates);
    auto naiv = test::referenz::shelves(*bestand, b.basis, b.weiter, b.version, b.facts, b.genres,
                                        b.boxSets, b.preferences, b.watch, b.watchDates);
    ASSERT_TRUE(echt == naiv) << ersterUnterschied(echt, naiv);
  };
  plattform::setzeGebietsschema("de_DE");
  auto bestand = teile(b.items);
  pruefe(bestand, "erster Aufbau");
  for (const auto& i : b.items) b.watch[i.id.rawValue] = 1.0;
  pruefe(bestand, "alles gesehen");
  // Swedish sorts Ä and Ö after Z.
  plattform::setzeGebietsschema("sv_SE");
  pruefe(bestand, "schwedisch");
  plattform::setzeGebietsschema("de_DE");
  pruefe(bestand, "wieder deutsch");

  auto umbenannt = b.items;
  for (auto& i : umbenannt) {
    if (i.kind.isEpisode())
      i.kind.episodeInfo->series = "Ärger " + i.kind.episodeInfo->series;
    else
      i.metadata.title = "Ölspur " + i.metadata.title.value_or(i.fileName());
    b.facts.movies.erase(i.id.rawValue);
  }
  b.facts.series.clear();
  pruefe(teile(umbenannt), "neu geladen");
  // The list let go, another of its size made (likely at its place) with other names in another order.
  std::reverse(umbenannt.begin(), umbenannt.end());
  bestand.reset();
  pruefe(teile(std::vector<model::MediaItem>(umbenannt.begin(), umbenannt.end())), "an freier Stelle");
}

// Large lists are worked in pieces on several threads (4,096 films or tiles, 8,192 items, 512 series a
// piece; the grouping from 8,192 items, sorts from 16,384 on): sizes on either side of those bounds give the reference's rows, and
// so do builds of two lists at once on two threads.
TEST_F(Vergleich, StueckgrenzenUndZweiFaedenWieDieReferenz) {
  struct Fall {
    int filme, folgen, serien;
  };
  const std::vector<Fall> faelle{
      {4095, 4097, 511}, {4096, 4096, 512}, {4097, 4100, 513}, {8193, 100, 1025}, {16385, 200, 40}};
  auto vergleiche = [](std::uint64_t samen, const Fall& f) {
    const auto b = test::zufallsbibliothek(
        samen, {.filme = f.filme, .folgen = f.folgen, .serien = f.serien, .gesehen = 4000, .wild = true});
    const auto bestand = teile(b.items);
    auto echt = ShelfBuilder::shelves(bestand, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                      b.preferences, b.watch, b.watchDates);
    auto naiv = test::referenz::shelves(b.items, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                        b.preferences, b.watch, b.watchDates);
    // The grouping in pieces as places gives the reference's series.
    Schluesselreihe reihe(0);
    std::vector<Kollationsschluessel> schluessel;
    const auto plaetze = SeriesGrouping::gruppiereNachPlaetzen(b.items, reihe, schluessel);
    const auto serien = test::referenz::group(b.items);
    bool gleicheSerien = plaetze.size() == serien.size();
    for (std::size_t s = 0; gleicheSerien && s < serien.size(); ++s) {
      gleicheSerien = plaetze[s].id == serien[s].id && plaetze[s].name == serien[s].name &&
                      plaetze[s].folgen.size() == serien[s].episodes.size();
      for (std::size_t e = 0; gleicheSerien && e < plaetze[s].folgen.size(); ++e)
        gleicheSerien = b.items[plaetze[s].folgen[e]] == *serien[s].episodes[e];
    }
    EXPECT_TRUE(gleicheSerien);
    // Once more over the same list, with the order kept from the first build.
    auto wieder = ShelfBuilder::shelves(bestand, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                        b.preferences, b.watch, b.watchDates);
    return std::pair(echt == naiv ? std::string("gleich") : ersterUnterschied(echt, naiv),
                     wieder == naiv ? std::string("gleich") : ersterUnterschied(wieder, naiv));
  };
  for (std::size_t n = 0; n < faelle.size(); ++n) {
    SCOPED_TRACE(faelle[n].filme);
    auto [erst, wieder] = vergleiche(300 + n, faelle[n]);
    EXPECT_EQ(erst, "gleich");
    EXPECT_EQ(wieder, "gleich");
  }
  std::pair<std::string, std::string> a, b;
  std::thread erster([&] { a = vergleiche(401, faelle[2]); });
  std::thread zweiter([&] { b = vergleiche(402, faelle[3]); });
  erster.join();
  zweiter.join();
  EXPECT_EQ(a.first, "gleich");
  EXPECT_EQ(a.second, "gleich");
  EXPECT_EQ(b.first, "gleich");
  EXPECT_EQ(b.second, "gleich");
}
