// Frames per second converting MPEG-2 (SD and 1080p) to H.264 and DTS 5.1 to AAC, each beside the ffmpeg
// command with the same encoder settings; the ffmpeg rows time its transcoding (-benchmark rtime), not its
// start-up.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "MavoRemux/Bildwandler.hpp"
#include "MavoRemux/Tonwandler.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using mavo::remux::Bildwandler;
using mavo::remux::Bytes;
using mavo::remux::Tonwandler;

// Runs a program (no shell); returns its standard error.
std::string fuehreAus(const std::vector<std::string>& argumente) {
  std::vector<char*> argv;
  for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int rohr[2];
  if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_adddup2(&aktionen, rohr[1], 2);
  posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  ::close(rohr[1]);
  if (rc != 0) throw std::runtime_error("spawn " + argumente[0]);
  std::string text;
  char puffer[4096];
  ssize_t n;
  while ((n = ::read(rohr[0], puffer, sizeof puffer)) > 0) text.append(puffer, static_cast<std::size_t>(n));
  ::close(rohr[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(argumente[0] + ": " + text);
  return text;
}

fs::path fixtur(const std::string& name, const std::vector<std::string>& argumente) {
  const auto ordner = fs::temp_directory_path() / "mavo-wandlung-bench";
  fs::create_directories(ordner);
  const auto ziel = ordner / name;
  if (fs::exists(ziel)) return ziel;
  const auto tmp = ordner / ("tmp-" + name);
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  a.insert(a.end(), argumente.begin(), argumente.end());
  a.push_back(tmp.string());
  fuehreAus(a);
  fs::rename(tmp, ziel);
  return ziel;
}

fs::path mpeg2Sd() {
  return fixtur("mpeg2-sd.mkv", {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=12", "-c:v",
                                 "mpeg2video", "-b:v", "6M", "-g", "12"});
}
fs::path mpeg2Hd() {
  return fixtur("mpeg2-1080p.mkv", {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25:duration=6", "-c:v",
                                    "mpeg2video", "-b:v", "20M", "-g", "12"});
}
fs::path dts51() {
  return fixtur("dts-51.mka",
                {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=30", "-af",
                 "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0", "-c:a", "dca", "-strict", "-2"});
}

struct Paket {
  Bytes daten;
  std::int64_t zeit90k = 0;
  bool schluessel = false;
};
struct Strom {
  Bytes extradata;
  int breite = 0, hoehe = 0, kanaele = 0, rate = 0;
  std::vector<Paket> pakete;
};

Strom lies(const fs::path& datei, bool bild) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, datei.c_str(), nullptr, nullptr) < 0 ||
      avformat_find_stream_info(fmt, nullptr) < 0)
    throw std::runtime_error("lesen");
  const int index =
      av_find_best_stream(fmt, bild ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  const AVStream* s = fmt->streams[index];
  Strom r;
  const auto* p = s->codecpar;
  if (p->extradata_size > 0)
    r.extradata = Bytes::kopie({p->extradata, static_cast<std::size_t>(p->extradata_size)});
  r.breite = p->width;
  r.hoehe = p->height;
  r.kanaele = p->ch_layout.nb_channels;
  r.rate = p->sample_rate;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == index)
      r.pakete.push_back({Bytes::kopie({pkt->data, static_cast<std::size_t>(pkt->size)}),
                          av_rescale_q(pkt->pts, s->time_base, AVRational{1, 90000}),
                          (pkt->flags & AV_PKT_FLAG_KEY) != 0});
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&fmt);
  return r;
}

// ffmpeg's transcoding time from its -benchmark line.
double ffmpegSekunden(const std::vector<std::string>& argumente) {
  std::vector<std::string> a{"ffmpeg", "-nostdin", "-hide_banner", "-benchmark"};
  a.insert(a.end(), argumente.begin(), argumente.end());
  const auto text = fuehreAus(a);
  const auto pos = text.rfind("rtime=");
  if (pos == std::string::npos) throw std::runtime_error("kein rtime");
  return std::stod(text.substr(pos + 6));
}

