// How long the library client takes to fetch all items of a library of 50,000 in pages of 1000: the first
// page alone, then every announced page at once (the connection lets four run together), then any further
// page one by one. MAVO_BIBLIOTHEK=host:port uses a running stand-in; otherwise one is started here.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "MavoAPI/LibraryClient.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

using namespace mavo;

namespace {

constexpr std::int64_t seitengroesse = 1000;

// The address both benchmarks connect to. MAVO_BIBLIOTHEK must end in a colon and a decimal port:
// the split is at the last colon, and std::stoll throws when no number follows it.
model::ServerAddress adresse() {
  if (const char* ziel = std::getenv("MAVO_BIBLIOTHEK")) {
    std::string text = ziel;
    auto p = text.rfind(':');
    return {text.substr(0, p), std::stoll(text.substr(p + 1)), model::ServerAddress::Origin::manual,
            std::nullopt, std::nullopt};
  }
  // Started on the first call only and kept until the process ends, so later calls return the
  // address of the same running service.
  static auto dienst = [] {
    test::Dienstvorgaben v;
    v.anzahl = 50'000;
    return std::make_unique<test::Bibliotheksdienst>(v);
  }();
  return dienst->adresse();
}

std::size_t holeAlle(const api::LibraryClient& client) {
  auto uebersicht = client.overview();
  auto erste = client.items(0, seitengroesse);
  std::size_t anzahl = erste.items.size();
  if (!erste.nextOffset || erste.items.empty()) return anzahl;
  auto offsets = api::ItemPage::parallelOffsets(*erste.nextOffset, uebersicht.itemCount, seitengroesse);
  std::vector<api::ItemPage> seiten(offsets.size());
  {
    // The vector already has its final size and each thread writes only its own slot, so no lock
    // is needed. The jthreads join at the end of this block, before the pages are read.
    std::vector<std::jthread> faeden;
    for (std::size_t i = 0; i < offsets.size(); ++i)
      faeden.emplace_back([&, i] { seiten[i] = client.items(offsets[i], seitengroesse); });
  }
  std::optional<std::int64_t> weiter = erste.nextOffset;
  // In offset order, a page without a next offset clears the value, so if the last page names
  // none, the loop below does not run.
  for (const auto& s : seiten) {
    anzahl += s.items.size();
    weiter = s.nextOffset ? std::max(weiter.value_or(0), *s.nextOffset) : std::optional<std::int64_t>{};
  }
  if (offsets.empty()) weiter = erste.nextOffset;
  while (weiter) {
    auto s = client.items(*weiter, seitengroesse);
    anzahl += s.items.size();
    // Also stops on an offset that does not advance, so a repeated offset cannot loop forever.
    if (!s.nextOffset || *s.nextOffset <= *weiter || s.items.empty()) break;
    weiter = s.nextOffset;
  }
  return anzahl;
}

void AlleItemsHolen(benchmark::State& state) {
  const auto a = adresse();
  model::KnownLibrary lib{test::Bibliotheksdienst::standardID(), "Mediathek", {a}, std::nullopt};
  std::size_t anzahl = 0;
  for (auto _ : state) {
    // Built anew in each pass, so its setup is timed too; the service was started before the loop.
    api::LibraryClient client(std::make_shared<transport::LibraryConnection>(
        lib, transport::TransportConfiguration{}, std::nullopt));
    anzahl = holeAlle(client);
    benchmark::DoNotOptimize(anzahl);
  }
  state.counters["items"] = static_cast<double>(anzahl);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(anzahl));
}
// Wall time, because the pages are fetched on other threads, whose CPU time the main thread's
// clock misses.
BENCHMARK(AlleItemsHolen)->Unit(benchmark::kMillisecond)->UseRealTime();

void SeiteDekodieren(benchmark::State& state) {
  const auto a = adresse();
  model::KnownLibrary lib{test::Bibliotheksdienst::standardID(), "Mediathek", {a}, std::nullopt};
  // One client serves all passes; each pass times the request as well as the decoding.
  api::LibraryClient client(
      std::make_shared<transport::LibraryConnection>(lib, transport::TransportConfiguration{}, std::nullopt));
  for (auto _ : state) benchmark::DoNotOptimize(client.items(0, seitengroesse));
  state.SetItemsProcessed(state.iterations() * seitengroesse);
}
BENCHMARK(SeiteDekodieren)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
