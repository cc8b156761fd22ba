// Navigation targets: made from the tiles the row builder makes, equality by case and payload, and a hash
// that agrees with equality.
#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

#include "MavoClient/Ziel.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "Regaleingabe.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;

namespace {

// Checks how a Ziel is made from a shelf tile, and how targets compare and hash. The first test
// sends a small library through the row builder and converts the tiles it gets back; the next
// converts tiles built by hand, one for each remaining kind of target. The last two make targets
// directly and compare them in pairs and through an unordered set, where hash and equality have to
// work together.
model::BoxSet sammlung(model::BoxSet::Kind kind, std::string name, std::int64_t count) {
  return model::BoxSet{.kind = kind, .name = std::move(name), .count = count};
}

}  // namespace

class ZielAusKachel : public test::Sprachumgebung {};

TEST_F(ZielAusKachel, WeiterschauenMitFolgeOeffnetDieFolgeUndSerienkachelDieSerie) {
  test::Regaleingabe e;
  const auto folge = test::folge("Die Brücke — Transit", 1, 2);
  // Two episodes of one series, the later one first: they have to fold into a single series tile,
  // as the size check on that row expects.
  e.items = {folge, test::folge("Die Brücke — Transit", 1, 1), test::film("Solaris.mkv", "Solaris", 1972)};
  // 600 of 3000 seconds is a fifth, so the episode is begun but far from finished and belongs in
  // the continue row.
  e.weiter = {model::ContinueEntry{.item = folge, .position = 600, .duration = 3000}};
  const auto zeilen = e.zeilen();

  const auto* weiter = test::zeile(zeilen, Shelf::Kind::continueWatching);
  ASSERT_NE(weiter, nullptr);
  ASSERT_EQ(weiter->entries.size(), 1u);
  // An episode tile opens the episode itself: its target is the film case holding the episode's
  // id, not the series.
  EXPECT_EQ(Ziel(weiter->entries[0]), Ziel::film(folge.id));

  const auto* serien = test::zeile(zeilen, Shelf::Kind::series);
  ASSERT_NE(serien, nullptr);
  ASSERT_EQ(serien->entries.size(), 1u);
  const Ziel serie(serien->entries[0]);
  ASSERT_NE(serie.serie(), nullptr);
  // The target carries the key computed from the series name, not the name as displayed.
  EXPECT_EQ(*serie.serie(), model::SeriesKey::make("Die Brücke — Transit"));
  EXPECT_EQ(serie.film(), nullptr);

  const auto* filme = test::zeile(zeilen, Shelf::Kind::movies);
  ASSERT_NE(filme, nullptr);
  // The film is made again from its file name alone, so this relies on the helper giving the same
  // id with or without title and year.
  EXPECT_EQ(Ziel(filme->entries.at(0)), Ziel::film(test::film("Solaris.mkv").id));
}

TEST(ZielAusKachelFall, JederFallDerKachelGibtSeinenZiel) {
  const auto epoche = model::Epoch{.id = "1970s", .from = 1970, .to = 1979};
  const auto box = sammlung(model::BoxSet::Kind::director, "Andrei Tarkowski", 7);
  struct Fall {
    ShelfEntry::Target target;
    Ziel erwartet;
  };
  const std::vector<Fall> faelle{
      {ShelfEntry::Target::genre("Drama"), Ziel::genre("Drama")},
      {ShelfEntry::Target::epoch(epoche), Ziel::epoche(epoche)},
      {ShelfEntry::Target::boxSet(box), Ziel::sammlung(box)},
      {ShelfEntry::Target::movie(test::film("a.mkv")), Ziel::film(test::film("a.mkv").id)},
  };
  for (const auto& f : faelle) {
    // Every tile has the same id, title and watch state, so only its target can make the results
    // differ.
    ShelfEntry eintrag{
        .id = "x", .title = "t", .subtitle = "", .target = f.target, .watch = model::WatchState::unwatched()};
    EXPECT_EQ(Ziel(eintrag), f.erwartet) << name(f.erwartet.fall());
  }
}

