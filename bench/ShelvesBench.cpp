// The shelves over seeded libraries of 10,000, 50,000 and 200,000 items (two fifths films, the rest
// episodes in series of 20, a fifth of the items in the watch fractions, facts for all), under de_DE: the
// whole home rows beside the naive reference (goal ≤ 40 ms at 50,000 and ≤ 170 ms at 200,000 items, so the
// cost grows linearly; at least 3x the reference; extra memory at most 1.5x the input), the same for a list
// not seen before (same goals), the grouping
// (15 ms), the next episode among all items (20 ms), a title sort of 50,000 tiles (40 ms) and one episode
// title (20 µs). Memory is counted by replacing the global allocation functions.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

#include "MavoClient/Referenz.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "MavoClient/ShelfSorting.hpp"
#include "MavoClient/Zufallsbibliothek.hpp"
#include "MavoPlattform/Gebietsschema.hpp"

using namespace mavo;
using namespace mavo::client;

// ---- Counting allocation
// -----------------------------------------------------------------------------------

namespace {
std::atomic<std::int64_t> lebend{0};
std::atomic<std::int64_t> spitze{0};

void* nimm(std::size_t n, std::size_t ausrichtung = 0) {
  void* p = ausrichtung ? std::aligned_alloc(ausrichtung, (n + ausrichtung - 1) / ausrichtung * ausrichtung)
                        : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  auto jetzt = lebend += static_cast<std::int64_t>(malloc_usable_size(p));
  for (auto s = spitze.load(); jetzt > s && !spitze.compare_exchange_weak(s, jetzt);) {
  }
  return p;
}

void gib(void* p) noexcept {
  if (!p) return;
  lebend -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
  return nimm(n);
}
void* operator new[](std::size_t n) {
  return nimm(n);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return nimm(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return nimm(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept {
  gib(p);
}
void operator delete[](void* p) noexcept {
  gib(p);
}
void operator delete(void* p, std::size_t) noexcept {
  gib(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  gib(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  gib(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  gib(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  gib(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  gib(p);
}

// ---- The library
// -------------------------------------------------------------------------------------------

namespace {

struct Eingabe {
  test::Bibliothek bibliothek;
  Bestand bestand;
  std::int64_t bytes = 0;  // everything the library holds, shared list included
};

// 20,000 films and 30,000 episodes in 1,500 series at 50,000 items, the same shares at other sizes.
const Eingabe& eingabe(std::int64_t titel = 50'000) {
  static std::map<std::int64_t, std::unique_ptr<Eingabe>> alle;
  auto& e = alle[titel];
  if (e) return *e;
  plattform::setzeGebietsschema("de_DE");
  auto vorher = lebend.load();
  e = std::make_unique<Eingabe>();
  const int n = static_cast<int>(titel);
  e->bibliothek = test::zufallsbibliothek(
      2024, {.filme = n * 2 / 5, .folgen = n * 3 / 5, .serien = std::max(1, n * 3 / 100), .gesehen = n / 5});
  // The client model holds its items once, shared; the builder's tiles point into that list.
  e->bestand = teile(e->bibliothek.items);
  e->bibliothek.items.clear();
  e->bibliothek.items.shrink_to_fit();
  e->bytes = lebend.load() - vorher;
  return *e;
}

std::vector<Shelf> echt(const Eingabe& e) {
  const auto& b = e.bibliothek;
  return ShelfBuilder::shelves(e.bestand, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                               b.preferences, b.watch, b.watchDates);
}

// Minor page faults of the process so far: fresh memory the kernel maps in, costly on virtual machines.
std::int64_t seitenfehler() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

void Shelves(benchmark::State& state) {
  const auto titel = state.range(0);
  const auto& e = eingabe(titel);
  std::int64_t hoechst = 0, ergebnis = 0;
  const auto fehlerVorher = seitenfehler();
  const auto anfang = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto vorher = lebend.load();
    spitze = vorher;
    {
      auto zeilen = echt(e);
      ergebnis = lebend.load() - vorher;
      benchmark::DoNotOptimize(zeilen);
    }
    hoechst = std::max(hoechst, spitze.load() - vorher);
  }
  state.counters["seitenfehler"] =
      static_cast<double>(seitenfehler() - fehlerVorher) /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["eingabeMB"] = static_cast<double>(e.bytes) / 1e6;
  state.counters["spitzeMB"] = static_cast<double>(hoechst) / 1e6;
  state.counters["ergebnisMB"] = static_cast<double>(ergebnis) / 1e6;
  state.counters["spitzeJeEingabe"] = static_cast<double>(hoechst) / static_cast<double>(e.bytes);
  // The time per 1,000 items, the counting included: flat when the cost grows linearly.
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - anfang).count() /
      static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["ms_je_1000"] = ms * 1000.0 / static_cast<double>(titel);
  const double ziel = titel == 50'000 ? 40 : titel == 200'000 ? 170 : 0;
  if (ziel > 0)
    state.SetLabel(std::string(ms <= ziel ? "erfüllt" : "verfehlt") + ": Ziel ≤ " +
                   std::to_string(static_cast<int>(ziel)) + " ms");
}
BENCHMARK(Shelves)->Arg(10'000)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// The same for a list the builder has not seen before, as after every change of the items: what it keeps
// for the last list (grouping, keys) is made again each time. The copy is made and let go untimed.
void ShelvesNeueListe(benchmark::State& state) {
  const auto& e = eingabe(state.range(0));
  const auto& b = e.bibliothek;
  for (auto _ : state) {
    state.PauseTiming();
    Bestand liste = std::make_shared<const std::vector<model::MediaItem>>(*e.bestand);
    state.ResumeTiming();
    {
      auto zeilen = ShelfBuilder::shelves(liste, b.basis, b.weiter, b.version, b.facts, b.genres, b.boxSets,
                                          b.preferences, b.watch, b.watchDates);
      benchmark::DoNotOptimize(zeilen);
    }
    state.PauseTiming();
    liste.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(ShelvesNeueListe)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

void ShelvesReferenz(benchmark::State& state) {
  const auto& e = eingabe();
  const auto& b = e.bibliothek;
  for (auto _ : state)
    benchmark::DoNotOptimize(test::referenz::shelves(*e.bestand, b.basis, b.weiter, b.version, b.facts,
                                                     b.genres, b.boxSets, b.preferences, b.watch,
                                                     b.watchDates));
}
BENCHMARK(ShelvesReferenz)->Unit(benchmark::kMillisecond);

void Group(benchmark::State& state) {
  const auto& e = eingabe();
  for (auto _ : state) benchmark::DoNotOptimize(SeriesGrouping::group(e.bestand));
}
BENCHMARK(Group)->Unit(benchmark::kMillisecond);

void GroupReferenz(benchmark::State& state) {
  const auto& e = eingabe();
  for (auto _ : state) benchmark::DoNotOptimize(test::referenz::group(*e.bestand));
}
BENCHMARK(GroupReferenz)->Unit(benchmark::kMillisecond);

void NaechsteFolge(benchmark::State& state) {
  const auto& e = eingabe();
  const auto& items = *e.bestand;
  // An episode in the middle of a series, searched among all items.
  const auto* nach = &items.front();
  for (const auto& i : items)
    if (i.kind.isEpisode() && i.kind.episodeInfo->season == 1 && i.kind.episodeInfo->episode == 3) {
      nach = &i;
      break;
    }
  for (auto _ : state) benchmark::DoNotOptimize(SeriesGrouping::naechsteFolge(*nach, items));
}
BENCHMARK(NaechsteFolge)->Unit(benchmark::kMillisecond);

const std::vector<ShelfEntry>& fuenfzigtausendKacheln() {
  static const std::vector<ShelfEntry> kacheln = [] {
    plattform::setzeGebietsschema("de_DE");
    auto b = test::zufallsbibliothek(7, {.filme = 50000});
    auto zeilen = ShelfBuilder::shelves(b.items, b.basis, {}, 0, b.facts, {}, {}, {}, {}, {});
    return ShelfBuilder::alleEintraege(zeilen);
  }();
  return kacheln;
}

void SortedNachTitel(benchmark::State& state) {
  const auto& kacheln = fuenfzigtausendKacheln();
  for (auto _ : state) benchmark::DoNotOptimize(ShelfSorting::sorted(kacheln, SortCriterion::title, true));
  state.counters["kacheln"] = static_cast<double>(kacheln.size());
}
BENCHMARK(SortedNachTitel)->Unit(benchmark::kMillisecond);

void SortedNachTitelReferenz(benchmark::State& state) {
  const auto& kacheln = fuenfzigtausendKacheln();
  for (auto _ : state) benchmark::DoNotOptimize(test::referenz::nachTitel(kacheln, true));
}
BENCHMARK(SortedNachTitelReferenz)->Unit(benchmark::kMillisecond);

void EpisodeTitle(benchmark::State& state) {
  plattform::setzeGebietsschema("de_DE");
  model::MediaItem i;
  i.kind = model::MediaKind::episode(state.range(0) ? "Häfen Licht" : "Hafenlicht", 2, 1);
  i.relativePath = state.range(0) ? "Serien/Häfen Licht/S02E01 - Häfen Licht - Neubeginn – Teil 1.mkv"
                                  : "Serien/Hafenlicht/Hafenlicht.S02E01.Die.Ankunft.mkv";
  for (auto _ : state) benchmark::DoNotOptimize(SeriesGrouping::episodeTitle(i));
}
BENCHMARK(EpisodeTitle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
