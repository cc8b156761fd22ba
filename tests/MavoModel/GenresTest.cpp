// Genre records and genre-name normalisation.
#include <gtest/gtest.h>

#include "MavoModel/Genres.hpp"

using namespace mavo::model;

// Maps genre spellings to one English name, first singly and then in comma-separated lists, and
// checks the JSON of the two genre records. A name with no mapping is trimmed and otherwise left
// alone, so "drama" and "Drama" stay different.
TEST(GenreName, Normalize) {
  // Mapping ignores case and accents and needs the whole name: "sci-fi" becomes Science Fiction,
  // but "Sci-Fi & Fantasy" stays. The decomposed spelling is split into two literals because the d
  // of "die" would otherwise be read as part of the hex escape.
  struct Fall {
    const char* name;
    std::optional<std::string> erwartet;
  } faelle[] = {
      {" Komödie ", "Comedy"},
      {"Komo\xcc\x88"
       "die",
       "Comedy"},  // decomposed ö
      {"KOMÖDIE", "Comedy"},
      {"KRIMI", "Crime"},
      {" Drama", "Drama"},
      {"drama", "drama"},
      {"\t \n\u2028 ", std::nullopt},
      {"", std::nullopt},
      {"Sci-Fi & Fantasy", "Sci-Fi & Fantasy"},
      {"sci-fi", "Science Fiction"},
      {"TV Movie", "TV Movie"},
      {"Action-Adventure", "Action & Adventure"},
      {"Kids", "Family"},
      {"Sport", "Sports"},
      {"anime", "Animation"},
      {"Science Fiction", "Science Fiction"},
  };
  for (const auto& f : faelle) EXPECT_EQ(GenreName::normalize(f.name), f.erwartet) << f.name;
}

TEST(GenreName, Liste) {
  using V = std::vector<std::string>;
  // Names are mapped before duplicates are dropped: Krimi turns into Crime and swallows the second
  // entry, while lower-case crime has no mapping and remains.
  EXPECT_EQ(GenreName::liste("Krimi, Crime,, \t ,crime"), (V{"Crime", "crime"}));
  EXPECT_EQ(GenreName::liste(std::nullopt), V{});
  EXPECT_EQ(GenreName::liste(""), V{});
  EXPECT_EQ(GenreName::liste(",,"), V{});
  EXPECT_EQ(GenreName::liste("Drama,Komödie,komodie, Drama "), (V{"Drama", "Comedy"}));
  // Canonically equivalent spellings are one name.
  EXPECT_EQ(GenreName::liste("Ré,Re\xcc\x81"), (V{"Ré"}));
}

TEST(Genres, Json) {
  GenreSummary g{"Drama", 12};
  EXPECT_EQ(g.id(), "Drama");
  EXPECT_EQ(alsJsonText(g), R"({"name":"Drama","count":12})");
  EXPECT_EQ(ausJsonText<GenreSummary>(alsJsonText(g)), g);
  EXPECT_THROW(ausJsonText<GenreSummary>(R"({"name":"Drama"})"), DecodingError);
  GenreMembers m{{}, {"ab"}};
  EXPECT_EQ(alsJsonText(m), R"({"series":[],"movies":["ab"]})");
  EXPECT_EQ(ausJsonText<GenreMembers>(alsJsonText(m)), m);
  EXPECT_THROW(ausJsonText<GenreMembers>(R"({"movies":[]})"), DecodingError);
}
