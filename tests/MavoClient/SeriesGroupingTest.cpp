// Series grouping, films, episode order, next episode, seasons and extras.
#include <gtest/gtest.h>

#include "MavoClient/SeriesGrouping.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using test::film;
using test::folge;
namespace SG = mavo::client::SeriesGrouping;

namespace {

// Feeds small lists of films and episodes to the grouping functions and compares what comes out as
// file names, season and episode pairs or label texts. Grouping rests on a key folded from the
// series name, so many cases vary the spelling and watch which items end up together. Order is
// checked with duplicates whose file names differ, since their numbers alone could not tell them
// apart. The label tests switch the shared language catalog, the locale or the environment first,
// and the calls after that depend on it.
std::vector<std::string> dateien(const std::vector<Medium>& m) {
  std::vector<std::string> aus;
  for (const auto& i : m) aus.push_back(i->fileName());
  return aus;
}

// Reads episodeInfo without a check, so the list may hold episodes but no films.
std::vector<std::pair<std::int64_t, std::int64_t>> nummern(const std::vector<Medium>& m) {
  std::vector<std::pair<std::int64_t, std::int64_t>> aus;
  for (const auto& i : m) aus.emplace_back(i->kind.episodeInfo->season, i->kind.episodeInfo->episode);
  return aus;
}

}  // namespace

class Serien : public test::Sprachumgebung {};

TEST_F(Serien, LeerFilmeUndLeereNamen) {
  EXPECT_TRUE(SG::group(std::vector<model::MediaItem>{}).empty());
  EXPECT_TRUE(SG::group({film("a.mkv"), film("b.mkv")}).empty());
  EXPECT_TRUE(SG::movies({folge("X", 1, 1)}).empty());
  // A name of nothing but blanks and tabs counts as empty, and its episodes form no series.
  EXPECT_TRUE(SG::group({folge("", 1, 1, "a.mkv"), folge("  \t", 1, 2, "b.mkv")}).empty());
}

// Case, umlaut and hyphen all fold away in the key: the four spellings meet in "hafenlicht", which
// also becomes the id.
TEST_F(Serien, SchreibweisenEinerSerie) {
  auto serien = SG::group({folge("Hafenlicht", 1, 1), folge("hafenlicht", 1, 2), folge("Häfenlicht", 1, 3),
                           folge("Hafen-Licht", 1, 4)});
  ASSERT_EQ(serien.size(), 1u);
  EXPECT_EQ(serien[0].id, "hafenlicht");
  EXPECT_EQ(serien[0].episodes.size(), 4u);
}

TEST_F(Serien, AnzeigenameNachMehrheitUndCodepunkten) {
  struct Fall {
    std::vector<std::string> namen;
    std::string erwartet;
  };
  // Three votes against two win for the lower case form. At two against two the smaller code point
  // decides, and "H" (U+0048) comes before "h" (U+0068). Dashes, colons and blanks are trimmed at
  // the ends, but "--" stays because nothing would be left of it.
  const std::vector<Fall> faelle = {
      {{"hafenlicht", "hafenlicht", "hafenlicht", "Hafenlicht", "Hafenlicht"}, "hafenlicht"},
      {{"hafenlicht", "hafenlicht", "Hafenlicht", "Hafenlicht"}, "Hafenlicht"},
      {{" Hafenlicht -"}, "Hafenlicht"},
      {{"--"}, "--"},
      {{"—Hafenlicht:–"}, "Hafenlicht"},
      // Composed and decomposed spellings compare as the same text: the first met stays.
      {{"Cafe\u0301", "Caf\u00e9"}, "Cafe\u0301"},
  };
  for (const auto& f : faelle) {
    std::vector<model::MediaItem> items;
    for (std::size_t i = 0; i < f.namen.size(); ++i)
      items.push_back(folge(f.namen[i], 1, static_cast<std::int64_t>(i + 1)));
    auto serien = SG::group(items);
    ASSERT_EQ(serien.size(), 1u);
    EXPECT_EQ(serien[0].name, f.erwartet);
  }
}

TEST_F(Serien, FolgenGeordnetGleicheNummernInEingabereihenfolge) {
  auto a = folge("X", 2, 1, "a.mkv");
  auto b = folge("X", 1, 5, "b.mkv");
  auto c = folge("X", 1, 2, "c.mkv");
  auto d = folge("X", 1, 5, "d.mkv");
  auto serien = SG::group({a, b, film("f.mkv"), c, d});
  ASSERT_EQ(serien.size(), 1u);
  // Season goes before episode. Both b.mkv and d.mkv are 1x5 and keep their input order, which
  // calls for a stable sort; the film drops out.
  EXPECT_EQ(dateien(serien[0].episodes), (std::vector<std::string>{"c.mkv", "b.mkv", "d.mkv", "a.mkv"}));
}

