// Watching a film through the application's player (libmpv, video and audio output null) on the loopback
// offer, beside the same player on the original file and beside ffmpeg converting what has to be converted.
// Films, made at run time: 120 s of 720p H.264 in Matroska (repackaged), 120 s of 720p XviD with B-frames and
// MP3 in AVI (converted), and HoheRateBench's 1080p film of 25 Mbit/s with key frames 10.4 s apart.
// Scenarios: start at 0, start at 60, a seek from 3 s to 90 s, five scrubbing seeks 0.5 s apart (the last to
// 90 s); each then plays on a few seconds. For the converted film also 30 s played from 60 s.
// Each watching runs as ansehen_lauf in a process of its own (its CPU time and peak memory its alone); the
// rounds go offer, file, ffmpeg in turn. Figures (medians): app_s and datei_s, the time from the load or the
// last seek until the player plays at the asked time; verhaeltnis_datei = app_s / datei_s; for the converted
// film ffmpeg_s, ffmpeg converting the segment that holds that time with the packager's encoder settings,
// and verhaeltnis_wandlung = app_s / ffmpeg_s; cpu_s, datei_cpu_s, spitze_MB and datei_spitze_MB of the
// processes; verbindungen_je_segment, the connections opened for segments per segment asked for;
// segmente_vor_landung, the segments first asked for from the load or the last seek until landing. For the
// 30 s played: verhaeltnis_cpu, the offer's process (conversion and player together) beside ffmpeg converting
// what is played (from the start of the segment that holds 60 s to 90 s). ANSEHEN_RUNDEN sets the rounds (3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Benchdatei.hpp"
#include "MavoRemux/Bildwandler.hpp"
#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Umpacker.hpp"

