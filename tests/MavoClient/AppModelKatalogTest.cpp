// Catalogue actions: search over the model's titles, genre, box-set and epoch pages, hiding, deleting and
// applying a match against the stand-in library service and a real on-device catalogue.
#include <gtest/gtest.h>

#include "AktionenHilfen.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "Testdaten.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::film;
using mavo::test::folge;
using test::antwort;
using test::ergebnis;
using test::Meldungen;
using test::Umfeld;

std::vector<std::string> titel(const std::vector<ShelfEntry>& eintraege) {
  std::vector<std::string> aus;
  for (const auto& e : eintraege) aus.push_back(e.title);
  return aus;
}

// Tests depend on the order: index 4 is "Berlin Calling" and index 6 is "東京", so new titles belong
// at the end. The two episodes of "Dark Matter" must come out as one series entry. "Abschied von
// Berlin" stands before "Berlin Calling" here, which lets a ranked result be told from one in
// stored order.
std::vector<model::MediaItem> suchtitel() {
  return {film("amelie.mkv", "Amelie", 2001),
          folge("Dark Matter", 1, 1),
          folge("Dark Matter", 1, 2),
          film("abschied.mkv", "Abschied von Berlin", 1980),
          film("berlin-calling.mkv", "Berlin Calling", 2008),
          film("himmel.mkv", "Der Himmel über Berlin", 1987),
          film("tokio.mkv", "東京", 1999),
          film("osaka.mkv", "大阪", 1999)};
}

class Suche : public mavo::test::Sprachumgebung {};

TEST_F(Suche, TabelleDerSuchtexte) {
  struct Fall {
    const char* text;
    std::vector<std::string> erwartet;
  };
  // "a" finds nothing although several titles contain it, and "!!" shows that two characters of
  // punctuation do not count as text, while the two letters of "am" are enough. Accents, case,
  // punctuation and outer spaces make no difference. For "Berlin" the title that begins with the
  // word comes first, then the two that contain it later.
  const std::vector<Fall> faelle = {
      {"a", {}},
      {"  ", {}},
      {"!!", {}},
      {"am", {"Amelie"}},
      {"Amélie!", {"Amelie"}},
      {"dark matter", {"Dark Matter"}},
      {"Berlin", {"Berlin Calling", "Abschied von Berlin", "Der Himmel über Berlin"}},
      {"東京", {"東京"}},
      {" 東京 ", {"東京"}},
  };
  Umfeld u("suche-tabelle");
  auto& m = u.neuesModell();
  m.items.set(Geteilt(suchtitel()));
  for (const auto& f : faelle) EXPECT_EQ(titel(m.search(f.text)), f.erwartet) << f.text;

  // The user's arrangement plays no part: hidden rows are searched all the same.
  ShelfPreferences ohneFilme;
  // Both kinds that the titles belong to are hidden, so a search over the visible rows alone would
  // find nothing.
  ohneFilme.hidden = {Shelf::Kind::movies, Shelf::Kind::series};
  m.setShelfPreferences(ohneFilme);
  EXPECT_EQ(titel(m.search("Amélie")), std::vector<std::string>{"Amelie"});
  EXPECT_EQ(titel(m.search("dark")), std::vector<std::string>{"Dark Matter"});
}

