// One watching of a film for AnsehenBench, in a process of its own so that its CPU time and peak memory are
// its alone: the application's libmpv player (video and audio output null) either on the film offered on the
// loopback server as the application offers it ("angebot"), or on the file itself ("datei").
//
//   ansehen_lauf angebot|datei FILE start S SPIELEN
//   ansehen_lauf angebot|datei FILE sprung A B SPIELEN
//   ansehen_lauf angebot|datei FILE scrub A B1 B2 B3 B4 B5 SPIELEN
//
// start: loaded at S; sprung: loaded at A, played 3 s, then sought to B; scrub: the same with the seeks to B1
// … B5 0.5 s apart. Measured from the load (start) or the last seek until the player plays at the asked time;
// then it plays SPIELEN seconds more. Prints one line of name=value pairs: landung_s (the time to land),
// zeit (the position then), gespielt_s (the film's seconds played from the landing on), and for "angebot" the
// server's connections (verbindungen, those for segments: m4s), the segments asked for (segmente; vor_landung
// of them first asked for between the load or the last seek and the landing) and the offer's counts of
// fragments made, left, dropped and stopped. Ends with 1 when it does not land in 60 s.
// With ANSEHEN_PROTOKOLL set, every call of the offer goes to standard error (ms since the start, path and
// range), and so do the offer's creation and the landing.
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Speicherhaltung.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "MavoRemux/Umpacker.hpp"

using namespace mavo;
using namespace std::chrono_literals;
using plattform::Spieler;
using Uhr = std::chrono::steady_clock;

namespace {

const Uhr::time_point beginn = Uhr::now();

void protokoll(const std::string& zeile) {
  if (!std::getenv("ANSEHEN_PROTOKOLL")) return;
  std::fprintf(stderr, "%7.1f %s\n", std::chrono::duration<double, std::milli>(Uhr::now() - beginn).count(),
               zeile.c_str());
}

// The offer as the server sees it, noting which segments are asked for.
class Zaehlangebot : public remux::Ortsdienst::Angebot {
 public:
  explicit Zaehlangebot(std::shared_ptr<remux::UmpackAngebot> innen) : innen_(std::move(innen)) {}
  remux::Ortsdienst::Antwort antwort(const std::string& pfad,
                                     std::optional<remux::Ortsdienst::Bereich> bereich) override {
    merke(pfad, bereich, "antwort");
    return innen_->antwort(pfad, bereich);
  }
  remux::Ortsdienst::Antwort antwortSolange(const std::string& pfad,
                                            std::optional<remux::Ortsdienst::Bereich> bereich,
                                            std::stop_token verlassen) override {
    merke(pfad, bereich, "solange");
    return innen_->antwortSolange(pfad, bereich, std::move(verlassen));
  }
  std::optional<remux::Ortsdienst::Antwort> sofort(
      const std::string& pfad, std::optional<remux::Ortsdienst::Bereich> bereich) override {
    merke(pfad, bereich, "sofort");
    return innen_->sofort(pfad, bereich);
  }
  bool ganzStattAb(const std::string& pfad, std::uint64_t von) const override {
    return innen_->ganzStattAb(pfad, von);
  }
  std::size_t segmente() const {
    std::lock_guard s(sperre_);
    return segmente_.size();
  }
  const remux::UmpackAngebot& innen() const { return *innen_; }

