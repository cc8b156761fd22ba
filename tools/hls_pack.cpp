// hls_pack INPUT OUTDIR: writes everything an offer of INPUT serves (master and media playlists, init.mp4,
// every segment whole, the subtitle playlists and WebVTT) into OUTDIR; prints to standard error the time to
// the first segment and in all. A segment the offer refuses is reported with the offer's text ("hls_pack:
// seg3.m4s: ...") and the others are still written; the exit status is 1 then. Each file replaces its
// namesake atomically but is not synced to disk.
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>

#include "HLSWerkzeug.hpp"
#include "MavoPlattform/Orte.hpp"

using namespace mavo;
using Uhr = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "Aufruf: hls_pack EINGABE AUSGABEORDNER\n";
    return 2;
  }
  const std::filesystem::path eingabe = argv[1], ausgabe = argv[2];
  try {
    const auto anfang = Uhr::now();
    // Each segment is asked for once, in order: nothing is kept for a second request.
    auto angebot = werkzeug::umpackAngebot(eingabe, {0, 0});
    std::filesystem::create_directories(ausgabe);
    auto schreibe = [&](const std::string& name) {
      auto a = angebot->antwort(name, std::nullopt);
      if (a.status != 200) throw std::runtime_error(name + ": " + std::to_string(a.status));
      // Each body whole, as the server sends it: a segment made while it is sent is waited for to its end,
      // piece by piece, and never gathered whole here. A making that fails leaves the file as it was.
      // No sync per file: the output is a tool's, and what it shows is the packager's work, not the disk's.
      remux::Koerperleser leser(a);
      remux::Bytes stueck;
      plattform::schreibeAtomar(
          ausgabe / name,
          [&]() -> std::string_view {
            stueck = leser.naechstes();
            return {reinterpret_cast<const char*>(stueck.data()), stueck.size()};
          },
          0666, false, {}, false);
    };
    schreibe("master.m3u8");
    schreibe("media.m3u8");
    schreibe("init.mp4");
    const auto& umpacker = *angebot->umpacker();
    const auto anzahl = static_cast<std::int64_t>(umpacker.segmente().size());
    int abgelehnt = 0;
    auto segment = [&](std::int64_t n) {
      const std::string name = "seg" + std::to_string(n) + ".m4s";
      try {
        schreibe(name);
      } catch (const std::exception& e) {
        std::cerr << "hls_pack: " << name << ": " << e.what() << "\n";
        ++abgelehnt;
      }
    };
    segment(0);
    const auto erstes = Uhr::now();
    for (std::int64_t n = 1; n < anzahl; ++n) segment(n);
    for (const auto& u : angebot->untertitelangebote()) {
      schreibe(u.uri);
      const auto name = u.uri.substr(0, u.uri.size() - 5);  // without ".m3u8"
      if (name.starts_with("nd")) {
        schreibe(name + ".vtt");
      } else {
        for (std::int64_t n = 0; n < anzahl; ++n) schreibe(name + "-" + std::to_string(n) + ".vtt");
      }
    }
    const auto ende = Uhr::now();
    auto msek = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::fprintf(stderr, "erstes Segment: %.1f ms\ninsgesamt: %.1f ms (%lld Segmente)\n",
                 msek(erstes - anfang), msek(ende - anfang), static_cast<long long>(anzahl));
    return abgelehnt == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "hls_pack: " << e.what() << "\n";
    return 1;
  }
}
