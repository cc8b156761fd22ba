// Benchmark inputs made once with ffmpeg into the bench build's data folder (MAVO_BENCH_DATEN), and programs
// run quietly beside a measurement.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace mavo::bench {

// Runs a program found on PATH with its output discarded; its exit status (127 when it could not start).
inline int fuehreAus(std::vector<std::string> argumente) {
  std::vector<char*> argv;
  for (auto& a : argumente) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  int status = 0;
  if (rc != 0 || ::waitpid(pid, &status, 0) < 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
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
