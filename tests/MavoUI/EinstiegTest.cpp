// The first steps' rules and the placed client model: the page address by language and its shown form,
// the trimming of typed addresses, the stored flag, and the demo selection.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Einstellungen.hpp"
#include "MavoUI/Einstieg.hpp"
#include "MavoUI/FakeModell.hpp"
#include "MavoUI/Kontext.hpp"
#include "MavoUI/Texte.hpp"
#include "MavoUI/Vorfuehrungstexte.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

TEST(Einstieg, SeiteNachSprache) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> faelle{
      {"de", "https://tarnbek.de/linux/"},    {"en", "https://tarnbek.de/en/linux/"},
      {"fr", "https://tarnbek.de/en/linux/"}, {std::nullopt, "https://tarnbek.de/en/linux/"},
      {"DE", "https://tarnbek.de/en/linux/"}, {"de-AT", "https://tarnbek.de/en/linux/"},
  };
  for (const auto& [sprache, adresse] : faelle) EXPECT_EQ(Einstieg::macAdresse(sprache), adresse);
}

TEST(Einstieg, SpracheDesGebietsschemas) {
  plattform::setzeGebietsschema("de_DE");
  EXPECT_EQ(Einstieg::aktuelleSprache(), "de");
  EXPECT_EQ(Einstieg::macAdresse(), "https://tarnbek.de/linux/");
  EXPECT_EQ(Einstieg::angezeigteMacAdresse(), QStringLiteral("tarnbek.de/linux"));
  plattform::setzeGebietsschema("fr_FR");
  EXPECT_EQ(Einstieg::macAdresse(), "https://tarnbek.de/en/linux/");
  EXPECT_EQ(Einstieg::angezeigteMacAdresse(), QStringLiteral("tarnbek.de/en/linux"));
  plattform::setzeGebietsschema("de_DE");
  plattform::katalog().folgeUmgebung();
}

TEST(Einstieg, AngezeigteAdresse) {
  for (const auto& [adresse, angezeigt] : std::vector<std::pair<std::string, std::string>>{
           {"https://tarnbek.de/mac/", "tarnbek.de/mac"},
           {"https://tarnbek.de/en/mac/", "tarnbek.de/en/mac"},
           {"https://tarnbek.de", "tarnbek.de"},
           {"https://h.example//a b//", "h.example//a%20b"},
           {"https://bücher.example/mac/", "xn--bcher-kva.example/mac"},
           {"mailto:ich@example.org", ""},
           {"", ""},
       })
    EXPECT_EQ(Einstieg::angezeigt(adresse), angezeigt) << adresse;
}

TEST(Einstieg, Bereinigt) {
  for (const auto& [text, bereinigt] : std::vector<std::pair<QString, QString>>{
           {QStringLiteral("  192.168.1.24\t"), QStringLiteral("192.168.1.24")},
           {QStringLiteral(" \t "), QString()},
           {QStringLiteral("a b"), QStringLiteral("a b")},
           {QStringLiteral(" \nhost\n "), QStringLiteral("\nhost\n")},
           {QStringLiteral("[::1]:7847"), QStringLiteral("[::1]:7847")},
       })
    EXPECT_EQ(Einstieg::bereinigt(text), bereinigt) << text.toStdString();
}

// A typed port or a pasted web address is read as such, not followed by ":7847".
TEST(Einstieg, AdresseZerlegt) {
  using A = Einstieg::Adresse;
  const std::vector<std::pair<QString, std::optional<A>>> faelle{
      {QStringLiteral("  192.168.1.24\t"), A{"192.168.1.24", 7847}},
      {QStringLiteral("127.0.0.1:17847"), A{"127.0.0.1", 17847}},
      {QStringLiteral("http://127.0.0.2:7847/"), A{"127.0.0.2", 7847}},
      {QStringLiteral("https://nas.local/mediathek?x=1#oben"), A{"nas.local", 7847}},
      {QStringLiteral("http://anna@wohnzimmer:8000/api"), A{"wohnzimmer", 8000}},
      {QStringLiteral("[::1]:17847"), A{"[::1]", 17847}},
      {QStringLiteral("[fe80::1%25eth0]"), A{"[fe80::1%25eth0]", 7847}},
      {QStringLiteral("fe80::1"), A{"fe80::1", 7847}},
      {QStringLiteral("wohnzimmer:http"), A{"wohnzimmer:http", 7847}},
      {QStringLiteral("wohnzimmer:0"), A{"wohnzimmer:0", 7847}},
      {QStringLiteral("wohnzimmer:65536"), A{"wohnzimmer:65536", 7847}},
      {QStringLiteral("a b"), A{"a b", 7847}},
      {QStringLiteral("http://"), std::nullopt},
      {QStringLiteral(" \t "), std::nullopt},
      {QStringLiteral(":7847"), std::nullopt},
  };
  for (const auto& [text, adresse] : faelle) {
    const auto z = Einstieg::zerlegt(text);
    EXPECT_EQ(z.has_value(), adresse.has_value()) << text.toStdString();
    if (z && adresse) EXPECT_EQ(*z, *adresse) << text.toStdString() << " → " << z->host << " " << z->port;
  }
}

