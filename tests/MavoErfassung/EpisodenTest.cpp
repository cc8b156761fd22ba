// Episode markers, number words, season folders, episode numbers in season folders and series areas.
#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include "Ausgabe.hpp"
#include "MavoErfassung/FilenameParser.hpp"
#include "MavoErfassung/Zeichen.hpp"
#include "MavoModel/Text.hpp"

using mavo::erfassung::EpisodeMatch;
using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;
using mavo::model::MediaKind;

// Markers come as S..E.., 1x05, EP05, "3 of 6" and "1-2". A form that names no season counts as
// season 1, so "Show EP05" gives season 1, episode 5. The table pins where the marker begins as
// well, because callers cut the series name there.
TEST(Episoden, FindEpisodeMarkerForms) {
  struct Fall {
    const char* name;
    // The start is a zero-based character index: "Breaking.Bad." has 13 characters, so S01E02
    // begins at 13.
    std::int64_t staffel, folge, anfang;
  };
  const Fall faelle[] = {
      {"Breaking.Bad.S01E02.720p", 1, 2, 13},
      {"Show 1x05 Title", 1, 5, 5},
      {"1x02 S03E04", 1, 2, 0},  // leftmost wins
      {"show s1 e2", 1, 2, 5},
      {"Show S01-E002", 1, 2, 5},
      {"Show S01.E100", 1, 100, 5},
      {"Show EP05", 1, 5, 5},
      {"Show ep 5", 1, 5, 5},
      {"Planet Earth 3 of 6", 1, 3, 13},
      {"Doku 2of3", 1, 2, 5},
      {"Kill Bill 1-2", 1, 1, 10},
      {"Kill Bill 1-2, extended", 1, 1, 10},
      {"[Group] Show [1x05] Title", 1, 5, 5},
      {"Show \u0053\u0660\u0661E\u0660\u0662", 0, 0, 5},  // digits of another script match but do not convert
  };
  // A missing match ends the whole test through ASSERT_TRUE, since dereferencing an empty result
  // is undefined. A wrong value goes through EXPECT_EQ and lets the remaining rows run.
  for (const auto& f : faelle) {
    auto m = FilenameParser::findEpisode(f.name);
    ASSERT_TRUE(m) << f.name;
    EXPECT_EQ(*m, (EpisodeMatch{f.staffel, f.folge, f.anfang})) << f.name;
  }
  // Near misses. A part number must lie between 1 and the total ("3 of 2", "0 of 3"), a total of
  // one is no series ("1 of 1"), a range must rise ("3-2"), and no letter may touch its end
  // ("1-2x"). Other-script digits give nothing after EP, unlike the S..E.. form above, which
  // matches and yields zeros.
  for (const char* ohne :
       {"Show 20x100", "Film 3 of 2", "Film 1 of 1", "Title 3-2", "Spider-Man 2", "Heat 1995", "",
        "Show EP\u0660\u0665", "2 Fast 2 Furious", "Film 0 of 3", "Kill Bill 1-2x"})
    EXPECT_FALSE(FilenameParser::findEpisode(ohne)) << ohne;
}

TEST(Episoden, MarkerStartCountsCharacters) {
  // "é" as e + combining acute, a family emoji of several code points, a flag: one character each.
  auto m = FilenameParser::findEpisode(
      "Cafe\u0301 \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA S02E03");
  ASSERT_TRUE(m);
  // Four characters for the accented word, then a space, the family, a space, the flag and a space
  // make nine. Counting bytes or code points would give a larger number.
  EXPECT_EQ(m->markerStart, 9);
  EXPECT_EQ(m->season, 2);
  EXPECT_EQ(m->episode, 3);
  // The series name is cut at that same character index. The accent must survive as e plus
  // combining mark, so a cut by bytes or a silent recomposition would fail here.
  auto k = FilenameParser::kind("Cafe\u0301 Noir S01E01.mkv", FolderRole::unknown);
  ASSERT_TRUE(k.episodeInfo);
  EXPECT_EQ(k.episodeInfo->series, "Cafe\u0301 Noir");
}

// Digits and number words share one reader. Plain digits count from 1 to 99, so "0" and "100" give
// nothing. Words match in any case, in German and English, but the compound "einundzwanzig" is not
// known.
TEST(Episoden, Zahl) {
  struct Fall {
    const char* text;
    std::optional<std::int64_t> wert;
  };
  const Fall faelle[] = {{"07", 7},
                         {"Zw\u00f6lf", 12},
                         {"TWENTY", 20},
                         {"F\u00fcnf", 5},
                         {"99", 99},
                         {"eins", 1},
                         {"0", std::nullopt},
                         {"100", std::nullopt},
                         {"zero", std::nullopt},
                         {"einundzwanzig", std::nullopt},
                         {"", std::nullopt},
                         {"\u0665", std::nullopt}};
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::zahl(f.text), f.wert) << f.text;
}

