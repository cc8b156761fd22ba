// Name normalisation, cleanup, uninformative titles and folder roles.
#include <gtest/gtest.h>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoErfassung/FolderRole.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;

// Square brackets are dropped with their content unless that is an episode marker, while round and
// curly ones lose just the brackets. Dots, underscores and any run of white space become one
// space.
TEST(Normalisierung, Normalize) {
  struct Fall {
    const char* ein;
    const char* aus;
  };
  // "[a [b] c]" shows that a group ends at the first closing bracket: "[a [b]" goes, and the stray
  // bracket after c is removed. In "A---B" two hyphens turn into a space and the third stays.
  const Fall faelle[] = {
      {"[Group] Show [1x05] Title", "Show 1x05 Title"},
      {"Title--Part", "Title Part"},
      {"Spider-Man", "Spider-Man"},
      {"A  -  B", "A - B"},
      {"Heat (1995)", "Heat 1995"},
      {"Heat.(1995).1080p", "Heat 1995 1080p"},
      {"Breaking.Bad.S01E02.720p", "Breaking Bad S01E02 720p"},
      {"Show_Name_{x}", "Show Name x"},
      {"a\t\u00a0b\u2003 c", "a b c"},
      {"Film [unclosed", "Film unclosed"},
      {"[a [b] c]", "c"},
      {"  ", ""},
      {"", ""},
      {"A---B", "A -B"},
  };
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::normalize(f.ein), f.aus) << f.ein;
}

// Punctuation and dashes are trimmed at the edges, which can leave nothing. Several words in
// capitals are recased, also beyond ASCII and with a number among them, but a single word such as
// "ALIEN" may be meant that way and stays.
TEST(Normalisierung, Cleanup) {
  struct Fall {
    const char* ein;
    const char* aus;
  };
  const Fall faelle[] = {
      {"\u2014 Title :", "Title"},
      {"24 7", "24 7"},
      {"THE WIRE", "The Wire"},
      {"ALIEN", "ALIEN"},
      {"_.Title,;", "Title"},
      {"A   B", "A B"},
      {"", ""},
      {"- - -", ""},
      {"DER \u00dcBERL\u00c4UFER", "Der \u00dcberl\u00e4ufer"},
      {"THE WIRE 2", "The Wire 2"},
  };
  for (const auto& f : faelle) EXPECT_EQ(FilenameParser::cleanup(f.ein), f.aus) << f.ein;
}

// Numerals are judged by Unicode here, more widely than in the parsers that read values.
TEST(Normalisierung, IsUninformative) {
  EXPECT_TRUE(FilenameParser::isUninformative(""));
  EXPECT_TRUE(FilenameParser::isUninformative("  "));
  EXPECT_TRUE(FilenameParser::isUninformative("2001"));
  EXPECT_TRUE(FilenameParser::isUninformative(" 12 "));
  EXPECT_TRUE(FilenameParser::isUninformative("\u0661\u0662"));  // Arabic-Indic digits
  EXPECT_TRUE(FilenameParser::isUninformative("\u00bd\u2163"));  // vulgar fraction, Roman numeral
  EXPECT_FALSE(FilenameParser::isUninformative("24 7"));         // the space is no numeral
  EXPECT_FALSE(FilenameParser::isUninformative("Filme"));
  EXPECT_FALSE(FilenameParser::isUninformative("1a"));
}

// The raw values are compared exactly, so a different case gives nothing. The JSON form uses the
// same words.
TEST(Normalisierung, FolderRole) {
  using mavo::erfassung::folderRoleAusRawValue;
  EXPECT_EQ(folderRoleAusRawValue("series"), FolderRole::series);
  EXPECT_EQ(folderRoleAusRawValue("movies"), FolderRole::movies);
  EXPECT_EQ(folderRoleAusRawValue("unknown"), FolderRole::unknown);
  EXPECT_FALSE(folderRoleAusRawValue("Series"));
  EXPECT_FALSE(folderRoleAusRawValue(""));
  EXPECT_EQ(mavo::erfassung::rawValue(FolderRole::movies), "movies");
  EXPECT_EQ(mavo::model::alsJsonText(FolderRole::series), "\"series\"");
  EXPECT_EQ(mavo::model::ausJsonText<FolderRole>("\"unknown\""), FolderRole::unknown);
  // An unknown word and a value of the wrong type end in the same exception, so callers need a
  // single handler.
  EXPECT_THROW(mavo::model::ausJsonText<FolderRole>("\"Movies\""), mavo::model::DecodingError);
  EXPECT_THROW(mavo::model::ausJsonText<FolderRole>("3"), mavo::model::DecodingError);
}
