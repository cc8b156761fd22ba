// Genre display names: keys, the current-language lookup, and per-language lookups in localisation folders
// and in the catalogue with its reading rules.
#include <gtest/gtest.h>

#include "MavoClient/Genrename.hpp"
#include "MavoModel/Genres.hpp"
#include "Testdaten.hpp"
#include "support/Hilfen.hpp"

using namespace mavo;
using namespace mavo::client;

namespace {

// A resource folder: optional localisation folders and an optional catalogue file.
std::filesystem::path buendel(const std::string& name, const std::optional<std::string>& katalog,
                              const std::vector<std::pair<std::string, std::string>>& ordner = {}) {
  auto wurzel = test::frischerOrdner("genrename-" + name);
  // Without a value the catalogue file is left out altogether, which is the case the last test
  // ends on. An empty string would still write a file.
  if (katalog) test::schreibeDatei(wurzel / "Localizable.xcstrings", *katalog);
  for (const auto& [code, tabelle] : ordner) {
    std::filesystem::create_directories(wurzel / (code + ".lproj"));
    // An empty table creates the folder and nothing in it, so a test can tell a folder without a
    // table from a missing folder.
    if (!tabelle.empty()) test::schreibeDatei(wurzel / (code + ".lproj") / "Localizable.json", tabelle);
  }
  return wurzel;
}

// One key per reading case: drama has two usable texts and a French entry without a stringUnit,
// comedy has plural variations in place of a text, war has no localizations, and crime has an
// empty text.
const std::string katalog = R"json({"sourceLanguage": "de", "strings": {
  "genre.drama": {"localizations": {"de": {"stringUnit": {"state": "translated", "value": "Drama (de)"}},
                                    "pt-BR": {"stringUnit": {"value": "Drama (pt)"}},
                                    "fr": {"andere": {"value": "ohne stringUnit"}}}},
  "genre.comedy": {"localizations": {"en": {"variations": {"plural": {"one": {"stringUnit": {"value": "x"}}}}}}},
  "genre.war": {"comment": "ohne Übersetzungen"},
  "genre.crime": {"localizations": {"de": {"stringUnit": {"value": ""}}}}
}})json";

}  // namespace

class Genrenamen : public test::Sprachumgebung {
 protected:
  // The bundle is set through a static call and would outlast the test object, so it is taken back
  // here before the base class restores its own part.
  void TearDown() override {
    Genrename::setzeBuendel(std::nullopt);
    test::Sprachumgebung::TearDown();
  }
};

TEST_F(Genrenamen, Schluessel) {
  struct Fall {
    std::string name;
    std::string schluessel;
  };
  // For "Action & Adventure" the letters become small, "&" becomes "and" and blanks become
  // hyphens. The outer blanks of "  Drama " leave no trace, yet three blanks alone become three
  // hyphens, so the key of a name without other characters is not trimmed.
  const std::vector<Fall> faelle = {
      {"Science Fiction", "genre.science-fiction"},
      {"SCIENCE fiction", "genre.science-fiction"},
      {"Action & Adventure", "genre.action-and-adventure"},
      {"TV Movie", "genre.tv-movie"},
      {"sci-fi & fantasy", "genre.sci-fi-and-fantasy"},
      {"Sci-Fi & Fantasy", "genre.sci-fi-and-fantasy"},
      {"   ", "genre.---"},
      {"Heimatfilm", "genre.heimatfilm"},
      {"  Drama ", "genre.drama"},
  };
  for (const auto& f : faelle) EXPECT_EQ(Genrename::schluessel(f.name), f.schluessel) << f.name;
  // Every alias the model maps to Science Fiction uses its key.
  for (std::string alias : {"Sci-Fi", "science-fiction", "Science-Fiction"})
    if (model::GenreName::normalize(alias) == "Science Fiction")
      EXPECT_EQ(Genrename::schluessel(alias), "genre.science-fiction") << alias;
}

TEST_F(Genrenamen, AnzeigeInDerAktuellenSprache) {
  EXPECT_EQ(Genrename::bekannt().size(), 36u);
  EXPECT_EQ(Genrename::bekannt().front(), "Drama");
  EXPECT_EQ(Genrename::bekannt().back(), "Adult");
  for (const auto& name : Genrename::bekannt()) {
    // German must merely have a text for a known name, while English must return the name itself.
    EXPECT_NE(Genrename::anzeige(name, "de"), std::nullopt) << name;
    EXPECT_EQ(Genrename::anzeige(name, "en"), name);
  }
  EXPECT_EQ(Genrename::anzeige("Science Fiction"), "Science-Fiction");
  EXPECT_EQ(Genrename::anzeige("sci-fi & fantasy"), "Sci-Fi & Fantasy");
  // A name outside the known list comes back as it was given, and the next line shows that its
  // blanks and capitals stay too.
  EXPECT_EQ(Genrename::anzeige("Heimatfilm"), "Heimatfilm");
  EXPECT_EQ(Genrename::anzeige("  heimat Film "), "  heimat Film ");
  // The list form translates entry by entry: order and duplicates stay, so two "Comedy" give two
  // "Komödie".
  EXPECT_EQ(Genrename::anzeige(std::vector<std::string>{"Comedy", "Heimatfilm", "Comedy"}),
            (std::vector<std::string>{"Komödie", "Heimatfilm", "Komödie"}));
  EXPECT_TRUE(Genrename::anzeige(std::vector<std::string>{}).empty());
  // The same genre reads "Komödie" above and "Comedy" after this switch, so the language is looked
  // up at the call and not held from earlier ones.
  plattform::katalog().setzeSprachen({"en-US"});
  EXPECT_EQ(Genrename::anzeige("comedy"), "Comedy");
}

