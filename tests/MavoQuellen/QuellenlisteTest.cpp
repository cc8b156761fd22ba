// Source entries (JSON form, suggested names, safe ids) and the persisted source list without secrets; the
// parts that reach the Secret Service run in SchluesselbundTest.
#include <gtest/gtest.h>

#include <unordered_set>

#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Quellenliste.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

using Art = QuellenEintrag::Art;

const std::string vollJson =
    R"({"id":"q1","art":"webdav","name":"NAS","adresse":"http://nas.local:5005/dav","pfad":"/Filme",)"
    R"("benutzer":"ich","domaene":"HEIM"})";

TEST(QuellenEintrag, JsonInFeldfolge) {
  const QuellenEintrag e("q1", Art::webdav, "NAS", "http://nas.local:5005/dav", "/Filme", "ich", "HEIM");
  // Text is compared because == on entries looks at the id alone and would miss a wrong field.
  EXPECT_EQ(model::alsJsonText(e), vollJson);
  const auto zurueck = model::ausJsonText<QuellenEintrag>(vollJson);
  EXPECT_EQ(model::alsJsonText(zurueck), vollJson);
  EXPECT_EQ(model::alsJsonText(QuellenEintrag::vorfuehrung("")),
            R"({"id":"vorfuehrung","art":"vorfuehrung","name":"Vorführung","adresse":"","pfad":"",)"
            R"("benutzer":"","domaene":""})");
}

TEST(QuellenEintrag, DecodierenVerlangtAlleSchluessel) {
  // In turn: domaene is missing, art is unknown, the id is a number, the name is null, and an
  // array stands in place of the object.
  const std::vector<std::string> kaputt{
      R"({"id":"q","art":"webdav","name":"","adresse":"","pfad":"","benutzer":""})",
      R"({"id":"q","art":"ftp","name":"","adresse":"","pfad":"","benutzer":"","domaene":""})",
      R"({"id":1,"art":"smb","name":"","adresse":"","pfad":"","benutzer":"","domaene":""})",
      R"({"id":"q","art":"smb","name":null,"adresse":"","pfad":"","benutzer":"","domaene":""})",
      R"(["q"])",
  };
  for (const auto& j : kaputt) EXPECT_THROW(model::ausJsonText<QuellenEintrag>(j), model::DecodingError) << j;
  // The extra key x is ignored. The constructor would have suggested "nas" for the empty name;
  // decoding leaves it empty.
  const auto leer = model::ausJsonText<QuellenEintrag>(
      R"({"id":"q","art":"webdav","name":"","adresse":"http://nas/","pfad":"","benutzer":"","domaene":"","x":1})");
  EXPECT_EQ(leer.name, "") << "ein gespeicherter Name bleibt, wie er ist";
}

TEST(QuellenEintrag, VorgeschlagenerName) {
  struct Fall {
    Art art;
    std::string adresse, pfad, erwartet;
  };
  // For webdav and jellyfin the name is the host without user, password, port or path, and an IPv6
  // host loses its brackets. When no host can be read, the address itself is the name. For smb,
  // "Filme" and "nas" give "Filme auf nas"; the demo ignores both values.
  const std::vector<Fall> faelle{
      {Art::webdav, "http://nas.local:5005/dav", "", "nas.local"},
      {Art::webdav, "https://ich:pw@nas.local/", "", "nas.local"},
      {Art::webdav, "nas", "", "nas"},
      {Art::webdav, "", "", ""},
      {Art::webdav, "http:///ohne-host", "", "http:///ohne-host"},
      {Art::jellyfin, "http://[fe80::1]:8096", "", "fe80::1"},
      {Art::jellyfin, "jellyfin.local", "", "jellyfin.local"},
      {Art::smb, "nas", "Filme", "Filme auf nas"},
      {Art::vorfuehrung, "x", "y", "Vorführung"},
  };
  for (const auto& f : faelle) {
    EXPECT_EQ(QuellenEintrag::vorschlag(f.art, f.adresse, f.pfad), f.erwartet) << f.adresse;
    EXPECT_EQ(QuellenEintrag("i", f.art, "", f.adresse, f.pfad, "", "").name, f.erwartet) << f.adresse;
  }
  EXPECT_EQ(QuellenEintrag("i", Art::smb, "Mein Name", "nas", "Filme", "", "").name, "Mein Name");
}

// a and b share the id and differ in the other fields; c equals a except for the id. Hash and
// equality must use the same key, or the set could keep a and b side by side; it ends with two
// entries, q and r.
TEST(QuellenEintrag, GleichheitUndStreuwertNachId) {
  const QuellenEintrag a("q", Art::webdav, "A", "http://a/", "", "", "");
  const QuellenEintrag b("q", Art::jellyfin, "B", "http://b/", "p", "u", "d");
  const QuellenEintrag c("r", Art::webdav, "A", "http://a/", "", "", "");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(std::hash<QuellenEintrag>()(a), std::hash<QuellenEintrag>()(b));
  EXPECT_EQ(std::unordered_set<QuellenEintrag>({a, b, c}).size(), 2u);
  const auto alle = model::alleFaelle<Art>();
  EXPECT_EQ(alle.size(), 4u);
  EXPECT_EQ(model::rawValue(alle[0]), "smb");
  EXPECT_EQ(model::rawValue(alle[3]), "vorfuehrung");
}

// Ids become folder names and URL keys: anything that could leave its folder is encoded, without collisions.
TEST(QuellenEintrag, SichereKennung) {
  // Dots are encoded when the whole id is "." or "..", which name folders; "..." and the dots in
  // "../x" stay. Encoding works byte by byte, so the two UTF-8 bytes of "ä" become "%C3%A4". The
  // empty id becomes a lone "%", which no other text yields, as a real percent sign turns into
  // "%25".
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"abc-1.2_X", "abc-1.2_X"},
      {"3F2504E0-4F89", "3F2504E0-4F89"},
      {".", "%2E"},
      {"..", "%2E%2E"},
      {"...", "..."},
      {"a/b", "a%2Fb"},
      {"../x", "..%2Fx"},
      {"%", "%25"},
      {"", "%"},
      {"ä b", "%C3%A4%20b"},
      {"a~", "a%7E"},
  };
  for (const auto& [roh, sicher] : faelle) {
    EXPECT_EQ(QuellenEintrag::sichereKennung(roh), sicher) << roh;
    EXPECT_EQ(QuellenEintrag(roh, Art::webdav, "n", "", "", "", "").id, sicher) << roh;
    EXPECT_TRUE(QuellenEintrag::istSichereKennung(sicher)) << sicher;
    EXPECT_EQ(QuellenEintrag::gespeicherteKennung(sicher), sicher) << sicher;
  }
}

