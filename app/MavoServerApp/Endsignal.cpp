// The self-pipe of the end signals.
#include "MavoServerApp/Endsignal.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cerrno>

namespace mavo::app {

namespace {

constexpr int signale[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's writing end, set before the handlers are installed and taken back after they are gone.
volatile sig_atomic_t schreiben = -1;
// End signals received so far.
std::atomic<int> empfangen{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

// The signal's own default action, at once: the process ends as that signal ends it.
void endeSofort(int signal) {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  sigset_t menge;
  sigemptyset(&menge);
  sigaddset(&menge, signal);
  ::sigprocmask(SIG_UNBLOCK, &menge, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);
}

extern "C" void aufEndsignal(int signal) {
  // The second ends what is left of the end, which the loop, gone by then, would no longer hear of.
  if (empfangen.fetch_add(1) > 0) endeSofort(signal);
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
  empfangen = 0;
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
  for (std::size_t i = 0; i < std::size(signale); ++i) {
    struct sigaction vorher {};
    ::sigaction(signale[i], nullptr, &vorher);
    // Ignored by whoever started the program (nohup, a script's background job): so it stays.
    if (vorher.sa_handler == SIG_IGN) continue;
    ::sigaction(signale[i], &wie, nullptr);
    eingerichtet_[i] = true;
  }
}

Endsignal::~Endsignal() {
  if (!melder_) return;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (std::size_t i = 0; i < std::size(signale); ++i)
    if (eingerichtet_[i]) ::sigaction(signale[i], &standard, nullptr);
  melder_.reset();
  ::close(schreiben);
  schreiben = -1;
  ::close(lesen_);
}

}  // namespace mavo::app