TEST_F(Genrenamen, SprachcodeOhneDateizugriff) {
  // The code becomes part of a folder name, as in "de.lproj", so path pieces, wrong lengths,
  // dangling hyphens and blanks must give no text.
  for (std::string code : {"../x", "de/..", "", "d", "deutsch", "de-", "de-x", "de--AT", "de AT", "/de"})
    EXPECT_EQ(Genrename::anzeige("Drama", code), std::nullopt) << code;
  EXPECT_EQ(Genrename::anzeige("Drama", "de"), "Drama");
  // "fr" is well formed, but there is no French text, and the lookup does not fall back to another
  // language.
  EXPECT_EQ(Genrename::anzeige("Drama", "fr"), std::nullopt);
  Genrename::setzeBuendel(buendel("pt", katalog));
  EXPECT_EQ(Genrename::anzeige("Drama", "pt-BR"), "Drama (pt)");
  EXPECT_EQ(Genrename::anzeige("Drama", "pt_BR"), std::nullopt);  // catalogue codes compare exactly
}

TEST_F(Genrenamen, KatalogNachSeinenLeseregeln) {
  Genrename::setzeBuendel(buendel("katalog", katalog));
  // The suffix "(de)" tells the bundle's text from the plain "Drama" that is found when no bundle
  // is set.
  EXPECT_EQ(Genrename::anzeige("Drama", "de"), "Drama (de)");
  EXPECT_EQ(Genrename::anzeige("Drama", "fr"), std::nullopt);   // no stringUnit
  EXPECT_EQ(Genrename::anzeige("Comedy", "en"), std::nullopt);  // plural variations: key skipped
  EXPECT_EQ(Genrename::anzeige("War", "de"), std::nullopt);     // no localizations
  EXPECT_EQ(Genrename::anzeige("Crime", "de"), "");             // an empty text is a text here
  // Horror has a German name without a bundle, but not in this catalogue: a bundle that is set is
  // not filled up from the usual texts.
  EXPECT_EQ(Genrename::anzeige("Horror", "de"), std::nullopt);
}

TEST_F(Genrenamen, LokalisierungsordnerVorDemKatalog) {
  Genrename::setzeBuendel(
      buendel("ordner", katalog, {{"de", R"({"genre.horror": "Grusel", "genre.music": ""})"}, {"en", ""}}));
  EXPECT_EQ(Genrename::anzeige("Horror", "de"), "Grusel");
  // The folder decides alone: the catalogue's German drama is not consulted.
  EXPECT_EQ(Genrename::anzeige("Drama", "de"), std::nullopt);
  // An empty text in a folder's table counts as missing, unlike the empty text in the catalogue,
  // which is returned as "".
  EXPECT_EQ(Genrename::anzeige("Music", "de"), std::nullopt);
  // A folder without a table knows nothing.
  EXPECT_EQ(Genrename::anzeige("Horror", "en"), std::nullopt);
  // There is no pt-BR folder here, so this language still reaches the catalogue.
  EXPECT_EQ(Genrename::anzeige("Drama", "pt-BR"), "Drama (pt)");
}

TEST_F(Genrenamen, BeschaedigterKatalogBleibtNichts) {
  auto ordner = buendel("kaputt", std::string("{\"strings\": "));
  Genrename::setzeBuendel(ordner);
  // This lookup has to come before the repair, because it is what makes the broken file be read.
  EXPECT_EQ(Genrename::anzeige("Drama", "de"), std::nullopt);
  // Repairing the file later changes nothing: the catalogue was read once.
  test::schreibeDatei(ordner / "Localizable.xcstrings", katalog);
  // Asking for a language not asked for before shows that the catalogue itself is kept as read,
  // not just the earlier German answer. A second reading would give "Drama (pt)".
  EXPECT_EQ(Genrename::anzeige("Drama", "pt-BR"), std::nullopt);

  // Valid JSON of the wrong shape: a number as the entry, an array as "strings", no "strings" at
  // all, and an array at the top. These must end in no text and not in an exception.
  for (std::string form :
       {R"({"strings": {"genre.drama": 3}})", R"({"strings": []})", R"({"keine": {}})", "[]"}) {
    Genrename::setzeBuendel(buendel("form", form));
    EXPECT_EQ(Genrename::anzeige("Drama", "de"), std::nullopt) << form;
  }
  Genrename::setzeBuendel(buendel("fehlt", std::nullopt));
  EXPECT_EQ(Genrename::anzeige("Drama", "de"), std::nullopt);
}
