// hls_pack on a film of high rate: 120 s of 1080p H.264 at 25 Mbit/s with AAC and a key frame every 250
// pictures (10.4 s apart, about 33 MB between key frames), 376 MB, made with ffmpeg once. Figures: the peak
// resident size of the hls_pack process writing every segment (its VmHWM, from the kernel's rusage), the
// number of segments of its media playlist and the longest of them in seconds.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Benchdatei.hpp"

namespace {

const std::filesystem::path& film() {
  static const std::filesystem::path pfad = mavo::bench::benchDatei(
      "hohe-rate-1080p-25M.mkv",
      {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000",
       "-t", "120", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "25M", "-c:a", "aac"});
  return pfad;
}

struct Lauf {
  double spitzeKB = 0;
  int segmente = 0;
  double laengstes = 0;  // s
};

Lauf packe() {
  const auto ausgabe = std::filesystem::temp_directory_path() / ("hohe-rate-" + std::to_string(::getpid()));
  const auto p = mavo::bench::laufe({MAVO_HLS_PACK, film().string(), ausgabe.string()});
  if (p.status != 0) {
    std::filesystem::remove_all(ausgabe);
    throw std::runtime_error("hls_pack scheiterte");
  }
  Lauf r;
  r.spitzeKB = p.spitzeMB * 1024.0;
  std::ifstream liste(ausgabe / "media.m3u8");
  for (std::string zeile; std::getline(liste, zeile);) {
    if (!zeile.starts_with("#EXTINF:")) continue;
    ++r.segmente;
    r.laengstes = std::max(r.laengstes, std::stod(zeile.substr(8)));
  }
  std::filesystem::remove_all(ausgabe);
  return r;
}

void HlsPack(benchmark::State& state) {
  film();
  Lauf l;
  for (auto _ : state) {
    try {
      l = packe();
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
  }
  state.counters["spitze_MB"] = l.spitzeKB / 1024;
  state.counters["segmente"] = l.segmente;
  state.counters["laengstes_segment_s"] = l.laengstes;
}

}  // namespace

BENCHMARK(HlsPack)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