// The whole folder name has to be a season word plus a number, apart from white space at the
// edges. That is why "Season 1 Disc 2" fails although it starts well.
TEST(Episoden, SeasonFolders) {
  EXPECT_EQ(FilenameParser::seasonNumberInFolder("Season 2"), 2);
  EXPECT_EQ(FilenameParser::seasonNumberInFolder("season_02"), 2);
  EXPECT_EQ(FilenameParser::seasonNumberInFolder("S2"), 2);
  EXPECT_EQ(FilenameParser::seasonNumberInFolder("Staffel Drei"), 3);
  EXPECT_EQ(FilenameParser::seasonNumberInFolder(" Series 10\t"), 10);
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("Season 0"));
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("Specials"));
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("Season 1 Disc 2"));

  // With a second argument the folder may instead repeat that name followed by a bare number. "S2"
  // after the name is not bare, and 2008 is a year rather than a season. A name made of
  // punctuation alone must not turn a plain "2" into a season.
  EXPECT_EQ(FilenameParser::seasonNumberInFolder("Breaking Bad 2", "Breaking Bad"), 2);
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("Breaking Bad S2", "Breaking Bad"));
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("Breaking Bad 2008", "Breaking Bad"));
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("Breaking Bad", "Breaking Bad"));
  EXPECT_FALSE(FilenameParser::seasonNumberInFolder("2", "!!"));

  // This variant allows other text before the season word. It works on the name as given, so dots
  // do not count as spaces and "Dark.Staffel.2" gives nothing.
  EXPECT_EQ(FilenameParser::seasonNumberAtEndOfFolder("Dark Staffel 2"), 2);
  EXPECT_EQ(FilenameParser::seasonNumberAtEndOfFolder("The Office - Season Three"), 3);
  EXPECT_FALSE(FilenameParser::seasonNumberAtEndOfFolder("Dark.Staffel.2"));
}

// The season known from the folder helps to read the number. "205" in season 2 splits into season
// 2 and episode 5, while "105" in season 2 does not begin with the season and stays 105. In season
// 1 the same "105" becomes 5.
TEST(Episoden, EpisodeNumber) {
  struct Fall {
    const char* datei;
    std::int64_t staffel;
    std::optional<std::int64_t> folge;
  };
  // A marker of another season, "3x04" in season 2, gives nothing rather than a wrong number.
  // "Season 1 Episode 7" still gives 7, and a double episode yields its first number.
  const Fall faelle[] = {
      {"03 - Ghosts", 2, 3},           {"205 Title", 2, 5},
      {"105 Title", 2, 105},           {"105 Title", 1, 5},
      {"Season 1 Episode 7", 2, 7},    {"2x04", 2, 4},
      {"3x04 Title", 2, std::nullopt}, {"Folge 9", 2, 9},
      {"Pilot", 2, std::nullopt},      {"1205 Title", 12, 5},
      {"Show 205 Title", 2, 5},        {"01 & 02 - Doppelfolge", 1, 1},
      {"Show_Episode_12", 3, 12},      {"E01", 3, 1},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(FilenameParser::episodeNumber(f.datei, f.staffel), f.folge) << f.datei;
}

// The area word has to stand as its own word, so "Showtime" does not count. Accents do not matter.
TEST(Episoden, SeriesAreas) {
  EXPECT_TRUE(FilenameParser::marksSeriesArea("TV-Serien"));
  EXPECT_TRUE(FilenameParser::marksSeriesArea("S\u00e9ries"));
  EXPECT_TRUE(FilenameParser::marksSeriesArea("Kids Shows"));
  EXPECT_FALSE(FilenameParser::marksSeriesArea("Showtime"));
  EXPECT_FALSE(FilenameParser::marksSeriesArea("Filme"));

  // A known role settles the question before the folder names are looked at: series accepts
  // "Filme" and movies rejects "Serien". The names decide just when the role is unknown.
  EXPECT_TRUE(FilenameParser::istSerienbereich({"Filme", "x"}, FolderRole::series));
  EXPECT_FALSE(FilenameParser::istSerienbereich({"Serien", "x"}, FolderRole::movies));
  EXPECT_TRUE(FilenameParser::istSerienbereich({"Serien", "x"}, FolderRole::unknown));
  EXPECT_FALSE(
      FilenameParser::istSerienbereich({"Filme", "Serien"}, FolderRole::unknown));  // last not tested
  EXPECT_FALSE(FilenameParser::istSerienbereich({}, FolderRole::unknown));
}

// The last folder carries both name and season, "Babylon Berlin 3". Such a name could just as well
// be a film sequel, so it counts only inside a series area.
TEST(Episoden, SeriesAndSeasonFromFolder) {
  auto r = FilenameParser::seriesAndSeasonFromFolder("Serien/Babylon Berlin 3", FolderRole::unknown);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->series, "Babylon Berlin");
  EXPECT_EQ(r->season, 3);
  EXPECT_FALSE(FilenameParser::seriesAndSeasonFromFolder("Filme/Babylon Berlin 3", FolderRole::unknown));
  EXPECT_TRUE(FilenameParser::seriesAndSeasonFromFolder("Filme/Babylon Berlin 3", FolderRole::series));
  // The role alone does not suffice; the folder also needs another one above it.
  EXPECT_FALSE(FilenameParser::seriesAndSeasonFromFolder("Babylon Berlin 3", FolderRole::series));
  EXPECT_FALSE(FilenameParser::seriesAndSeasonFromFolder("Serien/AB 3", FolderRole::unknown));  // too short
  EXPECT_FALSE(FilenameParser::seriesAndSeasonFromFolder("Serien/2020 3", FolderRole::unknown));
}

