// Child processes with posix_spawn.
#include "MavoPlattform/Prozess.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

ProzessFehler::ProzessFehler(ProzessFehlerArt art, const std::filesystem::path& programm, int fehlernummer)
    : std::runtime_error(prozessFehlerText(art, programm, fehlernummer)),
      art_(art),
      fehlernummer_(fehlernummer) {}

Prozessergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente) {
  if (!programm.is_absolute()) throw ProzessFehler(ProzessFehlerArt::keinAbsoluterPfad, programm, 0);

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
  Prozessergebnis ergebnis;
  char puffer[65536];
  for (;;) {
    ssize_t n = ::read(a.rohr[0], puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ergebnis.ausgabe.append(puffer, static_cast<std::size_t>(n));
  }

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    ergebnis.status = WTERMSIG(status);
    ergebnis.durchSignal = true;
  } else {
    ergebnis.status = WEXITSTATUS(status);
  }
  return ergebnis;
}

}  // namespace mavo::plattform
