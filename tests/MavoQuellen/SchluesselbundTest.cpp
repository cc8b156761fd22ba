// The store of source secrets and the source list against a real gnome-keyring (checked from outside with
// secret-tool), and without any Secret Service, where nothing may land anywhere.
#include <gtest/gtest.h>

#include <fstream>

#include "MavoPlattform/Geheimnisdienst.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Quellenliste.hpp"
#include "MavoQuellen/Schluesselbund.hpp"
#include "Schluesselring.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;
using test::fuehreAusMitEingabe;
using test::innererLauf;
using Art = QuellenEintrag::Art;

// Asks secret-tool, not the class under test, for the secret of account `konto`. The service name
// is written out instead of taken from Schluesselbund::dienst, so a change of the stored attribute
// shows up here. The output is compared untrimmed; `rc` tells a missing entry from an empty
// secret.
std::string lookup(const std::string& konto, int* rc = nullptr) {
  std::string ausgabe;
  const int r = fuehreAusMitEingabe(
      {"secret-tool", "lookup", "service", "de.tarnbek.mavo.smb", "account", konto}, "", &ausgabe);
  if (rc) *rc = r;
  return ausgabe;
}

// Counts the matching items, so that a save which adds a second item instead of replacing the
// first is noticed. That needs --all, since secret-tool search otherwise stops at one result.
int anzahlEintraege(const std::string& konto) {
  std::string ausgabe;
  fuehreAusMitEingabe({"secret-tool", "search", "--all", "service", "de.tarnbek.mavo.smb", "account", konto},
                      "", &ausgabe);
  // Each item starts with its object path in brackets on a line of its own.
  int n = 0;
  std::size_t anfang = 0;
  while (anfang < ausgabe.size()) {
    // Without a final newline find() gives npos. Cut to the size, the next start lies behind the
    // text and the loop ends; npos + 1 would wrap to 0 and start over for ever.
    const auto ende = std::min(ausgabe.find('\n', anfang), ausgabe.size());
    if (ausgabe.compare(anfang, 2, "[/") == 0) ++n;
    anfang = ende + 1;
  }
  return n;
}

// ---- Inner runs with an unlocked keyring of their own ----------------------------------------------------

class SchluesselringInnen : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so an ordinary run of the test program neither reaches the
    // daemon start nor touches the user's keyring.
    if (innererLauf() != "mit") GTEST_SKIP() << "läuft nur im eigenen Schlüsselring";
    test::starteSchluesselring();
  }
};

TEST_F(SchluesselringInnen, SpeichernErsetztUndSecretToolSiehtEs) {
  Schluesselbund::speichere("kennwort-eins", "quelle-1");
  EXPECT_EQ(lookup("quelle-1"), "kennwort-eins");
  // Saving the same secret again must keep a single item, just as replacing it does below.
  Schluesselbund::speichere("kennwort-eins", "quelle-1");
  EXPECT_EQ(anzahlEintraege("quelle-1"), 1);
  Schluesselbund::speichere("kennwort-zwei", "quelle-1");
  EXPECT_EQ(lookup("quelle-1"), "kennwort-zwei");
  EXPECT_EQ(anzahlEintraege("quelle-1"), 1);
  EXPECT_EQ(Schluesselbund::kennwort("quelle-1"), "kennwort-zwei");
  // An unknown account gives nullopt, not an empty text.
  EXPECT_EQ(Schluesselbund::kennwort("fehlt"), std::nullopt);

  // The lookup by the literal name pins the value of tmdbKonto: another value would orphan tokens
  // already stored.
  Schluesselbund::speichere("token", Schluesselbund::tmdbKonto);
  EXPECT_EQ(lookup("tmdb-geraet"), "token");

  Schluesselbund::loesche("quelle-1");
  int rc = 0;
  lookup("quelle-1", &rc);
  EXPECT_NE(rc, 0);
  EXPECT_EQ(Schluesselbund::kennwort("quelle-1"), std::nullopt);
  // Deleting an entry that is already gone must not throw, and the token under the other account
  // has to survive both deletions.
  Schluesselbund::loesche("quelle-1");
  EXPECT_EQ(Schluesselbund::kennwort("tmdb-geraet"), "token");
}