// Changes one input after another and compares whole entries, not just titles, with those of a
// model that has no past. A result kept from before a change would show up as a difference.
TEST_F(Suche, GleichDemFrischGebautenNachJederAenderung) {
  Umfeld u("suche-frisch");
  auto& m = u.neuesModell();
  m.items.set(Geteilt(suchtitel()));
  m.artworkBase.set("http://127.0.0.1:7847");
  // Searching before the first change matters: only a model that has already built its search data
  // can wrongly go on using it.
  ASSERT_EQ(m.search("Berlin").size(), 3u);

  // A second model given the same inputs builds everything afresh.
  auto frisch = [&u, &m]() -> AppModel& {
    // Copies the inputs that are varied below. If entries come to depend on a further input, it
    // has to be copied here too, or the two models differ for a reason that has nothing to do with
    // staleness.
    auto& neu = u.neuesModell();
    neu.items.set(m.items.get());
    neu.artworkBase.set(m.artworkBase.get());
    neu.artworkVersion.set(m.artworkVersion.get());
    neu.storedFacts.set(m.storedFacts.get());
    neu.watchFractions.set(m.watchFractions.get());
    return neu;
  };
  auto titelListe = suchtitel();
  // Appended last, so index 4 below still means "Berlin Calling".
  titelListe.push_back(film("express.mkv", "Berlin Express", 1948));
  m.items.set(Geteilt(titelListe));
  EXPECT_EQ(m.search("Berlin"), frisch().search("Berlin"));
  EXPECT_EQ(m.search("Berlin").size(), 4u);

  m.artworkVersion.aendere([](std::int64_t& v) { ++v; });
  EXPECT_EQ(m.search("Berlin"), frisch().search("Berlin"));
  // The film at index 4 is one of the hits for "Berlin", so its new fraction, and the rating
  // further down, concern an entry that is really compared.
  m.watchFractions.set(Geteilt(Zahlentabelle{{titelListe[4].id.rawValue, 1.0}}));
  EXPECT_EQ(m.search("Berlin"), frisch().search("Berlin"));
  model::StoredFacts fakten;
  fakten.movies[titelListe[4].id.rawValue].rating = 8.5;
  m.storedFacts.set(Geteilt(fakten));
  EXPECT_EQ(m.search("Berlin"), frisch().search("Berlin"));
  m.artworkBase.set("http://127.0.0.1:9999");
  EXPECT_EQ(m.search("Berlin"), frisch().search("Berlin"));
  // Epoch pages are checked after the same run of changes, since they too could be served from old
  // data.
  const auto epoche = *model::Epoch::containing(1985);
  EXPECT_EQ(m.entries(epoche), frisch().entries(epoche));
}

// What search reads is built on the pool: the owner thread only waits for it. A change of an input while it
// is built leaves it unready, and the next preparation builds for the new inputs.
TEST_F(Suche, VorbereitungAufDemPoolUndNachAenderungenVonVorn) {
  Umfeld u("suche-vorbereitung");
  auto& m = u.neuesModell();
  m.items.set(Geteilt(suchtitel()));
  EXPECT_FALSE(m.sucheBereit());
  auto vorbereitung = m.bereiteSucheVor();
  EXPECT_FALSE(vorbereitung.istFertig());  // nothing built on this thread
  // Lets the preparation run to its end; only then may the model call itself ready.
  ergebnis(u, vorbereitung);
  ASSERT_TRUE(m.sucheBereit());
  EXPECT_EQ(titel(m.search("Berlin")),
            (std::vector<std::string>{"Berlin Calling", "Abschied von Berlin", "Der Himmel über Berlin"}));

  auto titelListe = suchtitel();
  titelListe.push_back(film("express.mkv", "Berlin Express", 1948));
  auto ueberholt = m.bereiteSucheVor();
  EXPECT_TRUE(ueberholt.istFertig());  // ready already
  m.items.set(Geteilt(titelListe));
  EXPECT_FALSE(m.sucheBereit());
  auto zweite = m.bereiteSucheVor();
  // The version changes before this thread waits for the build, so however fast the pool is, the
  // result belongs to the old version and must not count as ready.
  m.artworkVersion.aendere([](std::int64_t& v) { ++v; });
  ergebnis(u, zweite);
  EXPECT_FALSE(m.sucheBereit());  // built for inputs that changed meanwhile
  ergebnis(u, m.bereiteSucheVor());
  ASSERT_TRUE(m.sucheBereit());
  EXPECT_EQ(m.search("Berlin").size(), 4u);
  // 1945 and the film's year, 1948, lie in one epoch. The other titles start at 1980, so the new
  // film stands alone and the page is seen to use the extended list.
  EXPECT_EQ(titel(m.entries(*model::Epoch::containing(1945))), std::vector<std::string>{"Berlin Express"});
}

