// SIGTERM (a logout, `systemctl --user stop`), SIGINT and SIGHUP end the program as Ctrl+Q does: the
// handler only writes a byte into a pipe; the event loop reads it and asks the application to quit, and the
// program's end then delivers what the user asked for before, as after Ctrl+Q.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace mavo::app {

class Endsignal : public QObject {
  Q_OBJECT

 public:
  // Needs the QApplication. One per process; it should outlive the models, so that a second signal during
  // their end finds the pipe still there.
  explicit Endsignal(QObject* eltern = nullptr);
  // The signals' default action again.
  ~Endsignal() override;
  Endsignal(const Endsignal&) = delete;
  Endsignal& operator=(const Endsignal&) = delete;

  // Whether the handlers are in place.
  bool aktiv() const { return melder_ != nullptr; }

 private:
  int lesen_ = -1;
  std::unique_ptr<QSocketNotifier> melder_;
};

}  // namespace mavo::app
