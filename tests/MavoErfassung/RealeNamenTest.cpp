// Names from real libraries that the first rules read plainly wrong: number titles with a year, years inside
// titles, markers that are ordinary words, years in square brackets, words before markers, spelled-out
// episode numbers, four-digit numbers in season folders and episodes titled through their season folder.
#include <gtest/gtest.h>

#include "Ausgabe.hpp"
#include "MavoErfassung/FilenameParser.hpp"

using mavo::erfassung::EpisodeMatch;
using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;
using mavo::erfassung::TitleAndYear;
using mavo::model::ItemMetadata;
using mavo::model::MediaKind;
using mavo::model::MetadataSource;

namespace {

// Builds the expected metadata for a title taken from a path. The unset third value and the final
// false are part of the comparison, so a parser that filled them in would fail the rows.
ItemMetadata ausName(const char* titel, std::optional<std::int64_t> jahr = std::nullopt) {
  return ItemMetadata{titel, jahr, std::nullopt, MetadataSource::filename, false};
}

// One path with both results expected for it.
struct Fall {
  const char* pfad;
  MediaKind kind;
  ItemMetadata metadata;
};

// Runs kind and metadata on the same path, because the two must agree on the title and the series.
// The role is unknown throughout, so nothing but the path can decide. EXPECT_EQ lets the remaining
// rows run after a failure.
void pruefe(const std::vector<Fall>& faelle) {
  for (const auto& f : faelle) {
    EXPECT_EQ(FilenameParser::kind(f.pfad, FolderRole::unknown), f.kind) << f.pfad;
    EXPECT_EQ(FilenameParser::metadata(f.pfad), f.metadata) << f.pfad;
  }
}

}  // namespace

// A title made of digits normally says nothing, and the folder name replaces it: "2001.mkv" is
// called "Filme". A year in brackets after it proves that the number is the title, so "1917
// (2019)" keeps 1917. Without brackets the year 2019 is still kept, but the title comes from the
// folder.
TEST(RealeNamen, ZahlAlsTitelVorJahrInKlammern) {
  pruefe({
      {"Filme/1917 (2019).mkv", MediaKind::movie(), ausName("1917", 2019)},
      {"Filme/300 (2006).mkv", MediaKind::movie(), ausName("300", 2006)},
      {"Filme/2012 (2009).mkv", MediaKind::movie(), ausName("2012", 2009)},
      {"Filme/42 (2013).mkv", MediaKind::movie(), ausName("42", 2013)},
      {"Filme/42 [2013].mkv", MediaKind::movie(), ausName("42", 2013)},
      {"Filme/2001.mkv", MediaKind::movie(), ausName("Filme")},
      {"Filme/1917.2019.1080p.mkv", MediaKind::movie(), ausName("Filme", 2019)},  // no brackets: folder
  });
}

// Of several years the last one before the release markers is the year, and earlier ones stay in
// the title: "Blade.Runner.2049.2017.1080p" gives "Blade Runner 2049" and 2017.
TEST(RealeNamen, JahrImTitel) {
  pruefe({
      {"Filme/Blade Runner 2049 (2017).mkv", MediaKind::movie(), ausName("Blade Runner 2049", 2017)},
      {"Filme/Class of 1984 (1982).mkv", MediaKind::movie(), ausName("Class of 1984", 1982)},
      {"Blade.Runner.2049.2017.1080p.BluRay.mkv", MediaKind::movie(), ausName("Blade Runner 2049", 2017)},
      {"Filme/Heat (1995) 2017 Remaster.mkv", MediaKind::movie(), ausName("Heat", 1995)},  // brackets win
      {"Heat.1995.1080p.2017.mkv", MediaKind::movie(), ausName("Heat", 1995)},  // after a marker: ignored
  });
}

