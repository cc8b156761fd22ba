// The self-pipe of the end signals.
#include "MavoServerApp/Endsignal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>

namespace mavo::app {

namespace {

constexpr int signale[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, set before the handlers are installed and taken back after they are gone.
volatile sig_atomic_t schreiben = -1;

extern "C" void aufEndsignal(int) {
  const int fehler = errno;
  const char zeichen = 1;
  // Full or gone: the loop has been told already, or the program is past its loop.
  [[maybe_unused]] const auto n = ::write(schreiben, &zeichen, 1);
  errno = fehler;
}

}  // namespace

Endsignal::Endsignal(QObject* eltern) : QObject(eltern) {
  int ende[2];
  if (::pipe2(ende, O_CLOEXEC | O_NONBLOCK) != 0) return;
  lesen_ = ende[0];
  schreiben = ende[1];
  melder_ = std::make_unique<QSocketNotifier>(lesen_, QSocketNotifier::Read);
  connect(melder_.get(), &QSocketNotifier::activated, this, [this] {
    char puffer[64];
    while (::read(lesen_, puffer, sizeof puffer) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction wie {};
  wie.sa_handler = aufEndsignal;
  sigemptyset(&wie.sa_mask);
  wie.sa_flags = SA_RESTART;
  for (const int s : signale) ::sigaction(s, &wie, nullptr);
}

Endsignal::~Endsignal() {
  if (!melder_) return;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (const int s : signale) ::sigaction(s, &standard, nullptr);
  melder_.reset();
  ::close(schreiben);
  schreiben = -1;
  ::close(lesen_);
}

}  // namespace mavo::app
