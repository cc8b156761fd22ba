// The module's catalogue and the one-pass placeholder filling.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <set>

#include "MavoUI/Modul.hpp"
#include "MavoUI/Texte.hpp"

namespace mavo::ui {
namespace {

TEST(Texte, DeutschUndEnglischFuerJedenSchluessel) {
  const auto& datei = Texte::katalogdatei();
  ASSERT_TRUE(datei.count("de"));
  ASSERT_TRUE(datei.count("en"));
  std::set<std::string> de, en;
  for (const auto& [k, t] : datei.at("de")) {
    de.insert(k);
    EXPECT_FALSE(t.empty()) << k;
  }
  for (const auto& [k, t] : datei.at("en")) {
    en.insert(k);
    EXPECT_FALSE(t.empty()) << k;
  }
  EXPECT_EQ(de, en);
}

TEST(Texte, JederSchluesselDerKomponentenSteht) {
  // Every key a QML file of the module looks up with Texte.t("…") or Texte.f("…").
  const auto& de = Texte::katalogdatei().at("de");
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
      EXPECT_TRUE(de.count(schluessel)) << schluessel << " in " << f.fileName().toStdString();
    }
  }
  EXPECT_GT(gefunden, 0);
}

TEST(Texte, FehlenderSchluesselZeigtSichSelbst) {
  EXPECT_EQ(Texte::t(QStringLiteral("gibt.es.nicht")), QStringLiteral("gibt.es.nicht"));
  EXPECT_EQ(Texte::t(QStringLiteral("text.mehr")), QStringLiteral("Mehr"));
}

TEST(Texte, FuellenInEinemDurchgang) {
  struct Fall {
    const char* muster;
    QVariantList werte;
    const char* ergebnis;
  } const faelle[] = {
      {"Fortsetzen — noch %lld min", {QVariant(12)}, "Fortsetzen — noch 12 min"},
      {"%@ · %lld Titel", {QVariant(QStringLiteral("Drama")), QVariant(qlonglong(3))}, "Drama · 3 Titel"},
      // an inserted value is not filled again
      {"%@ und %@", {QVariant(QStringLiteral("%@")), QVariant(QStringLiteral("b"))}, "%@ und b"},
      {"100 %% sicher", {}, "100 % sicher"},
      {"ohne Wert: %@", {}, "ohne Wert: %@"},
      {"%lld", {QVariant(2.6)}, "3"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(Texte::fuelle(QString::fromUtf8(f.muster), f.werte), QString::fromUtf8(f.ergebnis)) << f.muster;
}

TEST(Texte, GrossNachUnicode) {
  EXPECT_EQ(Texte::gross(QStringLiteral("Weiterschauen")), QStringLiteral("WEITERSCHAUEN"));
  EXPECT_EQ(Texte::gross(QStringLiteral("Straße")), QStringLiteral("STRASSE"));
}

}  // namespace
}  // namespace mavo::ui