// Words such as Max, Dual, Cam or TS end a title only where their place speaks for a tag: after
// the year, as in "Film.2019.CAM", or directly before other markers, as in "Film.DUAL.1080p".
// Before the year they belong to the title, as in "Project TS (2010)". Treating them as markers
// everywhere would cut "Mad Max Fury Road" to "Mad".
TEST(RealeNamen, MarkerDieAuchWoerterSind) {
  pruefe({
      {"Filme/Mad Max Fury Road (2015).mkv", MediaKind::movie(), ausName("Mad Max Fury Road", 2015)},
      {"Mad.Max.Fury.Road.2015.1080p.BluRay.x264.mkv", MediaKind::movie(),
       ausName("Mad Max Fury Road", 2015)},
      {"Filme/Max Payne (2008).mkv", MediaKind::movie(), ausName("Max Payne", 2008)},
      {"Filme/Dual (2022).mkv", MediaKind::movie(), ausName("Dual", 2022)},
      {"Filme/Multi Facial (1995).mkv", MediaKind::movie(), ausName("Multi Facial", 1995)},
      {"Filme/Tunnel Vision (1994).mkv", MediaKind::movie(), ausName("Tunnel Vision", 1994)},
      {"Filme/Tunnel.Vision.mkv", MediaKind::movie(), ausName("Tunnel Vision")},
      {"Filme/The Dolby Tapes (2015).mkv", MediaKind::movie(), ausName("The Dolby Tapes", 2015)},
      {"Filme/Hulu Nights (2018).mkv", MediaKind::movie(), ausName("Hulu Nights", 2018)},
      {"Filme/Project TS (2010).mkv", MediaKind::movie(), ausName("Project TS", 2010)},
      {"Filme/Cam (2018).mkv", MediaKind::movie(), ausName("Cam", 2018)},
      {"Filme/Charlotte's Web (1973).mkv", MediaKind::movie(), ausName("Charlotte's Web", 1973)},
      {"The.English.Patient.1996.1080p.mkv", MediaKind::movie(), ausName("The English Patient", 1996)},
      {"Ip.Man.2008.720p.mkv", MediaKind::movie(), ausName("Ip Man", 2008)},
      // Where the release structure shows a tag, the word still ends the title.
      {"Film.2015.MULTi.1080p.mkv", MediaKind::movie(), ausName("Film", 2015)},
      {"Film.DUAL.1080p.BluRay.mkv", MediaKind::movie(), ausName("Film")},
      {"Film.2019.CAM.mkv", MediaKind::movie(), ausName("Film", 2019)},
      {"Movie.Dolby.Vision.HEVC.mkv", MediaKind::movie(), ausName("Movie")},
      {"Movie.German.DL.1080p.mkv", MediaKind::movie(), ausName("Movie")},
  });
}

// A year is an exception to the rule that square brackets vanish with their content. In the second
// check [Group] and [1080p] go, but 2019 stays.
TEST(RealeNamen, JahrInEckigenKlammern) {
  EXPECT_EQ(FilenameParser::normalize("Rear Window [1954]"), "Rear Window 1954");
  EXPECT_EQ(FilenameParser::normalize("[Group] Show [2019] [1080p]"), "Show 2019");
  pruefe({{"Filme/Rear Window [1954].mkv", MediaKind::movie(), ausName("Rear Window", 1954)}});
}

// Part, Teil or Episode before a marker belongs to the marker and must not end up in the series
// name. It has to be a separate word, otherwise "Counterpart" would lose its ending.
TEST(RealeNamen, WortVorDerMarke) {
  pruefe({
      {"Doku/Planet.Earth.Part.03.of.11.mkv", MediaKind::episode("Planet Earth", 1, 3),
       ausName("Planet Earth")},
      {"Doku/The Blue Planet - Part 3 of 8 - Open Ocean.mkv", MediaKind::episode("The Blue Planet", 1, 3),
       ausName("The Blue Planet")},
      {"Doku/Die Erde Teil 2 of 3.mkv", MediaKind::episode("Die Erde", 1, 2), ausName("Die Erde")},
      {"Show Episode S01E05.mkv", MediaKind::episode("Show", 1, 5), ausName("Show")},
      {"Counterpart 3 of 6.mkv", MediaKind::episode("Counterpart", 1, 3), ausName("Counterpart")},
  });
  // The start points at "Part" and not at the number: "Planet.Earth." has 13 characters.
  EXPECT_EQ(FilenameParser::findEpisode("Planet.Earth.Part.03.of.11"), (EpisodeMatch{1, 3, 13}));
}

// A spelled-out episode without a season counts as season 1, but inside a season folder the folder
// supplies series and season. "Wall-E (2008)" and "Die letzte Folge (2004)" must remain films,
// although a number follows the word there too.
TEST(RealeNamen, AusgeschriebeneFolgen) {
  pruefe({
      {"Tatort - Folge 1000 - Taxi nach Leipzig.mkv", MediaKind::episode("Tatort", 1, 1000),
       ausName("Tatort")},
      {"Die Sendung mit der Maus - Folge 12.mkv", MediaKind::episode("Die Sendung mit der Maus", 1, 12),
       ausName("Die Sendung mit der Maus")},
      {"Planet Earth II - Episode 3.mkv", MediaKind::episode("Planet Earth II", 1, 3),
       ausName("Planet Earth II")},
      {"Band of Brothers E03.mkv", MediaKind::episode("Band of Brothers", 1, 3), ausName("Band of Brothers")},
      {"band.of.brothers.e03.720p.mkv", MediaKind::episode("band of brothers", 1, 3),
       ausName("band of brothers")},
      // In a season folder the folder names series and season.
      {"Serien/Dark/Staffel 2/Folge 9.mkv", MediaKind::episode("Dark", 2, 9), ausName("Dark")},
      {"Serien/Babylon Berlin 3/E01.mkv", MediaKind::episode("Babylon Berlin", 3, 1),
       ausName("Babylon Berlin")},
      {"Serien/Dark/Staffel 2/Dark EP05 Alpha.mkv", MediaKind::episode("Dark", 2, 5), ausName("Dark")},
      // Without a number it stays a word.
      {"Filme/Die letzte Folge (2004).mkv", MediaKind::movie(), ausName("Die letzte Folge", 2004)},
      {"Filme/Wall-E (2008).mkv", MediaKind::movie(), ausName("Wall-E", 2008)},
  });
  // "Tatort - " has nine characters, so the marker starts at 9. The dash before it is no part of
  // the series name, as the rows above show.
  EXPECT_EQ(FilenameParser::findEpisode("Tatort - Folge 1000"), (EpisodeMatch{1, 1000, 9}));
  EXPECT_EQ(FilenameParser::findEpisode("Show episode 7"), (EpisodeMatch{1, 7, 5}));
  EXPECT_EQ(FilenameParser::findEpisode("Show E 12"), (EpisodeMatch{1, 12, 5}));
  // E and EP take up to three digits, Folge up to four. The limit also keeps a year after a lone E
  // from being read as an episode.
  EXPECT_FALSE(FilenameParser::findEpisode("Show E1234"));
  EXPECT_FALSE(FilenameParser::findEpisode("Show EP1000"));
  EXPECT_FALSE(FilenameParser::findEpisode("Show Folge 10000"));
}

