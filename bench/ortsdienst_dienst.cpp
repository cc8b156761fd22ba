// Serves one file through the loopback server as a pass-through offer under the key "bench" until stopped.
// Usage: ortsdienst_dienst FILE   (prints the file's address, then waits for SIGINT or SIGTERM)
#include <csignal>
#include <iostream>

#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Ortsdienst.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "Aufruf: ortsdienst_dienst DATEI\n";
    return 2;
  }
  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  sigaddset(&signale, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signale, nullptr);  // before any thread starts, so they all inherit it

  using namespace mavo::remux;
  Ortsdienst dienst;
  dienst.starte();
  auto url = dienst.biete(std::make_shared<Durchreiche>(std::make_shared<DateiQuelle>(argv[1]), "video/mp4"), "bench");
  std::cout << url << "datei" << std::endl;
  int signal = 0;
  sigwait(&signale, &signal);
  return 0;
}
