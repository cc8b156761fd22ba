// The Qt event loop as an executor, and the interface's clock.
#include "MavoUI/Hauptausfuehrer.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <memory>

namespace mavo::ui {

namespace {
std::atomic<plattform::Uhr*> eingesetzteUhr{nullptr};
}

plattform::Ausfuehrer hauptausfuehrer() {
  return [](std::function<void()> aufgabe) {
    // QCoreApplication::instance() is safe from any thread; the event is dropped with the application.
    if (auto* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(aufgabe), Qt::QueuedConnection);
  };
}

plattform::Uhr& oberflaechenuhr() {
  if (auto* uhr = eingesetzteUhr.load()) return *uhr;
  static plattform::Systemuhr systemuhr(hauptausfuehrer());
  return systemuhr;
}

void setzeOberflaechenuhr(plattform::Uhr* uhr) {
  eingesetzteUhr.store(uhr);
}

}  // namespace mavo::ui