TEST_F(Suche, EpochenseiteAusAllenTiteln) {
  Umfeld u("epochen");
  auto& m = u.neuesModell();
  m.items.set(Geteilt(suchtitel()));
  // No title is from 1985 itself: the year only picks the epoch, which takes in 1980 and 1987 but
  // not 1999, 2001 or 2008.
  EXPECT_EQ(titel(m.entries(*model::Epoch::containing(1985))),
            (std::vector<std::string>{"Abschied von Berlin", "Der Himmel über Berlin"}));
}

TEST(Katalogseiten, GenreUndSammlungOhneFremdeZeilen) {
  Bibliotheksdienst dienst;
  Umfeld u("katalog-genre");
  auto& m = test::verbunden(u, dienst);
  // The user's arrangement does not reach genre pages.
  ShelfPreferences nurFilme;
  // Series are hidden so that the series expected among the tiles below proves the arrangement was
  // ignored.
  nurFilme.hidden = {Shelf::Kind::series};
  m.setShelfPreferences(nurFilme);

  const auto zeilen = ergebnis(u, m.shelves(std::string("Krimi")));
  // Without this check the loop would pass on an empty answer.
  ASSERT_FALSE(zeilen.empty());
  for (const auto& z : zeilen) {
    EXPECT_NE(z.kind, Shelf::Kind::continueWatching);
    EXPECT_NE(z.kind, Shelf::Kind::genres);
    EXPECT_NE(z.kind, Shelf::Kind::boxsets);
  }
  const auto kacheln = ergebnis(u, m.entries(std::string("Krimi")));
  // Tiles and rows of a genre must agree: the tile page is exactly what ShelfBuilder gathers from
  // the rows.
  EXPECT_EQ(kacheln, ShelfBuilder::alleEintraege(zeilen));
  bool serie = false;
  for (const auto& k : kacheln) serie = serie || k.target.series();
  EXPECT_TRUE(serie);

  const auto reihe = ergebnis(u, m.entries(model::BoxSet{model::BoxSet::Kind::collection, "Die Reihe", 0}));
  EXPECT_FALSE(reihe.empty());
  for (const auto& k : reihe) EXPECT_TRUE(k.target.movie());

  // The same genre was loaded successfully just before, so an empty answer also shows that the
  // earlier rows are not handed out again when the service fails.
  dienst.skripte(antwort("/api/genre", 500));
  EXPECT_TRUE(ergebnis(u, m.shelves(std::string("Krimi"))).empty());
}

TEST(Katalogseiten, GeraetbetriebGenreNurExaktKeineSammlungen) {
  // The model is never connected to this service; it is here so that the empty log at the end can
  // show that device mode asks nothing of it.
  Bibliotheksdienst dienst;
  Umfeld u("katalog-geraet");
  auto& m = u.neuesModell();
  const auto titelListe = suchtitel();
  m.items.set(Geteilt(titelListe));
  auto betrieb = test::geraetebetrieb(u);
  betrieb.katalog->aendereInhalt([&](quellen::Geraetekatalog::Inhalt& i) {
    // The genre gets a series by its key and a film by its id; index 6 is "東京". Both kinds must
    // appear on the page.
    i.genreMitglieder["Science-Fiction"] = {{model::SeriesKey::make("Dark Matter")},
                                            {titelListe[6].id.rawValue}};
  });
  m.geraet.setzeImmer(betrieb);

  EXPECT_EQ(titel(ergebnis(u, m.entries(std::string("Science-Fiction")))),
            (std::vector<std::string>{"Dark Matter", "東京"}));
  // The catalogue knows the genre as "Science-Fiction". A different case, or a space for the
  // hyphen, already finds nothing.
  EXPECT_TRUE(ergebnis(u, m.shelves(std::string("science-fiction"))).empty());
  EXPECT_TRUE(ergebnis(u, m.shelves(std::string("Science Fiction"))).empty());
  EXPECT_TRUE(ergebnis(u, m.entries(model::BoxSet{model::BoxSet::Kind::collection, "Die Reihe", 0})).empty());
  EXPECT_TRUE(dienst.anfragen().empty());
}

