// A resume in a converted film through the application's player (libmpv, null outputs), as the loopback
// server offers it: a 120 s 720p MPEG-4 Part 2 AVI with MP3 and a key frame every 2 s (each a picture late,
// as ffmpeg's AVI muxer writes MP3 beside it: segments begin at 6.04, 12.04 … s). Fortsetzen/N loads at N ms
// after the key frame where the first segment from 60 s on begins and measures until the player plays;
// Fortsetzen/-40 loads a picture before it, at 60 s. Counter segmente: the segments the offer made until then.
// Each run has an offer of its own, made before the clock starts, so that nothing of an earlier run is kept.
#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "Sprungfilm.hpp"

namespace {

using namespace mavo;
using plattform::Spieler;

constexpr double ab = 60.0;

remux::Ortsdienst& dienst() {
  static remux::Ortsdienst d;
  d.starte();
  return d;
}

void Fortsetzen(benchmark::State& state) {
  std::setlocale(LC_NUMERIC, "C");
  double segmente = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto umpacker = std::make_shared<remux::HLSUmpacker>(
        std::make_shared<remux::DateiQuelle>(mavo::bench::sprungfilm()), "avi");
    std::optional<double> schluesselbild;
    for (const auto& s : umpacker->segmente()) {
      const double beginn = static_cast<double>(s.start - umpacker->nullpunkt()) / 1e9;
      if (!schluesselbild && beginn >= ab) schluesselbild = beginn;
    }
    if (!umpacker->wandeltBild() || !schluesselbild) {
      state.SkipWithError("unerwarteter Plan");
      break;
    }
    const double start = *schluesselbild + static_cast<double>(state.range(0)) / 1000;
    auto angebot =
        std::make_shared<remux::UmpackAngebot>(umpacker, std::vector<remux::UmpackAngebot::Nebendatei>{});
    const auto schluessel = remux::Ortsdienst::neuerSchluessel();
    const auto url = dienst().biete(angebot, schluessel) + "master.m3u8";
    const auto vorher = angebot->fragmentzaehler().gemacht;
    plattform::Warteschlange schlange;
    plattform::MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {}});
    state.ResumeTiming();
    spieler.lade(url, start);
    spieler.spiele();
    const bool spielt = schlange.laufeBis(
        [&] {
          return spieler.gang().art == Spieler::Gang::Art::spielt ||
                 spieler.status().art == Spieler::Status::Art::fehlgeschlagen;
        },
        std::chrono::seconds(120));
    state.PauseTiming();
    segmente += static_cast<double>(angebot->fragmentzaehler().gemacht - vorher);
    const bool gut = spielt && spieler.status().art == Spieler::Status::Art::bereit;
    dienst().ziehe(schluessel);
    state.ResumeTiming();
    if (!gut) {
      state.SkipWithError("spielt nicht");
      break;
    }
  }
  state.counters["segmente"] =
      segmente / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(Fortsetzen)->Arg(100)->Arg(2000)->Arg(-40)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