TEST_F(Serien, SerienNachNamenGleicheNachSchluessel) {
  auto serien = SG::group({folge("Zorro", 1, 1), folge("alpha", 1, 1), folge("Beta", 1, 1),
                           folge("Äpfel", 1, 1), folge("Gleich!", 1, 1), folge("gleich?", 1, 1)});
  std::vector<std::string> namen;
  for (const auto& s : serien) namen.push_back(s.name);
  // "Gleich!" and "gleich?" share the key "gleich" and are one series.
  EXPECT_EQ(namen, (std::vector<std::string>{"alpha", "Äpfel", "Beta", "Gleich!", "Zorro"}));

  // "ß" and "ss" compare equal, but their keys differ ("ss" and a hash key): the key decides.
  for (bool umgekehrt : {false, true}) {
    // Runs with both input orders, so the result cannot come from the order in which the names
    // arrived.
    std::vector<model::MediaItem> items{folge("\u00df", 1, 1), folge("ss", 1, 1)};
    if (umgekehrt) std::swap(items[0], items[1]);
    auto gleich = SG::group(items);
    ASSERT_EQ(gleich.size(), 2u);
    EXPECT_EQ(gleich[0].id, "ss");
    EXPECT_EQ(gleich[1].name, "\u00df");
  }
}

TEST_F(Serien, FilmeNachSortiertitel) {
  auto filme =
      SG::movies({film("b.mkv"), folge("X", 1, 1), film("A.mkv"), film("z.mkv", "Zorro"), film("alpha.mkv")});
  // Case does not count here: "A" comes before "alpha" and "b". The film with a title of its own
  // sorts under "Zorro".
  EXPECT_EQ(dateien(filme), (std::vector<std::string>{"A.mkv", "alpha.mkv", "b.mkv", "z.mkv"}));
}

TEST_F(Serien, FolgenordnungMitFilmen) {
  // A film on either side gives false, so neither item goes before the other. Equal numbers give
  // false too, as a sort comparator must never call an item less than its equal.
  EXPECT_FALSE(SG::byEpisode(folge("X", 1, 1), film("a")));
  EXPECT_FALSE(SG::byEpisode(film("a"), folge("X", 1, 1)));
  EXPECT_TRUE(SG::byEpisode(folge("X", 1, 9), folge("X", 2, 1)));
  EXPECT_TRUE(SG::byEpisode(folge("X", 1, 1), folge("X", 1, 2)));
  EXPECT_FALSE(SG::byEpisode(folge("X", 1, 2), folge("X", 1, 2)));
}

TEST_F(Serien, NaechsteFolge) {
  auto s1e10 = folge("Hafenlicht", 1, 10);
  auto s2e1 = folge("hafen licht", 2, 1);
  auto s0e1 = folge("Hafenlicht", 0, 1);
  auto andere = folge("Andere", 1, 11);
  // The list is unsorted on purpose. By numbers alone 1x11 would follow 1x10, but it belongs to
  // another series, so the step goes on to 2x1 despite its different spelling.
  std::vector<model::MediaItem> alle{s2e1, s0e1, andere, s1e10};
  EXPECT_EQ(SG::naechsteFolge(s1e10, alle), s2e1);
  EXPECT_EQ(SG::naechsteFolge(s2e1, alle), std::nullopt);
  // An extra has no next episode, even though regular episodes with higher numbers are in the
  // list.
  EXPECT_EQ(SG::naechsteFolge(s0e1, alle), std::nullopt);
  EXPECT_EQ(SG::naechsteFolge(film("f"), alle), std::nullopt);
  EXPECT_EQ(SG::naechsteFolge(folge("Hafenlicht", 1, 3), alle), std::nullopt);  // not in the list
  // A second file of the same episode that follows in the list is next.
  auto zweite = folge("Hafenlicht", 1, 10, "zweite.mkv");
  std::vector<model::MediaItem> doppelt{s1e10, zweite, s2e1};
  EXPECT_EQ(SG::naechsteFolge(s1e10, doppelt), zweite);
  // Between files with equal numbers the list position decides, so the second file leads on to 2x1
  // and not back to the first.
  EXPECT_EQ(SG::naechsteFolge(zweite, doppelt), s2e1);
}