// Puts the id into the JSON without escaping, so it must not contain quotes or backslashes.
std::string eintragMitId(const std::string& id) {
  return R"({"id":")" + id +
         R"(","art":"webdav","name":"n","adresse":"","pfad":"","benutzer":"","domaene":""})";
}

// A stored id is read as stored: never encoded again. Ids that drifted through repeated encoding come back in
// their first encoded form; text the encoder never writes is refused.
TEST(QuellenEintrag, GespeicherteKennung) {
  // Extra layers of "%25" are removed from each percent sequence separately: "%252520" becomes
  // "%20", and in "%2525%252525" the two sequences have different depths, yet both end as "%25".
  // Refused are plain text that would need encoding, lower-case hex, "%41" for a letter that is
  // written plainly, a cut sequence, and "" and "..", whose encoded forms are "%" and "%2E%2E".
  const std::vector<std::pair<std::string, std::optional<std::string>>> faelle{
      {"nas%20eins", "nas%20eins"},
      {"nas%2520eins", "nas%20eins"},
      {"nas%252520eins", "nas%20eins"},
      {"100%25", "100%25"},
      {"100%2525", "100%25"},
      {"%2525%252525", "%25%25"},
      {"%252E%252E", "%2E%2E"},
      {"3F2504E0-4F89", "3F2504E0-4F89"},
      {"nas eins", std::nullopt},
      {"../../x", std::nullopt},
      {"a%2f", std::nullopt},
      {"a%41", std::nullopt},
      {"a%2", std::nullopt},
      {"", std::nullopt},
      {"..", std::nullopt},
  };
  for (const auto& [gespeichert, erwartet] : faelle) {
    EXPECT_EQ(QuellenEintrag::gespeicherteKennung(gespeichert), erwartet) << gespeichert;
    if (erwartet) {
      EXPECT_EQ(model::ausJsonText<QuellenEintrag>(eintragMitId(gespeichert)).id, *erwartet) << gespeichert;
    } else {
      EXPECT_THROW(model::ausJsonText<QuellenEintrag>(eintragMitId(gespeichert)), model::DecodingError)
          << gespeichert;
    }
  }
  // nurKennung takes both forms: the stored id is reduced to its first form, and the text that
  // gespeicherteKennung refuses is encoded like a new id.
  EXPECT_EQ(QuellenEintrag::nurKennung("nas%2520eins").id, "nas%20eins");
  EXPECT_EQ(QuellenEintrag::nurKennung("nas eins").id, "nas%20eins");
}