TEST(Katalogaktionen, LoeschenVielerMitUndOhneFehlschlaege) {
  Bibliotheksdienst dienst;
  Umfeld u("katalog-loeschen");
  auto& m = test::verbunden(u, dienst);
  // A copy of the list's contents, so it stays the yardstick whatever the model does to its own
  // list.
  const auto vorher = *m.items.get();
  const std::vector<model::MediaID> ids = {vorher[0].id, vorher[3].id};

  dienst.leereProtokoll();
  // The answer is an optional count of failures, and this checks that it is empty, not that it is
  // zero. Nothing to delete gives no count, a full success gives 0, two failures give 2, and a
  // failed request gives no count again.
  EXPECT_FALSE(ergebnis(u, m.deleteItems({})));
  EXPECT_FALSE(ergebnis(u, m.hide(std::vector<model::MediaID>{})));
  EXPECT_TRUE(dienst.anfragen().empty());

  // Two failed: nothing goes locally, the library is loaded again.
  auto bericht = antwort("/api/items/delete", 200, "POST", R"({"deleted":0,"failed":2})");
  bericht.mal = 1;
  dienst.skripte(bericht);
  EXPECT_EQ(ergebnis(u, m.deleteItems(ids)), std::optional<std::int64_t>(2));
  EXPECT_EQ(*m.items.get(), vorher);
  EXPECT_FALSE(test::anfragen(dienst, "GET", "/api/items").empty());

  dienst.skripte(antwort("/api/items/delete", 500));
  EXPECT_EQ(ergebnis(u, m.deleteItems(ids)), std::nullopt);
  EXPECT_EQ(*m.items.get(), vorher);
  dienst.vergissSkripte();

  // The reload after the partial failure left item requests in the log, which would spoil the
  // check below that a success loads nothing.
  dienst.leereProtokoll();
  Meldungen meldungen(m);
  EXPECT_EQ(ergebnis(u, m.deleteItems(ids)), std::optional<std::int64_t>(0));
  auto erwartet = vorher;
  // The higher index goes first; erasing index 0 before it would move the item at 3 to 2.
  erwartet.erase(erwartet.begin() + 3);
  erwartet.erase(erwartet.begin());
  EXPECT_EQ(*m.items.get(), erwartet);
  // Two items go but the list is assigned once, so observers never see a state with only one of
  // them removed.
  EXPECT_EQ(meldungen.anzahl("items"), 1);
  EXPECT_TRUE(test::anfragen(dienst, "GET", "/api/items").empty());
}

TEST(Katalogaktionen, VerbergenNimmtAusTitelnUndReiheDerAnteilBleibt) {
  Bibliotheksdienst dienst;
  Umfeld u("katalog-verbergen");
  auto& m = test::verbunden(u, dienst);
  const auto items = *m.items.get();
  const auto episode =
      *std::find_if(items.begin(), items.end(), [](const auto& i) { return i.kind.isEpisode(); });
  ergebnis(u, m.report(episode, 300, 1800));
  // Fills the row from the progress just reported, so that hiding has something to take out of it.
  ergebnis(u, m.refreshContinueWatching());
  ASSERT_EQ(m.continueWatching.get()->size(), 1u);

  dienst.skripte(antwort("/api/item/" + episode.id.rawValue + "/hide", 500));
  EXPECT_FALSE(ergebnis(u, m.hide(episode)));
  EXPECT_EQ(m.items.get()->size(), items.size());
  dienst.vergissSkripte();

  Meldungen meldungen(m);
  EXPECT_TRUE(ergebnis(u, m.hide(episode)));
  EXPECT_EQ(m.items.get()->size(), items.size() - 1);
  EXPECT_TRUE(m.continueWatching.get()->empty());
  // Hiding removes the title from view but not what was watched: the fraction stays, and its field
  // is missing from the notifications below.
  EXPECT_TRUE(m.watchFractions.get()->contains(episode.id.rawValue));
  EXPECT_EQ(meldungen.felder(), (std::vector<std::string>{"continueWatching", "items"}));

  EXPECT_TRUE(ergebnis(u, m.deleteItem(items.back())));
  // One less for the hidden episode and one for the deleted item. This holds only while the last
  // item is not the episode found above.
  EXPECT_EQ(m.items.get()->size(), items.size() - 2);
}

