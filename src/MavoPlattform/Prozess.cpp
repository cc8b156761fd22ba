// Child processes with posix_spawn.
#include "MavoPlattform/Prozess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

extern char** environ;

namespace mavo::plattform {

namespace {

std::string prozessFehlerText(ProzessFehlerArt art, const std::filesystem::path& programm, int fehlernummer) {
  switch (art) {
    case ProzessFehlerArt::keinAbsoluterPfad:
      return "Das Programm „" + programm.string() + "“ ist nicht mit vollem Pfad angegeben.";
    case ProzessFehlerArt::startGescheitert:
      return "Das Programm „" + programm.string() +
             "“ konnte nicht gestartet werden: " + std::system_category().message(fehlernummer) + ".";
    case ProzessFehlerArt::abgebrochen:
      return "Das Programm „" + programm.string() + "“ wurde abgebrochen.";
  }
  return {};
}

// Closes both ends of a pipe and the spawn attributes on every way out.
struct Aufraeumer {
  int rohr[2] = {-1, -1};
  posix_spawn_file_actions_t* aktionen = nullptr;
  posix_spawnattr_t* attribute = nullptr;
  ~Aufraeumer() {
    for (int fd : rohr)
      if (fd >= 0) ::close(fd);
    if (aktionen) posix_spawn_file_actions_destroy(aktionen);
    if (attribute) posix_spawnattr_destroy(attribute);
  }
};

using Uhr = std::chrono::steady_clock;

// A descriptor that becomes readable once the stop token is triggered, so that a poll wakes for it.
class Stoppmelder {
 public:
  explicit Stoppmelder(const std::stop_token& halt) : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (fd_ >= 0) rueckruf_.emplace(halt, Wecke{fd_});
  }
  ~Stoppmelder() {
    rueckruf_.reset();
    if (fd_ >= 0) ::close(fd_);
  }
  Stoppmelder(const Stoppmelder&) = delete;
  Stoppmelder& operator=(const Stoppmelder&) = delete;
  int fd() const { return fd_; }

 private:
  struct Wecke {
    int fd;
    void operator()() const noexcept {
      const std::uint64_t eins = 1;
      [[maybe_unused]] const auto n = ::write(fd, &eins, sizeof eins);
    }
  };
  int fd_;
  std::optional<std::stop_callback<Wecke>> rueckruf_;
};

// Whether the child has exited (it is left unreaped), looking until `bis` at most.
bool ausgetreten(pid_t pid, int pidfd, Uhr::time_point bis) {
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      if (info.si_pid == pid) return true;
    } else if (errno != EINTR) {
      return true;
    }
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(bis - Uhr::now()).count();
    if (rest <= 0) return false;
    // Without a process descriptor (an old kernel) the child is looked at every 20 ms.
    pollfd f{pidfd, POLLIN, 0};
    ::poll(&f, 1, static_cast<int>(pidfd >= 0 ? rest : std::min<long long>(rest, 20)));
  }
}

// The exit status of a child that has exited or will at once.
Prozessergebnis ernte(pid_t pid, std::string ausgabe) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  Prozessergebnis ergebnis;
  ergebnis.ausgabe = std::move(ausgabe);
  if (WIFSIGNALED(status)) {
    ergebnis.status = WTERMSIG(status);
    ergebnis.durchSignal = true;
  } else {
    ergebnis.status = WEXITSTATUS(status);
  }
  return ergebnis;
}

// A stopped child: SIGTERM, then SIGKILL, each with its time. Reaped once it has ended; one that not even
// SIGKILL ends (stuck in the kernel) is left to the system rather than waited for.
void beendeKind(pid_t pid, int pidfd) {
  ::kill(pid, SIGTERM);
  if (!ausgetreten(pid, pidfd, Uhr::now() + nachfrist)) {
    ::kill(pid, SIGKILL);
    if (!ausgetreten(pid, pidfd, Uhr::now() + nachfrist)) return;
  }
  ernte(pid, {});
}

