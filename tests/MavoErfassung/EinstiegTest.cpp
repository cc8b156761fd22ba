// The parser's entry points: kind and metadata of whole relative paths, and the title helpers they use.
#include <gtest/gtest.h>

#include <thread>

#include "Ausgabe.hpp"
#include "MavoErfassung/FilenameParser.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;
using mavo::model::ItemMetadata;
using mavo::model::MediaKind;
using mavo::model::MetadataSource;

namespace {
// The tests hand names and whole relative paths to FilenameParser's static functions and compare
// the answers with fixed values. They begin with the helpers that cut a year, sorting number or
// season from a title, go on to kind and metadata, which combine file name and folders, and end
// with eight threads asking at once. ausName builds the expected metadata, filling in the file
// name as source and the fields the tables do not vary, so a row states only title and year.
ItemMetadata ausName(const char* titel, std::optional<std::int64_t> jahr = std::nullopt) {
  return ItemMetadata{titel, jahr, std::nullopt, MetadataSource::filename, false};
}
}  // namespace

TEST(Einstieg, StripHelpers) {
  EXPECT_EQ(FilenameParser::stripTrailingYear("Doctor Who 2005"), "Doctor Who");
  // A title that is nothing but a year stays, as the cut would leave it empty.
  EXPECT_EQ(FilenameParser::stripTrailingYear("2005"), "2005");
  // 1899 is not taken as a year, and the text comes back untouched, double space included.
  EXPECT_EQ(FilenameParser::stripTrailingYear("Show  1899"), "Show  1899");
  EXPECT_EQ(FilenameParser::stripSortingPrefix("Der Pate", "01. Der Pate"), "Der Pate");
  // The second argument is the raw name, and it decides: its dot after "01" marks a sorting
  // number, which the cleaned title no longer shows. With "01 Heat" as raw name the number stays.
  EXPECT_EQ(FilenameParser::stripSortingPrefix("01 Der Pate", "01. Der Pate"), "Der Pate");
  EXPECT_EQ(FilenameParser::stripSortingPrefix("01 Heat", "01 Heat"), "01 Heat");
  EXPECT_EQ(FilenameParser::stripSortingPrefix("01 Heat", "01.Heat"), "01 Heat");  // one word left
  EXPECT_EQ(FilenameParser::stripSortingPrefix("2 Fast 2 Furious", "2 Fast 2 Furious"), "2 Fast 2 Furious");
  // A part number such as "1of3" is cut even without a dot.
  EXPECT_EQ(FilenameParser::stripSortingPrefix("1of3 Der Film", "1of3 Der Film"), "Der Film");
  EXPECT_EQ(FilenameParser::stripTrailingSeason("Dark Staffel 2"), "Dark");
  // Unlike the year helper, this one may return an empty title; a folder named only after its
  // season says nothing about the series.
  EXPECT_EQ(FilenameParser::stripTrailingSeason("Season 1"), "");
  EXPECT_EQ(FilenameParser::stripTrailingSeason("Dark SERIES 10 "), "Dark");
  // The season word has to stand alone with a number after it, so a longer word that begins with
  // it is left as it is.
  EXPECT_EQ(FilenameParser::stripTrailingSeason("Seasonal"), "Seasonal");
}

