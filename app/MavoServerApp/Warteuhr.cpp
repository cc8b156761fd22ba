// The pane's real-time wait.
#include "MavoServerApp/Warteuhr.hpp"

namespace mavo::app {

Warteuhr::Warteuhr(QObject* eltern) : QObject(eltern) {
  zeitgeber_.setSingleShot(true);
  zeitgeber_.setTimerType(Qt::PreciseTimer);
  connect(&zeitgeber_, &QTimer::timeout, this, [this] {
    emit laeuftChanged();
    emit abgelaufen();
  });
}

void Warteuhr::setzeIntervall(int ms) {
  if (ms == zeitgeber_.interval()) return;
  zeitgeber_.setInterval(ms);
  emit intervallChanged();
}

void Warteuhr::starte() {
  const bool vorher = zeitgeber_.isActive();
  zeitgeber_.start();
  if (!vorher) emit laeuftChanged();
}

void Warteuhr::halte() {
  if (!zeitgeber_.isActive()) return;
  zeitgeber_.stop();
  emit laeuftChanged();
}

}  // namespace mavo::app