// Reads the child's output to its end and waits for its exit, both until `halt` is triggered.
Prozessergebnis liesUndWarte(const std::filesystem::path& programm, pid_t pid, int rohr,
                             const Stoppmelder& melder, const std::stop_token& halt) {
  // Through syscall: glibc 2.36 declares pidfd_open without C linkage.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  struct Schliesser {
    int fd;
    ~Schliesser() {
      if (fd >= 0) ::close(fd);
    }
  } schliesser{pidfd};
  const auto abbruch = [&] {
    beendeKind(pid, pidfd);
    return ProzessFehler(ProzessFehlerArt::abgebrochen, programm, 0);
  };

  std::string ausgabe;
  char puffer[65536];
  for (;;) {
    if (halt.stop_requested()) throw abbruch();
    pollfd f[2] = {{rohr, POLLIN, 0}, {melder.fd(), POLLIN, 0}};
    if (::poll(f, 2, -1) < 0 || f[0].revents == 0) continue;
    const ssize_t n = ::read(rohr, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ausgabe.append(puffer, static_cast<std::size_t>(n));
  }
  // The output ends before the child may: it can close it and go on.
  while (!ausgetreten(pid, -1, Uhr::now())) {
    if (halt.stop_requested()) throw abbruch();
    pollfd f[2] = {{pidfd, POLLIN, 0}, {melder.fd(), POLLIN, 0}};
    ::poll(f, 2, pidfd >= 0 ? -1 : 20);
  }
  return ernte(pid, std::move(ausgabe));
}

}  // namespace

ProzessFehler::ProzessFehler(ProzessFehlerArt art, const std::filesystem::path& programm, int fehlernummer)
    : std::runtime_error(prozessFehlerText(art, programm, fehlernummer)),
      art_(art),
      fehlernummer_(fehlernummer) {}

Prozessergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                          std::stop_token halt) {
  if (!programm.is_absolute()) throw ProzessFehler(ProzessFehlerArt::keinAbsoluterPfad, programm, 0);
  if (halt.stop_requested()) throw ProzessFehler(ProzessFehlerArt::abgebrochen, programm, 0);
  std::optional<Stoppmelder> melder;
  if (halt.stop_possible()) {
    melder.emplace(halt);
    if (melder->fd() < 0) throw ProzessFehler(ProzessFehlerArt::startGescheitert, programm, errno);
  }

  Aufraeumer a;
  // Close-on-exec, so a child started by another thread at this moment does not inherit the write end and
  // keep our read from ever seeing the end.
  if (::pipe2(a.rohr, O_CLOEXEC) != 0)
    throw ProzessFehler(ProzessFehlerArt::startGescheitert, programm, errno);

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  a.aktionen = &aktionen;
  posix_spawn_file_actions_adddup2(&aktionen, a.rohr[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&aktionen, a.rohr[1], STDERR_FILENO);

  // The child starts with default signal handling and nothing blocked, whatever this process set up.
  posix_spawnattr_t attribute;
  posix_spawnattr_init(&attribute);
  a.attribute = &attribute;
  sigset_t leer, standard;
  sigemptyset(&leer);
  sigemptyset(&standard);
  sigaddset(&standard, SIGPIPE);
  posix_spawnattr_setsigmask(&attribute, &leer);
  posix_spawnattr_setsigdefault(&attribute, &standard);
  posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  std::string pfad = programm.string();
  argv.push_back(pfad.data());
  std::vector<std::string> kopie = argumente;
  for (auto& arg : kopie) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, pfad.c_str(), &aktionen, &attribute, argv.data(), environ);
  ::close(a.rohr[1]);
  a.rohr[1] = -1;
  if (rc != 0) throw ProzessFehler(ProzessFehlerArt::startGescheitert, programm, rc);

  // Drain before waiting: a child that prints more than a pipe holds would otherwise block forever.
  if (melder) return liesUndWarte(programm, pid, a.rohr[0], *melder, halt);
  std::string ausgabe;
  char puffer[65536];
  for (;;) {
    ssize_t n = ::read(a.rohr[0], puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ausgabe.append(puffer, static_cast<std::size_t>(n));
  }
  return ernte(pid, std::move(ausgabe));
}

}  // namespace mavo::plattform