TEST(Einstieg, Kind) {
  struct Fall {
    const char* pfad;
    FolderRole rolle;
    MediaKind kind;
  };
  // Where the file name lacks something, the folders supply it: "03 - Ghosts" below "Dark/Staffel
  // 2" is season 2, episode 3. Without any season, 1 is assumed, as in "3 of 6", and a range such
  // as "1-2" gives its first number. A missing series name gives an empty series but still an
  // episode, while a bare number, an empty path and "/" are movies. Two rows pass a folder role;
  // the others pass unknown.
  const Fall faelle[] = {
      {"Serien/Breaking Bad/Staffel 1/Breaking.Bad.S01E02.720p.mkv", FolderRole::unknown,
       MediaKind::episode("Breaking Bad", 1, 2)},
      {"Filme/Heat (1995)/Heat.1995.1080p.BluRay.mkv", FolderRole::unknown, MediaKind::movie()},
      {"Doctor Who (2005) S01E01.mkv", FolderRole::unknown, MediaKind::episode("Doctor Who", 1, 1)},
      {"Doctor Who (2005)/Season 1/S01E01.mkv", FolderRole::unknown, MediaKind::episode("Doctor Who", 1, 1)},
      {"THE WIRE S01E01.mkv", FolderRole::unknown, MediaKind::episode("The Wire", 1, 1)},
      {"Breaking Bad/Season 1/S01E01.mkv", FolderRole::unknown, MediaKind::episode("Breaking Bad", 1, 1)},
      {"Season 1/S01E01.mkv", FolderRole::unknown, MediaKind::episode("", 1, 1)},
      {"Show.S02E03.720p/video.mkv", FolderRole::unknown, MediaKind::episode("Show", 2, 3)},
      {"Serien/Dark/Staffel 2/03 - Ghosts.mkv", FolderRole::unknown, MediaKind::episode("Dark", 2, 3)},
      {"Doku/Planet Earth 3 of 6.mkv", FolderRole::unknown, MediaKind::episode("Planet Earth", 1, 3)},
      {"Filme/Kill Bill 1-2.mkv", FolderRole::movies, MediaKind::episode("Kill Bill", 1, 1)},
      {"Serien/Show/01. Show - 1x02 - Titel.mkv", FolderRole::series, MediaKind::episode("Show", 1, 2)},
      {"Filme/2001.mkv", FolderRole::unknown, MediaKind::movie()},
      {"", FolderRole::unknown, MediaKind::movie()},
      {"/", FolderRole::unknown, MediaKind::movie()},
  };
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::kind(f.pfad, f.rolle), f.kind) << f.pfad;
}

TEST(Einstieg, Metadata) {
  struct Fall {
    const char* pfad;
    ItemMetadata erwartet;
  };
  // A file name of digits only is no title if a folder can name the film: "Filme/2001.mkv" becomes
  // "Filme", but "2001.mkv" alone stays "2001". The file's own year goes before the folder's, so
  // "Filme (1999)/2001 2003.mkv" gives 2003, and 1999 is used only when the file has none.
  // Capitals are softened for the episode "THE WIRE" but kept for the film "ALIEN". For "Season
  // 1/S01E01.mkv" the title falls back to the file name, where kind leaves the series empty.
  const Fall faelle[] = {
      {"Serien/Breaking Bad/Staffel 1/Breaking.Bad.S01E02.720p.mkv", ausName("Breaking Bad")},
      {"Filme/Heat (1995)/Heat.1995.1080p.BluRay.mkv", ausName("Heat", 1995)},
      {"Heat (1995).mkv", ausName("Heat", 1995)},
      {"1917.mkv", ausName("1917")},
      {"Filme/1917 (2019).mkv",
       ausName("1917", 2019)},                          // a year in brackets follows: the number is the title
      {"Filme/1917 2019.mkv", ausName("Filme", 2019)},  // digits only: the folder names it
      {"Doctor Who (2005) S01E01.mkv", ausName("Doctor Who", 2005)},
      {"THE WIRE S01E01.mkv", ausName("The Wire")},
      {"ALIEN.mkv", ausName("ALIEN")},
      {"Season 1/S01E01.mkv", ausName("S01E01")},
      {"Show.S02E03.720p/video.mkv", ausName("Show")},
      {"Filme/01. Der Pate.mkv", ausName("Der Pate")},
      {"Filme/01 Heat.mkv", ausName("01 Heat")},
      {"Filme/2001.mkv", ausName("Filme")},
      {"Filme (1999)/2001 (2003).mkv", ausName("2001", 2003)},
      {"Filme (1999)/2001 2003.mkv", ausName("Filme", 2003)},
      {"Filme (1999)/2001.mkv", ausName("Filme", 1999)},
      {"2001.mkv", ausName("2001")},
      {"Serien/Dark/Staffel 2/03 - Ghosts.mkv", ausName("Dark")},  // an episode by its season folder
      {"Filme/Lena Vogt - 2010 Nachtzug.mkv", ausName("Nachtzug", 2010)},
      {"Filme/Nachtzug - Lena Vogt.mkv", ausName("Nachtzug")},
      {"Filme/Tiger (aka Wo.Hu.Cang.Long) 2000.mkv", ausName("Wo Hu Cang Long", 2000)},
      {"Filme/Herr der Ringe Trilogie/2 Die zwei Tuerme.mkv", ausName("Die zwei Tuerme")},
      {"Filme/Spider-Man 2 (2004).mkv", ausName("Spider-Man 2", 2004)},
      {"", ausName("")},
  };
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::metadata(f.pfad), f.erwartet) << f.pfad;
}

