// The shelves tool: its output for the small library equals the hand-checked file byte for byte.
#include <gtest/gtest.h>

#include "support/Hilfen.hpp"

using namespace mavo;

namespace {
// Runs the shelves program over fixture files and judges it by exit status and captured output: 0
// with the rows on success, 1 for an input that is malformed or missing, 2 for a wrong command
// line.
const std::string daten = MAVO_CLIENT_DATEN;
}

TEST(Werkzeug, KleineBibliothekWieGeprueft) {
  std::string ausgabe;
  ASSERT_EQ(test::fuehreAus({MAVO_SHELVES, daten + "/bibliothek-klein.json", "--locale", "de_DE"}, &ausgabe),
            0);
  EXPECT_EQ(ausgabe, test::liesDatei(daten + "/shelves-klein.json"));
}

TEST(Werkzeug, OhneBuehneUndFehler) {
  std::string ausgabe;
  // The locale is given here as one argument with an equals sign, above as two arguments; both
  // forms have to work.
  ASSERT_EQ(
      test::fuehreAus({MAVO_SHELVES, daten + "/bibliothek-klein.json", "--locale=en_US", "--ohne-buehne"},
                      &ausgabe),
      0);
  EXPECT_NE(ausgabe.find("\"buehne\": null"), std::string::npos);
  EXPECT_NE(ausgabe.find("\"S1E3 · 23 min left\""), std::string::npos);
  EXPECT_NE(ausgabe.find("\"title\": \"Continue Watching\""), std::string::npos);

  auto ordner = test::frischerOrdner("werkzeug");
  // Well-formed JSON of the wrong shape: a number stands for the continue entries, so parsing
  // alone cannot reject it.
  test::schreibeDatei(ordner / "kaputt.json", R"({"items": [], "continueWatching": 3})");
  EXPECT_EQ(test::fuehreAus({MAVO_SHELVES, (ordner / "kaputt.json").string()}, &ausgabe), 1);
  EXPECT_EQ(test::fuehreAus({MAVO_SHELVES, (ordner / "fehlt.json").string()}, &ausgabe), 1);
  EXPECT_EQ(test::fuehreAus({MAVO_SHELVES}, &ausgabe), 2);
  // Status 2, not 1: the unknown option decides, not the input file.
  EXPECT_EQ(test::fuehreAus({MAVO_SHELVES, "a.json", "--farbe"}, &ausgabe), 2);
}