class QuellenlisteTest : public ::testing::Test {
 protected:
  std::filesystem::path datei = mavo::test::frischerOrdner("quellenliste") / "defaults.json";
  plattform::Voreinstellungen store{datei};
  const std::string s{Quellenliste::schluessel};
  const std::string u{Quellenliste::unlesbarSchluessel};
};

TEST_F(QuellenlisteTest, LaedtGespeicherteListe) {
  EXPECT_TRUE(Quellenliste(store).eintraege().empty());
  const std::string zwei = "[" + vollJson +
                           R"(,{"id":"q2","art":"smb","name":"","adresse":"nas","pfad":"F",)"
                           R"("benutzer":"","domaene":""}])";
  store.setzeDaten(s, zwei);
  Quellenliste liste(store);
  ASSERT_EQ(liste.eintraege().size(), 2u);
  EXPECT_EQ(liste.eintraege()[1].id, "q2");
  // An entry made by the constructor would be called "F auf nas" here; the stored empty name is
  // kept.
  EXPECT_EQ(liste.eintraege()[1].name, "");
  EXPECT_FALSE(store.enthaelt(u));
}

// Save, load, save, load: the id stays the one made when the entry was made, and the list holds it once, also
// when it was stored in a drifted form beside its first form.
TEST_F(QuellenlisteTest, KennungBleibtUeberSpeichernUndLaden) {
  const QuellenEintrag eintrag("nas eins", Art::webdav, "", "http://nas/", "", "", "");
  ASSERT_EQ(eintrag.id, "nas%20eins");
  Quellenliste(store).setzeEintraege({eintrag});
  for (int runde = 0; runde < 2; ++runde) {
    Quellenliste liste(store);
    ASSERT_EQ(liste.eintraege().size(), 1u);
    EXPECT_EQ(liste.eintraege()[0].id, "nas%20eins");
    liste.setzeEintraege(liste.eintraege());
  }

  // The first and third ids both reduce to "nas%20eins". Of the two, the place of the last one
  // counts, so the list holds q2 first and "nas%20eins" second.
  store.setzeDaten(s, "[" + eintragMitId("nas%252520eins") + "," + eintragMitId("q2") + "," +
                          eintragMitId("nas%20eins") + "]");
  Quellenliste liste(store);
  ASSERT_EQ(liste.eintraege().size(), 2u);
  EXPECT_EQ(liste.eintraege()[0].id, "q2");
  EXPECT_EQ(liste.eintraege()[1].id, "nas%20eins");
  const auto wurzel = mavo::test::frischerOrdner("quellenliste-katalog").string();
  const plattform::Umgebung umgebung = [&](const std::string& n) -> std::optional<std::string> {
    if (n == "XDG_CACHE_HOME" || n == "XDG_DATA_HOME") return wurzel + "/" + n;
    return std::nullopt;
  };
  // The folder is derived from the id, so a reloaded entry finds the catalogue made for the
  // original entry.
  EXPECT_EQ(Geraetekatalog(liste.eintraege()[1], umgebung).ordner(),
            Geraetekatalog(eintrag, umgebung).ordner());
  EXPECT_EQ(Geraetekatalog(liste.eintraege()[1], umgebung).ordner().filename(), "nas%20eins");
}

