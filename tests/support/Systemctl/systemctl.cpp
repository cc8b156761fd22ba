// A stand-in for `systemctl --user` in tests, where no systemd runs: put first on PATH (as "systemctl"), it
// records every call and answers as the test says, and runs the unit's service itself.
//
// The folder in the environment variable MAVO_SYSTEMCTL holds:
//   aufrufe         one line per call: its arguments, separated by blanks (written here)
//   antworten.json  optional, {"<subcommand>": {"status": 1, "ausgabe": "..."}}: the answer for that
//                   subcommand instead of the behaviour below; with "haengt": n it first hangs n seconds
//                   (a systemd that does not answer), with "taub": true ignoring SIGTERM meanwhile
//   haengt.pid      the process ids of the calls that hang, one a line (written here)
//   dienst.pid      the running service's process id (written here)
//
// Behaviour: "daemon-reload" succeeds; "enable --now UNIT", "start UNIT" and "restart UNIT" end a running
// instance and start ExecStart of $XDG_CONFIG_HOME/systemd/user/UNIT in a session of its own, its output
// appended to the StandardOutput= and StandardError= files, and return once it accepts connections on
// 127.0.0.1:7847 or has ended (at most 10 s), as a service that is quickly up would; "stop" ends it (SIGTERM,
// then SIGKILL after 10 s); "show ... --value" prints "running" while it runs, else "dead".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path ordner() {
  const char* o = std::getenv("MAVO_SYSTEMCTL");
  return o && *o ? fs::path(o) : fs::path();
}

std::string lies(const fs::path& pfad) {
  std::ifstream f(pfad, std::ios::binary);
  std::ostringstream t;
  t << f.rdbuf();
  return t.str();
}

// Running and not yet a zombie (an ended service stays one until whoever inherited it reaps it).
bool laeuft(pid_t pid) {
  if (pid <= 0) return false;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(f, stat)) return false;
  auto klammer = stat.rfind(')');
  if (klammer == std::string::npos || klammer + 2 >= stat.size()) return false;
  const char zustand = stat[klammer + 2];
  return zustand != 'Z' && zustand != 'X';
}

// Whether something accepts connections on the service's port.
bool nimmtAn() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(7847);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

pid_t gemerkterDienst() {
  if (ordner().empty()) return -1;
  std::ifstream f(ordner() / "dienst.pid");
  pid_t pid = -1;
  f >> pid;
  return pid;
}

void beende() {
  const pid_t pid = gemerkterDienst();
  if (laeuft(pid)) {
    ::kill(pid, SIGTERM);
    auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (laeuft(pid) && std::chrono::steady_clock::now() < frist)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (laeuft(pid)) ::kill(pid, SIGKILL);
  }
  if (!ordner().empty()) fs::remove(ordner() / "dienst.pid");
}

// The value of a unit setting as systemd reads it: "%%" is "%"; in a quoted word "\\" and "\"" are escapes.
std::vector<std::string> befehlszeile(const std::string& wert) {
  std::vector<std::string> woerter;
  std::size_t i = 0;
  while (i < wert.size()) {
    while (i < wert.size() && wert[i] == ' ') ++i;
    if (i >= wert.size()) break;
    std::string wort;
    if (wert[i] == '"') {
      for (++i; i < wert.size() && wert[i] != '"'; ++i) {
        if (wert[i] == '\\' && i + 1 < wert.size()) ++i;
        wort += wert[i];
      }
      ++i;
    } else {
      for (; i < wert.size() && wert[i] != ' '; ++i) wort += wert[i];
    }
    std::string ohne;
    for (std::size_t j = 0; j < wort.size(); ++j) {
      if (wort[j] == '%' && j + 1 < wort.size() && wort[j + 1] == '%') ++j;
      ohne += wort[j];
    }
    woerter.push_back(ohne);
  }
  return woerter;
}

std::string ohneProzent(const std::string& wert) {
  std::string ohne;
  for (std::size_t j = 0; j < wert.size(); ++j) {
    if (wert[j] == '%' && j + 1 < wert.size() && wert[j + 1] == '%') ++j;
    ohne += wert[j];
  }
  return ohne;
}

