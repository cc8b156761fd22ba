// A real WebDAV server for tests and benchmarks: Debian's rclone serving a folder on 127.0.0.1 with Basic
// authorisation, started on a free port and stopped with the object.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace mavo::quellen::test {

class RcloneDienst {
 public:
  RcloneDienst(const std::filesystem::path& ordner, const std::string& benutzer = "u",
               const std::string& kennwort = "p") {
    const auto protokoll = ordner.parent_path() / (ordner.filename().string() + ".rclone.log");
    // The port may be taken between our probe and rclone's bind: then try another.
    for (int versuch = 0; versuch < 5; ++versuch) {
      port_ = freierPort();
      std::vector<std::string> argumente{
          "rclone", "serve",  "webdav", ordner.string(), "--addr",   "127.0.0.1:" + std::to_string(port_),
          "--user", benutzer, "--pass", kennwort,        "--config", "/dev/null"};
      std::vector<char*> argv;
      for (auto& a : argumente) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t aktionen;
      posix_spawn_file_actions_init(&aktionen);
      posix_spawn_file_actions_addopen(&aktionen, 1, protokoll.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&aktionen, 1, 2);
      int fehler = posix_spawnp(&pid_, "rclone", &aktionen, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&aktionen);
      if (fehler != 0) throw std::runtime_error("rclone startet nicht");
      if (warteAufPort()) return;
      stoppe();
    }
    throw std::runtime_error("rclone lauscht nicht");
  }
  ~RcloneDienst() { stoppe(); }
  RcloneDienst(const RcloneDienst&) = delete;
  RcloneDienst& operator=(const RcloneDienst&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

 private:
  static int freierPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    ::close(fd);
    return ntohs(a.sin_port);
  }

  bool warteAufPort() {
    for (auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         std::chrono::steady_clock::now() < ende;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(port_));
      bool offen = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      ::close(fd);
      if (offen) return true;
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
