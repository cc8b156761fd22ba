// Item identities (compared with sha256sum's digests) and the paths handed to the file-name parser.
#include <gtest/gtest.h>

#include "MavoQuellen/Geraetekatalog.hpp"

namespace mavo::quellen {
namespace {

// Pins two pure functions of Geraetekatalog: kennung, which hashes entry id, path and size joined
// by "|", and pfadFuerParser, which turns a Fund into a path that a file-name parser can read.
// Expected values are fixed literals, so any change to the hashed text or the built path shows up
// here. No store is created and no file is touched.
TEST(Katalogkennung, KennungIstSha256DerStelle) {
  // printf 'vorfuehrung|Film.mkv|1000' | sha256sum
  EXPECT_EQ(Geraetekatalog::kennung("vorfuehrung", "Film.mkv", 1000).rawValue,
            "e40d3cd95826e9ee109428b93b2f012d5311f70784fb08241a7c157d3fe9d695");
  // printf 'e|a|0' | sha256sum
  EXPECT_EQ(Geraetekatalog::kennung("e", "a", 0).rawValue,
            "65dbd21d78346a505a2144b31c853d8133bd66aca5ba0d43f68864198fd7af39");
  // printf 'e||5' | sha256sum
  EXPECT_EQ(Geraetekatalog::kennung("e", "", 5).rawValue,
            "c0a0bee3a9a3a08ae7d19ab051424522a1d39999d31531b00d670295081a6fdb");
}

TEST(Katalogkennung, KennungUnterscheidetSchreibweisen) {
  auto k = [](std::string_view e, std::string_view p) { return Geraetekatalog::kennung(e, p, 1).rawValue; };
  EXPECT_NE(k("e", "Film.mkv"), k("E", "Film.mkv"));
  EXPECT_NE(k("e", "Film.mkv"), k("e", "film.mkv"));
  // Both names look alike, but one holds a single é and the other an e with a combining accent.
  // The bytes are hashed as they come, without normalising.
  EXPECT_NE(k("e", "Caf\u00E9.mkv"), k("e", "Cafe\u0301.mkv"));
  EXPECT_NE(Geraetekatalog::kennung("e", "a", 1), Geraetekatalog::kennung("e", "a", 10));
}

struct Parserfall {
  std::string pfad, name, behaelter, erwartet;
};

class PfadFuerParser : public testing::TestWithParam<Parserfall> {};

TEST_P(PfadFuerParser, Ergebnis) {
  const auto& f = GetParam();
  // The size is a filler; the table varies path, name and container.
  Fund fund(f.pfad, f.name, f.behaelter, 1);
  EXPECT_EQ(Geraetekatalog::pfadFuerParser(fund), f.erwartet);
}

// A path with a slash, or a name with an ending, returns the path unchanged; "Mr. Robot · S1E2 ·
// X" counts as having one because of its dot. Otherwise the name is used, with mkv when no
// container is given. Three parts with a number in the middle become a season path: S3E7 gives
// "Season 3" and "S03E07". The first match counts, so "Teil S2E5 und S3E4" is S02E05. Lower-case
// letters, non-ASCII digits, numbers too large or a fourth part leave the name whole.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, PfadFuerParser,
    testing::Values(Parserfall{"id1", "Serie · S3E7 · Titel", "", "Serie/Season 3/Serie S03E07 Titel.mkv"},
                    Parserfall{"id1", "Film", "mp4", "Film.mp4"},
                    Parserfall{"id1", "Serie · S0E0 · Pilot", "", "Serie/Season 0/Serie S00E00 Pilot.mkv"},
                    Parserfall{"id1", "Serie · S123E1 · X", "avi", "Serie/Season 123/Serie S123E01 X.avi"},
                    Parserfall{"id1", "Serie · s1e2 · X", "", "Serie · s1e2 · X.mkv"},
                    Parserfall{"id1", "A · B · S1E2 · C", "", "A · B · S1E2 · C.mkv"},
                    Parserfall{"id1", "Serie · S\u0663E\u0667 · X", "", "Serie · S\u0663E\u0667 · X.mkv"},
                    Parserfall{"id1", "Serie · S99999999999999999999E1 · X", "",
                               "Serie · S99999999999999999999E1 · X.mkv"},
                    Parserfall{"id1", "Serie · Teil S2E5 und S3E4 · X", "",
                               "Serie/Season 2/Serie S02E05 X.mkv"},
                    Parserfall{"id1", "Serie · S007E010 · X", "", "Serie/Season 7/Serie S07E10 X.mkv"},
                    Parserfall{"id1", "Serie · SxE1 S4E5 · X", "", "Serie/Season 4/Serie S04E05 X.mkv"},
                    Parserfall{"id1", " ·  · ", "", " ·  · .mkv"},
                    Parserfall{"id1", "Serie · S1E2 · ", "MKV", "Serie/Season 1/Serie S01E02 .MKV"},
                    Parserfall{"ordner/datei", "Serie · S1E2 · X", "", "ordner/datei"},
                    Parserfall{"schluessel", "Film.mkv", "", "schluessel"},
                    Parserfall{"schluessel", ".versteckt", "", ".versteckt.mkv"},
                    Parserfall{"schluessel", "Film.", "", "Film..mkv"},
                    Parserfall{"schluessel", "Mr. Robot · S1E2 · X", "", "schluessel"}));

}  // namespace
}  // namespace mavo::quellen
