// The packager's light key-frame scan on two-hour files whose cue points cannot make a plan (an MPEG program
// stream, a Matroska file written live without Cues): time and bytes read by the scan alone, and the time
// and bytes from opening the file to the first segment's bytes. The files are a one-minute source made with
// ffmpeg and looped to two hours without re-encoding, so making them takes seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "Zaehlquelle.hpp"
#include "support/Hilfen.hpp"

namespace {

using namespace mavo::remux;
using mavo::bench::Zaehlquelle;

constexpr int minuten = 120;

struct Art {
  const char* endung;
  std::vector<std::string> kodierung;  // codecs of the one-minute source
  std::vector<std::string> format;     // muxer of the source and of the long file
};

const Art& programmstrom() {
  static const Art a{
      "mpg",
      {"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-b:v", "500k", "-c:a", "mp2", "-b:a", "128k"},
      {"-f", "mpeg"}};
  return a;
}

const Art& matroskaOhneCues() {
  static const Art a{
      "mkv",
      {"-c:v", "libx264", "-preset", "ultrafast", "-g", "50", "-b:v", "500k", "-c:a", "ac3", "-b:a", "128k"},
      {"-f", "matroska", "-live", "1"}};
  return a;
}

std::vector<std::string> mit(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Made once and kept in the build folder.
std::filesystem::path langeDatei(const Art& art) {
  const std::string e = art.endung;
  const auto kurz =
      mavo::test::medienDatei("schluesselbild-1min." + e,
                              mit(mit({"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=60", "-f",
                                       "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=60"},
                                      art.kodierung),
                                  art.format));
  return mavo::test::medienDatei(
      "schluesselbild-" + std::to_string(minuten) + "min." + e,
      mit({"-stream_loop", std::to_string(minuten - 1), "-i", kurz.string(), "-c", "copy"}, art.format));
}

void Schluesselbildsuche(benchmark::State& state, const Art& art) {
  const auto pfad = langeDatei(art);
  std::uint64_t runden = 0, gelesen = 0, lesungen = 0, marken = 0, geoeffnet = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Zaehlquelle q(pfad);
    const auto d = Behaelter::oeffne(q, art.endung);
    geoeffnet += q.bytes;
    q.nullen();
    state.ResumeTiming();
    const auto m = HLSUmpacker::sprungmarken(*d, q);
    benchmark::DoNotOptimize(m.data());
    gelesen += q.bytes;
    lesungen += q.lesungen;
    marken += m.size();
    ++runden;
  }
  const auto je = [&](std::uint64_t n) { return static_cast<double>(n) / static_cast<double>(runden); };
  state.counters["MB_gelesen"] = je(gelesen) / 1e6;
  state.counters["lesungen"] = je(lesungen);
  state.counters["schluesselbilder"] = je(marken);
  state.counters["MB_beim_oeffnen"] = je(geoeffnet) / 1e6;
  state.counters["MB_datei"] = static_cast<double>(std::filesystem::file_size(pfad)) / 1e6;
}
BENCHMARK_CAPTURE(Schluesselbildsuche, mpeg_ps_2h, programmstrom())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Schluesselbildsuche, mkv_ohne_cues_2h, matroskaOhneCues())->Unit(benchmark::kMillisecond);

// From opening the file (reader, plan, scan) to the bytes of the master and media playlists, the init
// segment and segment 0.
void ErstesSegment(benchmark::State& state, const Art& art) {
  const auto pfad = langeDatei(art);
  std::uint64_t runden = 0, gelesen = 0, segmente = 0, laengstes = 0;
  for (auto _ : state) {
    auto q = std::make_shared<Zaehlquelle>(pfad);
    auto u = std::make_shared<HLSUmpacker>(q, art.endung);
    UmpackAngebot a(u, {});
    std::uint64_t n = 0;
    for (const char* name : {"master.m3u8", "media.m3u8", "init.mp4", "seg0.m4s"})
      n += ganzerKoerper(a.antwort(name, std::nullopt)).size();
    benchmark::DoNotOptimize(n);
    gelesen += q->bytes;
    segmente += u->segmente().size();
    for (const auto& seg : u->segmente()) laengstes = std::max(laengstes, seg.dauer);
    ++runden;
  }
  state.counters["MB_gelesen"] = static_cast<double>(gelesen) / static_cast<double>(runden) / 1e6;
  state.counters["segmente"] = static_cast<double>(segmente) / static_cast<double>(runden);
  state.counters["laengstes_segment_s"] = static_cast<double>(laengstes) / 1e9;
}
BENCHMARK_CAPTURE(ErstesSegment, mpeg_ps_2h, programmstrom())->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ErstesSegment, mkv_ohne_cues_2h, matroskaOhneCues())->Unit(benchmark::kMillisecond);

}  // namespace