// With a two-digit season the first two of four digits must equal the season, and the other two
// are the episode: 1205 in season 12 gives 5. For a double episode the first number counts.
TEST(RealeNamen, VierstelligeNummerImStaffelordner) {
  pruefe({
      {"Serien/Tatort/Staffel 10/1003 - Titel.mkv", MediaKind::episode("Tatort", 10, 3), ausName("Tatort")},
      {"Serien/Tatort/Staffel 12/1205 & 1206 - Doppel.mkv", MediaKind::episode("Tatort", 12, 5),
       ausName("Tatort")},
  });
  EXPECT_EQ(FilenameParser::episodeNumber("1003 - Titel", 10), 3);
  EXPECT_EQ(FilenameParser::episodeNumber("1003.Titel", 10), 3);
  EXPECT_FALSE(FilenameParser::episodeNumber("1103 - Titel", 10));  // other season: undecided, nothing
  EXPECT_FALSE(FilenameParser::episodeNumber("1003 - Titel", 1));   // one-digit seasons read three digits
  // Three digits are not split in a two-digit season, although 103 begins with 10.
  EXPECT_EQ(FilenameParser::episodeNumber("103 - Titel", 10), 103);
}

// For an episode the metadata title is the series name, not the text in the file name. This holds
// even for a file without a readable number, which gets episode 0. In "Season 1/S01E01.mkv" no
// folder and no text names a series, so the series stays empty and the title falls back to the
// file name.
TEST(RealeNamen, EpisodeImStaffelordnerHeisstWieDieSerie) {
  pruefe({
      {"Rome/S02/05 - Heroes of the Republic.mkv", MediaKind::episode("Rome", 2, 5), ausName("Rome")},
      {"Serien/Dark/Staffel 2/Pilot.mkv", MediaKind::episode("Dark", 2, 0), ausName("Dark")},
      {"Serien/The Office - Season Three/04.mkv", MediaKind::episode("Serien", 3, 4), ausName("Serien")},
      {"Season 1/S01E01.mkv", MediaKind::episode("", 1, 1), ausName("S01E01")},
  });
}

// The episode title is the text after the marker. If there is no marker, the text after the series
// name is taken, as in folgentitelRest.
TEST(RealeNamen, Folgentitel) {
  struct Titelfall {
    const char* pfad;
    const char* serie;
    std::optional<std::string> titel;
  };
  // Release markers such as 720p are no title. "03 - Ghosts.mkv" has neither a marker nor the
  // series name, so it yields nothing although a title can be seen. An empty path yields nothing
  // as well.
  const Titelfall faelle[] = {
      {"TV/The Bear/Season 2/The Bear - S02E06 - Fishes.mkv", "The Bear", "Fishes"},
      {"The Expanse - 3x06 - Immolation.mkv", "The Expanse", "Immolation"},
      {"Breaking Bad/Season 1/S01E01 - Pilot.mkv", "Breaking Bad", "Pilot"},
      {"Tatort - Folge 1000 - Taxi nach Leipzig.mkv", "Tatort", "Taxi nach Leipzig"},
      {"Breaking.Bad.S01E02.720p.mkv", "Breaking Bad", std::nullopt},
      {"Meine Serie/Meine Serie - Der Anfang.mkv", "Meine Serie", "Der Anfang"},  // no marker: series name
      {"Serien/Dark/Staffel 2/03 - Ghosts.mkv", "Dark", std::nullopt},
      {"", "Dark", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::folgentitel(f.pfad, f.serie), f.titel) << f.pfad;
}
