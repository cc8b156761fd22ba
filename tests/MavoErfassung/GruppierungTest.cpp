// Folder-level series grouping, episode titles after the series name, short extras and their numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "MavoErfassung/FilenameParser.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;
using mavo::erfassung::NumberedFolder;
using mavo::erfassung::PrefixSeries;

// These helpers feed the grouping below. A bonus word may come after other words, as in "BBC
// Special", but "Specials 2020" and "specialist" do not count.
TEST(Gruppierung, Hilfsformen) {
  EXPECT_TRUE(FilenameParser::isBonusFolder("Extras"));
  EXPECT_TRUE(FilenameParser::isBonusFolder("Behind the Scenes"));
  EXPECT_TRUE(FilenameParser::isBonusFolder("BBC Special"));
  EXPECT_FALSE(FilenameParser::isBonusFolder("Specials 2020"));
  EXPECT_FALSE(FilenameParser::isBonusFolder("specialist"));

  // The comparison form drops the extension, spaces and punctuation and lowers the case, but keeps
  // accents.
  EXPECT_EQ(FilenameParser::vergleichsname("Meine Serie - Folge 1.mkv"), "meineseriefolge1");
  EXPECT_EQ(FilenameParser::vergleichsname("Caf\u00e9_\u00dcber.avi"), "caf\u00e9\u00fcber");
  // The length counts whole characters and respects case. An e with a combining accent is one
  // character, hence 1 in the last check.
  EXPECT_EQ(FilenameParser::gemeinsameLaenge("Abc", "Abd"), 2);
  EXPECT_EQ(FilenameParser::gemeinsameLaenge("abc", "ABC"), 0);
  EXPECT_EQ(FilenameParser::gemeinsameLaenge("e\u0301x", "e\u0301y"), 1);

  // Case is ignored for the comparison, and the order of the input does not change the spelling
  // returned. The letters shared beyond the name, "S01E0", are cut off again. The start may end
  // inside a word, as "ShowName" shows.
  EXPECT_EQ(FilenameParser::gemeinsamerAnfang({"The Show S01E01", "the show s01e02"}), "The Show");
  EXPECT_EQ(FilenameParser::gemeinsamerAnfang({"the show s01e01", "The Show S01E02"}), "The Show");
  EXPECT_EQ(FilenameParser::gemeinsamerAnfang({"Alpha", "Beta"}), "");
  EXPECT_EQ(FilenameParser::gemeinsamerAnfang({"ShowName1", "ShowName2"}), "ShowName");
  EXPECT_EQ(FilenameParser::gemeinsamerAnfang({}), "");

  // This variant ends at a word boundary. "Filmreihe" and "Filme" share four letters and more but
  // no whole word, so nothing is returned.
  EXPECT_EQ(FilenameParser::wortgrenzenAnfang({"Film Teil 1", "Film Teil 2"}), "Film Teil");
  EXPECT_EQ(FilenameParser::wortgrenzenAnfang({"Filmreihe A", "Filme B"}), "");
  EXPECT_EQ(FilenameParser::wortgrenzenAnfang({"Serie Alpha", "Serie Alpha Teil 2"}),
            "Serie");  // last word dropped

  // Trailing words such as Staffel or Vol and a trailing dash are removed, since they count parts
  // and do not name the series. If nothing else is left, the result is empty and callers have no
  // series name.
  EXPECT_EQ(FilenameParser::reihenname("Die Serie Staffel"), "Die Serie");
  EXPECT_EQ(FilenameParser::reihenname("Part of the"), "");
  EXPECT_EQ(FilenameParser::reihenname("Show - Vol"), "Show");
}