TEST(Katalogaktionen, ZuordnungZaehltBildstandHochAuchWennFaktenFehlen) {
  Bibliotheksdienst dienst;
  Umfeld u("katalog-zuordnung");
  auto& m = test::verbunden(u, dienst);
  const auto film = *std::find_if(m.items.get()->begin(), m.items.get()->end(),
                                  [](const auto& i) { return !i.kind.isEpisode(); });
  const auto kandidaten = ergebnis(u, m.movieCandidates("Film"));
  ASSERT_EQ(kandidaten.size(), 3u);
  EXPECT_EQ(ergebnis(u, m.seriesCandidates("Serie")).size(), 3u);

  const auto fakten = m.storedFacts.get();
  // Only the facts fail here. The match itself was accepted, so the action still reports success
  // and counts the artwork version up, while the facts shown before stay in place.
  dienst.skripte(antwort("/api/facts", 500));
  EXPECT_TRUE(ergebnis(u, m.applyMatch(kandidaten[0], film)));
  EXPECT_EQ(m.artworkVersion.get(), 1);
  EXPECT_TRUE(m.storedFacts.get().selbes(fakten));

  dienst.vergissSkripte();
  dienst.skripte(antwort("/api/match/series/*", 500));
  // Passing a string matches a whole series instead of one item. A refused match must leave the
  // version at 1.
  EXPECT_FALSE(ergebnis(u, m.applyMatch(kandidaten[0], std::string("krimi"))));
  EXPECT_EQ(m.artworkVersion.get(), 1);
  dienst.vergissSkripte();
  EXPECT_TRUE(ergebnis(u, m.applyMatch(kandidaten[1], std::string("krimi"))));
  EXPECT_EQ(m.artworkVersion.get(), 2);
}

TEST(Katalogaktionen, OhneVerbindungLeerUndNichtsGesendet) {
  Bibliotheksdienst dienst;
  Umfeld u("katalog-ohne");
  auto& m = u.neuesModell();
  // The titles are set by hand, so the actions get a real item and can fail only for want of a
  // connection.
  m.items.set(Geteilt(dienst.items()));
  const auto item = dienst.items().front();
  EXPECT_TRUE(ergebnis(u, m.seriesCandidates("x")).empty());
  EXPECT_FALSE(
      ergebnis(u, m.applyMatch(model::MatchCandidate{"1", "x", std::nullopt, std::nullopt, "tmdb"}, item)));
  EXPECT_FALSE(ergebnis(u, m.hide(item)));
  EXPECT_FALSE(ergebnis(u, m.deleteItem(item)));
  // No count at all, not 0, which would claim that everything was deleted.
  EXPECT_FALSE(ergebnis(u, m.deleteItems({item.id})));
  EXPECT_TRUE(ergebnis(u, m.shelves(std::string("Krimi"))).empty());
  EXPECT_TRUE(ergebnis(u, m.entries(model::BoxSet{model::BoxSet::Kind::collection, "Die Reihe", 0})).empty());
  EXPECT_EQ(m.items.get()->size(), dienst.items().size());
  EXPECT_EQ(m.artworkVersion.get(), 0);
  EXPECT_TRUE(dienst.anfragen().empty());
}

}  // namespace
}  // namespace mavo::client
