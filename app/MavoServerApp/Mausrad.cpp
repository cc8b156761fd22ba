// Shift with the wheel: the window gets the same turn as a sideways one, before its items see it.
#include "MavoServerApp/Mausrad.hpp"

#include <QCoreApplication>
#include <QWheelEvent>

namespace mavo::app {

Mausrad::Mausrad(QObject* eltern) : QObject(eltern) {
  QCoreApplication::instance()->installEventFilter(this);
}

Mausrad::~Mausrad() {
  if (auto* anwendung = QCoreApplication::instance()) anwendung->removeEventFilter(this);
}

bool Mausrad::eventFilter(QObject* ziel, QEvent* ereignis) {
  if (ereignis->type() != QEvent::Wheel || !ziel->isWindowType()) return false;
  auto* rad = static_cast<QWheelEvent*>(ereignis);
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
  QCoreApplication::sendEvent(ziel, &quer);
  rad->setAccepted(quer.isAccepted());
  return true;
}

}  // namespace mavo::app
