// The loopback server's resident size while clients fetch converted segments. hls_serve offers a 60 s 360p
// MPEG-4 Part 2 AVI with MP3 (video and audio both converted); 20 rounds of 10 clients at once, each fetching
// segments 0 to 3 one after another; then 10 s without requests. Beside it the peak of hls_pack making every
// segment of the same file once: the size of one conversion. With the argument 1 both run with the allocator
// settings the application makes at its start (blocks up to 64 MB from the heap, 128 MB kept at its top).
// Figures in MB: the server's resident size before the first client, its highest during the rounds (sampled
// every 20 ms) and its peak (VmHWM), and what it still holds after the pause.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Benchdatei.hpp"

extern char** environ;

namespace {

constexpr int runden = 20;
constexpr int klienten = 10;
constexpr int segmente = 4;

const std::filesystem::path& film() {
  static const std::filesystem::path pfad = mavo::bench::benchDatei(
      "wandeldienst-360p-mpeg4-mp3.avi",
      {"-f",   "lavfi",      "-i",    "testsrc2=size=640x360:rate=25:duration=60",
       "-f",   "lavfi",      "-i",    "sine=frequency=440:sample_rate=48000:duration=60",
       "-c:v", "mpeg4",      "-vtag", "XVID",
       "-q:v", "4",          "-g",    "50",
       "-c:a", "libmp3lame", "-b:a",  "128k"});
  return pfad;
}

// The environment of the programs measured: this one's, with the application's allocator settings or not.
std::vector<std::string> umgebung(bool wieAnwendung) {
  std::vector<std::string> r;
  for (char** e = environ; *e; ++e) {
    const std::string s = *e;
    if (s.starts_with("MALLOC_")) continue;
    r.push_back(s);
  }
  if (wieAnwendung) {
    r.push_back("MALLOC_MMAP_THRESHOLD_=" + std::to_string(64 << 20));
    r.push_back("MALLOC_TRIM_THRESHOLD_=" + std::to_string(128 << 20));
  }
  return r;
}

std::vector<char*> zeiger(std::vector<std::string>& s) {
  std::vector<char*> r;
  for (auto& x : s) r.push_back(x.data());
  r.push_back(nullptr);
  return r;
}

// Peak resident size of one hls_pack run over the file, in kB.
double packSpitze(bool wieAnwendung) {
  const auto ausgabe =
      std::filesystem::temp_directory_path() / ("wandeldienst-" + std::to_string(::getpid()));
  std::vector<std::string> a{MAVO_HLS_PACK, film().string(), ausgabe.string()};
  auto argv = zeiger(a);
  auto u = umgebung(wieAnwendung);
  auto env = zeiger(u);
  pid_t pid;
  if (posix_spawn(&pid, MAVO_HLS_PACK, nullptr, nullptr, argv.data(), env.data()) != 0)
    throw std::runtime_error("hls_pack startet nicht");
  int status = 0;
  rusage nutzung{};
  if (::wait4(pid, &status, 0, &nutzung) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("hls_pack scheiterte");
  std::filesystem::remove_all(ausgabe);
  return static_cast<double>(nutzung.ru_maxrss);
}

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM").
double status(pid_t pid, const std::string& feld) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  for (std::string zeile; std::getline(f, zeile);)
    if (zeile.starts_with(feld + ":")) return std::stod(zeile.substr(feld.size() + 1));
  return 0;
}

// The server under test: started with a pipe on its standard input (closing it ends the program) and one on
// its output, whose first line is the offer's master playlist.
struct Dienst {
  pid_t pid = -1;
  int ein = -1;
  std::uint16_t port = 0;
  std::string basis;  // "/KEY/"

