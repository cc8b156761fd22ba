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
#include "Warten.hpp"
#include "support/Hilfen.hpp"

namespace mavo::ui {
namespace {

TEST(Einstieg, SeiteNachSprache) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> faelle{
      {"de", "https://tarnbek.de/mac/"},    {"en", "https://tarnbek.de/en/mac/"},
      {"fr", "https://tarnbek.de/en/mac/"}, {std::nullopt, "https://tarnbek.de/en/mac/"},
      {"DE", "https://tarnbek.de/en/mac/"}, {"de-AT", "https://tarnbek.de/en/mac/"},
  };
  for (const auto& [sprache, adresse] : faelle) EXPECT_EQ(Einstieg::macAdresse(sprache), adresse);
}

TEST(Einstieg, SpracheDesGebietsschemas) {
  plattform::setzeGebietsschema("de_DE");
  EXPECT_EQ(Einstieg::aktuelleSprache(), "de");
  EXPECT_EQ(Einstieg::macAdresse(), "https://tarnbek.de/mac/");
  EXPECT_EQ(Einstieg::angezeigteMacAdresse(), QStringLiteral("tarnbek.de/mac"));
  plattform::setzeGebietsschema("fr_FR");
  EXPECT_EQ(Einstieg::macAdresse(), "https://tarnbek.de/en/mac/");
  EXPECT_EQ(Einstieg::angezeigteMacAdresse(), QStringLiteral("tarnbek.de/en/mac"));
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
  EXPECT_TRUE(test::bisGilt([&] {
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

TEST_F(ModellzugangTest, VerbindenMitBereinigterAdresse) {
  auto* zugang = Kontext::instanz().modell();
  ASSERT_NE(zugang, nullptr);
  zugang->verbinde(QStringLiteral("  192.168.1.24\t"));
  zugang->verbinde(QStringLiteral(" \t "));
  zugang->verbinde(QStringLiteral("a@127.0.0.1"));  // the model judges the host, not this screen
  const auto a = aufrufe(QStringLiteral("addManualAddress"));
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[0].toList(), (QVariantList{QStringLiteral("192.168.1.24"), 7847}));
  EXPECT_EQ(a[1].toList(), (QVariantList{QStringLiteral("a@127.0.0.1"), 7847}));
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
  EXPECT_TRUE(QTest::qWaitFor([&] { return alt.isNull(); }));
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