TEST_F(SchluesselringInnen, FremdeUndUngueltigeBytes) {
  // secret-tool store reads the secret from standard input, which is why it is passed as the input
  // text and not as an argument.
  ASSERT_EQ(fuehreAusMitEingabe({"secret-tool", "store", "--label", "von aussen", "service",
                                 "de.tarnbek.mavo.smb", "account", "aussen"},
                                "von-aussen"),
            0);
  EXPECT_EQ(Schluesselbund::kennwort("aussen"), "von-aussen");
  // Goes past Schluesselbund to store a byte that is not valid UTF-8; reading replaces it with
  // U+FFFD instead of failing. The literal is split because "\xffb" would be read as one hex
  // escape.
  plattform::speichereGeheimnis(Schluesselbund::dienst, "roh",
                                "a\xff"
                                "b",
                                "roh");
  EXPECT_EQ(Schluesselbund::kennwort("roh"),
            "a\uFFFD"
            "b");
}

TEST_F(SchluesselringInnen, ListeMerktUndEntferntMitGeheimnis) {
  plattform::Voreinstellungen store(mavo::test::frischerOrdner("liste-ring") / "defaults.json");
  Quellenliste liste(store);
  int meldungen = 0;
  liste.beobachte([&] { ++meldungen; });
  const QuellenEintrag a("a", Art::webdav, "A", "http://nas/", "", "u", "");
  const QuellenEintrag b("b", Art::jellyfin, "B", "http://jf/", "", "u", "");
  liste.merke(a, "pw-a");
  // One merke with a secret calls the observer twice, while entferne further down calls it once.
  EXPECT_EQ(meldungen, 2);
  EXPECT_EQ(lookup("a"), "pw-a");
  // `a` was built before the save and is const, so geheimnis() has to look the secret up by id at
  // the time of the call.
  EXPECT_EQ(a.geheimnis(), "pw-a");
  liste.merke(b, "");
  EXPECT_EQ(b.geheimnis(), "");
  QuellenEintrag a2 = a;
  a2.name = "A neu";
  // Saving a known id replaces its entry and moves it to the end: [a, b] becomes [b, "A neu"].
  liste.merke(a2, "");
  ASSERT_EQ(liste.eintraege().size(), 2u);
  EXPECT_EQ(liste.eintraege()[0].id, "b");
  EXPECT_EQ(liste.eintraege()[1].name, "A neu");
  EXPECT_EQ(a.geheimnis(), "pw-a") << "ein leeres Geheimnis lässt das alte stehen";

  meldungen = 0;
  liste.entferne(a);
  EXPECT_EQ(meldungen, 1);
  EXPECT_EQ(a.geheimnis(), "");
  // A new Quellenliste over the same store shows that the removal was written there and not just
  // made in `liste`.
  ASSERT_EQ(Quellenliste(store).eintraege().size(), 1u);
  EXPECT_EQ(Quellenliste(store).eintraege()[0].id, "b");
}

// The id of an entry made from "nas eins" stays the same over saving and loading, with its secret and its
// catalogue folder; a list stored with the drifted id of an earlier version finds them again.
TEST_F(SchluesselringInnen, KennungUndGeheimnisUeberstehenSpeichernUndLaden) {
  plattform::Voreinstellungen store(mavo::test::frischerOrdner("liste-kennung") / "defaults.json");
  const QuellenEintrag eintrag("nas eins", Art::webdav, "", "http://nas/", "", "u", "");
  Quellenliste(store).merke(eintrag, "pw-nas");
  // Two rounds, because each one loads and saves again: an id encoded anew on the way would be
  // nas%2520eins by the second round.
  for (int runde = 0; runde < 2; ++runde) {
    Quellenliste liste(store);
    ASSERT_EQ(liste.eintraege().size(), 1u);
    const auto geladen = liste.eintraege()[0];
    EXPECT_EQ(geladen.id, "nas%20eins");
    EXPECT_EQ(geladen.geheimnis(), "pw-nas");
    EXPECT_EQ(Geraetekatalog(geladen).ordner(), Geraetekatalog(eintrag).ordner());
    liste.merke(geladen, "");
  }
  // Encoding nas%20eins twice more gives nas%2520eins and then nas%252520eins. Loading has to undo
  // both steps, or neither the secret nor the folder would be found.
  store.setzeDaten(std::string(Quellenliste::schluessel),
                   R"([{"id":"nas%252520eins","art":"webdav","name":"nas","adresse":"http://nas/","pfad":"",)"
                   R"("benutzer":"u","domaene":""}])");
  Quellenliste liste(store);
  ASSERT_EQ(liste.eintraege().size(), 1u);
  EXPECT_EQ(liste.eintraege()[0].geheimnis(), "pw-nas");
  EXPECT_EQ(Geraetekatalog(liste.eintraege()[0]).ordner(), Geraetekatalog(eintrag).ordner());
}

