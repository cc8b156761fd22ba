// hls_serve INPUT...: offers each INPUT on the loopback server (repackaged when its extension is one the
// packager takes, passed through otherwise), prints one URL per line (the master playlist, or the file) and
// serves until standard input closes or SIGTERM arrives.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <iostream>
#include <map>
#include <thread>

#include "HLSWerkzeug.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Ortsdienst.hpp"

using namespace mavo;

namespace {

std::string inhaltstyp(const std::string& endung) {
  static const std::map<std::string, std::string> typen{{"mp4", "video/mp4"},
                                                        {"m4v", "video/mp4"},
                                                        {"mov", "video/quicktime"},
                                                        {"m4a", "audio/mp4"},
                                                        {"mp3", "audio/mpeg"},
                                                        {"html", "text/html; charset=utf-8"},
                                                        {"js", "text/javascript"},
                                                        {"mjs", "text/javascript"},
                                                        {"vtt", "text/vtt; charset=utf-8"},
                                                        {"m3u8", "application/vnd.apple.mpegurl"}};
  auto it = typen.find(model::text::klein(endung));
  return it == typen.end() ? "application/octet-stream" : it->second;
}

}  // namespace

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
      const std::filesystem::path eingabe = argv[i];
      const auto endung = werkzeug::endung(eingabe);
      const auto schluessel = remux::Ortsdienst::neuerSchluessel();
      if (remux::Behaelter::umpackbar().count(model::text::klein(endung))) {
        std::cout << dienst.biete(werkzeug::umpackAngebot(eingabe), schluessel) << "master.m3u8" << std::endl;
      } else {
        auto quelle = std::make_shared<remux::DateiQuelle>(eingabe);
        std::cout << dienst.biete(std::make_shared<remux::Durchreiche>(quelle, inhaltstyp(endung)),
                                  schluessel)
                  << eingabe.filename().string() << std::endl;
      }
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