TEST(Einstieg, Gekuerzt) {
  const QString lang(3000, u'a');
  const QString text = QStringLiteral("Unter ") + lang + QStringLiteral(":7847 antwortet keine Bibliothek.");
  const QString kurz = Einstieg::gekuerzt(text);
  EXPECT_TRUE(kurz.startsWith(QStringLiteral("Unter aaa"))) << kurz.toStdString();
  EXPECT_TRUE(kurz.endsWith(QStringLiteral("aaa:7847 antwortet keine Bibliothek."))) << kurz.toStdString();
  EXPECT_LE(kurz.size(), 100);
  EXPECT_EQ(kurz.count(u'…'), 1);
  const QString gewoehnlich = QStringLiteral("Unter 192.168.1.24:7847 antwortet keine Bibliothek.");
  EXPECT_EQ(Einstieg::gekuerzt(gewoehnlich), gewoehnlich);
  // Never inside a surrogate pair.
  const QString emojis = QString::fromUtf8("😀").repeated(50);
  const QString e = Einstieg::gekuerzt(emojis, 11);
  for (qsizetype i = 0; i < e.size(); ++i)
    if (e[i].isHighSurrogate()) EXPECT_TRUE(i + 1 < e.size() && e[i + 1].isLowSurrogate()) << i;
}

TEST(Einstieg, FlaggeImSpeicher) {
  plattform::Voreinstellungen vorrat(test::frischerOrdner("einstieg-flagge") / "defaults.json");
  auto& einstellungen = Einstellungen::instanz();
  auto& vorher = einstellungen.vorrat();
  einstellungen.nutze(vorrat);
  EXPECT_FALSE(vorrat.wahrheitswert(Einstieg::zuQuellenSchluessel).has_value());
  Einstieg::setzeZuQuellen();
  Einstieg::setzeZuQuellen();
  EXPECT_EQ(vorrat.wahrheitswert("einstieg.zuQuellen"), true);
  // The file is written on a worker, not on the interface's thread.
  EXPECT_TRUE(test::bisGiltMitEreignissen([&] {
    const auto inhalt = nlohmann::json::parse(test::liesDatei(vorrat.datei()), nullptr, false);
    return inhalt.is_object() && inhalt.value("einstieg.zuQuellen", false);
  }));
  einstellungen.nutze(vorher);
}

class ModellzugangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plattform::katalog().setzeSprachen({"de"});
    Kontext::setzeModell(&fake);
  }
  void TearDown() override {
    Kontext::setzeModell(nullptr);
    plattform::katalog().folgeUmgebung();
  }
  QVariantList aufrufe(const QString& name) const {
    QVariantList aus;
    for (const auto& a : fake.aufrufe())
      if (a.toMap().value(QStringLiteral("name")) == name)
        aus.push_back(a.toMap().value(QStringLiteral("argumente")));
    return aus;
  }

  test::FakeModell fake;
};

TEST_F(ModellzugangTest, VerbindenMitZerlegterAdresse) {
  auto* zugang = Kontext::instanz().modell();
  ASSERT_NE(zugang, nullptr);
  zugang->verbinde(QStringLiteral("  192.168.1.24\t"));
  zugang->verbinde(QStringLiteral(" \t "));
  zugang->verbinde(QStringLiteral("127.0.0.1:17847"));
  zugang->verbinde(QStringLiteral("wohnzimmer:http"));  // the model judges the host, not this screen
  const auto a = aufrufe(QStringLiteral("addManualAddress"));
  ASSERT_EQ(a.size(), 3);
  EXPECT_EQ(a[0].toList(), (QVariantList{QStringLiteral("192.168.1.24"), 7847}));
  EXPECT_EQ(a[1].toList(), (QVariantList{QStringLiteral("127.0.0.1"), 17847}));
  EXPECT_EQ(a[2].toList(), (QVariantList{QStringLiteral("wohnzimmer:http"), 7847}));
}