// A folder becomes a series when enough of its files carry running numbers. The result maps file
// names to episode numbers, and the folder gives the series name.
TEST(Gruppierung, NumberedFolder) {
  auto r = FilenameParser::numberedFolder(
      "Serien/Meine Show", {"01 Anfang.mkv", "02 Weiter.mkv", "03 Ende.mkv"}, FolderRole::series);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r,
            (NumberedFolder{"Meine Show", {{"01 Anfang.mkv", 1}, {"02 Weiter.mkv", 2}, {"03 Ende.mkv", 3}}}));
  // Numbers that begin at 5 are not accepted as a series, even though they run without a gap.
  EXPECT_FALSE(FilenameParser::numberedFolder("Serien/Meine Show", {"05 a.mkv", "06 b.mkv", "07 c.mkv"},
                                              FolderRole::series));
  // Two files are too few.
  EXPECT_FALSE(
      FilenameParser::numberedFolder("Serien/Meine Show", {"01 a.mkv", "02 b.mkv"}, FolderRole::series));
  // The folder needs a parent, even under the role series.
  EXPECT_FALSE(
      FilenameParser::numberedFolder("Meine Show", {"01 a.mkv", "02 b.mkv", "03 c.mkv"}, FolderRole::series));
  // The role movies rules the grouping out although the path contains "Serien".
  EXPECT_FALSE(FilenameParser::numberedFolder("Serien/Meine Show", {"01 a.mkv", "02 b.mkv", "03 c.mkv"},
                                              FolderRole::movies));
  // With an unknown role the path decides: "Serien" allows the grouping, "Filme" in the next check
  // does not.
  EXPECT_TRUE(FilenameParser::numberedFolder("Serien/Meine Show", {"01 a.mkv", "02 b.mkv", "03 c.mkv"},
                                             FolderRole::unknown));
  EXPECT_FALSE(FilenameParser::numberedFolder("Filme/Meine Show", {"01 a.mkv", "02 b.mkv", "03 c.mkv"},
                                              FolderRole::unknown));
  // Four of five numbered is enough, three of five is not.
  auto vier = FilenameParser::numberedFolder(
      "Serien/Doku", {"Doku - 1 - a.mkv", "Doku.2.b.mkv", "3_c.mkv", "04-d.mkv", "Making of.mkv"},
      FolderRole::series);
  ASSERT_TRUE(vier);
  // "Making of.mkv" is tolerated but gets no entry, so the map holds four of the five names.
  EXPECT_EQ(vier->episodes.size(), 4u);
  // The number may follow a name and be set off by a dash, dot or underscore, so "Doku - 1 -
  // a.mkv" gives 1.
  EXPECT_EQ(vier->episodes.at("Doku - 1 - a.mkv"), 1);
  EXPECT_FALSE(FilenameParser::numberedFolder(
      "Serien/Doku", {"1 a.mkv", "2 b.mkv", "3 c.mkv", "Making of.mkv", "Trailer.mkv"}, FolderRole::series));
  // A number at the very end or of four digits is not found.
  EXPECT_FALSE(FilenameParser::numberedFolder("Serien/Doku", {"Doku 1.mkv", "Doku 2.mkv", "Doku 1234 x.mkv"},
                                              FolderRole::series));
  // A bonus folder is never grouped, however well its files are numbered.
  EXPECT_FALSE(FilenameParser::numberedFolder("Serien/Extras", {"01 a.mkv", "02 b.mkv", "03 c.mkv"},
                                              FolderRole::series));
}

TEST(Gruppierung, CommonPrefixSeries) {
  // The files arrive unsorted. Episode numbers are places in the sorted list and are not read from
  // the names; here both happen to agree.
  auto r = FilenameParser::commonPrefixSeries(
      {"Meine Lange Serie 3.mkv", "Meine Lange Serie 1.mkv", "Meine Lange Serie 2.mkv"}, "Ordner");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(
      r[0],
      (PrefixSeries{
          "Meine Lange Serie",
          {{"Meine Lange Serie 1.mkv", 1}, {"Meine Lange Serie 2.mkv", 2}, {"Meine Lange Serie 3.mkv", 3}}}));
  // Two groups: one long enough, one of two names that gives nothing.
  auto zwei = FilenameParser::commonPrefixSeries(
      {"Andere Sachen A.mkv", "Andere Sachen B.mkv", "Meine Lange Serie 1.mkv", "Meine Lange Serie 2.mkv",
       "Meine Lange Serie 3.mkv"},
      "Ordner");
  // ASSERT_EQ protects the index access below, which would be undefined on an empty vector.
  ASSERT_EQ(zwei.size(), 1u);
  EXPECT_EQ(zwei[0].series, "Meine Lange Serie");
  // No group gives a series: the folder is tried when all names share three characters.
  auto ordner =
      FilenameParser::commonPrefixSeries({"Folge 2.mkv", "Folge 10.mkv", "Folge 1.mkv"}, "Mein Ordner");
  ASSERT_EQ(ordner.size(), 1u);
  // Sorting is by text, so "Folge 10" comes before "Folge 2" and becomes episode 2. Anyone who
  // changes the sort order changes these numbers.
  EXPECT_EQ(ordner[0],
            (PrefixSeries{"Mein Ordner", {{"Folge 1.mkv", 1}, {"Folge 10.mkv", 2}, {"Folge 2.mkv", 3}}}));
  EXPECT_TRUE(
      FilenameParser::commonPrefixSeries({"Alpha.mkv", "Beta.mkv", "Gamma.mkv"}, "Mein Ordner").empty());
  // The names do share a start, but a bonus folder must not lend its name to a series.
  EXPECT_TRUE(
      FilenameParser::commonPrefixSeries({"Folge 1.mkv", "Folge 2.mkv", "Folge 3.mkv"}, "Extras").empty());
  EXPECT_TRUE(FilenameParser::commonPrefixSeries({}, "x").empty());
}

