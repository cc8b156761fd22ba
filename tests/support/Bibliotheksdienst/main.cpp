// The stand-in library service as a program, for benchmarks, comparison scripts and tests of other
// processes. Prints the port it listens on as one line, then serves until SIGINT or SIGTERM.
//
//   mavo-bibliotheksdienst [--host 127.0.0.1] [--port 0] [--anzahl 20] [--id UUID] [--name Mediathek]
//                          [--protokoll anfragen.jsonl] [--skript regeln.json] [--seitengrenze N]
//                          [--film FILM.mp4]
//
// Installed as the service's program it also takes the service's commands (Dienstbefehle.hpp):
//
//   mavo-bibliotheksdienst init --name NAME --volume PFAD
//   mavo-bibliotheksdienst serve
//
// The script is a JSON array of rules: {"methode","pfad","abfrage","verzoegerung" (ms),"status","koerper",
// "haengen","schliessen","mal"}. --seitengrenze caps the items of every page at N.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Bibliotheksdienst/Dienstbefehle.hpp"

int main(int argc, char** argv) {
  using namespace mavo;
  if (test::istDienstbefehl(argc, argv)) return test::fuehreDienstbefehlAus(argc, argv);
  test::Dienstvorgaben v;
  try {
    for (int i = 1; i < argc; ++i) {
      std::string name = argv[i];
      if (i + 1 >= argc) throw std::runtime_error("Wert fehlt nach " + name);
      std::string wert = argv[++i];
      if (name == "--host") {
        v.host = wert;
      } else if (name == "--port") {
        v.port = std::stoi(wert);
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