// A list with one entry that does not decode loads empty; its raw value is kept aside before a save can
// overwrite it.
TEST_F(QuellenlisteTest, UnlesbareListeWirdBeiseitegelegt) {
  const std::string ohneDomaene =
      "[" + vollJson + R"(,{"id":"q2","art":"webdav","name":"","adresse":"","pfad":"","benutzer":""}])";
  store.setzeDaten(s, ohneDomaene);
  {
    Quellenliste liste(store);
    EXPECT_TRUE(liste.eintraege().empty());
    EXPECT_EQ(store.daten(s), ohneDomaene) << "beim Laden bleibt der Wert unberührt";
    EXPECT_EQ(store.daten(u), ohneDomaene);
    liste.merke(QuellenEintrag("neu", Art::webdav, "", "http://x/", "", "", ""), "");
    EXPECT_NE(store.daten(s), ohneDomaene);
  }
  // A second store on the same file shows that the copy was written to disk and not just held in
  // memory by store.
  plattform::Voreinstellungen wieder(datei);
  EXPECT_EQ(wieder.daten(u), ohneDomaene);

  // The same value again is not kept twice; another one goes beside it.
  store.setzeDaten(s, ohneDomaene);
  // Constructing the list is enough to set the value aside. The braces matter: with parentheses
  // the statement would declare a variable named store instead of making a temporary list.
  Quellenliste{store};
  EXPECT_FALSE(store.enthaelt(u + ".2"));
  store.setzeDaten(s, "kein json");
  Quellenliste{store};
  EXPECT_EQ(store.daten(u), ohneDomaene);
  EXPECT_EQ(store.daten(u + ".2"), "kein json");
  // Stored as text this time, not as data, and read back with text(): the copy keeps the type of
  // the original value. The next free key ends in ".3", as u and ".2" already hold other values.
  store.setzeText(s, "[]?");
  Quellenliste{store};
  EXPECT_EQ(store.text(u + ".3"), "[]?");
}

TEST_F(QuellenlisteTest, MerkeOhneGeheimnisErsetztUndRuecktAnsEnde) {
  Quellenliste liste(store);
  int meldungen = 0;
  liste.beobachte([&] { ++meldungen; });
  liste.merke(QuellenEintrag("a", Art::webdav, "A", "http://a/", "", "", ""), "");
  liste.merke(QuellenEintrag("b", Art::webdav, "B", "http://b/", "", "", ""), "");
  liste.merke(QuellenEintrag("a", Art::webdav, "A2", "http://a/", "", "", ""), "");
  // Three calls give six reports in total, so an observer cannot take one report as one finished
  // merke.
  EXPECT_EQ(meldungen, 6);
  ASSERT_EQ(liste.eintraege().size(), 2u);
  EXPECT_EQ(liste.eintraege()[0].id, "b");
  EXPECT_EQ(liste.eintraege()[1].name, "A2");
  EXPECT_EQ(
      store.daten(s),
      R"([{"id":"b","art":"webdav","name":"B","adresse":"http://b/","pfad":"","benutzer":"","domaene":""},)"
      R"({"id":"a","art":"webdav","name":"A2","adresse":"http://a/","pfad":"","benutzer":"","domaene":""}])");
  EXPECT_EQ(Quellenliste(store).eintraege(), liste.eintraege());
}

// The count rises to 1 for the new id a, stays there when a changes its name, and rises to 2 when
// the list becomes empty. An observer therefore does not hear of a changed name, although it is
// saved. After beendeBeobachtung the new id b no longer counts.
TEST_F(QuellenlisteTest, SetzenMeldetNurGeaenderteIds) {
  Quellenliste liste(store);
  int meldungen = 0;
  const auto k = liste.beobachte([&] { ++meldungen; });
  liste.setzeEintraege({QuellenEintrag("a", Art::webdav, "A", "", "", "", "")});
  EXPECT_EQ(meldungen, 1);
  liste.setzeEintraege({QuellenEintrag("a", Art::webdav, "Anders", "", "", "", "")});
  EXPECT_EQ(meldungen, 1);
  EXPECT_EQ(Quellenliste(store).eintraege()[0].name, "Anders") << "gespeichert, auch ohne Meldung";
  liste.setzeEintraege({});
  EXPECT_EQ(meldungen, 2);
  liste.beendeBeobachtung(k);
  liste.setzeEintraege({QuellenEintrag("b", Art::webdav, "B", "", "", "", "")});
  EXPECT_EQ(meldungen, 2);
}

}  // namespace
}  // namespace mavo::quellen
