// Search as the search window runs it on every keystroke, over the 50,000 items the stand-in generates: each
// keystroke of "film 123" once the rows are built, and the first search after `items` changed (rows and
// title keys built afresh). The peer is a bare loop of SeriesKey::make over the 50,000 titles. Goal: every
// keystroke after the first under 20 ms and not slower than the peer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "support/Bibliotheksdienst/Bestand.hpp"

using namespace mavo;

namespace {

constexpr std::int64_t anzahl = 50'000;
const std::vector<std::string> tasten = {"f", "fi", "fil", "film", "film 1", "film 12", "film 123"};

std::vector<model::MediaItem> titel() {
  static const auto items = test::Bestand(model::LibraryID(), "Mediathek", anzahl).items();
  return items;
}

// A model on a queue nobody drains (search posts nothing) with a settings file of its own.
struct Umgebung {
  Umgebung()
      : ordner(std::filesystem::temp_directory_path() / ("mavo-suchebench-" + std::to_string(::getpid()))),
        voreinstellungen(ordner / "defaults.json") {
    client::AppModel::Anschluesse a;
    a.ausfuehrer = schlange.ausfuehrer();
    a.voreinstellungen = &voreinstellungen;
    modell = std::make_unique<client::AppModel>(std::move(a));
    modell->items.set(client::Geteilt(titel()));
    modell->artworkBase.set("http://127.0.0.1:7847");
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

void BM_Tastendruck(benchmark::State& state) {
  auto& m = *umgebung().modell;
  const auto& text = tasten[static_cast<std::size_t>(state.range(0))];
  m.search(text);  // rows built before timing
  std::size_t treffer = 0;
  for (auto _ : state) {
    auto ergebnis = m.search(text);
    treffer = ergebnis.size();
    benchmark::DoNotOptimize(ergebnis);
  }
  state.SetLabel("\"" + text + "\" " + std::to_string(treffer) + " Treffer");
}
BENCHMARK(BM_Tastendruck)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_ErsteSucheNachAenderung(benchmark::State& state) {
  auto& m = *umgebung().modell;
  for (auto _ : state) {
    // Same titles, new storage: the model takes it as a change and builds afresh.
    m.items.setzeImmer(m.items.get());
    auto ergebnis = m.search("fi");
    benchmark::DoNotOptimize(ergebnis);
  }
}
BENCHMARK(BM_ErsteSucheNachAenderung)->Unit(benchmark::kMillisecond);

void BM_PeerSchluesselschleife(benchmark::State& state) {
  std::vector<std::string> namen;
  for (const auto& i : titel()) namen.push_back(i.metadata.title.value_or(i.fileName()));
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& t : namen) n += model::SeriesKey::make(t).size();
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_PeerSchluesselschleife)->Unit(benchmark::kMillisecond);

}  // namespace
