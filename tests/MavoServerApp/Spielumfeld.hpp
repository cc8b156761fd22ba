// The player tests' surroundings: the client model (connected to the stand-in service, or in device mode)
// with its adaptor in place, a QML engine, the title detail in a window of its own, and the player window
// it opens. Pressing works through the mouse, as a user would. Beside it the waits the player tests share.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "MavoClient/AppModel.hpp"
#include "MavoServerApp/Abspielsteuerung.hpp"
#include "MavoServerApp/Titelsteuerung.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Titeldienst.hpp"
#include "MavoUI/Videoflaeche.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MAVO_MIT_SANITIZER 1
#endif
#endif

// Decoding and drawing through Mesa's software driver under the sanitizers outlasts the tests' time; the
// plain run plays the films, and the window's rules run under the sanitizers in their own tests.
#ifdef MAVO_MIT_SANITIZER
#define MAVO_NUR_OHNE_SANITIZER() GTEST_SKIP() << "nur ohne Sanitizer"
#else
#define MAVO_NUR_OHNE_SANITIZER() \
  do {                            \
  } while (0)
#endif

namespace mavo::app::test {

// How long a wait may take before a test gives up (a loaded machine, the sanitizer build).
inline constexpr int geduld = mavo::test::geduldMs;

class Spielumfeld {
 public:
  Spielumfeld() {
    ui::AppModellAdapter::setzeInstanz(&adapter);
    ui::setzeTiteldienst(nullptr);
  }
  ~Spielumfeld() {
    delete detail_;
    ui::AppModellAdapter::setzeInstanz(nullptr);
  }

  // Data and cache (the device catalogue among them) in a folder of the test's own.
  std::filesystem::path ordner = mavo::test::frischerOrdner("spielumfeld");
  client::AppModel modell{
      {.ausfuehrer = ui::hauptausfuehrer(), .umgebung = [o = ordner](const std::string& name) {
         if (name == "XDG_DATA_HOME") return std::optional<std::string>((o / "data").string());
         if (name == "XDG_CACHE_HOME") return std::optional<std::string>((o / "cache").string());
         return plattform::prozessumgebung()(name);
       }}};
  ui::AppModellAdapter adapter{modell};
  QQmlEngine engine;

  // The detail page of the item in a window of 1200×900; waits until its three loads are applied.
  QQuickWindow* zeigeDetail(const std::string& mediaID) {
    QQmlComponent komponente(&engine);
    komponente.setData(R"(import QtQuick
import QtQuick.Window
import Mavo.Server
Window {
    width: 1200; height: 900; visible: true
    property alias seite: seite
    DetailView { id: seite; anchors.fill: parent }
})",
                       QUrl(QStringLiteral("qrc:/spielumfeld/Detailfenster.qml")));
    detail_ = qobject_cast<QQuickWindow*>(komponente.createWithInitialProperties({}));
    EXPECT_TRUE(detail_) << komponente.errorString().toStdString();
    if (!detail_) return nullptr;
    detail_->property("seite").value<QObject*>()->setProperty("mediaID", QString::fromStdString(mediaID));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(detail_));
    return detail_;
  }

  QQuickItem* imDetail(const char* name) const {
    return detail_ ? detail_->findChild<QQuickItem*>(name) : nullptr;
  }

  // What the detail does besides drawing.
  Titelsteuerung* titelsteuerung() const {
    auto* seite = detail_ ? detail_->property("seite").value<QObject*>() : nullptr;
    return seite ? seite->property("steuerung").value<Titelsteuerung*>() : nullptr;
  }

  // Presses "Abspielen" with the mouse once the page shows it; gives the player window that opens.
  QQuickWindow* spieleAb() {
    QQuickItem* knopf = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          knopf = imDetail("abspielen");
          return knopf && knopf->isVisible() && knopf->width() > 0;
        },
        geduld));
    if (!knopf) return nullptr;
    // Taken just before the click, which the page receives in the place it stands now.
    const auto mitte = knopf->mapToScene(QPointF(knopf->width() / 2, knopf->height() / 2)).toPoint();
    QTest::mouseClick(detail_, Qt::LeftButton, {}, mitte);
    QQuickWindow* spieler = nullptr;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          spieler = spielerfenster();
          return spieler != nullptr;
        },
        geduld))
        << "kein Spielerfenster";
    if (spieler) EXPECT_TRUE(QTest::qWaitForWindowExposed(spieler));
    return spieler;
  }

  static QQuickWindow* spielerfenster() {
    for (auto* w : QGuiApplication::topLevelWindows())
      if (w->objectName() == QStringLiteral("PlayerView") && w->isVisible())
        return qobject_cast<QQuickWindow*>(w);
    return nullptr;
  }

  // Player windows made, shown or not.
  static int spielerfensterZahl() {
    int n = 0;
    for (auto* w : QGuiApplication::topLevelWindows())
      if (w->objectName() == QStringLiteral("PlayerView")) ++n;
    return n;
  }

  static Abspielsteuerung* steuerung(QQuickWindow& fenster) {
    return fenster.property("steuerung").value<Abspielsteuerung*>();
  }

  static bool sichtbar(QQuickWindow& fenster, const char* name) {
    auto* item = fenster.findChild<QQuickItem*>(name);
    return item && item->isVisible();
  }

  // Presses "Fertig" with the mouse.
  static void fertig(QQuickWindow& fenster) {
    auto* knopf = fenster.findChild<QQuickItem*>("fertig");
    ASSERT_TRUE(knopf);
    const auto mitte = knopf->mapToScene(QPointF(knopf->width() / 2, knopf->height() / 2)).toPoint();
    QTest::mouseClick(&fenster, Qt::LeftButton, {}, mitte);
  }

 private:
  QPointer<QQuickWindow> detail_;
};

// Waits until the player plays and draws: the status line gone, frames counted.
inline void warteAufsBild(QPointer<QQuickWindow>& fenster, long bilderVorher) {
  ASSERT_TRUE(fenster);
  QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
  ASSERT_TRUE(s);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !s || (!s->hatMeldung() && ui::Videoflaeche::gezeichneteBilder() > bilderVorher); },
      geduld));
  ASSERT_TRUE(s) << "the window closed before it played";
}

// The player's position now, in seconds (-1 without one).
inline double stelle(QPointer<QQuickWindow>& fenster) {
  auto* s = fenster ? Spielumfeld::steuerung(*fenster) : nullptr;
  if (!s || !s->koordinator()) return -1;
  return s->koordinator()->player().zeit().value_or(-1);
}

// Waits until the position has gone past `ueber`; whether it did while the window stayed.
inline bool laeuftUeber(QPointer<QQuickWindow>& fenster, double ueber) {
  return QTest::qWaitFor([&] { return !fenster || stelle(fenster) > ueber; }, geduld) && fenster;
}

// The picture surface of a window, with its own frame count.
inline ui::Videoflaeche* flaecheIn(QQuickWindow& fenster, const char* name) {
  return fenster.findChild<ui::Videoflaeche*>(name);
}

// Waits until that surface has drawn `anzahl` more frames.
inline bool zeichnetWeiter(ui::Videoflaeche* flaeche, long anzahl) {
  if (!flaeche) return false;
  const long vorher = flaeche->bilder();
  QPointer<ui::Videoflaeche> f = flaeche;
  return QTest::qWaitFor([&] { return !f || f->bilder() >= vorher + anzahl; }, geduld) && f;
}

}  // namespace mavo::app::test
