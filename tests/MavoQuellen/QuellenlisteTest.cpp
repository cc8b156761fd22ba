// Source entries (JSON form, suggested names, safe ids) and the persisted source list without secrets; the
// parts that reach the Secret Service run in SchluesselbundTest.
#include <gtest/gtest.h>

#include <unordered_set>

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
  EXPECT_EQ(model::alsJsonText(e), vollJson);
  const auto zurueck = model::ausJsonText<QuellenEintrag>(vollJson);
  EXPECT_EQ(model::alsJsonText(zurueck), vollJson);
  EXPECT_EQ(model::alsJsonText(QuellenEintrag::vorfuehrung("")),
            R"({"id":"vorfuehrung","art":"vorfuehrung","name":"Vorführung","adresse":"","pfad":"",)"
            R"("benutzer":"","domaene":""})");
}

TEST(QuellenEintrag, DecodierenVerlangtAlleSchluessel) {
  const std::vector<std::string> kaputt{
      R"({"id":"q","art":"webdav","name":"","adresse":"","pfad":"","benutzer":""})",
      R"({"id":"q","art":"ftp","name":"","adresse":"","pfad":"","benutzer":"","domaene":""})",
      R"({"id":1,"art":"smb","name":"","adresse":"","pfad":"","benutzer":"","domaene":""})",
      R"({"id":"q","art":"smb","name":null,"adresse":"","pfad":"","benutzer":"","domaene":""})",
      R"(["q"])",
  };
  for (const auto& j : kaputt) EXPECT_THROW(model::ausJsonText<QuellenEintrag>(j), model::DecodingError) << j;
  const auto leer = model::ausJsonText<QuellenEintrag>(
      R"({"id":"q","art":"webdav","name":"","adresse":"http://nas/","pfad":"","benutzer":"","domaene":"","x":1})");
  EXPECT_EQ(leer.name, "") << "ein gespeicherter Name bleibt, wie er ist";
}

TEST(QuellenEintrag, VorgeschlagenerName) {
  struct Fall {
    Art art;
    std::string adresse, pfad, erwartet;
  };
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
  }
  const auto decodiert = model::ausJsonText<QuellenEintrag>(
      R"({"id":"../../x","art":"webdav","name":"n","adresse":"","pfad":"","benutzer":"","domaene":""})");
  EXPECT_EQ(decodiert.id, "..%2F..%2Fx");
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
  EXPECT_EQ(liste.eintraege()[1].name, "");
  EXPECT_FALSE(store.enthaelt(u));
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
  plattform::Voreinstellungen wieder(datei);
  EXPECT_EQ(wieder.daten(u), ohneDomaene);

  // The same value again is not kept twice; another one goes beside it.
  store.setzeDaten(s, ohneDomaene);
  Quellenliste{store};
  EXPECT_FALSE(store.enthaelt(u + ".2"));
  store.setzeDaten(s, "kein json");
  Quellenliste{store};
  EXPECT_EQ(store.daten(u), ohneDomaene);
  EXPECT_EQ(store.daten(u + ".2"), "kein json");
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
