// The program's keys: a filter over the application's key presses, before any window's own items see them.
#include "MavoServerApp/Tastenkuerzel.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWindow>

namespace mavo::app {

Tastenkuerzel::Tastenkuerzel(QObject* eltern) : QObject(eltern) {
  QCoreApplication::instance()->installEventFilter(this);
}

Tastenkuerzel::~Tastenkuerzel() {
  if (auto* anwendung = QCoreApplication::instance()) anwendung->removeEventFilter(this);
}

bool Tastenkuerzel::eventFilter(QObject* ziel, QEvent* ereignis) {
  // A key press reaches the window first, then its items: the window is the one in front.
  if (ereignis->type() != QEvent::KeyPress || !ziel->isWindowType()) return false;
  const auto* taste = static_cast<QKeyEvent*>(ereignis);
  if (taste->matches(QKeySequence::Close)) {
    // Queued: the window may go while closing, and this event is still on its way to it.
    QMetaObject::invokeMethod(ziel, [fenster = static_cast<QWindow*>(ziel)] { fenster->close(); },
                              Qt::QueuedConnection);
    return true;
  }
  if (taste->matches(QKeySequence::Quit)) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
  }
  return false;
}

}  // namespace mavo::app
