// The collection grid: 20,000 entries of the stand-in's library sorted by title after the criterion changed
// from year (the sort and the tile list taking the new order), beside the peer, std::stable_sort of the same
// entries with a plain byte comparison of the titles. Goal: at most 40 ms.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Sammlungsliste.hpp"
#include "support/Bibliotheksdienst/Bestand.hpp"

using namespace mavo;

namespace {

constexpr std::size_t eintragszahl = 20'000;

// 20,000 series and film tiles as the model builds them from the stand-in's 50,000 items.
const std::vector<client::ShelfEntry>& eintraege() {
  static const auto liste = [] {
    const auto ordner =
        std::filesystem::temp_directory_path() / ("mavo-sammlungbench-" + std::to_string(::getpid()));
    plattform::Warteschlange schlange;
    plattform::Voreinstellungen voreinstellungen(ordner / "defaults.json");
    client::AppModel::Anschluesse a;
    a.ausfuehrer = schlange.ausfuehrer();
    a.voreinstellungen = &voreinstellungen;
    client::AppModel modell(std::move(a));
    modell.items.set(client::Geteilt(test::Bestand(model::LibraryID(), "Mediathek", 50'000).items()));
    modell.artworkBase.set("http://127.0.0.1:7847");
    auto alle = modell.entries(model::Epoch{"alle", 0, 9999});
    if (alle.size() > eintragszahl) alle.erase(alle.begin() + eintragszahl, alle.end());
    std::error_code f;
    std::filesystem::remove_all(ordner, f);
    return alle;
  }();
  return liste;
}

void BM_NachTitelSortieren(benchmark::State& state) {
  ui::Sammlungsliste liste(nullptr, nullptr);
  liste.uebernimm(eintraege());
  for (auto _ : state) {
    state.PauseTiming();
    liste.setzeMerkmal(client::SortCriterion::year);
    state.ResumeTiming();
    liste.setzeMerkmal(client::SortCriterion::title);
    benchmark::DoNotOptimize(liste.kacheln()->count());
  }
  state.SetLabel(std::to_string(liste.kacheln()->count()) + " Einträge");
}
BENCHMARK(BM_NachTitelSortieren)->Unit(benchmark::kMillisecond);

void BM_PeerStableSort(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto kopie = eintraege();
    state.ResumeTiming();
    std::stable_sort(
        kopie.begin(), kopie.end(),
        [](const client::ShelfEntry& a, const client::ShelfEntry& b) { return a.title < b.title; });
    benchmark::DoNotOptimize(kopie);
  }
  state.SetLabel(std::to_string(eintraege().size()) + " Einträge");
}
BENCHMARK(BM_PeerStableSort)->Unit(benchmark::kMillisecond);

}  // namespace
