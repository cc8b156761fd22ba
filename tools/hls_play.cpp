// hls_play FILE|URL [--start S] [--seek S]: plays FILE as the application does, offered on the loopback
// server (repackaged or passed through by its extension) to the application's libmpv player, with video and
// audio output null; an http(s) URL is played as the application plays a library's stream. --start S loads
// at S; --seek S loads at 0, plays 3 s and then goes to S as the player window does. Until the end, a failure
// or 60 s, it prints one line a second: seconds since loading, the position in seconds (or "-") and the
// player's state: bereit, spielt, wartet, pausiert, stockt, zuEnde, fehlgeschlagen. A failure ends it with
// status 1, its reason on standard error.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "HLSWerkzeug.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoRemux/Ortsdienst.hpp"

using namespace mavo;
using namespace std::chrono_literals;
using plattform::Spieler;
using Uhr = std::chrono::steady_clock;

namespace {

int aufruf() {
  std::cerr << "Aufruf: hls_play DATEI|URL [--start SEKUNDEN] [--seek SEKUNDEN]\n";
  return 2;
}

std::optional<double> sekunden(const char* text) {
  char* ende = nullptr;
  const double d = std::strtod(text, &ende);
  if (ende == text || *ende != '\0' || !(d >= 0)) return std::nullopt;
  return d;
}

// The state word of one line: an event of this second first, else what the player is doing.
std::string zustand(const Spieler& s, bool bereitGemeldet) {
  const auto status = s.status().art;
  if (status == Spieler::Status::Art::fehlgeschlagen) return "fehlgeschlagen";
  if (status != Spieler::Status::Art::bereit) return "wartet";
  const auto gang = s.gang();
  if (bereitGemeldet && gang.art != Spieler::Gang::Art::spielt) return "bereit";
  switch (gang.art) {
    case Spieler::Gang::Art::pausiert:
      return "pausiert";
    case Spieler::Gang::Art::spielt:
      return "spielt";
    case Spieler::Gang::Art::wartet:
      return gang.grund == Spieler::wartetAufDaten ? "stockt" : "wartet";
  }
  return "wartet";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return aufruf();
  const std::string eingabe = argv[1];
  const bool adresse = eingabe.starts_with("http://") || eingabe.starts_with("https://");
  double start = 0;
  std::optional<double> sprung;
  for (int i = 2; i < argc; i += 2) {
    const std::string_view name = argv[i];
    if (i + 1 >= argc) return aufruf();
    const auto wert = sekunden(argv[i + 1]);
    if (!wert) return aufruf();
    if (name == "--start") {
      start = *wert;
    } else if (name == "--seek") {
      sprung = wert;
    } else {
      return aufruf();
    }
  }
  if (sprung) start = 0;
  std::setlocale(LC_NUMERIC, "C");

  remux::Ortsdienst dienst;
  plattform::Warteschlange schlange;
  int code = 0;
  try {
    std::string url = eingabe;
    if (!adresse) {
      dienst.starte();
      url = werkzeug::biete(dienst, eingabe);
    }
    plattform::MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {}});
    bool bereit = false, bereitGemeldet = false, zuEnde = false;
    std::optional<Uhr::time_point> spieltSeit;
    std::vector<plattform::Beobachtung> beobachtungen;
    beobachtungen.push_back(spieler.beobachte(Spieler::Ereignis::bereit, [&] {
      bereit = bereitGemeldet = true;
      spieler.spiele();
    }));
    beobachtungen.push_back(spieler.beobachte(Spieler::Ereignis::zuEnde, [&] { zuEnde = true; }));

    const auto geladen = Uhr::now();
    spieler.lade(url, start);
    for (int zeile = 1;; ++zeile) {
      const auto faellig = geladen + std::chrono::seconds(zeile);
      while (Uhr::now() < faellig) {
        schlange.laufeFuer(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::min<Uhr::duration>(faellig - Uhr::now(), 20ms)));
        if (bereit && !spieltSeit && spieler.gang().art == Spieler::Gang::Art::spielt)
          spieltSeit = Uhr::now();
        if (sprung && spieltSeit && Uhr::now() - *spieltSeit >= 3s) {
          spieler.springe(*sprung);
          sprung.reset();
        }
      }
      const auto zeit = spieler.zeit();
      const auto wort = zuEnde ? std::string("zuEnde") : zustand(spieler, bereitGemeldet);
      bereitGemeldet = false;
      if (zeit)
        std::printf("%d %.3f %s\n", zeile, *zeit, wort.c_str());
      else
        std::printf("%d - %s\n", zeile, wort.c_str());
      std::fflush(stdout);
      if (wort == "fehlgeschlagen") {
        code = 1;
        if (const auto fehler = spieler.status().fehler) std::cerr << "hls_play: " << fehler->text << "\n";
      }
      if (zuEnde || code != 0 || zeile >= 60) break;
    }
  } catch (const std::exception& e) {
    std::cerr << "hls_play: " << e.what() << "\n";
    code = 1;
  }
  dienst.stoppe();
  return code;
}
