// Turns every message of the QML engine in a Qt test binary into a failure of the test that was running
// (GoogleTest: ADD_FAILURE; Qt Quick Test: the current test function fails), with the message. A message
// outside any test fails the binary at its end. Header only: the shared support library has no Qt.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QQmlError>
#include <QString>
#include <QThread>
#include <QtGlobal>
#include <QtTest/qtestcase.h>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "support/QmlWarnungen.hpp"

namespace mavo::test::qml {

enum class Testart { googleTest, quickTest };

namespace detail {

inline QtMessageHandler& weiter() {
  static QtMessageHandler h = nullptr;
  return h;
}
inline Testart& art() {
  static Testart a = Testart::googleTest;
  return a;
}
inline std::atomic<int>& ausserhalb() {
  static std::atomic<int> n{0};
  return n;
}

inline void melde(const QString& text) {
  const QByteArray meldung = "QML-Warnung: " + text.toUtf8();
  const bool imHauptfaden = QCoreApplication::instance() &&
                            QThread::currentThread() == QCoreApplication::instance()->thread();
  if (art() == Testart::googleTest) {
    ADD_FAILURE() << meldung.constData();
  } else if (imHauptfaden && QTest::currentTestFunction()) {
    QTest::qFail(meldung.constData(), __FILE__, __LINE__);
  } else {
    ++ausserhalb();
    std::fprintf(stderr, "FAIL!  : %s (außerhalb eines Testfalls)\n", meldung.constData());
  }
}

inline bool vomQmlMotor(const QMessageLogContext& kontext, const QString& text) {
  const QByteArray kategorie = kontext.category ? QByteArray(kontext.category) : QByteArray();
  if (kategorie == "qml" || kategorie == "js" || kategorie.startsWith("qt.qml")) return true;
  return istQmlWarnung(text.toStdString());
}

inline void behandle(QtMsgType typ, const QMessageLogContext& kontext, const QString& text) {
  // Qt Test's own handler hands messages back to the one it replaced once its logging has stopped; this
  // handler may have been put in front of it again meanwhile.
  static thread_local bool drin = false;
  if (drin) {
    qt_message_output(typ, kontext, text);
    return;
  }
  drin = true;
  if (auto w = weiter()) {
    w(typ, kontext, text);
  } else {
    qt_message_output(typ, kontext, text);
  }
  drin = false;
  if (typ != QtDebugMsg && typ != QtInfoMsg && vomQmlMotor(kontext, text)) melde(text);
}

inline void setzeVorn() {
  const QtMessageHandler vorher = qInstallMessageHandler(&behandle);
  if (vorher != &behandle) weiter() = vorher;
}

// Qt Quick Test puts its own message handler in place when a file's first test case starts; every event
// puts this one in front of it again.
class Vorposten : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent*) override {
    setzeVorn();
    return false;
  }
};

}  // namespace detail

// Installs the check once, for the whole binary.
inline void wache(Testart art) {
  static std::once_flag einmal;
  std::call_once(einmal, [art] {
    detail::art() = art;
    detail::setzeVorn();
    if (art == Testart::quickTest && QCoreApplication::instance())
      QCoreApplication::instance()->installEventFilter(new detail::Vorposten(QCoreApplication::instance()));
  });
}

// Qt Quick Test: the engine's own warnings (errors in bindings, handlers and functions, binding and polish
// loops, failed assignments) reach the check directly, whichever message handler is in place.
inline void wache(QQmlEngine* motor) {
  wache(Testart::quickTest);
  motor->setOutputWarningsToStandardError(false);
  QObject::connect(motor, &QQmlEngine::warnings, motor, [](const QList<QQmlError>& fehler) {
    for (const auto& f : fehler) detail::melde(f.toString());
  });
}

// How many QML messages came while no test function ran; a Quick test binary fails when there were any.
inline int ausserhalbVonTests() {
  return detail::ausserhalb().load();
}

}  // namespace mavo::test::qml