TEST(Gruppierung, SiblingFolderSeries) {
  // Three sibling folders are not enough; the next case shows that four are.
  EXPECT_TRUE(
      FilenameParser::siblingFolderSeries({"Serie Alpha Teil 1", "Serie Alpha Teil 2", "Serie Alpha Teil 3"})
          .empty());
  auto r = FilenameParser::siblingFolderSeries(
      {"Serie Alpha Teil 4", "Serie Alpha Teil 2", "Serie Alpha Teil 1", "Serie Alpha Teil 3", "Zebra"});
  ASSERT_EQ(r.size(), 1u);
  // "Zebra" is left out without spoiling the group. The shared start is "Serie Alpha Teil", and
  // the trailing "Teil" is dropped as in reihenname.
  EXPECT_EQ(r[0], (PrefixSeries{"Serie Alpha",
                                {{"Serie Alpha Teil 1", 1},
                                 {"Serie Alpha Teil 2", 2},
                                 {"Serie Alpha Teil 3", 3},
                                 {"Serie Alpha Teil 4", 4}}}));
  EXPECT_TRUE(
      FilenameParser::siblingFolderSeries({"Dune 1", "Dune 2", "Dune 3", "Dune 4"}).empty());  // one word
}

// The series name is compared without regard to case and punctuation, so "meine-serie" fits, yet
// the rest is returned in its original spelling.
TEST(Beiwerk, FolgentitelRest) {
  EXPECT_EQ(FilenameParser::folgentitelRest("Meine Serie - Der Anfang.mkv", "Meine Serie"), "Der Anfang");
  EXPECT_EQ(FilenameParser::folgentitelRest("Meine Serie - Der Anfang.mkv", "meine-serie"), "Der Anfang");
  EXPECT_FALSE(FilenameParser::folgentitelRest("Meine Serie - Der Anfang.mkv", "Andere Serie"));
  // Nothing is left after the name, so there is no title. In the next check the remainder is a
  // release marker, which is no title either.
  EXPECT_FALSE(FilenameParser::folgentitelRest("Meine Serie - Der Anfang.mkv", "Meine Serie Der Anfang"));
  EXPECT_FALSE(FilenameParser::folgentitelRest("Meine Serie 1080p.mkv", "Meine Serie"));
  // An empty series name, or one of punctuation alone, would be the start of any file name and has
  // to be refused.
  EXPECT_FALSE(FilenameParser::folgentitelRest("Meine Serie - Der Anfang.mkv", ""));
  EXPECT_FALSE(FilenameParser::folgentitelRest("Meine Serie - Der Anfang.mkv", "?!"));
  // A dot inside a series name is part of the name, not the start of an extension.
  EXPECT_EQ(FilenameParser::folgentitelRest("Mr. Robot - Pilot.mkv", "Mr. Robot"), "Pilot");
}

// Both conditions must hold: a telling word such as sample or trailer standing as its own piece,
// and a known length above 0 and up to 180 inclusive.
TEST(Beiwerk, IstKurzesBeiwerk) {
  EXPECT_TRUE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", 45));
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", 181));
  EXPECT_TRUE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", 180));
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", 0));
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", -5));
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", std::nullopt));
  // Comparisons of order with NaN are false, so a check that merely rejects values above the limit
  // would let it through.
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Film-sample.mkv", std::nan("")));
  EXPECT_TRUE(FilenameParser::istKurzesBeiwerk("Trailer 2.mp4", 120));
  // "Samplerate" begins with the word but is not the word.
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Samplerate.mkv", 30));
  EXPECT_FALSE(FilenameParser::istKurzesBeiwerk("Film.sample", 30));  // the extension is not a piece
}

TEST(Beiwerk, Nummern) {
  EXPECT_EQ(FilenameParser::bonusNummer("Bonus_03.mkv"), 3);
  EXPECT_EQ(FilenameParser::bonusNummer("Extras - Part 2"), 2);
  EXPECT_FALSE(FilenameParser::bonusNummer("Featurette"));
  // At most three digits are read, so 1234 is cut to 123.
  EXPECT_EQ(FilenameParser::bonusNummer("teil1234"), 123);
  // 2019 is passed over and the search goes on to 3. A zero is passed over in the same way in the
  // next check.
  EXPECT_EQ(FilenameParser::ersteZahl("Interview 2019 Teil 3"), 3);
  EXPECT_EQ(FilenameParser::ersteZahl("Clip 0 7"), 7);
  // A long run of digits is not taken as one number; what comes out is its last digit.
  EXPECT_EQ(FilenameParser::ersteZahl("12345"), 5);
  EXPECT_FALSE(FilenameParser::ersteZahl("Ohne Zahl"));
  EXPECT_EQ(FilenameParser::ersteZahl("Clip 4.mkv"), 4);
}
