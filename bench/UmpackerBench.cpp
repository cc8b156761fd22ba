// The packager on a 10-minute 1080p H.264 + AC-3 Matroska file: from opening the file to the bytes of the
// first segment (open, master, media playlist, init, segment 0) and to a segment in the middle (a seek).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "Benchdatei.hpp"
#include "MavoRemux/UmpackAngebot.hpp"

namespace {

using namespace mavo::remux;

// Made once with ffmpeg and kept in the build folder; umpacker-vergleich.sh uses the same file.
const std::filesystem::path& film() {
  static const std::filesystem::path pfad = mavo::bench::benchDatei(
      "umpacker-1080p-h264-ac3.mkv",
      {"-f",   "lavfi",   "-i",      "testsrc2=size=1920x1080:rate=25:duration=600",
       "-f",   "lavfi",   "-i",      "sine=frequency=440:sample_rate=48000:duration=600",
       "-c:v", "libx264", "-preset", "ultrafast",
       "-b:v", "6M",      "-g",      "50",
       "-c:a", "ac3",     "-b:a",    "384k"});
  return pfad;
}

std::uint64_t bisSegment(bool mitte) {
  auto u = std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(film()), "mkv");
  UmpackAngebot a(u, {});
  std::uint64_t bytes = 0;
  for (const char* name : {"master.m3u8", "media.m3u8", "init.mp4"})
    bytes += ganzerKoerper(a.antwort(name, std::nullopt)).size();
  const auto n = mitte ? u->segmente().size() / 2 : 0;
  // The segment's body is read whole as the server would send it: one made while it is sent is waited for
  // to its end.
  const auto segment = a.antwort("seg" + std::to_string(n) + ".m4s", std::nullopt);
  Koerperleser leser(segment);
  while (!leser.naechstes().empty()) {
  }
  if (leser.gelesen() == 0) throw std::runtime_error("Segment ohne Inhalt");
  return bytes + leser.gelesen();
}

void ErstesSegment(benchmark::State& state) {
  film();
  for (auto _ : state) benchmark::DoNotOptimize(bisSegment(false));
}
void MittleresSegment(benchmark::State& state) {
  film();
  for (auto _ : state) benchmark::DoNotOptimize(bisSegment(true));
}

}  // namespace

BENCHMARK(ErstesSegment)->Unit(benchmark::kMillisecond);
BENCHMARK(MittleresSegment)->Unit(benchmark::kMillisecond);
