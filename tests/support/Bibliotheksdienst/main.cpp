// The stand-in library service as a program, for benchmarks, comparison scripts and tests of other
// processes. Prints the port it listens on as one line, then serves until SIGINT or SIGTERM.
//
//   mavo-bibliotheksdienst [--host 127.0.0.1] [--port 0] [--anzahl 20] [--id UUID] [--name Mediathek]
//                          [--protokoll anfragen.jsonl] [--skript regeln.json] [--seitengrenze N]
//                          [--film FILM.mp4] [--nur-ipv6 1]
//
// Installed as the service's program it also takes the service's commands (Dienstbefehle.hpp):
//
//   mavo-bibliotheksdienst init --name NAME --volume PFAD
//   mavo-bibliotheksdienst serve
//
// The script is a JSON array of rules: {"methode","pfad","abfrage","verzoegerung" (ms),"status","koerper",
// "haengen","schliessen","mal"}. --seitengrenze caps the items of every page at N. --nur-ipv6 1 listens at
// the IPv6 host on a socket that takes IPv6 only (the library server cannot make one): it only logs each
// request's method and path as the log does and answers 503.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <chrono>
#include <thread>

#include "MavoModel/Json.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Bibliotheksdienst/Dienstbefehle.hpp"

namespace {

// The IPv6-only listener of --nur-ipv6: logs every request line, answers 503 and closes.
int dieneNurIPv6(const mavo::test::Dienstvorgaben& v, sigset_t signale) {
  const int s = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int ja = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  ::setsockopt(s, IPPROTO_IPV6, IPV6_V6ONLY, &ja, sizeof ja);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(static_cast<std::uint16_t>(v.port));
  socklen_t laenge = sizeof a;
  if (::inet_pton(AF_INET6, v.host.c_str(), &a.sin6_addr) != 1 ||
      ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 64) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &laenge) != 0) {
    std::cerr << "mavo-bibliotheksdienst: kann nicht an " << v.host << " lauschen\n";
    return 1;
  }
  std::cout << ntohs(a.sin6_port) << std::endl;
  std::thread([s, protokoll = v.protokoll] {
    for (;;) {
      const int c = ::accept(s, nullptr, nullptr);
      if (c < 0) {
        // Out of descriptors or the like: not a busy loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      std::string kopf;
      char puffer[4096];
      for (ssize_t n; kopf.find("\r\n") == std::string::npos && (n = ::read(c, puffer, sizeof puffer)) > 0;)
        kopf.append(puffer, static_cast<std::size_t>(n));
      std::istringstream zeile(kopf.substr(0, kopf.find("\r\n")));
      std::string methode, pfad;
      if (zeile >> methode >> pfad && !protokoll.empty()) {
        const auto eintrag = mavo::model::Json{{"methode", methode}, {"pfad", pfad}};
        std::ofstream(protokoll, std::ios::app) << eintrag.dump() << "\n";
      }
      const std::string antwort =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      [[maybe_unused]] auto geschrieben = ::write(c, antwort.data(), antwort.size());
      ::close(c);
    }
  }).detach();
  int signal = 0;
  sigwait(&signale, &signal);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mavo;
  if (test::istDienstbefehl(argc, argv)) return test::fuehreDienstbefehlAus(argc, argv);
  test::Dienstvorgaben v;
  bool nurIPv6 = false;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string name = argv[i];
      if (i + 1 >= argc) throw std::runtime_error("Wert fehlt nach " + name);
      std::string wert = argv[++i];
      if (name == "--host") {
        v.host = wert;
      } else if (name == "--port") {
        v.port = std::stoi(wert);
      } else if (name == "--nur-ipv6") {
        nurIPv6 = wert == "1";
      } else if (name == "--anzahl") {
        v.anzahl = std::stoll(wert);
      } else if (name == "--id") {
        auto id = model::LibraryID::ausText(wert);
        if (!id) throw std::runtime_error("keine UUID: " + wert);
        v.libraryID = *id;
      } else if (name == "--name") {
        v.name = wert;
      } else if (name == "--protokoll") {
        v.protokoll = wert;
      } else if (name == "--film") {
        v.film = wert;
      } else if (name == "--seitengrenze") {
        v.seitengrenze = std::stoll(wert);
      } else if (name == "--skript") {
        std::ifstream f(wert);
        std::stringstream text;
        text << f.rdbuf();
        if (!f) throw std::runtime_error("Skript nicht lesbar: " + wert);
        for (const auto& r : model::parse(text.str())) v.regeln.push_back(test::Skriptregel::ausJson(r));
      } else {
        throw std::runtime_error("unbekannte Angabe " + name);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "mavo-bibliotheksdienst: " << e.what() << "\n";
    return 2;
  }

  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  sigaddset(&signale, SIGTERM);
  // Blocked before any thread starts, so that only sigwait below receives them.
  pthread_sigmask(SIG_BLOCK, &signale, nullptr);
  if (nurIPv6) return dieneNurIPv6(v, signale);
  try {
    test::Bibliotheksdienst dienst(std::move(v));
    std::cout << dienst.port() << std::endl;
    int signal = 0;
    sigwait(&signale, &signal);
  } catch (const std::exception& e) {
    std::cerr << "mavo-bibliotheksdienst: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
