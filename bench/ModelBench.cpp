// Throughput of the model's hot paths: series keys and item decoding (a catalogue page holds 1000 items).
#include <benchmark/benchmark.h>

#include "MavoModel/MediaItem.hpp"
#include "MavoModel/SeriesKey.hpp"

using namespace mavo::model;

static void SeriesKeyMake(benchmark::State& state) {
  const char* namen[] = {"Die Brücke (2011)", "Doctor Who", "進撃の巨人", "Café Olé!"};
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SeriesKey::make(namen[i++ % 4]));
}
BENCHMARK(SeriesKeyMake);

static void MediaItemSeiteDekodieren(benchmark::State& state) {
  std::string seite = "[";
  for (int i = 0; i < 1000; ++i) {
    if (i) seite += ",";
    seite += R"({"id":"0123456789abcdef","kind":{"episode":{"series":"Dark","season":1,"episode":)" +
             std::to_string(i) +
             R"(}},"volumeName":"Serien","relativePath":"Dark/S01/e.mkv","fileSize":123456789,"modifiedAt":"2024-05-01T18:30:00Z",)"
             R"("streams":{"container":"mkv","video":[{"index":0,"codec":"hevc","width":3840,"height":2160,"dynamicRange":"hdr10"}],)"
             R"("audio":[{"index":1,"codec":"eac3","channels":6,"language":"ger"}],"subtitles":[]},)"
             R"("metadata":{"title":"Folge","source":"remote","isLocked":false},"parts":1})";
  }
  seite += "]";
  for (auto _ : state) benchmark::DoNotOptimize(ausJsonText<std::vector<MediaItem>>(seite, Datumsform::iso8601));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(MediaItemSeiteDekodieren);
