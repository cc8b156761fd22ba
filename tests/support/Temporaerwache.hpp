// For tests that kill a writer midway: watches folders (inotify) for the temporary files of atomic writes
// while the writer works in another process, hands each one seen, still open, to the test's check, and
// lists what is left afterwards. Also the child that is killed and a random delay for killing it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "MavoPlattform/Orte.hpp"

namespace mavo::test {

class Temporaerwache {
 public:
  // The file (open for reading) and its status when it was seen.
  using Pruefung = std::function<void(const std::filesystem::path&, int fd, const struct stat&)>;

  // The folders must exist.
  explicit Temporaerwache(std::vector<std::filesystem::path> ordner) : ordner_(std::move(ordner)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("inotify_init1 scheitert");
    for (const auto& o : ordner_) {
      const int wd = ::inotify_add_watch(fd_, o.c_str(),
                                         IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM);
      if (wd < 0) throw std::runtime_error("inotify_add_watch scheitert: " + o.string());
      beobachtet_[wd] = o;
    }
  }
  ~Temporaerwache() { ::close(fd_); }
  Temporaerwache(const Temporaerwache&) = delete;
  Temporaerwache& operator=(const Temporaerwache&) = delete;

  // Until `bis`, every temporary file an event names that is still there goes to `pruefung`; then once more
  // whatever the folders hold.
  void beobachteBis(std::chrono::steady_clock::time_point bis, const Pruefung& pruefung) {
    beobachte(bis, pruefung, false);
    for (const auto& pfad : reste()) sieh(pfad, pruefung);
  }
  // The same, but only until an event names a temporary file (it may be gone already); whether one did.
  bool beobachteBisZurErsten(std::chrono::steady_clock::time_point bis, const Pruefung& pruefung) {
    return beobachte(bis, pruefung, true);
  }

  // Our temporary files lying in the folders now.
  std::vector<std::filesystem::path> reste() const {
    std::vector<std::filesystem::path> aus;
    for (const auto& o : ordner_)
      for (const auto& e : std::filesystem::directory_iterator(o))
        if (plattform::istTemporaereDatei(e.path().filename().string())) aus.push_back(e.path());
    return aus;
  }

  // How many different temporary files were seen.
  std::size_t gesehen() const { return gesehen_.size(); }

 private:
  bool beobachte(std::chrono::steady_clock::time_point bis, const Pruefung& pruefung, bool bisZurErsten) {
    alignas(inotify_event) char puffer[64 * 1024];
    bool benannt = false;
    for (;;) {
      const auto rest =
          std::chrono::duration_cast<std::chrono::milliseconds>(bis - std::chrono::steady_clock::now());
      if (rest.count() < 0) return false;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(rest.count()) + 1) <= 0) continue;
      for (;;) {
        const ssize_t n = ::read(fd_, puffer, sizeof puffer);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
          const auto* e = reinterpret_cast<const inotify_event*>(puffer + i);
          i += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
          if (e->len == 0) continue;
          const auto it = beobachtet_.find(e->wd);
          if (it == beobachtet_.end()) continue;
          benannt = benannt || plattform::istTemporaereDatei(e->name);
          sieh(it->second / e->name, pruefung);
        }
        if (bisZurErsten && benannt) return true;
      }
    }
  }

  void sieh(const std::filesystem::path& pfad, const Pruefung& pruefung) {
    if (!plattform::istTemporaereDatei(pfad.filename().string())) return;
    const int fd = ::open(pfad.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // renamed or removed meanwhile
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
      gesehen_.insert(pfad.string());
      pruefung(pfad, fd, st);
    }
    ::close(fd);
  }

  std::vector<std::filesystem::path> ordner_;
  std::map<int, std::filesystem::path> beobachtet_;
  std::set<std::string> gesehen_;
  int fd_ = -1;
};

// A child process running `arbeit`, left with _exit (no handlers of the test process run in it).
template <class Arbeit>
pid_t kindprozess(Arbeit arbeit) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork scheitert");
  if (pid == 0) {
    try {
      arbeit();
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  return pid;
}

// Kills (SIGKILL) and reaps a child; whether it had already ended by itself.
inline bool toete(pid_t pid) {
  int status = 0;
  const bool schonFertig = ::waitpid(pid, &status, WNOHANG) == pid;
  if (!schonFertig) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return schonFertig;
}

// Random delays for killing a writer, from a seed that a failure names.
struct Zufallsfrist {
  unsigned saat = std::random_device{}();
  std::mt19937 zufall{saat};
  // Between nothing and `hoechstens`.
  std::chrono::microseconds bis(std::chrono::microseconds hoechstens) {
    return std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, hoechstens.count())(zufall));
  }
};

}  // namespace mavo::test
