// The pane's real-time wait.
#include "MavoServerApp/Warteuhr.hpp"

#include <chrono>

#include "MavoUI/Hauptausfuehrer.hpp"

namespace mavo::app {

// Runs a one-shot wait: starte() arms a timer that signals its end through abgelaufen, and halte()
// cancels it without that signal.
Warteuhr::Warteuhr(QObject* eltern) : QObject(eltern) {}

void Warteuhr::setzeIntervall(int ms) {
  if (ms == intervall_) return;
  intervall_ = ms;
  emit intervallChanged();
}

void Warteuhr::starte() {
  const bool vorher = laeuft_;
  laeuft_ = true;
  // Replacing the timer cancels the running one.
  wecker_ = ui::oberflaechenuhr().nach(std::chrono::milliseconds(intervall_), [this] {
    // Cleared before the signals, so a handler of abgelaufen can call starte() again.
    laeuft_ = false;
    emit laeuftChanged();
    emit abgelaufen();
  });
  if (!vorher) emit laeuftChanged();
}

void Warteuhr::halte() {
  if (!laeuft_) return;
  wecker_.brichAb();
  laeuft_ = false;
  emit laeuftChanged();
}

}  // namespace mavo::app