// While an attempt runs the first steps can say so, with the address shortened.
TEST_F(ModellzugangTest, VersuchLaeuftBisZumEnde) {
  auto* zugang = Kontext::instanz().modell();
  QSignalSpy spion(zugang, &Modellzugang::verbindetChanged);
  fake.antworte(QStringLiteral("addManualAddress"), {}, 200);
  zugang->verbinde(QStringLiteral("http://") + QString(3000, u'a') + QStringLiteral(":17847/"));
  EXPECT_TRUE(zugang->verbindet());
  EXPECT_LE(zugang->versuchteAdresse().size(), 60);
  EXPECT_TRUE(zugang->versuchteAdresse().endsWith(QStringLiteral(":17847")));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !zugang->verbindet(); }, test::geduldMs));
  EXPECT_EQ(spion.count(), 2);
}

TEST_F(ModellzugangTest, HeimnetzMeldetSich) {
  auto* zugang = Kontext::instanz().modell();
  QSignalSpy spion(zugang, &Modellzugang::heimnetzErlaubtChanged);
  EXPECT_TRUE(zugang->heimnetzErlaubt());
  fake.setzeHeimnetzErlaubt(false);
  fake.setzeHeimnetzErlaubt(false);
  EXPECT_FALSE(zugang->heimnetzErlaubt());
  EXPECT_EQ(spion.count(), 1);
  zugang->sucheNachErlaubnisNeu();
  EXPECT_EQ(fake.zaehle(QStringLiteral("sucheNachErlaubnisNeu")), 1);
}

TEST_F(ModellzugangTest, ModellWeg) {
  QPointer<Modellzugang> alt = Kontext::instanz().modell();
  QSignalSpy spion(&Kontext::instanz(), &Kontext::modellChanged);
  Kontext::setzeModell(nullptr);
  EXPECT_EQ(spion.count(), 1);
  EXPECT_EQ(Kontext::instanz().modell(), nullptr);
  ASSERT_TRUE(alt);  // goes later: bindings may still hold it
  EXPECT_EQ(alt->port(), nullptr);
  alt->verbinde(QStringLiteral("host"));
  alt->waehleVorfuehrung();
  fake.setzeHeimnetzErlaubt(false);
  EXPECT_TRUE(alt->heimnetzErlaubt());
  EXPECT_TRUE(fake.aufrufe().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return alt.isNull(); }, test::geduldMs));
}

TEST_F(ModellzugangTest, Vorfuehrung) {
  Kontext::instanz().modell()->waehleVorfuehrung();
  auto w = aufrufe(QStringLiteral("waehleQuelle"));
  ASSERT_EQ(w.size(), 1);
  const auto eintrag = w[0].toList().at(0).toMap();
  EXPECT_EQ(eintrag.value(QStringLiteral("id")), QStringLiteral("vorfuehrung"));
  EXPECT_EQ(eintrag.value(QStringLiteral("art")), QStringLiteral("vorfuehrung"));
  EXPECT_EQ(eintrag.value(QStringLiteral("name")), Vorfuehrungstexte::name());
  EXPECT_EQ(eintrag.value(QStringLiteral("name")), QStringLiteral("Vorführung"));
  EXPECT_TRUE(w[0].toList().at(1).isNull());

  plattform::katalog().setzeSprachen({"en"});
  waehleVorfuehrung(fake);
  EXPECT_EQ(aufrufe(QStringLiteral("waehleQuelle"))[1].toList().at(0).toMap().value(QStringLiteral("name")),
            QStringLiteral("Demo"));
}

TEST_F(ModellzugangTest, LeererVorfuehrungsname) {
  texte().stelleBereit();
  const auto deutsch = plattform::katalog().text("vorfuehrung.name", {"de"});
  plattform::katalog().trageEin("vorfuehrung.name", "");
  EXPECT_EQ(Vorfuehrungstexte::name(), QString());
  waehleVorfuehrung(fake);
  plattform::katalog().trageEin("vorfuehrung.name", deutsch);
  EXPECT_EQ(aufrufe(QStringLiteral("waehleQuelle"))[0].toList().at(0).toMap().value(QStringLiteral("name")),
            QStringLiteral("Vorführung"));
}

TEST(Vorfuehrungstexte, VierTexte) {
  plattform::katalog().setzeSprachen({"de"});
  EXPECT_EQ(Vorfuehrungstexte::ansehen(), QStringLiteral("Vorführung ansehen"));
  EXPECT_EQ(Vorfuehrungstexte::beenden(), QStringLiteral("Vorführung beenden"));
  EXPECT_FALSE(Vorfuehrungstexte::erklaerung().isEmpty());
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(Vorfuehrungstexte::ansehen(), QStringLiteral("Watch the demo"));
  plattform::katalog().folgeUmgebung();
}

}  // namespace
}  // namespace mavo::ui
