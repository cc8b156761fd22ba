// The subtitle-key form's rules: the answer texts, the button's condition, answers without a model, and
// keys that never reach standard error, with every logging category of Qt switched on.
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>
#include <string>

#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoUI/FakeModell.hpp"
#include "MavoUI/Kontext.hpp"
#include "MavoUI/UntertitelZugang.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

// Drives UntertitelZugang from its plain text rules up to the real QML view. The first two tests
// call static functions, the third works with no model set, and the last two place a FakeModell in
// Kontext and prepare its answers. Those answers arrive through the event loop, so the tests wait
// on the fake's counters before they check. The language is fixed to German because the expected
// texts are German.
class UntertitelZugangTest : public ::testing::Test {
 protected:
  void SetUp() override { plattform::katalog().setzeSprachen({"de"}); }
  void TearDown() override {
    // Kontext is handed the address of a fake that is local to a test body, so the setting must
    // not carry over into the next test.
    Kontext::setzeModell(nullptr);
    plattform::katalog().folgeUmgebung();
  }
};

TEST_F(UntertitelZugangTest, Rueckmeldung) {
  struct Fall {
    const char* antwort;
    QString anbieter;
    QString text;
  };
  // Answers are compared exactly. "Abgelegt" with a capital and "abgelegt " with a trailing blank
  // both count as failed, as does an empty answer, so an unknown reply is never shown as success.
  for (const auto& f : {
           Fall{"abgelegt", QStringLiteral("SubDL"), QStringLiteral("Der Schlüssel ist hinterlegt.")},
           Fall{"abgelehnt", QStringLiteral("SubDL"), QStringLiteral("SubDL hat den Schlüssel abgelehnt.")},
           Fall{"abgelehnt", QStringLiteral("OpenSubtitles"),
                QStringLiteral("OpenSubtitles hat den Schlüssel abgelehnt.")},
           Fall{"fehlgeschlagen", QStringLiteral("SubDL"),
                QStringLiteral("Der Schlüssel konnte nicht hinterlegt werden.")},
           Fall{"Abgelegt", QStringLiteral("SubDL"),
                QStringLiteral("Der Schlüssel konnte nicht hinterlegt werden.")},
           Fall{"abgelegt ", QStringLiteral("SubDL"),
                QStringLiteral("Der Schlüssel konnte nicht hinterlegt werden.")},
           Fall{"", QStringLiteral("SubDL"), QStringLiteral("Der Schlüssel konnte nicht hinterlegt werden.")},
       })
    EXPECT_EQ(UntertitelZugang::rueckmeldung(f.antwort, f.anbieter), f.text) << f.antwort;
  // A provider name is filled in once, never read as a placeholder itself.
  EXPECT_EQ(UntertitelZugang::rueckmeldung("abgelehnt", QStringLiteral("%@")),
            QStringLiteral("%@ hat den Schlüssel abgelehnt."));
}

TEST_F(UntertitelZugangTest, KnopfBereit) {
  // Blanks, tabs and the no-break space are trimmed before the check for emptiness, so a field
  // holding only these leaves the button off.
  for (const auto& [text, bereit] : std::initializer_list<std::pair<QString, bool>>{
           {QString(), false},
           {QStringLiteral("   "), false},
           {QStringLiteral(" \t "), false},
           {QStringLiteral("\u00a0"), false},
           {QStringLiteral(" k1 "), true},
           {QStringLiteral("\n"), true},  // line breaks are not trimmed by this test
       })
    EXPECT_EQ(UntertitelZugang::eingabeBereit(text), bereit) << text.toStdString();
}

TEST_F(UntertitelZugangTest, OhneModellFehlgeschlagen) {
  UntertitelZugang zugang;
  zugang.setzeSubdl(QStringLiteral("k"));
  // Without a model the failure is set before the call returns, so no waiting is needed. The typed
  // key stays in the field and can be sent again.
  zugang.hinterlegeSubDL();
  EXPECT_EQ(zugang.standSubDL(), QStringLiteral("Der Schlüssel konnte nicht hinterlegt werden."));
  EXPECT_EQ(zugang.subdl(), QStringLiteral("k"));
  EXPECT_FALSE(zugang.einstellungen().has_value());
  EXPECT_EQ(zugang.statuszeile(), QStringLiteral("Für die Suche nach Untertiteln fehlt noch ein Schlüssel."));
}