TEST(Schluesselbund, ImEigenenSchluesselring) {
  // An inner run must not start further inner runs.
  if (!innererLauf().empty()) GTEST_SKIP();
  std::string ausgabe;
  EXPECT_EQ(test::laufeInnen("SchluesselringInnen.*", mavo::test::frischerOrdner("ring"), true, ausgabe), 0)
      << ausgabe;
  // Skipped tests also end with exit code 0, so the count proves that the four fixture tests
  // really ran. It has to grow with every test added to SchluesselringInnen.
  EXPECT_NE(ausgabe.find("[  PASSED  ] 4 tests"), std::string::npos) << ausgabe;
}

// ---- Inner runs without a Secret Service -----------------------------------------------------------------

constexpr const char* geheimText = "SECRET-7f3a9";

TEST(OhneGeheimnisdienstInnen, SpeichernScheitertUndNichtsBleibtLiegen) {
  if (innererLauf() != "ohne") GTEST_SKIP();
  try {
    Schluesselbund::speichere(geheimText, "quelle-1");
    ADD_FAILURE() << "gespeichert ohne Geheimnisdienst";
  } catch (const Schluesselbund::Fehler& f) {
    EXPECT_EQ(f.art(), Schluesselbund::Fehler::Art::status);
    EXPECT_EQ(f.status(), plattform::GeheimnisFehler::nichtVerfuegbar);
    EXPECT_STREQ(f.what(), "Kein Schlüsselbund verfügbar: Es läuft kein Secret Service.");
  }
  // Reading and deleting stay quiet without a service; of the three calls, saving alone throws.
  EXPECT_EQ(Schluesselbund::kennwort("quelle-1"), std::nullopt);
  Schluesselbund::loesche("quelle-1");

  plattform::Voreinstellungen store(plattform::Voreinstellungen::standardDatei());
  Quellenliste liste(store);
  // An entry without a secret can be saved here, which gives the failing merke below a list it
  // could damage.
  liste.merke(QuellenEintrag("alt", Art::webdav, "", "http://alt/", "", "", ""), "");
  const QuellenEintrag neu("neu", Art::webdav, "", "http://nas/", "", "u", "");
  // The failed save must leave no trace of `neu`, neither in the open list nor in the stored one:
  // both still hold just "alt".
  EXPECT_THROW(liste.merke(neu, geheimText), Schluesselbund::Fehler);
  ASSERT_EQ(liste.eintraege().size(), 1u);
  EXPECT_EQ(Quellenliste(store).eintraege().size(), 1u);
  EXPECT_EQ(neu.geheimnis(), "");
}

// Every file below `ordner` that contains `text`.
std::vector<fs::path> dateienMit(const fs::path& ordner, const std::string& text) {
  std::vector<fs::path> r;
  for (const auto& e : fs::recursive_directory_iterator(ordner))
    if (e.is_regular_file() && mavo::test::liesDatei(e.path()).find(text) != std::string::npos)
      r.push_back(e);
  return r;
}

TEST(Schluesselbund, OhneGeheimnisdienstKeineAblage) {
  if (!innererLauf().empty()) GTEST_SKIP();
  const auto heim = mavo::test::frischerOrdner("ohne-ring");
  std::string ausgabe;
  EXPECT_EQ(test::laufeInnen("OhneGeheimnisdienstInnen.*", heim, false, ausgabe), 0) << ausgabe;
  EXPECT_NE(ausgabe.find("[  PASSED  ] 1 test"), std::string::npos) << ausgabe;
  EXPECT_EQ(ausgabe.find(geheimText), std::string::npos) << "das Geheimnis stand in der Ausgabe";
  // The inner run did write its settings below `heim`, so the empty search that follows is not
  // empty merely for want of files.
  EXPECT_TRUE(fs::exists(heim / "konfig/MavoPro/defaults.json"));
  EXPECT_TRUE(dateienMit(heim, "SECRET").empty());
}

}  // namespace
}  // namespace mavo::quellen
