// Benchmark inputs made once with ffmpeg into the bench build's data folder (MAVO_BENCH_DATEN), and programs
// run quietly beside a measurement.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace mavo::bench {

// One run of a program: its exit status (127 when it could not start, 128 when it did not exit), its standard
// output when it was read, its wall time, its CPU time (user and system) and its peak resident size.
struct Prozesslauf {
  int status = 127;
  std::string ausgabe;
  double wandS = 0;
  double cpuS = 0;
  double spitzeMB = 0;
};

// Runs a program found on PATH with no input and its error output discarded; its standard output is read
// when `ausgabeLesen`, discarded otherwise.
inline Prozesslauf laufe(std::vector<std::string> argumente, bool ausgabeLesen = false) {
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  Prozesslauf l;
  int rohr[2];
  if (::pipe(rohr) != 0) return l;
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  if (ausgabeLesen)
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 1);
  else
    posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  posix_spawn_file_actions_addclose(&aktionen, rohr[1]);
  pid_t pid;
  const auto beginn = std::chrono::steady_clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  if (rc == 0) {
    char puffer[4096];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
      l.ausgabe.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(rohr[0]);
  int status = 0;
  rusage nutzung{};
  if (rc != 0 || ::wait4(pid, &status, 0, &nutzung) < 0) return l;
  l.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  l.wandS = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
  l.cpuS = static_cast<double>(nutzung.ru_utime.tv_sec + nutzung.ru_stime.tv_sec) +
           static_cast<double>(nutzung.ru_utime.tv_usec + nutzung.ru_stime.tv_usec) / 1e6;
  l.spitzeMB = static_cast<double>(nutzung.ru_maxrss) / 1024.0;
  return l;
}

// Runs a program found on PATH with its output discarded; its exit status.
inline int fuehreAus(std::vector<std::string> argumente) {
  return laufe(std::move(argumente)).status;
}

// The file `name` in the data folder, made by `ffmpeg ARGUMENTE` into a temporary name first, so that a
// killed run leaves no half file under the real one.
inline std::filesystem::path benchDatei(const std::string& name, std::vector<std::string> argumente) {
  std::filesystem::path ordner = MAVO_BENCH_DATEN;
  std::filesystem::create_directories(ordner);
  auto ziel = ordner / name;
  if (std::filesystem::exists(ziel)) return ziel;
  auto tmp = ordner / ("tmp-" + std::to_string(::getpid()) + "-" + name);
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-v", "error", "-y"};
  a.insert(a.end(), argumente.begin(), argumente.end());
  a.push_back(tmp.string());
  if (fuehreAus(a) != 0) throw std::runtime_error("ffmpeg konnte " + name + " nicht erzeugen");
  std::filesystem::rename(tmp, ziel);
  return ziel;
}

}  // namespace mavo::bench
