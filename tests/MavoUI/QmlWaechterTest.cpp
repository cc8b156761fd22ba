// The check that turns QML engine messages into test failures: which lines count, and that a QML error in a
// GoogleTest case fails it with the message.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <memory>

#include "support/QmlWarnungen.hpp"

namespace {

TEST(QmlWarnungen, WelcheZeilenZaehlen) {
  struct Fall {
    const char* zeile;
    bool warnung;
  };
  // The start of a line does not decide alone: the QQuickItem line names neither a file nor QML
  // and still counts, while the QStandardPaths line, also from Qt, does not.
  const Fall faelle[] = {
      {"qrc:/qt/qml/Mavo/Server/qml/Mediathek/ZeilenView.qml:126: ReferenceError: liste is not defined",
       true},
      {"file:///p/DetailView.qml:93:5: QML GridLayout: Polish loop detected", true},
      {"QML Rectangle: Binding loop detected for property \"width\"", true},
      {"qml: TypeError: Property 'ladeUntertitelNeu' of object Steuerung(0x1) is not a function", true},
      {"<Unknown File>: Cannot assign to non-existent property \"farbe\"", true},
      {"QQuickItem::polish: polish loop detected", true},
      {"Fenster: Hauptfenster (0, 0, 1100, 760) Ebene 0", false},
      {"[  PASSED  ] 3 tests.", false},
      {"QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'", false},
      {"", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(mavo::test::istQmlWarnung(f.zeile), f.warnung) << f.zeile;
  // A text of several lines is split, and the lines that count come back whole and in their order.
  EXPECT_EQ(mavo::test::qmlWarnungen("a\nx.qml:3: TypeError: y\nb\nz.qml:4: ReferenceError: q"),
            (std::vector<std::string>{"x.qml:3: TypeError: y", "z.qml:4: ReferenceError: q"}));
}

void ladeMitReferenzfehler() {
  QQmlEngine motor;
  QQmlComponent teil(&motor);
  // The URL only gives the component a name for its messages; the source is the string. The
  // unknown name is looked up when onCompleted runs, so compiling succeeds and the error comes
  // during create.
  teil.setData("import QtQuick\nItem { Component.onCompleted: width = gibtsNicht.breite }",
               QUrl(QStringLiteral("file:///waechter/Fehler.qml")));
  // Declared last, the object is destroyed before its component and engine.
  std::unique_ptr<QObject> objekt(teil.create());
}

TEST(QmlWaechter, EinReferenzfehlerLaesstDenTestScheitern) {
  // The macro wants exactly one nonfatal failure with this text from the call itself, so the
  // failure has to be recorded while the function runs, not when the test ends.
  EXPECT_NONFATAL_FAILURE(ladeMitReferenzfehler(), "ReferenceError: gibtsNicht is not defined");
}

}  // namespace