TEST_F(UntertitelZugangTest, LadenErsetztAuchDurchNichts) {
  test::FakeModell fake;
  Kontext::setzeModell(&fake);
  // Only one answer is prepared although lade() is called twice; the second call finds none and so
  // plays the failed load.
  fake.antworte(QStringLiteral("librarySettings"), QVariantMap{{QStringLiteral("hasOpenSubtitlesKey"), true},
                                                               {QStringLiteral("hasSubDLKey"), false}});
  UntertitelZugang zugang;
  zugang.lade();
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.beantwortet() == 1; }, test::geduldMs));
  EXPECT_TRUE(zugang.osHinterlegt());
  EXPECT_FALSE(zugang.subdlHinterlegt());
  zugang.lade();  // the failed load: none, the earlier value is not kept
  ASSERT_TRUE(QTest::qWaitFor([&] { return fake.beantwortet() == 2; }, test::geduldMs));
  EXPECT_FALSE(zugang.einstellungen().has_value());
  EXPECT_FALSE(zugang.osHinterlegt());
}

TEST_F(UntertitelZugangTest, SchluesselNieInDerFehlerausgabe) {
  const QString schluessel = QStringLiteral("geheim-7d1f0c-schluessel");
  test::FakeModell fake;
  Kontext::setzeModell(&fake);
  // One answer for each of the three rounds below, so the refused, the failed and the stored
  // outcome all run while the output is captured.
  fake.antworte(QStringLiteral("storeOpenSubtitlesKey"), QStringLiteral("abgelehnt"));
  fake.antworte(QStringLiteral("storeOpenSubtitlesKey"), QStringLiteral("fehlgeschlagen"));
  fake.antworte(QStringLiteral("storeOpenSubtitlesKey"), QStringLiteral("abgelegt"));
  fake.antworte(QStringLiteral("storeSubDLKey"), QStringLiteral("abgelegt"));

  // Switches on debug categories that are normally silent, as a key could show up there too. The
  // empty rules further down undo this for later tests.
  QLoggingCategory::setFilterRules(QStringLiteral("*=true"));
  // The capture begins before the engine exists and ends after the inner block has destroyed
  // window, view and engine, so messages from setting up and tearing down are searched as well.
  testing::internal::CaptureStderr();
  {
    QQmlEngine engine;
    QQmlComponent komponente(&engine);
    komponente.setData("import QtQuick\nimport Mavo.UI\nUntertitelZugangView { width: 400 }", QUrl());
    std::unique_ptr<QObject> objekt(komponente.create());
    ASSERT_TRUE(objekt) << komponente.errorString().toStdString();
    QQuickWindow fenster;
    fenster.resize(500, 500);
    auto* ansicht = qobject_cast<QQuickItem*>(objekt.get());
    ansicht->setParentItem(fenster.contentItem());
    fenster.show();
    auto* zugang = objekt->findChild<UntertitelZugang*>();
    ASSERT_NE(zugang, nullptr);
    for (int i = 0; i < 3; ++i) {
      zugang->setzeOpensubtitles(schluessel);
      zugang->hinterlegeOpenSubtitles();
      // The view loads the settings once when it is created and once more after each attempt to
      // store. In the first round (i = 0) the count therefore reaches 2, in the last round 4.
      ASSERT_TRUE(QTest::qWaitFor([&] { return fake.zaehle(QStringLiteral("librarySettings")) == 2 + i; },
                                  test::geduldMs));
    }
    zugang->setzeSubdl(schluessel);
    zugang->hinterlegeSubDL();
    QTest::qWait(100);
    // Forces a rendered frame, so that what drawing logs is captured too.
    fenster.grabWindow();
    EXPECT_EQ(fake.zaehle(QStringLiteral("storeOpenSubtitlesKey")), 3);
    // Shows that the key did travel to the model; otherwise its absence from the output would
    // prove nothing. Call 0 is the load at creation, call 1 the first attempt to store.
    EXPECT_EQ(fake.aufrufe().at(1).toMap().value(QStringLiteral("argumente")).toList().at(0).toString(),
              schluessel);
  }
  const std::string fehlerausgabe = testing::internal::GetCapturedStderr();
  QLoggingCategory::setFilterRules(QString());
  EXPECT_FALSE(fehlerausgabe.empty());  // the categories did write
  EXPECT_EQ(fehlerausgabe.find(schluessel.toStdString()), std::string::npos);
  // The first part of the key alone must not appear either, which catches a key that was logged
  // shortened.
  EXPECT_EQ(fehlerausgabe.find("geheim"), std::string::npos);
}

}  // namespace
}  // namespace mavo::ui
