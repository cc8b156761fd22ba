// The client module's catalogue: complete, readable, and every key with German, English and a note.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>

#include "MavoClient/Texte.hpp"
#include "MavoPlattform/Formatierung.hpp"

using namespace mavo;

TEST(Texte, JederSchluesselDeutschEnglischUndNotizMitGleichenPlatzhaltern) {
  auto json = nlohmann::json::parse(client::texte().json());
  const auto& strings = json.at("strings");
  // The lower bound keeps a nearly empty catalogue from passing, since the loop below would then
  // check little or nothing.
  ASSERT_GE(strings.size(), 70u);
  for (auto it = strings.begin(); it != strings.end(); ++it) {
    SCOPED_TRACE(it.key());
    ASSERT_TRUE(it->contains("comment"));
    EXPECT_FALSE(it->at("comment").get<std::string>().empty());
    const auto& l = it->at("localizations");
    auto de = l.at("de").at("stringUnit").at("value").get<std::string>();
    auto en = l.at("en").at("stringUnit").at("value").get<std::string>();
    EXPECT_FALSE(de.empty());
    EXPECT_FALSE(en.empty());
    // Must stop here on failure: two texts without a value would compare equal in the next check
    // and pass as matching.
    ASSERT_TRUE(plattform::platzhalter(de).has_value());
    EXPECT_EQ(plattform::platzhalter(de), plattform::platzhalter(en));
  }
  // A separate instance, so the result does not depend on what the shared catalogue already holds.
  plattform::Lokalisierung frisch;
  EXPECT_NO_THROW(frisch.trageKatalogEin(client::texte().json()));
}

TEST(Texte, DeutschUndEnglischNachSprache) {
  // Switches the shared catalogue, from which client::texte() then answers; "de-DE" has to find
  // the texts stored under "de".
  plattform::katalog().setzeSprachen({"de-DE"});
  EXPECT_EQ(client::texte().text("shelf.continue"), "Weiterschauen");
  EXPECT_EQ(client::texte().formatiert("episode.count", {std::int64_t{12}}), "12 Folgen");
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(client::texte().text("shelf.continue"), "Continue Watching");
  EXPECT_EQ(client::texte().formatiert("episode.count", {std::int64_t{12}}), "12 Episodes");
  // Ends the forced English for later tests; failed EXPECTs above do not return, so this still
  // runs.
  plattform::katalog().folgeUmgebung();
  EXPECT_EQ(plattform::katalog().kommentar("episode.count"), "Folgenzahl unter einer Serienkachel");
}
