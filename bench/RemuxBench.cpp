// Time and bytes read to open a long Matroska file and to read all its blocks segment by segment, beside
// `ffmpeg -i F -map 0 -c copy -f null -` on the same file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Benchdatei.hpp"
#include "MavoRemux/Matroska.hpp"
#include "Zaehlquelle.hpp"

namespace {

using mavo::bench::fuehreAus;

using namespace mavo::remux;

// Ten minutes of small H.264 with AC-3 and AAC, made once and kept in the build folder.
const std::filesystem::path& langeDatei() {
  static const std::filesystem::path pfad =
      mavo::bench::benchDatei("lang-h264-ac3-aac.mkv",
                              {"-f",      "lavfi",     "-i",     "testsrc2=size=320x180:rate=25:duration=600",
                               "-f",      "lavfi",     "-i",     "sine=frequency=440:duration=600",
                               "-map",    "0",         "-map",   "1",
                               "-map",    "1",         "-c:v",   "libx264",
                               "-preset", "ultrafast", "-g",     "50",
                               "-c:a:0",  "ac3",       "-c:a:1", "aac"});
  return pfad;
}

using mavo::bench::Zaehlquelle;

void BM_Oeffnen(benchmark::State& state) {
  Zaehlquelle q(langeDatei());
  std::uint64_t runden = 0;
  for (auto _ : state) {
    auto d = MatroskaDatei::lies(q);
    benchmark::DoNotOptimize(d.sprungmarken.data());
    ++runden;
  }
  state.counters["bytes_gelesen"] = static_cast<double>(q.bytes) / static_cast<double>(runden);
  state.counters["lesungen"] = static_cast<double>(q.lesungen) / static_cast<double>(runden);
}
BENCHMARK(BM_Oeffnen)->Unit(benchmark::kMillisecond);

void BM_AlleBloecke(benchmark::State& state) {
  Zaehlquelle q(langeDatei());
  const auto d = MatroskaDatei::lies(q);
  std::vector<std::uint64_t> starts{*d.inhaltAnfang};
  for (const auto& m : d.sprungmarken)
    if (m.clusterPosition > starts.back()) starts.push_back(m.clusterPosition);
  q.nullen();
  std::uint64_t runden = 0, bloecke = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < starts.size(); ++i) {
      std::optional<std::uint64_t> bis;
      if (i + 1 < starts.size()) bis = starts[i + 1];
      bloecke += d.bloecke(q, starts[i], bis).size();
    }
    ++runden;
  }
  state.counters["bytes_gelesen"] = static_cast<double>(q.bytes) / static_cast<double>(runden);
  state.counters["dateigroesse"] = static_cast<double>(q.groesse());
  state.counters["lesungen"] = static_cast<double>(q.lesungen) / static_cast<double>(runden);
  state.counters["bloecke"] = static_cast<double>(bloecke) / static_cast<double>(runden);
  state.counters["segmente"] = static_cast<double>(starts.size());
}
BENCHMARK(BM_AlleBloecke)->Unit(benchmark::kMillisecond);

// The peer: ffmpeg demuxing every packet of the same file without decoding.
void BM_FfmpegKopie(benchmark::State& state) {
  const auto datei = langeDatei().string();
  for (auto _ : state) {
    if (fuehreAus({"ffmpeg", "-nostdin", "-v", "error", "-i", datei, "-map", "0", "-c", "copy", "-f", "null",
                   "-"}) != 0) {
      state.SkipWithError("ffmpeg scheiterte");
      break;
    }
  }
}
BENCHMARK(BM_FfmpegKopie)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
