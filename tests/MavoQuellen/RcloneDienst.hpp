// A real WebDAV server for tests and benchmarks: Debian's rclone serving a folder on 127.0.0.1 with Basic
// authorisation, on a port of its choosing, stopped with the object.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/Warten.hpp"

extern char** environ;

namespace mavo::quellen::test {

class RcloneDienst {
 public:
  RcloneDienst(const std::filesystem::path& ordner, const std::string& benutzer = "u",
               const std::string& kennwort = "p") {
    const auto protokoll = ordner.parent_path() / (ordner.filename().string() + ".rclone.log");
    // rclone picks its own port and names it in its log: a port probed here first could be taken by another
    // test's server before rclone binds it, and the test would then talk to that server.
    std::vector<std::string> argumente{"rclone", "serve",  "webdav", ordner.string(), "--addr",   "127.0.0.1:0",
                                       "--user", benutzer, "--pass", kennwort,        "--config", "/dev/null"};
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_addopen(&aktionen, 1, protokoll.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
    int fehler = posix_spawnp(&pid_, "rclone", &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    if (fehler != 0) throw std::runtime_error("rclone startet nicht");
    if (!warteAufPort(protokoll)) {
      stoppe();
      throw std::runtime_error("rclone lauscht nicht: " + liesProtokoll(protokoll));
    }
  }
  ~RcloneDienst() { stoppe(); }
  RcloneDienst(const RcloneDienst&) = delete;
  RcloneDienst& operator=(const RcloneDienst&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  static std::string liesProtokoll(const std::filesystem::path& protokoll) {
    std::ifstream f(protokoll);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  // Waits for the log line that names the address ("... started on http://127.0.0.1:PORT/").
  bool warteAufPort(const std::filesystem::path& protokoll) {
    const std::string marke = "started on http://127.0.0.1:";
    for (auto ende = std::chrono::steady_clock::now() + mavo::test::geduld;
         std::chrono::steady_clock::now() < ende;) {
      const auto text = liesProtokoll(protokoll);
      if (const auto stelle = text.find(marke); stelle != std::string::npos) {
        port_ = std::atoi(text.c_str() + stelle + marke.size());
        return port_ > 0;
      }
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  void stoppe() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace mavo::quellen::test
