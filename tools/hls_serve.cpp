// hls_serve INPUT...: offers each INPUT on the loopback server (repackaged when its extension is one the
// packager takes, passed through otherwise), prints one URL per line (the master playlist, or the file) and
// serves until standard input closes or SIGTERM arrives.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <thread>

#include "HLSWerkzeug.hpp"
#include "MavoRemux/Ortsdienst.hpp"

using namespace mavo;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "Aufruf: hls_serve EINGABE...\n";
    return 2;
  }
  // The server's threads inherit this mask, so the signals reach sigwait below and nothing else.
  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGTERM);
  sigaddset(&signale, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signale, nullptr);

  remux::Ortsdienst dienst;
  try {
    dienst.starte();
    for (int i = 1; i < argc; ++i) {
      std::cout << werkzeug::biete(dienst, argv[i]) << std::endl;
    }
  } catch (const std::exception& e) {
    std::cerr << "hls_serve: " << e.what() << "\n";
    return 1;
  }

  std::thread([] {
    char puffer[4096];
    while (::read(STDIN_FILENO, puffer, sizeof puffer) > 0) {
    }
    ::kill(::getpid(), SIGTERM);
  }).detach();
  int signal = 0;
  sigwait(&signale, &signal);
  dienst.stoppe();
  return 0;
}
