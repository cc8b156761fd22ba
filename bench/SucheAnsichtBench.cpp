// The search area per keystroke over the stand-in's 50,000 items: the time from a changed term to the hit
// model ready (trimming, the model's search and folding the hits into the tile list by id), for each
// keystroke of "film 123" coming from the term before it, beside the peer, the client model's search alone
// on the same term. Goal: at most 16 ms per keystroke and at most 2 ms over the peer.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Trefferliste.hpp"
#include "support/Bibliotheksdienst/Bestand.hpp"

using namespace mavo;

namespace {

constexpr std::int64_t anzahl = 50'000;
const std::vector<std::string> tasten = {"f", "fi", "fil", "film", "film 1", "film 12", "film 123"};

// A model on a queue nobody drains with a settings file of its own, holding the stand-in's items.
struct Umgebung {
  Umgebung()
      : ordner(std::filesystem::temp_directory_path() / ("mavo-suchansicht-" + std::to_string(::getpid()))),
        voreinstellungen(ordner / "defaults.json") {
    client::AppModel::Anschluesse a;
    a.ausfuehrer = schlange.ausfuehrer();
    a.voreinstellungen = &voreinstellungen;
    modell = std::make_unique<client::AppModel>(std::move(a));
    modell->items.set(client::Geteilt(test::Bestand(model::LibraryID(), "Mediathek", anzahl).items()));
    modell->artworkBase.set("http://127.0.0.1:7847");
    schlange.arbeiteAb();
    modell->search("film");  // rows and title keys built before timing
  }
  ~Umgebung() {
    modell.reset();
    std::error_code f;
    std::filesystem::remove_all(ordner, f);
  }
  std::filesystem::path ordner;
  plattform::Warteschlange schlange;
  plattform::Voreinstellungen voreinstellungen;
  std::unique_ptr<client::AppModel> modell;
};

Umgebung& umgebung() {
  static Umgebung u;
  return u;
}

double fadenzeitMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

std::string vorheriger(std::size_t taste) {
  return taste == 0 ? std::string() : tasten[taste - 1];
}

void BM_Trefferliste(benchmark::State& state) {
  auto& u = umgebung();
  ui::Trefferliste liste(u.modell.get(), u.schlange.ausfuehrer(), nullptr);
  const auto taste = static_cast<std::size_t>(state.range(0));
  const auto vorher = QString::fromStdString(vorheriger(taste));
  const auto text = QString::fromStdString(tasten[taste]);
  double laengste = 0, laengsteCpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    liste.setzeBegriff(vorher);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const auto startCpu = fadenzeitMs();
    liste.setzeBegriff(text);
    benchmark::DoNotOptimize(liste.kacheln()->count());
    laengste = std::max(laengste,
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    laengsteCpu = std::max(laengsteCpu, fadenzeitMs() - startCpu);
  }
  // The goal is the thread's own work: its CPU time, blind to preemption on a loaded machine.
  state.counters["laengste_ms"] = laengste;
  state.counters["laengsteCpu_ms"] = laengsteCpu;
  state.SetLabel("\"" + tasten[taste] + "\" " + std::to_string(liste.kacheln()->count()) + " Treffer, " +
                 (laengsteCpu <= 16 ? "erfüllt" : "verfehlt") + ": Ziel ≤ 16 ms Arbeit je Taste");
}
BENCHMARK(BM_Trefferliste)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_PeerModellsuche(benchmark::State& state) {
  auto& m = *umgebung().modell;
  const auto& text = tasten[static_cast<std::size_t>(state.range(0))];
  std::size_t treffer = 0;
  for (auto _ : state) {
    auto ergebnis = m.search(text);
    treffer = ergebnis.size();
    benchmark::DoNotOptimize(ergebnis);
  }
  state.SetLabel("\"" + text + "\" " + std::to_string(treffer) + " Treffer");
}
BENCHMARK(BM_PeerModellsuche)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

}  // namespace
