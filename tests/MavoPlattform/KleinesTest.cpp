// Tests of the small platform helpers: percent-encoding, folders, languages, catalogue, host name.
#include <gtest/gtest.h>

#include <map>

#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"
#include "MavoPlattform/Rechnername.hpp"
#include "MavoPlattform/Sprachen.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"

namespace mavo::plattform {
namespace {

// Checks small helpers by comparing their results with fixed expected values. The folder and
// language tests never touch the real environment: they build a lookup function from a map here
// and pass it to the helper under test. That lookup owns its map, so it stays valid after the
// argument is gone. A missing name gives nullopt and a name set to "" gives an empty string, so
// tests can tell unset from empty.
Umgebung umgebungAus(std::map<std::string, std::string> werte) {
  return [werte = std::move(werte)](const std::string& name) -> std::optional<std::string> {
    auto it = werte.find(name);
    if (it == werte.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Prozentkodierung, KodiertAllesAusserUnreserviert) {
  struct Fall {
    std::string ein, aus;
  };
  // Encoding works on bytes, not characters: "ü" is two bytes in UTF-8 and becomes %C3%BC. A space
  // becomes %20, not "+", and a literal "+" becomes %2B.
  for (const auto& f : std::vector<Fall>{
           {"Action & Adventure+1", "Action%20%26%20Adventure%2B1"},
           {"abc-._~", "abc-._~"},
           {"a=b?c#d/e%f", "a%3Db%3Fc%23d%2Fe%25f"},
           {"Grüße", "Gr%C3%BC%C3%9Fe"},
           {"", ""},
       })
    EXPECT_EQ(prozentkodiert(f.ein), f.aus) << f.ein;
}

TEST(Prozentkodierung, PfadBehaeltTrenner) {
  // Only "/" is spared compared with prozentkodiert; the "?" still becomes %3F, so it cannot start
  // a query.
  EXPECT_EQ(prozentkodierterPfad("api/item/a b/c?d"), "api/item/a%20b/c%3Fd");
  EXPECT_EQ(prozentkodierterPfad("/x/"), "/x/");
}

TEST(Orte, XdgOrdnerMitVorgaben) {
  auto gesetzt = umgebungAus({{"HOME", "/heim/ich"},
                              {"XDG_DATA_HOME", "/d"},
                              {"XDG_CACHE_HOME", "/c"},
                              {"XDG_CONFIG_HOME", "/k"},
                              {"XDG_STATE_HOME", "/s"}});
  EXPECT_EQ(datenordner(gesetzt), "/d");
  EXPECT_EQ(cacheordner(gesetzt), "/c");
  EXPECT_EQ(konfigordner(gesetzt), "/k");
  EXPECT_EQ(zustandsordner(gesetzt), "/s");

  // Unset, empty or relative values fall back to the defaults below HOME.
  auto vorgaben = umgebungAus({{"HOME", "/heim/ich"}, {"XDG_DATA_HOME", ""}, {"XDG_CACHE_HOME", "relativ"}});
  EXPECT_EQ(datenordner(vorgaben), "/heim/ich/.local/share");
  EXPECT_EQ(cacheordner(vorgaben), "/heim/ich/.cache");
  EXPECT_EQ(konfigordner(vorgaben), "/heim/ich/.config");
  EXPECT_EQ(zustandsordner(vorgaben), "/heim/ich/.local/state");
  EXPECT_EQ(Voreinstellungen::standardDatei(vorgaben), "/heim/ich/.config/MavoPro/defaults.json");
}

TEST(Orte, OhneHomeAusDerPasswortdatenbank) {
  // With no HOME in the map the result depends on the account running the test, so only its being
  // absolute is checked.
  auto ordner = heimordner(umgebungAus({}));
  EXPECT_TRUE(ordner.is_absolute());
}

TEST(Sprachen, AusDenUmgebungsvariablen) {
  struct Fall {
    std::map<std::string, std::string> umgebung;
    std::vector<std::string> sprachen;
  };
  // LANGUAGE is a colon-separated list and comes first, then LC_ALL, LC_MESSAGES and LANG. An
  // empty variable is passed over, but LC_ALL=POSIX ends the search with no language, even with
  // LANG=de_DE. From "C:de_AT:de_AT:!!" the C entry, the repeat and the malformed entry drop out,
  // leaving "de-AT".
  for (const auto& f : std::vector<Fall>{
           {{{"LANGUAGE", "fr_CA:de"}, {"LANG", "en_US.UTF-8"}}, {"fr-CA", "de"}},
           {{{"LANGUAGE", ""}, {"LC_ALL", "de_DE.UTF-8@euro"}, {"LANG", "en_US"}}, {"de-DE"}},
           {{{"LC_MESSAGES", "es_419.UTF-8"}, {"LANG", "en_US"}}, {"es-419"}},
           {{{"LANG", "zh-Hans-CN"}}, {"zh-Hans-CN"}},
           {{{"LANGUAGE", "C:de_AT:de_AT:!!"}}, {"de-AT"}},
           {{{"LANG", "C.UTF-8"}}, {}},
           {{{"LC_ALL", "POSIX"}, {"LANG", "de_DE"}}, {}},
           {{}, {}},
       })
    EXPECT_EQ(bevorzugteSprachen(umgebungAus(f.umgebung)), f.sprachen);
}

TEST(Lokalisierung, DeutscherTextOderDerSchluessel) {
  Lokalisierung katalog;
  katalog.trageEin(
      {{"library.unnamed", "Mediathek"}, {"Ein Schritt ist gescheitert.", "Ein Schritt ist gescheitert."}});
  EXPECT_EQ(katalog.text("library.unnamed"), "Mediathek");
  EXPECT_EQ(katalog.text("gibt.es.nicht"), "gibt.es.nicht");
  // Entering an existing key again replaces its text.
  katalog.trageEin("library.unnamed", "Bibliothek");
  EXPECT_EQ(katalog.text("library.unnamed"), "Bibliothek");
  EXPECT_EQ(lokalisiert("nirgends.eingetragen"), "nirgends.eingetragen");
}

TEST(Rechnername, NichtLeer) {
  EXPECT_FALSE(rechnername().empty());
}

}  // namespace
}  // namespace mavo::plattform
