// Film title and year: the word scan, the year search, and the naming habits of film collections.
#include <gtest/gtest.h>

#include "Ausgabe.hpp"
#include "MavoErfassung/FilenameParser.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::TitleAndYear;
using mavo::erfassung::TitleWithYear;

// The words are read from left to right until a release marker such as 1080p ends the title. The
// last year before that point is the year, and the title is what stands before it. The first word
// is never taken as the year, so "1917" stays a title.
TEST(Filmtitel, MovieTitleAndYear) {
  struct Fall {
    const char* name;
    TitleAndYear erwartet;
  };
  // Traced: in "Film 1999 2005 Extras 1080p 2010" the scan stops at 1080p, 2005 is the last year
  // seen, and "Film 1999" remains. A range such as 1999-2003 ends the title but gives no year.
  const Fall faelle[] = {
      {"Heat 1995 1080p BluRay", {"Heat", 1995}},
      {"Heat 1080p 1995", {"Heat", std::nullopt}},
      {"1917 1080p", {"1917", std::nullopt}},
      {"1917", {"1917", std::nullopt}},
      {"2001 A Space Odyssey 1968", {"2001 A Space Odyssey", 1968}},
      {"Blade Runner 2049 1982", {"Blade Runner 2049", 1982}},  // the last year before the markers
      {"Film 1999 2005 Extras 1080p 2010", {"Film 1999", 2005}},
      {"Film 1999-2003 Extras", {"Film", std::nullopt}},
      {"Film 700MB", {"Film", std::nullopt}},
      {"1080p", {"1080p", std::nullopt}},
      {"Heat.1995", {"Heat.1995", std::nullopt}},  // split at spaces only
      {"THE BIG LEBOWSKI 1998", {"The Big Lebowski", 1998}},
      {"Film +1999", {"Film", 1999}},
      {"Film \u0661\u0669\u0669\u0669", {"Film \u0661\u0669\u0669\u0669", std::nullopt}},
      {"", {"", std::nullopt}},
  };
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::movieTitleAndYear(f.name), f.erwartet) << f.name;
}

// Here the first year wins, unlike in the title scan. It must stand alone as four ASCII digits, so
// 20190 does not contain 2019, and 1899 is too early.
TEST(Filmtitel, Year) {
  EXPECT_EQ(FilenameParser::year("Show 2019 S01E02"), 2019);
  EXPECT_FALSE(FilenameParser::year("Show 20190"));
  EXPECT_FALSE(FilenameParser::year("Show 1899"));
  EXPECT_EQ(FilenameParser::year("1999 and 2005"), 1999);
  EXPECT_FALSE(FilenameParser::year("Film \u0661\u0669\u0669\u0669"));
}

// The pattern is a name of two or three capitalised words, a dash, a year and the title.
TEST(Filmtitel, DirectorPrefix) {
  EXPECT_EQ(FilenameParser::directorPrefix("Lena Vogt - 2010 Nachtzug"), (TitleWithYear{"Nachtzug", 2010}));
  EXPECT_EQ(FilenameParser::directorPrefix("Jean Luc Picard - 2010 Nachtzug"),
            (TitleWithYear{"Nachtzug", 2010}));
  // One word, four words, lower case or a digit in the name break the pattern, as do an
  // implausible year, a title that is merely a number and a missing dash.
  for (const char* ohne : {"lena vogt - 2010 Nachtzug", "Lena - 2010 Nachtzug", "A B C D - 2010 Nachtzug",
                           "Lena V0gt - 2010 Nachtzug", "Lena Vogt - 1850 Nachtzug", "Lena Vogt - 2010 1999",
                           "Lena Vogt 2010 Nachtzug"})
    EXPECT_FALSE(FilenameParser::directorPrefix(ohne)) << ohne;
}

// The other title counts only inside brackets and after a separated "aka". Dots and underscores in
// it become spaces.
TEST(Filmtitel, AkaTitle) {
  EXPECT_EQ(FilenameParser::akaTitle("Tiger (aka Wo.Hu.Cang.Long) 2000"), "Wo Hu Cang Long");
  EXPECT_EQ(FilenameParser::akaTitle("Tiger [AKA_Crouching Tiger]"), "Crouching Tiger");
  EXPECT_FALSE(FilenameParser::akaTitle("(akamai)"));
  EXPECT_FALSE(FilenameParser::akaTitle("Film (aka 1999)"));
  EXPECT_FALSE(FilenameParser::akaTitle("Film aka Other"));
}

// A leading number is dropped only when the path shows a collection folder, because elsewhere it
// may belong to the title.
TEST(Filmtitel, StripCollectionNumber) {
  EXPECT_EQ(FilenameParser::stripCollectionNumber("2 The Two Towers", "Filme/Trilogy/x.mkv"),
            "The Two Towers");
  EXPECT_EQ(FilenameParser::stripCollectionNumber("2 The Two Towers", "Filme/Fantasy/x.mkv"),
            "2 The Two Towers");
  // Three digits are too many for a place in a collection.
  EXPECT_EQ(FilenameParser::stripCollectionNumber("123 Title", "Trilogy/x.mkv"), "123 Title");
  EXPECT_EQ(FilenameParser::stripCollectionNumber("2 Rocky", "Boxing/x.mkv"), "Rocky");
  // The number stays when merely another number would be left as the title.
  EXPECT_EQ(FilenameParser::stripCollectionNumber("2 3", "Saga/x.mkv"), "2 3");
  EXPECT_EQ(FilenameParser::stripCollectionNumber("2 Rocky", "x.mkv"), "2 Rocky");
}

// The cut is made at the last dash: "A - B - Max Roth" keeps "A - B".
TEST(Filmtitel, StripDirectorSuffix) {
  struct Fall {
    const char* ein;
    const char* aus;
  };
  // The suffix must begin with a capital, accented ones included, and be longer than "Jo". A name
  // that would become empty is left as it is.
  const Fall faelle[] = {{"Nachtzug - Lena Vogt", "Nachtzug"}, {"Alien - Director's Cut", "Alien"},
                         {"Part - 2 Men", "Part - 2 Men"},     {"Movie - Jo", "Movie - Jo"},
                         {"A - B - Max Roth", "A - B"},        {" - Max Roth", " - Max Roth"},
                         {"Film - \u00c9mile Zola", "Film"},   {"Film - max roth", "Film - max roth"}};
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::stripDirectorSuffix(f.ein), f.aus) << f.ein;
}