void VideoMavo(benchmark::State& state, fs::path (*quelle)()) {
  const auto strom = lies(quelle(), true);
  std::size_t bilder = 0;
  for (auto _ : state) {
    Bildwandler w(mavo::model::VideoCodec::mpeg2, std::nullopt, strom.breite, strom.hoehe, strom.extradata,
                  40'000'000);
    // Six-second segments, each starting at a key frame, as the packager hands them over.
    std::vector<Bildwandler::Eingabe> segment;
    auto wandle = [&] {
      if (segment.empty()) return;
      if (w.kontext()) avcodec_flush_buffers(w.kontext());
      bilder += w.wandle(segment).size();
      segment.clear();
    };
    for (const auto& p : strom.pakete) {
      if (p.schluessel && segment.size() >= 150) wandle();
      segment.push_back({p.daten, static_cast<std::uint64_t>(std::max<std::int64_t>(p.zeit90k, 0))});
    }
    wandle();
  }
  state.counters["Bilder/s"] = benchmark::Counter(static_cast<double>(bilder), benchmark::Counter::kIsRate);
}

void VideoFfmpeg(benchmark::State& state, fs::path (*quelle)()) {
  const auto datei = quelle();
  const auto strom = lies(datei, true);
  const auto bitrate = Bildwandler::bitrate(strom.breite, strom.hoehe, 25.0);
  double sekunden = 0;
  std::size_t bilder = 0;
  for (auto _ : state) {
    const double s =
        ffmpegSekunden({"-i", datei.string(), "-an", "-c:v", "libx264", "-profile:v", "main", "-bf", "0",
                        "-g", "600", "-forced-idr", "1", "-b:v", std::to_string(bitrate), "-f", "null", "-"});
    state.SetIterationTime(s);
    sekunden += s;
    bilder += strom.pakete.size();
  }
  state.counters["Bilder/s"] = benchmark::Counter(static_cast<double>(bilder) / sekunden);
}

void TonMavo(benchmark::State& state) {
  const auto strom = lies(dts51(), false);
  double sekundenTon = 0;
  for (auto _ : state) {
    Tonwandler w(mavo::model::AudioCodec::dts, strom.rate, strom.kanaele, 512, strom.extradata, "A_DTS");
    std::vector<Tonwandler::Paket> segment;
    std::size_t pakete = 0;
    for (std::size_t i = 0; i < strom.pakete.size(); ++i) {
      segment.push_back({strom.pakete[i].daten, 512, std::nullopt});
      const bool letztes = i + 1 == strom.pakete.size();
      if (segment.size() == 560 || letztes) {  // about six seconds of 512-sample DTS frames
        pakete += w.wandle(segment, letztes).size();
        segment.clear();
      }
    }
    sekundenTon += static_cast<double>(pakete) * 1024 / strom.rate;
  }
  state.counters["Echtzeit"] = benchmark::Counter(sekundenTon, benchmark::Counter::kIsRate);
}

void TonFfmpeg(benchmark::State& state) {
  const auto datei = dts51();
  double sekunden = 0;
  double sekundenTon = 0;
  for (auto _ : state) {
    const double s = ffmpegSekunden({"-i", datei.string(), "-c:a", "aac", "-b:a", "320k", "-f", "null", "-"});
    state.SetIterationTime(s);
    sekunden += s;
    sekundenTon += 30;
  }
  state.counters["Echtzeit"] = benchmark::Counter(sekundenTon / sekunden);
}

}  // namespace

BENCHMARK_CAPTURE(VideoMavo, Mpeg2Sd, mpeg2Sd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(VideoFfmpeg, Mpeg2Sd, mpeg2Sd)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK_CAPTURE(VideoMavo, Mpeg2_1080p, mpeg2Hd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(VideoFfmpeg, Mpeg2_1080p, mpeg2Hd)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);
BENCHMARK(TonMavo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(TonFfmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
