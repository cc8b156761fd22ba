// The program's keys and its Shift with the wheel: a filter over the application's key presses and wheel
// turns, before any window's own items see them.
#include "MavoServerApp/Tastenkuerzel.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWheelEvent>
#include <QWindow>

namespace mavo::app {

namespace {

// Shift with the wheel: the window gets the same turn as a sideways one.
bool querGedreht(QObject* fenster, QWheelEvent* rad) {
  // Only an upright turn: one that has a sideways part already goes where it should (and so does the
  // event sent below, which passes this filter again).
  if (!(rad->modifiers() & Qt::ShiftModifier) || rad->angleDelta().x() != 0 || rad->pixelDelta().x() != 0 ||
      (rad->angleDelta().y() == 0 && rad->pixelDelta().y() == 0))
    return false;
  QWheelEvent quer(rad->position(), rad->globalPosition(), rad->pixelDelta().transposed(),
                   rad->angleDelta().transposed(), rad->buttons(), rad->modifiers(), rad->phase(),
                   rad->inverted(), rad->source(), rad->pointingDevice());
  // Flickables measure the speed of turning by it.
  quer.setTimestamp(rad->timestamp());
  QCoreApplication::sendEvent(fenster, &quer);
  rad->setAccepted(quer.isAccepted());
  return true;
}

}  // namespace

Tastenkuerzel::Tastenkuerzel(QObject* eltern) : QObject(eltern) {
  QCoreApplication::instance()->installEventFilter(this);
}

Tastenkuerzel::~Tastenkuerzel() {
  if (auto* anwendung = QCoreApplication::instance()) anwendung->removeEventFilter(this);
}

bool Tastenkuerzel::eventFilter(QObject* ziel, QEvent* ereignis) {
  // A key press or a turn reaches the window first, then its items: the window is the one in front.
  if (!ziel->isWindowType()) return false;
  if (ereignis->type() == QEvent::Wheel) return querGedreht(ziel, static_cast<QWheelEvent*>(ereignis));
  if (ereignis->type() != QEvent::KeyPress) return false;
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
