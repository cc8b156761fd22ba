// `Fensterwart`: brings the main window up at start and again 0.4 s later, with a usable size, and writes
// the window log when the environment asks for it (at each `richteHer` and 2, 5 and 10 s after start).
#pragma once

#include <QObject>
#include <QSize>

class QWindow;

namespace mavo::app {

class Fensterwart : public QObject {
  Q_OBJECT

 public:
  // The smallest frame the main window is left with; a smaller one gets exactly this content size.
  static constexpr QSize mindestgroesse{900, 620};

  // `protokoll`: whether the window log is written.
  explicit Fensterwart(bool protokoll, QObject* eltern = nullptr);

  // At the end of start-up: `richteHer` now and 0.4 s later; with the log, the three delayed logs.
  void beiStart();

  // The first top-level window of the normal level that can become main: when its frame is narrower than
  // 900 or lower than 620, its content becomes exactly 900×620, centred on its screen; then it is raised
  // and activated. Nothing without such a window.
  void richteHer();

  // The window `richteHer` takes; null when there is none.
  static QWindow* hauptfenster();
  // The size fix and centring alone.
  static void passeAn(QWindow& fenster);

 private:
  bool protokoll_;
};

// Keeps the window from being made smaller than its minimum size, also by a resize the window system makes
// without asking (an X server without a window manager does not enforce size hints).
void halteMindestgroesse(QWindow& fenster);

}  // namespace mavo::app