TEST(Episoden, EpisodeFromSeasonFolder) {
  struct Fall {
    const char* pfad;
    FolderRole rolle;
    std::optional<MediaKind> kind;
  };
  // A folder with a season word wins even over the role movies, whereas a name with a bare number
  // needs a series area. Episode 0 stands for a file in a season folder whose number could not be
  // read. For "The Office - Season Three" the series comes from the folder above, here "Serien".
  // Empty path parts from doubled slashes are skipped.
  const Fall faelle[] = {
      {"Serien/Dark/Staffel 2/03 - Ghosts.mkv", FolderRole::unknown, MediaKind::episode("Dark", 2, 3)},
      {"Serien/Dark/Staffel 2/03 - Ghosts.mkv", FolderRole::movies, MediaKind::episode("Dark", 2, 3)},
      {"Filme/Dark/Staffel 2/x.mkv", FolderRole::movies, MediaKind::episode("Dark", 2, 0)},
      {"Serien/Babylon Berlin 3/E01.mkv", FolderRole::unknown, MediaKind::episode("Babylon Berlin", 3, 1)},
      {"Filme/Babylon Berlin 3/E01.mkv", FolderRole::unknown, std::nullopt},
      {"Staffel 1/E01.mkv", FolderRole::series, std::nullopt},
      {"Breaking Bad/Breaking Bad 2/Pilot.mkv", FolderRole::unknown,
       MediaKind::episode("Breaking Bad", 2, 0)},
      {"Serien/The Office - Season Three/04.mkv", FolderRole::unknown, MediaKind::episode("Serien", 3, 4)},
      {"x/2001/Season 1/a.mkv", FolderRole::unknown, std::nullopt},  // the series would be only digits
      {"//Serien//Dark//Staffel 2//03.mkv", FolderRole::unknown, MediaKind::episode("Dark", 2, 3)},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(FilenameParser::episodeFromSeasonFolder(f.pfad, f.rolle), f.kind) << f.pfad;
}

// The white space that normalisation collapses by hand is exactly what \s matches in ICU.
TEST(Episoden, LeerraumWieRegex) {
  // ICU calls return at once when the status already holds a failure, so it has to start as
  // U_ZERO_ERROR.
  UErrorCode fehler = U_ZERO_ERROR;
  UParseError wo;
  std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(u"\\s", 0, wo, fehler));
  ASSERT_TRUE(U_SUCCESS(fehler));
  // The range ends at U+3000, the ideographic space, so that the last of the Unicode space
  // characters is still compared.
  for (UChar32 c = 0; c <= 0x3000; ++c) {
    // The matcher keeps a reference to its input instead of a copy. The string is therefore a
    // named variable declared before the matcher, and is destroyed after it.
    icu::UnicodeString s(c);
    std::unique_ptr<icu::RegexMatcher> m(p->matcher(s, fehler));
    bool regex = m->matches(fehler);
    EXPECT_EQ(regex, mavo::erfassung::detail::istLeerraum(static_cast<char32_t>(c))) << c;
  }
}

// The parser's own diacritic folding gives what the model's does.
TEST(Episoden, FaltungWieImModell) {
  // Hand-picked cases beyond plain accents: a titlecase digraph, a ligature, stacked combining
  // marks, a capital sharp s and an enclosing mark.
  std::vector<std::string> texte{"Fünf",          "Zwölf",  "Séries", "straße", "Ångström",
                                 "ǅemal",         "ﬁlm",    "Ωμέγα",  "Пётр",   "ありがとう",
                                 "e\u0301\u0302", "\u1E9E", "Ǖ",      "ị",      "x\u20DD"};
  // The sweep covers U+00A0 to U+1FFF, which holds the accented Latin, Greek and Cyrillic letters
  // and stays below the surrogates, so each value is a valid character.
  for (UChar32 c = 0xA0; c < 0x2000; ++c) {
    // toUTF8String appends to its target, so the string has to be new in each round.
    std::string s;
    icu::UnicodeString(c).toUTF8String(s);
    texte.push_back(s);
  }
  for (const auto& t : texte)
    EXPECT_EQ(mavo::erfassung::detail::ohneDiakritika(t), mavo::model::text::ohneDiakritika(t)) << t;
}