namespace {

struct Film {
  std::string name;
  bool gewandelt = false;
  std::filesystem::path (*datei)();
};

std::filesystem::path remux() {
  return mavo::bench::benchDatei(
      "ansehen-h264-720p.mkv",
      {"-f",   "lavfi",   "-i",       "testsrc2=size=1280x720:rate=24:duration=120",
       "-f",   "lavfi",   "-i",       "sine=frequency=440:sample_rate=48000:duration=120",
       "-c:v", "libx264", "-preset",  "veryfast",
       "-g",   "48",      "-pix_fmt", "yuv420p",
       "-c:a", "aac",     "-b:a",     "128k"});
}

std::filesystem::path xvid() {
  return mavo::bench::benchDatei(
      "ansehen-xvid-720p.avi", {"-f",   "lavfi", "-i",    "testsrc2=size=1280x720:rate=25:duration=120",
                                "-f",   "lavfi", "-i",    "sine=frequency=440:sample_rate=48000:duration=120",
                                "-c:v", "mpeg4", "-vtag", "XVID",
                                "-q:v", "4",     "-bf",   "2",
                                "-g",   "50",    "-c:a",  "libmp3lame",
                                "-b:a", "128k"});
}

// The same film as HoheRateBench's, made once for both.
std::filesystem::path hoch() {
  return mavo::bench::benchDatei(
      "hohe-rate-1080p-25M.mkv",
      {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000",
       "-t", "120", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "25M", "-c:a", "aac"});
}

const Film filme[] = {{"Remux", false, remux}, {"Gewandelt", true, xvid}, {"HoheRate", false, hoch}};

struct Szenario {
  std::string name;
  std::vector<std::string> argumente;  // for ansehen_lauf after the file
  double ziel = 0;                     // the time the player lands at
};

const Szenario szenarien[] = {
    {"start0", {"start", "0", "3"}, 0},
    {"start60", {"start", "60", "3"}, 60},
    {"sprung3auf90", {"sprung", "3", "90", "3"}, 90},
    {"scrub5", {"scrub", "3", "20", "40", "55", "75", "90", "3"}, 90},
};

struct Lauf {
  double wand = 0;  // s
  double cpu = 0;   // s
  double spitzeMB = 0;
  std::map<std::string, double> werte;  // what ansehen_lauf printed
};

// Runs a program, its standard output read when `ausgabeLesen`; throws unless it ends with 0.
Lauf fuehreAus(std::vector<std::string> argumente, bool ausgabeLesen) {
  const auto p = mavo::bench::laufe(argumente, ausgabeLesen);
  if (p.status != 0) throw std::runtime_error(argumente[0] + " scheiterte");
  Lauf l;
  l.wand = p.wandS;
  l.cpu = p.cpuS;
  l.spitzeMB = p.spitzeMB;
  std::istringstream woerter(p.ausgabe);
  for (std::string w; woerter >> w;)
    if (const auto q = w.find('='); q != std::string::npos)
      l.werte[w.substr(0, q)] = std::stod(w.substr(q + 1));
  return l;
}

Lauf ansehen(const std::string& art, const std::filesystem::path& film,
             const std::vector<std::string>& argumente) {
  std::vector<std::string> a{MAVO_ANSEHEN_LAUF, art, film.string()};
  a.insert(a.end(), argumente.begin(), argumente.end());
  return fuehreAus(a, true);
}

// ffmpeg converting [von, bis) of the film as the packager does: libx264 Main without B-frames at its bit
// rate and thread count, the audio to AAC.
Lauf ffmpegWandelt(const std::filesystem::path& film, double von, double bis) {
  auto u = std::make_shared<mavo::remux::HLSUmpacker>(std::make_shared<mavo::remux::DateiQuelle>(film),
                                                      film.extension().string().substr(1));
  const auto& s = u->bildspur();
  const double rate = 1e9 / static_cast<double>(std::max<std::uint64_t>(u->bildtakt(), 1));
  const auto bitrate = mavo::remux::Bildwandler::bitrate(static_cast<std::int32_t>(s.breite),
                                                         static_cast<std::int32_t>(s.hoehe), rate);
  const auto faeden = std::to_string(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
  return fuehreAus({"ffmpeg",
                    "-nostdin",
                    "-v",
                    "error",
                    "-threads",
                    faeden,
                    "-ss",
                    std::to_string(von),
                    "-i",
                    film.string(),
                    "-t",
                    std::to_string(bis - von),
                    "-c:v",
                    "libx264",
                    "-profile:v",
                    "main",
                    "-bf",
                    "0",
                    "-g",
                    "600",
                    "-forced-idr",
                    "1",
                    "-b:v",
                    std::to_string(bitrate),
                    "-threads",
                    faeden,
                    "-c:a",
                    "aac",
                    "-b:a",
                    "192k",
                    "-f",
                    "null",
                    "-"},
                   false);
}

// The planned segment that holds `zeit` (seconds): its start and end in seconds.
std::pair<double, double> segmentBei(const std::filesystem::path& film, const std::string& endung,
                                     double zeit) {
  mavo::remux::HLSUmpacker u(std::make_shared<mavo::remux::DateiQuelle>(film), endung);
  for (const auto& s : u.segmente()) {
    const double von = static_cast<double>(s.start) / 1e9, bis = static_cast<double>(s.start + s.dauer) / 1e9;
    if (zeit >= von && zeit < bis) return {von, bis};
  }
  throw std::runtime_error("kein Segment bei " + std::to_string(zeit));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int runden() {
  const char* r = std::getenv("ANSEHEN_RUNDEN");
  return r ? std::max(1, std::atoi(r)) : 3;
}

void Ansehen(benchmark::State& state, const Film& film, const Szenario& szenario) {
  try {
    const auto pfad = film.datei();
    const auto endung = pfad.extension().string().substr(1);
    std::pair<double, double> segment{0, 0};
    if (film.gewandelt) segment = segmentBei(pfad, endung, szenario.ziel);
    for (auto _ : state) {
      std::vector<double> app, datei, ffmpeg, cpu, dateiCpu, spitze, dateiSpitze, jeSegment, lage, dateiLage,
          vorLandung;
      for (int r = 0; r < runden(); ++r) {
        const auto a = ansehen("angebot", pfad, szenario.argumente);
        app.push_back(a.werte.at("landung_s"));
        cpu.push_back(a.cpu);
        spitze.push_back(a.spitzeMB);
        jeSegment.push_back(a.werte.at("m4s") / std::max(1.0, a.werte.at("segmente")));
        vorLandung.push_back(a.werte.at("vor_landung"));
        lage.push_back(a.werte.at("zeit") - szenario.ziel);
        const auto d = ansehen("datei", pfad, szenario.argumente);
        datei.push_back(d.werte.at("landung_s"));
        dateiCpu.push_back(d.cpu);
        dateiSpitze.push_back(d.spitzeMB);
        dateiLage.push_back(d.werte.at("zeit") - szenario.ziel);
        if (film.gewandelt) ffmpeg.push_back(ffmpegWandelt(pfad, segment.first, segment.second).wand);
      }
      state.SetIterationTime(median(app));
      state.counters["app_s"] = median(app);
      state.counters["datei_s"] = median(datei);
      state.counters["verhaeltnis_datei"] = median(app) / std::max(median(datei), 1e-3);
      state.counters["cpu_s"] = median(cpu);
      state.counters["datei_cpu_s"] = median(dateiCpu);
      state.counters["spitze_MB"] = median(spitze);
      state.counters["datei_spitze_MB"] = median(dateiSpitze);
      state.counters["verbindungen_je_segment"] = median(jeSegment);
      state.counters["segmente_vor_landung"] = median(vorLandung);
      // Where the player reports itself on landing against the time asked for: the offer's timeline is the
      // film's own, so both should be the same.
      state.counters["lage_s"] = median(lage);
      state.counters["datei_lage_s"] = median(dateiLage);
      if (film.gewandelt) {
        state.counters["ffmpeg_s"] = median(ffmpeg);
        state.counters["verhaeltnis_wandlung"] = median(app) / std::max(median(ffmpeg), 1e-3);
      }
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// 30 s played from 60 s of the converted film: what the offer's process costs beside ffmpeg converting what
// is played, and beside the player on the file.
void GewandeltSpielen(benchmark::State& state) {
  try {
    const auto pfad = xvid();
    const auto segment = segmentBei(pfad, "avi", 60);
    const std::vector<std::string> argumente{"start", "60", "30"};
    for (auto _ : state) {
      std::vector<double> cpu, ffmpegCpu, dateiCpu, gespielt, spitze;
      for (int r = 0; r < runden(); ++r) {
        const auto a = ansehen("angebot", pfad, argumente);
        cpu.push_back(a.cpu);
        spitze.push_back(a.spitzeMB);
        gespielt.push_back(a.werte.at("gespielt_s"));
        dateiCpu.push_back(ansehen("datei", pfad, argumente).cpu);
        ffmpegCpu.push_back(ffmpegWandelt(pfad, segment.first, 90).cpu);
      }
      state.SetIterationTime(median(cpu));
      state.counters["cpu_s"] = median(cpu);
      state.counters["ffmpeg_cpu_s"] = median(ffmpegCpu);
      state.counters["datei_cpu_s"] = median(dateiCpu);
      state.counters["verhaeltnis_cpu"] = median(cpu) / std::max(median(ffmpegCpu), 1e-3);
      state.counters["gespielt_s"] = median(gespielt);
      state.counters["spitze_MB"] = median(spitze);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

[[maybe_unused]] const bool angemeldet = [] {
  for (const auto& f : filme)
    for (const auto& s : szenarien)
      benchmark::RegisterBenchmark((f.name + "/" + s.name).c_str(),
                                   [&f, &s](benchmark::State& st) { Ansehen(st, f, s); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("GewandeltSpielen", GewandeltSpielen)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
