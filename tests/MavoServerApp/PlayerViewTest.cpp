// The player window on this test's own X server with Mesa's software OpenGL: a real libmpv core drawing
// into the window, the start-up watch, reports while playing and on closing, and no player left behind.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoServerApp/Abspielsteuerung.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Videoflaeche.hpp"
#include "Titeldienstattrappe.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"

namespace mavo::app {
namespace {

const std::string filmID(64, 'a');

model::MediaItem film(double dauer) {
  model::MediaItem i;
  i.id = model::MediaID(filmID);
  i.volumeName = "Filme";
  i.relativePath = "Testbild.mp4";
  i.metadata.title = "Testbild";
  model::MediaStreams s;
  s.duration = dauer;
  i.streams = s;
  return i;
}

std::filesystem::path testfilm() {
  return mavo::test::medienDatei(
      "spieler-30s.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=30", "-f", "lavfi",
                          "-i", "sine=frequency=440:duration=30", "-c:v", "libx264", "-preset", "veryfast",
                          "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart"});
}

// The model with items, its adaptor and the stand-in service, put in place for the window's QML.
struct Umfeld {
  client::AppModel modell{{.ausfuehrer = ui::hauptausfuehrer()}};
  ui::AppModellAdapter adapter{modell};
  test::Titeldienstattrappe dienst;
  QQmlEngine engine;

  explicit Umfeld(std::vector<model::MediaItem> items) {
    modell.items.set(client::Geteilt(std::move(items)));
    ui::AppModellAdapter::setzeInstanz(&adapter);
    ui::setzeTiteldienst(&dienst);
  }
  ~Umfeld() {
    ui::setzeTiteldienst(nullptr);
    ui::AppModellAdapter::setzeInstanz(nullptr);
  }

  QQuickWindow* oeffne(const std::string& mediaID, const std::string& url, double startAt) {
    QQmlComponent komponente(
        &engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Mavo/Server/qml/Spieler/PlayerView.qml")));
    auto* fenster = qobject_cast<QQuickWindow*>(
        komponente.createWithInitialProperties({{"mediaID", QString::fromStdString(mediaID)},
                                                {"url", QString::fromStdString(url)},
                                                {"startAt", startAt}}));
    EXPECT_TRUE(fenster) << komponente.errorString().toStdString();
    // As a window made by the detail's QML: it destroys itself on closing.
    if (fenster) QQmlEngine::setObjectOwnership(fenster, QQmlEngine::JavaScriptOwnership);
    if (fenster) fenster->show();
    return fenster;
  }
};

Abspielsteuerung* steuerung(QQuickWindow& fenster) {
  return fenster.property("steuerung").value<Abspielsteuerung*>();
}

bool sichtbar(QQuickWindow& fenster, const char* name) {
  auto* item = fenster.contentItem()->findChild<QQuickItem*>(name);
  return item && item->isVisible();
}

TEST(PlayerView, SpieltDenFilmZeichnetBilderUndBerichtetBeimSchliessen) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Decoding and drawing through Mesa's software driver under the sanitizers outlasts the test's time; the
  // plain run plays the film, and the window's rules run under the sanitizers in their own tests.
  GTEST_SKIP() << "nur ohne Sanitizer";
#endif
#endif
  mavo::test::Medienserver server;
  server.biete("stream/" + filmID, testfilm());
  Umfeld umfeld({film(30)});
  const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();

  QPointer<QQuickWindow> fenster = umfeld.oeffne(filmID, server.url("stream/" + filmID), 0);
  ASSERT_TRUE(fenster);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fenster));
  EXPECT_GE(fenster->width(), 900);
  EXPECT_GE(fenster->height(), 520);
  QPointer<Abspielsteuerung> s = steuerung(*fenster);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->bereit());

  // Playing: the status line goes and frames arrive.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !s || (!s->hatMeldung() && ui::Videoflaeche::gezeichneteBilder() > bilderVorher); }, 60000));
  ASSERT_TRUE(s) << "the window closed before it played";
  EXPECT_FALSE(sichtbar(*fenster, "statuszeile"));
  QTest::qWait(3000);
  const QImage aufnahme = fenster->grabWindow();
  aufnahme.save(QString::fromStdString((mavo::test::arbeitsordner() / "playerview.png").string()));
  const QColor mitte = aufnahme.pixelColor(aufnahme.width() / 2, aufnahme.height() / 2);
  EXPECT_GT(mitte.red() + mitte.green() + mitte.blue(), 60) << mitte.name().toStdString();
  EXPECT_EQ(ui::Videoflaeche::lebende(), 1);

  // The coordinator publishes about every 5 s; each publication is reported.
  ASSERT_TRUE(QTest::qWaitFor([&] { return umfeld.dienst.berichte.size() >= 1; }, 15000));
  const auto berichteVorher = umfeld.dienst.berichte.size();

  QTest::mouseClick(fenster, Qt::LeftButton, {}, QPoint(40, 28));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, 5000));
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return umfeld.dienst.zahl("refreshContinueWatching") == 1; }, 5000));
  EXPECT_GT(umfeld.dienst.berichte.size(), berichteVorher);
  EXPECT_EQ(umfeld.dienst.aufrufe.back(), "refreshContinueWatching");
  for (const auto& b : umfeld.dienst.berichte) {
    EXPECT_GT(b.position, 0);
    EXPECT_NEAR(b.duration, 30, 0.5);
  }
}

}  // namespace
}  // namespace mavo::app