TEST(ZielGleichheit, FallUndNutzlastEntscheiden) {
  using K = model::BoxSet::Kind;
  const auto e70 = model::Epoch{.id = "1970s", .from = 1970, .to = 1979};
  struct Paar {
    Ziel a;
    Ziel b;
    bool gleich;
  };
  // Each unequal pair differs in one respect only, so a field left out of the comparison fails at
  // its own index. The count of a box set matters too: "Alien" with 4 films is not "Alien" with 5.
  // Names and series keys are compared as given, case included.
  const std::vector<Paar> paare{
      {Ziel::sammlung(sammlung(K::collection, "Alien", 4)),
       Ziel::sammlung(sammlung(K::collection, "Alien", 4)), true},
      {Ziel::sammlung(sammlung(K::collection, "Alien", 4)),
       Ziel::sammlung(sammlung(K::collection, "Alien", 5)), false},
      {Ziel::sammlung(sammlung(K::collection, "Alien", 4)), Ziel::sammlung(sammlung(K::director, "Alien", 4)),
       false},
      {Ziel::sammlung(sammlung(K::network, "Arte", 4)), Ziel::sammlung(sammlung(K::network, "arte", 4)),
       false},
      {Ziel::genre("x"), Ziel::serie("x"), false},
      {Ziel::genre("x"), Ziel::genre("x"), true},
      {Ziel::serie("nordlicht"), Ziel::serie("Nordlicht"), false},
      {Ziel::epoche(e70), Ziel::epoche(e70), true},
      {Ziel::epoche(e70), Ziel::epoche({.id = "1970s", .from = 1970, .to = 1980}), false},
      {Ziel::epoche(e70), Ziel::epoche({.id = "1970s", .from = 1971, .to = 1979}), false},
      {Ziel::epoche(e70), Ziel::epoche({.id = "70s", .from = 1970, .to = 1979}), false},
      {Ziel::film(test::mediaID("a")), Ziel::film(test::mediaID("a")), true},
      {Ziel::film(test::mediaID("a")), Ziel::film(test::mediaID("b")), false},
      {Ziel::film(model::MediaID("x")), Ziel::genre("x"), false},
  };
  std::hash<Ziel> h;
  for (std::size_t i = 0; i < paare.size(); ++i) {
    const auto& p = paare[i];
    EXPECT_EQ(p.a == p.b, p.gleich) << "Paar " << i;
    EXPECT_EQ(p.b == p.a, p.gleich) << "Paar " << i;
    // Hashes are compared for equal pairs only; unequal targets may collide without breaking the
    // contract of std::hash.
    if (p.gleich) EXPECT_EQ(h(p.a), h(p.b)) << "Paar " << i;
  }
}

TEST(ZielHash, GleicheWerteFindenSichInEinerMenge) {
  using K = model::BoxSet::Kind;
  // Genre and series share the text "x", so a size of 4 shows that the case alone keeps them
  // apart.
  std::unordered_set<Ziel> menge{Ziel::genre("x"), Ziel::serie("x"),
                                 Ziel::sammlung(sammlung(K::collection, "Alien", 4)),
                                 Ziel::epoche({.id = "1990s", .from = 1990, .to = 1999})};
  EXPECT_EQ(menge.size(), 4u);
  EXPECT_TRUE(menge.contains(Ziel::sammlung(sammlung(K::collection, "Alien", 4))));
  EXPECT_FALSE(menge.contains(Ziel::sammlung(sammlung(K::collection, "Alien", 5))));
  EXPECT_TRUE(menge.contains(Ziel::epoche({.id = "1990s", .from = 1990, .to = 1999})));
  EXPECT_FALSE(menge.contains(Ziel::genre("y")));
}
