// Folding a new list into a tile list by id (the search hits, the home rows' tiles, the collection grid),
// over 10,000, 50,000 and 200,000 series and film tiles as the client model builds them from the stand-in's
// library: a narrowing that keeps every second tile (a longer search term: one reset), one that removes
// three tiles (row by row, each tile that stays compared), the widening back to all from every second tile
// (one reset) and from all but three (three insertions, each tile that stays compared). Figure:
// the fold's time per tile of the longer list. Peer: the bare exchange of the same tiles for every second
// one (the old tiles let go, as any fold must), whose cost per tile grows with the list on memory alone.
// Goal: the cost per tile constant, that is within a fixed multiple of the peer's at every size (twice; four
// times for the row-by-row folds, which compare every tile); a fold that shifted the rows behind each
// removed range, as before, took 21 µs per tile at 10,000 and 119 µs at 40,000, and one whose insertions
// outgrew the list's storage 2.8 µs per tile at 200,000.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Kachelliste.hpp"
#include "support/Bibliotheksdienst/Bestand.hpp"

using namespace mavo;

namespace {

constexpr std::int64_t groesste = 200'000;

// Series and film tiles of a library of 310,000 items (two in three are films), built once.
const std::vector<client::ShelfEntry>& kacheln() {
  static const auto liste = [] {
    const auto ordner =
        std::filesystem::temp_directory_path() / ("mavo-abgleichbench-" + std::to_string(::getpid()));
    plattform::Warteschlange schlange;
    plattform::Voreinstellungen voreinstellungen(ordner / "defaults.json");
    client::AppModel::Anschluesse a;
    a.ausfuehrer = schlange.ausfuehrer();
    a.voreinstellungen = &voreinstellungen;
    client::AppModel modell(std::move(a));
    modell.items.set(client::Geteilt(test::Bestand(model::LibraryID(), "Mediathek", 310'000).items()));
    modell.artworkBase.set("http://127.0.0.1:7847");
    auto alle = modell.entries(model::Epoch{"alle", 0, 9999});
    std::error_code f;
    std::filesystem::remove_all(ordner, f);
    return alle;
  }();
  return liste;
}

std::vector<client::ShelfEntry> erste(std::size_t n) {
  const auto& alle = kacheln();
  return {alle.begin(), alle.begin() + static_cast<std::ptrdiff_t>(std::min(n, alle.size()))};
}

std::vector<client::ShelfEntry> jedeZweite(const std::vector<client::ShelfEntry>& von) {
  std::vector<client::ShelfEntry> r;
  for (std::size_t i = 0; i < von.size(); i += 2) r.push_back(von[i]);
  return r;
}

// Without the tiles at a quarter, half and three quarters of the list.
std::vector<client::ShelfEntry> ohne3(const std::vector<client::ShelfEntry>& von) {
  std::vector<client::ShelfEntry> r;
  for (std::size_t i = 0; i < von.size(); ++i)
    if (i != von.size() / 4 && i != von.size() / 2 && i != von.size() * 3 / 4) r.push_back(von[i]);
  return r;
}

// Folds `nach` into a tile list holding `von`, timing the fold alone.
void falte(benchmark::State& state, const std::vector<client::ShelfEntry>& von,
           const std::vector<client::ShelfEntry>& nach) {
  const auto n = std::max(von.size(), nach.size());
  if (n < static_cast<std::size_t>(state.range(0))) {
    state.SkipWithError(("zu wenige Kacheln im Bestand: " + std::to_string(n)).c_str());
    return;
  }
  double summe = 0;
  int zurueck = 0, entfernt = 0, eingefuegt = 0;
  for (auto _ : state) {
    ui::Kachelliste liste;
    liste.setzeEintraege(von);
    auto neu = nach;
    QObject::connect(&liste, &QAbstractItemModel::modelReset, [&] { ++zurueck; });
    QObject::connect(&liste, &QAbstractItemModel::rowsRemoved, [&] { ++entfernt; });
    QObject::connect(&liste, &QAbstractItemModel::rowsInserted, [&] { ++eingefuegt; });
    const auto start = std::chrono::steady_clock::now();
    liste.setzeEintraege(std::move(neu));
    const auto dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(dauer);
    summe += dauer;
    benchmark::DoNotOptimize(liste.count());
  }
  const auto durchlaeufe = static_cast<double>(state.iterations());
  state.counters["ns_je_kachel"] = summe / durchlaeufe / static_cast<double>(n) * 1e9;
  state.SetLabel(std::to_string(von.size()) + " → " + std::to_string(nach.size()) + " Kacheln, je Faltung " +
                 std::to_string(static_cast<double>(zurueck) / durchlaeufe).substr(0, 3) + " Neuanfänge, " +
                 std::to_string(entfernt / static_cast<int>(durchlaeufe)) + " Entfernungen, " +
                 std::to_string(eingefuegt / static_cast<int>(durchlaeufe)) + " Einfügungen");
}

void Falte(benchmark::State& state) {
  const auto von = erste(static_cast<std::size_t>(state.range(0)));
  falte(state, von, jedeZweite(von));
}

void Ohne3(benchmark::State& state) {
  const auto von = erste(static_cast<std::size_t>(state.range(0)));
  falte(state, von, ohne3(von));
}

void Erweitere(benchmark::State& state) {
  const auto alle = erste(static_cast<std::size_t>(state.range(0)));
  falte(state, jedeZweite(alle), alle);
}

void Zurueck3(benchmark::State& state) {
  const auto alle = erste(static_cast<std::size_t>(state.range(0)));
  falte(state, ohne3(alle), alle);
}

void PeerAustausch(benchmark::State& state) {
  const auto von = erste(static_cast<std::size_t>(state.range(0)));
  const auto nach = jedeZweite(von);
  double summe = 0;
  for (auto _ : state) {
    auto liste = von;
    auto neu = nach;
    const auto start = std::chrono::steady_clock::now();
    liste = std::move(neu);
    const auto dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(dauer);
    summe += dauer;
    benchmark::DoNotOptimize(liste.size());
  }
  state.counters["ns_je_kachel"] =
      summe / static_cast<double>(state.iterations()) / static_cast<double>(von.size()) * 1e9;
  state.SetLabel(std::to_string(von.size()) + " → " + std::to_string(nach.size()) + " Kacheln");
}

// Ten folds each: preparing a list costs more than folding it, so the number is fixed.
#define MAVO_GROESSEN(name)                                                                                  \
  BENCHMARK(name)->Arg(10'000)->Arg(50'000)->Arg(groesste)->UseManualTime()->Iterations(10)->Unit(          \
      benchmark::kMillisecond)
MAVO_GROESSEN(Falte);
MAVO_GROESSEN(Ohne3);
MAVO_GROESSEN(Erweitere);
MAVO_GROESSEN(Zurueck3);
MAVO_GROESSEN(PeerAustausch);

}  // namespace
