// Bringing the main window up on the test's X server (1280×1024, no window manager: a frame is its
// content): which window is taken, the size fix with centring, the minimum size, and the window log's view
// of live windows.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <memory>
#include <string>

#include "MavoServerApp/Fensterprotokoll.hpp"
#include "MavoServerApp/Fensterwart.hpp"

namespace mavo::app {
namespace {

// Opens live windows and checks which one Fensterwart picks, what size and place it gets, and what
// the log says of it. The helper waits for exposure, so a test acts on a window that is already on
// screen. The windows belong to the test that opened them and go with it, which matters because
// richteHer and protokolliereFenster are given no window and find theirs among those that exist.
std::unique_ptr<QWindow> fenster(QRect geometrie, Qt::WindowFlags flags = Qt::Window) {
  auto f = std::make_unique<QWindow>();
  f->setFlags(flags);
  f->setGeometry(geometrie);
  f->show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  return f;
}

// Waits for the window system to report the geometry.
bool hat(const QWindow& f, QRect erwartet) {
  return QTest::qWaitFor([&] { return f.frameGeometry() == erwartet; }, 60000);
}

TEST(Fensterwart, ZuKleinesFensterWirdGenau900Mal620UndMittig) {
  // The width is one short of 900 while the height is ample, yet the height shrinks to 620 too.
  // Centred on 1280×1024 that gives x = (1280 − 900) / 2 = 190 and y = (1024 − 620) / 2 = 202.
  auto f = fenster({20, 30, 899, 800});
  Fensterwart(false).richteHer();
  EXPECT_TRUE(hat(*f, {190, 202, 900, 620}))
      << f->frameGeometry().x() << "," << f->frameGeometry().y() << " " << f->width() << "x" << f->height();
}

TEST(Fensterwart, NurZuNiedrigesFensterBekommtBeideMasse) {
  // The reverse case: 619 is one short of 620, and the ample width of 1200 falls to 900.
  auto f = fenster({0, 0, 1200, 619});
  Fensterwart(false).richteHer();
  EXPECT_TRUE(hat(*f, {190, 202, 900, 620}));
}

TEST(Fensterwart, PassendesFensterKommtNurNachVorn) {
  // Exactly 900×620 is the limit and still counts as fitting.
  auto f = fenster({10, 20, 900, 620});
  Fensterwart(false).richteHer();
  // A wait for the expected geometry would be met at once, so a fixed pause gives an unwanted move
  // time to show.
  QTest::qWait(200);
  EXPECT_EQ(f->frameGeometry(), QRect(10, 20, 900, 620));
}

TEST(Fensterwart, WerkzeugfensterUndRahmenloseWerdenNieGenommen) {
  auto werkzeug = fenster({0, 0, 300, 200}, Qt::Tool);
  auto rahmenlos = fenster({0, 0, 310, 200}, Qt::Window | Qt::FramelessWindowHint);
  // With no candidate the answer is null, and richteHer must then leave both windows alone.
  EXPECT_EQ(Fensterwart::hauptfenster(), nullptr);
  Fensterwart(false).richteHer();
  QTest::qWait(200);
  EXPECT_EQ(werkzeug->size(), QSize(300, 200));
  EXPECT_EQ(rahmenlos->size(), QSize(310, 200));

  auto normal = fenster({0, 0, 320, 200});
  EXPECT_EQ(Fensterwart::hauptfenster(), normal.get());
  Fensterwart(false).richteHer();
  EXPECT_TRUE(hat(*normal, {190, 202, 900, 620}));
  EXPECT_EQ(werkzeug->size(), QSize(300, 200));
}

TEST(Fensterwart, MindestgroesseHaeltAuchGegenFremdeVerkleinerung) {
  auto f = fenster({0, 0, 1100, 760});
  f->setMinimumSize({860, 560});
  // A QWindow's minimum size is a hint to the window manager, and none runs here, so
  // halteMindestgroesse has to restore it.
  halteMindestgroesse(*f);
  f->resize(700, 400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->size() == QSize(860, 560); }, 120000))
      << f->width() << "x" << f->height();
  // Each dimension is held separately: 1000 stays, 400 rises to 560.
  f->resize(1000, 400);
  EXPECT_TRUE(QTest::qWaitFor([&] { return f->size() == QSize(1000, 560); }, 120000));
}

TEST(Fensterprotokoll, EbenenUndKannMainLebenderFenster) {
  struct Fall {
    Qt::WindowFlags flags;
    int ebene;
    bool kannMain;
  };
  // In Qt the dialog, tool, popup and tooltip types contain the Qt::Window bit, so testing that
  // bit alone would not tell these rows apart. Lacking a frame or bypassing the window manager
  // costs kannMain but leaves Ebene at 0.
  const Fall faelle[] = {
      {Qt::Window, 0, true},
      {Qt::Dialog, 0, false},
      {Qt::Tool, 3, false},
      {Qt::Popup, 101, false},
      {Qt::ToolTip, 101, false},
      {Qt::Window | Qt::FramelessWindowHint, 0, false},
      {Qt::Window | Qt::BypassWindowManagerHint, 0, false},
  };
  for (const auto& fall : faelle) {
    // The window is never shown, so both answers have to come from its flags.
    QWindow w;
    w.setFlags(fall.flags);
    EXPECT_EQ(ebene(w), fall.ebene) << fall.flags;
    EXPECT_EQ(kannMain(w), fall.kannMain) << fall.flags;
  }
}

TEST(Fensterprotokoll, EineZeileJeFensterMitSchirmUndSichtbarkeit) {
  auto sichtbar = fenster({40, 50, 400, 300});
  QWindow versteckt;
  versteckt.setGeometry(0, 0, 100, 100);
  testing::internal::CaptureStderr();
  protokolliereFenster();
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_NE(text.find("Fenster: QWindow (40.0, 50.0, 400.0, 300.0) Ebene 0 Nummer " +
                      std::to_string(sichtbar->winId()) + " Schirm "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("kannMain true sichtbar true\n"), std::string::npos) << text;
  // A window never shown has no native window yet: number 0, not shown.
  EXPECT_NE(text.find("Fenster: QWindow (0.0, 0.0, 100.0, 100.0) Ebene 0 Nummer 0 Schirm "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("kannMain true sichtbar false\n"), std::string::npos) << text;
  // Hidden windows count as well, since topLevelWindows lists them too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
            static_cast<long>(QGuiApplication::topLevelWindows().size()));
}

}  // namespace
}  // namespace mavo::app