TEST_F(Serien, SchluesselTexteUndStaffelnDerSerie) {
  EXPECT_EQ(SG::key("Die Brücke"), "diebrucke");
  EXPECT_EQ(SG::episodeCountLabel(12), "12 Folgen");
  // The catalog is shared state: labels follow the language set last, so German has to be set
  // again before the German title is checked.
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(SG::episodeCountLabel(12), "12 Episodes");
  EXPECT_EQ(SG::zusatzmaterialTitel(), "Extras");
  plattform::katalog().setzeSprachen({"de"});
  EXPECT_EQ(SG::zusatzmaterialTitel(), "Zusatzmaterial");
  // Trimming works at the ends and leaves inner dashes alone. A text made up of trimmed characters
  // alone comes back unchanged instead of empty.
  EXPECT_EQ(SG::aufraeumen(" ,;:._-–—"), " ,;:._-–—");
  EXPECT_EQ(SG::aufraeumen("—a—b—"), "a—b");

  auto serien = SG::group({folge("X", 2, 1), folge("X", 0, 1), folge("X", 1, 1), folge("X", 2, 0)});
  ASSERT_EQ(serien.size(), 1u);
  auto seasons = serien[0].seasons();
  ASSERT_EQ(seasons.size(), 3u);
  // seasons() sorts plainly by number, so season 0 comes first here, while staffeln() puts it
  // last.
  EXPECT_EQ(seasons[0].number, 0);
  EXPECT_EQ(seasons[1].number, 1);
  EXPECT_EQ(seasons[2].number, 2);
  EXPECT_EQ(nummern(seasons[2].episodes),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 0}, {2, 1}}));
}

TEST_F(Serien, FolgenzahlNachOrt) {
  struct Fall {
    const char* ort;
    std::int64_t anzahl;
    std::string text;
  };
  // 999 is the largest number without a separator; 3334 shows the point in German and the comma in
  // English.
  for (const Fall& f : {Fall{"de_DE", 0, "0 Folgen"}, Fall{"de_DE", 999, "999 Folgen"},
                        Fall{"de_DE", 3334, "3.334 Folgen"}, Fall{"en_US", 3334, "3,334 Episodes"}}) {
    plattform::setzeGebietsschema(f.ort);
    EXPECT_EQ(SG::episodeCountLabel(f.anzahl), f.text) << f.ort;
  }
}

TEST_F(Serien, SpracheAusDerUmgebung) {
  const char* alt = std::getenv("LANGUAGE");
  // Copied into a string because the pointer from getenv may no longer hold the old value once
  // setenv has run.
  const std::string gesichert = alt ? alt : "";
  plattform::katalog().folgeUmgebung();
  // No catalog call follows the change, so the label has to notice the new environment value by
  // itself.
  setenv("LANGUAGE", "en", 1);
  EXPECT_EQ(SG::episodeCountLabel(12), "12 Episodes");
  setenv("LANGUAGE", "de", 1);
  EXPECT_EQ(SG::episodeCountLabel(12), "12 Folgen");
  // An unset variable is removed again rather than set to empty, so later tests in this process
  // find the environment as it was.
  if (alt)
    setenv("LANGUAGE", gesichert.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

TEST_F(Serien, StaffelnMitZusatzmaterialZuletzt) {
  EXPECT_TRUE(SG::staffeln(std::vector<model::MediaItem>{}).empty());
  EXPECT_EQ(SG::folgenzahl(std::vector<model::MediaItem>{}), 0);

  std::vector<model::MediaItem> items{
      folge("X", 3, 1), folge("X", 1, 5), folge("X", 0, 2), film("f"),
      folge("X", 2, 1), folge("X", 1, 2), folge("X", 1, 9), folge("X", 1, 2, "zwei-b.mkv"),
      folge("X", -1, 1)};
  auto staffeln = SG::staffeln(items);
  std::vector<std::int64_t> reihe;
  for (const auto& s : staffeln) reihe.push_back(s.nummer);
  // Season -1 is sorted as an ordinary number, only season 0 moves to the end, and the film
  // appears in no season.
  EXPECT_EQ(reihe, (std::vector<std::int64_t>{-1, 1, 2, 3, 0}));
  EXPECT_TRUE(staffeln.back().istZusatzmaterial());
  EXPECT_EQ(nummern(staffeln[1].folgen),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 2}, {1, 2}, {1, 5}, {1, 9}}));
  EXPECT_EQ(staffeln[1].folgen[1]->fileName(), "zwei-b.mkv");
  // Films count, extras do not.
  EXPECT_EQ(SG::folgenzahl(items), 8);

  auto nurExtras = SG::staffeln(std::vector<model::MediaItem>{folge("X", 0, 1), folge("X", 0, 2)});
  ASSERT_EQ(nurExtras.size(), 1u);
  EXPECT_TRUE(nurExtras[0].istZusatzmaterial());
  EXPECT_EQ(SG::folgenzahl(std::vector<model::MediaItem>{folge("X", 0, 1)}), 0);

  EXPECT_FALSE(SG::istZusatzmaterial(film("f")));
  EXPECT_TRUE(SG::istZusatzmaterial(folge("X", 0, 4)));
  // The season number makes an extra, not the episode number: 1x0 is a regular episode.
  EXPECT_FALSE(SG::istZusatzmaterial(folge("X", 1, 0)));

  // Shared episodes give the same seasons.
  auto serien = SG::group(items);
  EXPECT_EQ(SG::staffeln(serien[0].episodes), staffeln);
}
