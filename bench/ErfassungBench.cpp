// Paths per second through the file-name parser, one thread, on 100,000 varied paths.
#include <benchmark/benchmark.h>

#include "ErfassungPfade.hpp"
#include "MavoErfassung/FilenameParser.hpp"

using mavo::erfassung::FilenameParser;
using mavo::erfassung::FolderRole;

namespace {

// The list is built once, on the first call, and shared by all three benchmarks. They fetch it
// before their timing loop, so that building 100,000 paths does not count towards the rate.
const std::vector<std::string>& pfade() {
  static const auto p = mavo::bench::erfassungPfade(100000);
  return p;
}

// What the catalogue does per file: kind, then metadata.
void KindUndMetadata(benchmark::State& state) {
  const auto& p = pfade();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FilenameParser::kind(p[i], FolderRole::unknown));
    benchmark::DoNotOptimize(FilenameParser::metadata(p[i]));
    // One iteration handles one path, and the index returns to the first path after the last,
    // however many iterations the library asks for.
    if (++i == p.size()) i = 0;
  }
  // Two parser calls still count as one item here, so the reported items per second are paths per
  // second.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(KindUndMetadata);

void Normalize(benchmark::State& state) {
  const auto& p = pfade();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FilenameParser::normalize(p[i]));
    if (++i == p.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(Normalize);

void FindEpisode(benchmark::State& state) {
  const auto& p = pfade();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FilenameParser::findEpisode(p[i]));
    if (++i == p.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(FindEpisode);

}  // namespace
