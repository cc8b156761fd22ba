// The module's catalogue and the one-pass placeholder filling.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoUI/Modul.hpp"
#include "MavoUI/Texte.hpp"

namespace mavo::ui {
namespace {

// Checks the text catalogue and the functions of Texte that read it. Two tests parse the
// catalogue's JSON, one for complete translations and one against the keys found in the module's
// QML files. The others call Texte directly for lookup, placeholder filling, number formatting and
// upper case. Language and ICU locale are state shared by the whole process, so the tests that
// change them put them back at the end.
nlohmann::json katalog() {
  return nlohmann::json::parse(texte().json());
}

TEST(Texte, DeutschUndEnglischFuerJedenSchluessel) {
  const auto strings = katalog().at("strings");
  // With an empty catalogue the loop below would run zero times and the test would pass without
  // checking a text.
  ASSERT_FALSE(strings.empty());
  for (const auto& [schluessel, eintrag] : strings.items())
    for (const char* sprache : {"de", "en"}) {
      const auto& l = eintrag.at("localizations");
      // This has to stop the test, because at() on a language that is not there would throw.
      ASSERT_TRUE(l.contains(sprache)) << schluessel << " " << sprache;
      EXPECT_FALSE(l.at(sprache).at("stringUnit").at("value").get<std::string>().empty()) << schluessel;
    }
}

TEST(Texte, JederSchluesselDerKomponentenSteht) {
  // Every key a QML file of the module looks up with Texte.t("…") or Texte.f("…").
  const auto strings = katalog().at("strings");
  // Captures the key only where it stands as a literal right after the bracket: Texte.f("a.b", 3)
  // yields a.b, while a key held in a variable is not found. The backslash before the last quote
  // keeps the bracket and quote from ending the raw string early; to the expression it is a plain
  // quote.
  QRegularExpression aufruf(QStringLiteral(R"(Texte\.[tf]\(\s*"([^"]+)\")"));
  int gefunden = 0;
  QDirIterator it(QString::fromLatin1(modulordner) + QStringLiteral("qml"), {QStringLiteral("*.qml")},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (auto m = aufruf.globalMatch(text); m.hasNext();) {
      const auto schluessel = m.next().captured(1).toStdString();
      ++gefunden;
      EXPECT_TRUE(strings.contains(schluessel)) << schluessel << " in " << f.fileName().toStdString();
    }
  }
  // Guards against a wrong folder or a pattern that no longer matches, either of which would leave
  // nothing to check.
  EXPECT_GT(gefunden, 0);
}

TEST(Texte, FehlenderSchluesselZeigtSichSelbst) {
  EXPECT_EQ(Texte::t(QStringLiteral("gibt.es.nicht")), QStringLiteral("gibt.es.nicht"));
}

TEST(Texte, NachSprache) {
  plattform::katalog().setzeSprachen({"de"});
  EXPECT_EQ(Texte::t(QStringLiteral("text.mehr")), QStringLiteral("Mehr"));
  plattform::katalog().setzeSprachen({"en"});
  EXPECT_EQ(Texte::t(QStringLiteral("text.mehr")), QStringLiteral("More"));
  plattform::katalog().folgeUmgebung();
}

TEST(Texte, FuellenInEinemDurchgang) {
  // A key the catalogue lacks is its own text, so the key can carry the placeholders here.
  EXPECT_EQ(Texte::f(QStringLiteral("noch %lld min"), 12), QStringLiteral("noch 12 min"));
  EXPECT_EQ(Texte::f(QStringLiteral("%@ · %lld Titel"), QStringLiteral("Drama"), qlonglong(3)),
            QStringLiteral("Drama · 3 Titel"));
  // The first value is itself "%@". If filled text were scanned again, "b" would land in it and
  // the second placeholder would be left over.
  EXPECT_EQ(Texte::f(QStringLiteral("%@ und %@"), QStringLiteral("%@"), QStringLiteral("b")),
            QStringLiteral("%@ und b"));
  // A fractional value for %lld is rounded, not cut off: 2.6 gives 3.
  EXPECT_EQ(Texte::f(QStringLiteral("%lld"), 2.6), QStringLiteral("3"));
  EXPECT_EQ(Texte::f(QStringLiteral("ohne Wert: %@")), QStringLiteral("ohne Wert: %@"));
}

// Counts for the windows' "%lld" texts, grouped as the locale writes them.
TEST(Texte, ZahlenNachOrt) {
  const icu::Locale alt = icu::Locale::getDefault();
  struct Fall {
    const char* ort;
    double anzahl;
    QString zahl, text;
  };
  // 3334.4 covers rounding and grouping at once: it becomes 3334 and is written 3.334 under de_DE.
  // 999 is the largest whole number without a separator.
  const Fall faelle[] = {
      {"de_DE", 0, "0", "0 Titel"},
      {"de_DE", 999, "999", "999 Titel"},
      {"de_DE", 50000, "50.000", "50.000 Titel"},
      {"de_DE", 3334.4, "3.334", "3.334 Titel"},
      {"en_US", 50000, "50,000", "50,000 Titel"},
  };
  for (const auto& f : faelle) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(f.ort), status);
    EXPECT_EQ(Texte::zahl(f.anzahl), f.zahl) << f.ort;
    EXPECT_EQ(Texte::f(QStringLiteral("%lld Titel"), Texte::zahl(f.anzahl)), f.text) << f.ort;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(alt, status);
}

TEST(Texte, GrossNachUnicode) {
  EXPECT_EQ(Texte::gross(QStringLiteral("Weiterschauen")), QStringLiteral("WEITERSCHAUEN"));
  // The ß becomes two letters, so the result can be longer than the input.
  EXPECT_EQ(Texte::gross(QStringLiteral("Straße")), QStringLiteral("STRASSE"));
}

}  // namespace
}  // namespace mavo::ui