  explicit Dienst(bool wieAnwendung) {
    int zuIhm[2], vonIhm[2];
    if (::pipe(zuIhm) != 0 || ::pipe(vonIhm) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, zuIhm[0], 0);
    posix_spawn_file_actions_adddup2(&aktionen, vonIhm[1], 1);
    posix_spawn_file_actions_addclose(&aktionen, zuIhm[1]);
    posix_spawn_file_actions_addclose(&aktionen, vonIhm[0]);
    std::vector<std::string> a{MAVO_HLS_SERVE, film().string()};
    auto argv = zeiger(a);
    auto u = umgebung(wieAnwendung);
    auto env = zeiger(u);
    const int r = posix_spawn(&pid, MAVO_HLS_SERVE, &aktionen, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(zuIhm[0]);
    ::close(vonIhm[1]);
    ein = zuIhm[1];
    if (r != 0) throw std::runtime_error("hls_serve startet nicht");
    std::string zeile;
    char c;
    while (::read(vonIhm[0], &c, 1) == 1 && c != '\n') zeile += c;
    ::close(vonIhm[0]);
    // http://127.0.0.1:PORT/KEY/master.m3u8
    const auto doppelpunkt = zeile.rfind(':');
    const auto schraeg = zeile.find('/', doppelpunkt);
    if (doppelpunkt == std::string::npos || schraeg == std::string::npos)
      throw std::runtime_error("hls_serve nennt keine Adresse: " + zeile);
    port = static_cast<std::uint16_t>(std::stoi(zeile.substr(doppelpunkt + 1, schraeg - doppelpunkt - 1)));
    basis = zeile.substr(schraeg, zeile.rfind('/') + 1 - schraeg);
  }
  ~Dienst() {
    ::close(ein);
    int s = 0;
    ::waitpid(pid, &s, 0);
  }
  Dienst(const Dienst&) = delete;
  Dienst& operator=(const Dienst&) = delete;
};

// One GET to its end; true for a 200 with a body.
bool hole(std::uint16_t port, const std::string& pfad) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{300, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return false;
  }
  const std::string anfrage = "GET " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, anfrage.data(), anfrage.size(), MSG_NOSIGNAL);
  std::string anfang;
  std::size_t gesamt = 0;
  std::vector<char> puffer(1 << 16);
  for (ssize_t n; (n = ::recv(fd, puffer.data(), puffer.size(), 0)) > 0;) {
    if (anfang.size() < 64)
      anfang.append(puffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), 64));
    gesamt += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return anfang.starts_with("HTTP/1.1 200") && gesamt > 1000;
}

void Runden(benchmark::State& state) {
  const bool wieAnwendung = state.range(0) != 0;
  double pack = 0, leer = 0, spitze = 0, hwm = 0, nachRuhe = 0;
  int gut = 0;
  for (auto _ : state) {
    pack = packSpitze(wieAnwendung);
    Dienst dienst(wieAnwendung);
    leer = status(dienst.pid, "VmRSS");
    std::atomic<bool> laeuft{true};
    std::atomic<double> hoechst{leer};
    std::thread messer([&] {
      while (laeuft) {
        const double rss = status(dienst.pid, "VmRSS");
        if (rss > hoechst) hoechst = rss;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
    std::atomic<int> beantwortet{0};
    for (int r = 0; r < runden; ++r) {
      std::vector<std::thread> k;
      for (int i = 0; i < klienten; ++i)
        k.emplace_back([&] {
          for (int n = 0; n < segmente; ++n)
            if (hole(dienst.port, dienst.basis + "seg" + std::to_string(n) + ".m4s")) ++beantwortet;
        });
      for (auto& t : k) t.join();
    }
    laeuft = false;
    messer.join();
    spitze = hoechst;
    hwm = status(dienst.pid, "VmHWM");
    std::this_thread::sleep_for(std::chrono::seconds(10));
    nachRuhe = status(dienst.pid, "VmRSS");
    gut = beantwortet;
  }
  if (gut != runden * klienten * segmente)
    state.SkipWithError(("nur " + std::to_string(gut) + " Segmente beantwortet").c_str());
  state.counters["packSpitze_MB"] = pack / 1024;
  state.counters["leer_MB"] = leer / 1024;
  state.counters["spitze_MB"] = spitze / 1024;
  state.counters["hwm_MB"] = hwm / 1024;
  state.counters["nachRuhe_MB"] = nachRuhe / 1024;
  state.counters["antworten"] = gut;
}

}  // namespace

BENCHMARK(Runden)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
