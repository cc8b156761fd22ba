// Inner test runs under dbus-run-session with a gnome-keyring of their own.
#include "Schluesselring.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "support/Hilfen.hpp"

extern char** environ;

namespace mavo::quellen::test {

namespace {

constexpr const char* laufVariable = "MAVO_TEST_SCHLUESSELRING";

int spawne(const std::vector<std::string>& argumente, const std::vector<std::string>* umgebung,
           const std::filesystem::path& eingabe, std::string* ausgabe) {
  std::vector<char*> argv;
  for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (umgebung) {
    for (const auto& e : *umgebung) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  // Output goes to a file, not a pipe: a daemon that keeps the pipe open would never let a read end.
  const auto protokoll = mavo::test::frischerOrdner("spawn") / "ausgabe";
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, eingabe.empty() ? "/dev/null" : eingabe.c_str(), O_RDONLY,
                                   0);
  posix_spawn_file_actions_addopen(&aktionen, 1, protokoll.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
  pid_t pid;
  const int rc =
      posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), umgebung ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (rc != 0) return 127;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (ausgabe) *ausgabe = mavo::test::liesDatei(protokoll);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

std::string innererLauf() {
  const char* w = std::getenv(laufVariable);
  return w ? std::string(w) : std::string();
}

int fuehreAusMitEingabe(const std::vector<std::string>& argumente, const std::string& eingabe,
                        std::string* ausgabe) {
  const auto datei = mavo::test::frischerOrdner("eingabe") / "eingabe";
  mavo::test::schreibeDatei(datei, eingabe);
  return spawne(argumente, nullptr, datei, ausgabe);
}

int laufeInnen(const std::string& filter, const std::filesystem::path& heim, bool mitSchluesselring,
               std::string& ausgabe, const std::map<std::string, std::string>& umgebung,
               const std::filesystem::path& programm) {
  // The keyring's sockets lie in the runtime folder: a short one, since a deep build folder makes a path
  // longer than a Unix socket's.
  const mavo::test::KurzerOrdner laufzeit("laufzeit");
  std::map<std::string, std::string> werte;
  for (char** e = environ; *e; ++e) {
    const std::string eintrag(*e);
    const auto gleich = eintrag.find('=');
    if (gleich != std::string::npos) werte[eintrag.substr(0, gleich)] = eintrag.substr(gleich + 1);
  }
  werte.erase("DBUS_SESSION_BUS_ADDRESS");
  werte.erase("DISPLAY");
  werte["HOME"] = heim.string();
  werte["XDG_RUNTIME_DIR"] = laufzeit.pfad().string();
  werte["XDG_CONFIG_HOME"] = (heim / "konfig").string();
  werte["XDG_DATA_HOME"] = (heim / "daten").string();
  werte["XDG_CACHE_HOME"] = (heim / "cache").string();
  werte[laufVariable] = mitSchluesselring ? "mit" : "ohne";
  for (const auto& [k, v] : umgebung) werte[k] = v;
  std::vector<std::string> envp;
  for (const auto& [k, v] : werte) envp.push_back(k + "=" + v);
  const auto selbst = programm.empty() ? std::filesystem::read_symlink("/proc/self/exe") : programm;
  // A child that hangs (a bus call nobody answers) fails the test instead of holding the whole run.
  std::vector<std::string> argv{"timeout", "120", selbst.string(), "--gtest_filter=" + filter};
  if (mitSchluesselring) {
    argv.insert(argv.begin() + 2, {"dbus-run-session", "--"});
  } else if (!umgebung.contains("DBUS_SESSION_BUS_ADDRESS")) {
    // A bus address where nothing listens: there is no Secret Service to reach.
    envp.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (heim / "kein-bus").string());
  }
  return spawne(argv, &envp, {}, &ausgabe);
}

void starteSchluesselring() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    std::string ausgabe;
    if (fuehreAusMitEingabe({"gnome-keyring-daemon", "--unlock", "--components=secrets"}, "pw", &ausgabe) !=
        0)
      throw std::runtime_error("gnome-keyring-daemon: " + ausgabe);
  });
}

}  // namespace mavo::quellen::test