TEST(Einstieg, SeriesTitleFromFolders) {
  // With 0 no text precedes the episode mark, so the folders are asked: the season folder is
  // passed over, and a year is cut from the series folder. Without a folder the title is empty.
  EXPECT_EQ(FilenameParser::seriesTitle("S01E01", 0, "Breaking Bad/Season 1/S01E01.mkv"), "Breaking Bad");
  EXPECT_EQ(FilenameParser::seriesTitle("S01E01", 0, "Dark (2017)/S01E01.mkv"), "Dark");
  EXPECT_EQ(FilenameParser::seriesTitle("S01E01", 0, "S01E01.mkv"), "");
  // The number is how much of the name lies before the episode mark. 10 leaves "01. Show -", whose
  // dotted number is cut; 12 leaves "01 - Show - ", where the number has no dot and only one word
  // follows, so it stays.
  EXPECT_EQ(FilenameParser::seriesTitle("01. Show - S01E01", 10, "x.mkv"), "Show");
  EXPECT_EQ(FilenameParser::seriesTitle("01 - Show - S01E01", 12, "x.mkv"), "01 Show");
}

// Many threads meeting the parser's patterns and tables for the first time at once, and asking about one path
// after another (each thread keeps the analysis of its last path): every thread reads every path alike.
TEST(Einstieg, ErsterGebrauchAusAchtThreads) {
  const std::vector<std::string> pfade{
      "Serien/Dark/Staffel 2/03 - Ghosts.mkv",
      "Filme/Heat (1995)/Heat.1995.1080p.BluRay.mkv",
      "Doku/Planet Earth 3 of 6.mkv",
      "Serien/Babylon Berlin 3/E01.mkv",
      "Filme/Tiger (aka Wo.Hu.Cang.Long) 2000.mkv",
      "Filme/\u5343\u3068\u5343\u5c0b (2001)/\u5343\u3068\u5343\u5c0b.2001.1080p.mkv",
      "Serien/\u0428\u0435\u0440\u043b\u043e\u043a/Staffel 2/05 - \u0412\u043e\u0437.mkv",
      "Serien/\uae30\uc0dd\ucda9 3/E07.mkv",
      "Filme/L\u00e9on (1994)/L\u00e9on.1994.mkv",
      "\u0627\u0644\u0631\u0633\u0627\u0644\u0629 S01E02.mkv"};
  // Sized before the threads start: each one writes only to its own list and the outer vector
  // never moves, so no lock is needed.
  std::vector<std::vector<std::pair<MediaKind, ItemMetadata>>> ergebnisse(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Only the first round is recorded; the other 49 keep the threads overlapping and switching
      // between paths.
      for (int runde = 0; runde < 50; ++runde)
        for (std::size_t i = 0; i < pfade.size(); ++i) {
          // Threads go through the paths in different orders.
          const std::string& p = pfade[(i + t) % pfade.size()];
          // Both questions about a path follow each other directly, so the second can meet the
          // analysis kept from the first, and the next path has to replace it.
          auto k = FilenameParser::kind(p, FolderRole::unknown);
          auto m = FilenameParser::metadata(p);
          if (runde == 0) ergebnisse[t].emplace_back(k, m);
        }
    });
  // All threads must have ended before their lists are read below.
  for (auto& t : threads) t.join();
  for (std::size_t t = 0; t < 8; ++t)
    for (std::size_t i = 0; i < pfade.size(); ++i) {
      // Must be the same formula as in the threads, because the lists hold results in visiting
      // order: entry 8 of thread 3 belongs to path (8 + 3) % 10 = 1.
      const std::string& p = pfade[(i + t) % pfade.size()];
      EXPECT_EQ(ergebnisse[t][i].first, FilenameParser::kind(p, FolderRole::unknown)) << p;
      EXPECT_EQ(ergebnisse[t][i].second, FilenameParser::metadata(p)) << p;
    }
  // The loop shows only that the threads agree with this one; fixed values also catch a reading
  // that is wrong everywhere alike.
  EXPECT_EQ(FilenameParser::kind(pfade[0], FolderRole::unknown), MediaKind::episode("Dark", 2, 3));
  // The number at the end of the folder name gives season 3, and E07 gives the episode.
  EXPECT_EQ(FilenameParser::kind(pfade[7], FolderRole::unknown),
            MediaKind::episode("\uae30\uc0dd\ucda9", 3, 7));
}