int starte(const std::string& unit) {
  const char* konfig = std::getenv("XDG_CONFIG_HOME");
  const char* heim = std::getenv("HOME");
  fs::path basis = konfig && *konfig == '/' ? fs::path(konfig) : fs::path(heim ? heim : "/") / ".config";
  const auto datei = basis / "systemd" / "user" / unit;
  std::ifstream f(datei);
  if (!f) {
    std::cout << "Failed to start " << unit << ": Unit " << unit << " not found." << std::endl;
    return 5;
  }
  std::vector<std::string> befehl;
  std::string ausgabe = "/dev/null", fehler = "/dev/null";
  for (std::string zeile; std::getline(f, zeile);) {
    if (zeile.rfind("ExecStart=", 0) == 0) befehl = befehlszeile(zeile.substr(10));
    if (zeile.rfind("StandardOutput=append:", 0) == 0) ausgabe = ohneProzent(zeile.substr(22));
    if (zeile.rfind("StandardError=append:", 0) == 0) fehler = ohneProzent(zeile.substr(21));
  }
  if (befehl.empty()) {
    std::cout << "Unit " << unit << " has no ExecStart." << std::endl;
    return 1;
  }
  beende();
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::setsid();
    int ein = ::open("/dev/null", O_RDONLY);
    int aus = ::open(ausgabe.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int err = ::open(fehler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (ein < 0 || aus < 0 || err < 0) ::_exit(126);
    ::dup2(ein, 0);
    ::dup2(aus, 1);
    ::dup2(err, 2);
    std::vector<char*> argv;
    for (auto& w : befehl) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (!ordner().empty()) std::ofstream(ordner() / "dienst.pid") << pid;
  auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (laeuft(pid) && !nimmtAn() && std::chrono::steady_clock::now() < frist)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argumente(argv + 1, argv + argc);
  if (!ordner().empty()) {
    std::ofstream log(ordner() / "aufrufe", std::ios::app);
    for (std::size_t i = 0; i < argumente.size(); ++i) log << (i ? " " : "") << argumente[i];
    log << "\n";
  }

  std::string befehl, unit;
  for (const auto& a : argumente) {
    if (befehl.empty() && (a == "daemon-reload" || a == "enable" || a == "start" || a == "restart" ||
                           a == "stop" || a == "show"))
      befehl = a;
    if (a.size() > 8 && a.substr(a.size() - 8) == ".service") unit = a;
  }

  if (!ordner().empty() && fs::exists(ordner() / "antworten.json")) {
    try {
      auto antworten = nlohmann::json::parse(lies(ordner() / "antworten.json"));
      if (antworten.contains(befehl)) {
        const auto& a = antworten.at(befehl);
        if (const int sekunden = a.value("haengt", 0); sekunden > 0) {
          if (a.value("taub", false)) ::signal(SIGTERM, SIG_IGN);
          std::ofstream(ordner() / "haengt.pid", std::ios::app) << ::getpid() << "\n" << std::flush;
          std::this_thread::sleep_for(std::chrono::seconds(sekunden));
        }
        std::cout << a.value("ausgabe", std::string()) << std::flush;
        return a.value("status", 0);
      }
    } catch (const std::exception& e) {
      std::cerr << "antworten.json: " << e.what() << std::endl;
      return 1;
    }
  }

  if (befehl == "daemon-reload") return 0;
  if (befehl == "enable") {
    bool jetzt = false;
    for (const auto& a : argumente) jetzt = jetzt || a == "--now";
    return jetzt ? starte(unit) : 0;
  }
  if (befehl == "start" || befehl == "restart") return starte(unit);
  if (befehl == "stop") {
    beende();
    return 0;
  }
  if (befehl == "show") {
    std::cout << (laeuft(gemerkterDienst()) ? "running" : "dead") << std::endl;
    return 0;
  }
  std::cout << "Unknown command verb " << befehl << "." << std::endl;
  return 1;
}
