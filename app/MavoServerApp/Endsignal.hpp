// SIGTERM (a logout, `systemctl --user stop`), SIGINT and SIGHUP end the program as Ctrl+Q does: the
// handler only writes a byte into a pipe; the event loop reads it and asks the application to quit, and the
// program's end then delivers what the user asked for before, as after Ctrl+Q. A second one ends the
// program at once by that signal's default action, also while the end is under way (what is on disk is
// whole: every file is written atomically; reports, marks and changes not yet delivered are lost). A
// signal that was ignored when the program started (nohup, a script's background job) stays ignored.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <array>
#include <memory>

namespace mavo::app {

class Endsignal : public QObject {
  Q_OBJECT

 public:
  // Needs the QApplication. One per process; it should outlive the models, so that a second signal during
  // their end still finds its handler.
  explicit Endsignal(QObject* eltern = nullptr);
  // The default action again for the signals it handled.
  ~Endsignal() override;
  Endsignal(const Endsignal&) = delete;
  Endsignal& operator=(const Endsignal&) = delete;

  // Whether the handlers are in place.
  bool aktiv() const { return melder_ != nullptr; }

 private:
  int lesen_ = -1;
  std::unique_ptr<QSocketNotifier> melder_;
  // Which of the signals have our handler.
  std::array<bool, 3> eingerichtet_{};
};

}  // namespace mavo::app