 private:
  void merke(const std::string& pfad, std::optional<remux::Ortsdienst::Bereich> b, const char* wie) {
    protokoll(std::string(wie) + " " + pfad +
              (b ? " " + std::to_string(b->von) + "-" + std::to_string(b->bis) : ""));
    if (!pfad.starts_with("seg") || !pfad.ends_with(".m4s")) return;
    std::lock_guard s(sperre_);
    segmente_.insert(pfad);
  }
  std::shared_ptr<remux::UmpackAngebot> innen_;
  mutable std::mutex sperre_;
  std::set<std::string> segmente_;
};

int aufruf() {
  std::cerr
      << "Aufruf: ansehen_lauf angebot|datei DATEI start S | sprung A B | scrub A B1 B2 B3 B4 B5 SPIELEN\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) return aufruf();
  const std::string art = argv[1];
  const std::filesystem::path datei = argv[2];
  const std::string szenario = argv[3];
  std::vector<double> zahlen;
  for (int i = 4; i < argc; ++i) zahlen.push_back(std::strtod(argv[i], nullptr));
  if ((art != "angebot" && art != "datei") || zahlen.size() < 2) return aufruf();
  const double spielen = zahlen.back();
  zahlen.pop_back();
  double start = 0;
  std::vector<double> spruenge;
  if (szenario == "start") {
    start = zahlen.front();
  } else if (szenario == "sprung" || szenario == "scrub") {
    start = zahlen.front();
    spruenge.assign(zahlen.begin() + 1, zahlen.end());
    if (spruenge.empty()) return aufruf();
  } else {
    return aufruf();
  }
  const double ziel = spruenge.empty() ? start : spruenge.back();
  std::setlocale(LC_NUMERIC, "C");
  // As the application keeps freed memory at its start.
  plattform::behalteGrosseBloecke();

  remux::Ortsdienst dienst;
  std::shared_ptr<Zaehlangebot> angebot;
  plattform::Warteschlange schlange;
  try {
    // Making the offer is part of the start: the application makes it when the user starts the film.
    auto gemessen = Uhr::now();
    std::string url = std::filesystem::absolute(datei).string();
    if (art == "angebot") {
      dienst.starte();
      auto endung = datei.extension().string().substr(1);
      auto u = std::make_shared<remux::HLSUmpacker>(std::make_shared<remux::DateiQuelle>(datei), endung);
      angebot = std::make_shared<Zaehlangebot>(
          std::make_shared<remux::UmpackAngebot>(u, std::vector<remux::UmpackAngebot::Nebendatei>{}));
      url = dienst.biete(angebot, remux::Ortsdienst::neuerSchluessel()) + "master.m3u8";
      protokoll("angeboten");
    }
    plattform::MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {}});
    std::vector<plattform::Beobachtung> beobachtungen;
    beobachtungen.push_back(spieler.beobachte(Spieler::Ereignis::bereit, [&] { spieler.spiele(); }));
    bool fehler = false;
    beobachtungen.push_back(spieler.beobachte(Spieler::Ereignis::fehlgeschlagen, [&] { fehler = true; }));
    auto spielt = [&] { return spieler.gang().art == Spieler::Gang::Art::spielt; };
    auto dort = [&](double t) {
      const auto z = spieler.zeit();
      return spielt() && z && *z >= t - 0.1 && *z < t + 3;
    };

    std::size_t segmenteVorher = 0;
    protokoll("lade");
    spieler.lade(url, start);
    if (!spruenge.empty()) {
      if (!schlange.laufeBis([&] { return fehler || dort(start); }, 60s) || fehler)
        throw std::runtime_error("lädt nicht");
      schlange.laufeFuer(3s);
      for (std::size_t i = 0; i < spruenge.size(); ++i) {
        if (i > 0) schlange.laufeFuer(500ms);
        gemessen = Uhr::now();
        if (angebot) segmenteVorher = angebot->segmente();
        spieler.springe(spruenge[i]);
      }
    }
    if (!schlange.laufeBis([&] { return fehler || dort(ziel); }, 60s) || fehler)
      throw std::runtime_error("landet nicht");
    const double landung = std::chrono::duration<double>(Uhr::now() - gemessen).count();
    const std::size_t vorLandung = angebot ? angebot->segmente() - segmenteVorher : 0;
    protokoll("gelandet");
    const double dort_ = spieler.zeit().value_or(-1);
    schlange.laufeFuer(std::chrono::milliseconds(static_cast<long>(spielen * 1000)));
    const double gespielt = spieler.zeit().value_or(dort_) - dort_;
    std::printf("landung_s=%.4f zeit=%.3f gespielt_s=%.3f", landung, dort_, gespielt);
    if (angebot) {
      const auto z = angebot->innen().fragmentzaehler();
      std::printf(
          " verbindungen=%llu m4s=%llu segmente=%zu vor_landung=%zu gemacht=%llu verlassen=%llu "
          "verworfen=%llu abgebrochen=%llu",
          static_cast<unsigned long long>(dienst.verbindungen()),
          static_cast<unsigned long long>(dienst.verbindungen(".m4s")), angebot->segmente(), vorLandung,
          static_cast<unsigned long long>(z.gemacht), static_cast<unsigned long long>(z.verlassen),
          static_cast<unsigned long long>(z.verworfen), static_cast<unsigned long long>(z.abgebrochen));
    }
    std::printf("\n");
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::cerr << "ansehen_lauf: " << e.what() << "\n";
    dienst.stoppe();
    return 1;
  }
  dienst.stoppe();
  return 0;
}
