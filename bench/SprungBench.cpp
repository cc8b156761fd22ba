// A seek in a converted film, as the loopback server sees it. The offer is a 120 s 720p MPEG-4 Part 2 AVI
// with MP3 (video and audio converted), new for every run so that nothing of an earlier run is kept.
// Verlassen/N: N requests for segments from 24 s on, which the client closes after 0.3 s as a player does
// when the user seeks, then the request for a segment three quarters in: the time from sending it to its last
// byte. Verlassen/0 is that segment alone.
// ZuletztGespielt: the segment just fetched, asked again while ten requests for the segments after it wait
// for their conversions: the time to its last byte.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "Sprungfilm.hpp"

namespace {

using namespace mavo::remux;
using Uhr = std::chrono::steady_clock;

constexpr int ersterVerlassener = 4;  // 24 s in
constexpr int fern = 15;              // 90 s in
constexpr int gespielt = 8;
constexpr int wartende = 10;

Ortsdienst& dienst() {
  static Ortsdienst d;
  d.starte();
  return d;
}

// A fresh offer of the film, withdrawn again when this goes.
struct Angebot {
  std::string schluessel = Ortsdienst::neuerSchluessel();
  std::string pfad;  // "/KEY/"
  Angebot();
  ~Angebot() { dienst().ziehe(schluessel); }
  Angebot(const Angebot&) = delete;
  Angebot& operator=(const Angebot&) = delete;
};

Angebot::Angebot() {
  auto u = std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(mavo::bench::sprungfilm()), "avi");
  if (!u->wandeltBild() || u->segmente().size() <= static_cast<std::size_t>(fern))
    throw std::runtime_error("unerwarteter Plan");
  const auto basis = dienst().biete(
      std::make_shared<UmpackAngebot>(u, std::vector<UmpackAngebot::Nebendatei>{}), schluessel);
  pfad = basis.substr(basis.find('/', 7));
}

// A connection with the request for segment n sent.
int sende(const std::string& pfad, int n) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{300, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(dienst().port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  const std::string anfrage =
      "GET " + pfad + "seg" + std::to_string(n) + ".m4s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  ::send(fd, anfrage.data(), anfrage.size(), MSG_NOSIGNAL);
  return fd;
}

// Segment n to its end; throws unless it is a 200 with a body.
void hole(const std::string& pfad, int n) {
  const int fd = sende(pfad, n);
  std::string anfang;
  std::size_t gesamt = 0;
  std::vector<char> puffer(1 << 16);
  for (ssize_t r; (r = ::recv(fd, puffer.data(), puffer.size(), 0)) > 0;) {
    if (anfang.size() < 64)
      anfang.append(puffer.data(), std::min<std::size_t>(static_cast<std::size_t>(r), 64));
    gesamt += static_cast<std::size_t>(r);
  }
  ::close(fd);
  if (!anfang.starts_with("HTTP/1.1 200") || gesamt < 1000)
    throw std::runtime_error("Segment " + std::to_string(n) + ": " + anfang.substr(0, anfang.find('\r')));
}

double sekundenSeit(Uhr::time_point t) {
  return std::chrono::duration<double>(Uhr::now() - t).count();
}

void Verlassen(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  try {
    for (auto _ : state) {
      const Angebot angebot;
      const auto& pfad = angebot.pfad;
      std::vector<int> verlassen;
      for (int i = 0; i < n; ++i) verlassen.push_back(sende(pfad, ersterVerlassener + i));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      for (const int fd : verlassen) ::close(fd);
      const auto t = Uhr::now();
      hole(pfad, fern);
      state.SetIterationTime(sekundenSeit(t));
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

void ZuletztGespielt(benchmark::State& state) {
  try {
    for (auto _ : state) {
      const Angebot angebot;
      const auto& pfad = angebot.pfad;
      hole(pfad, gespielt);
      std::vector<int> warten;
      for (int i = 1; i <= wartende; ++i) warten.push_back(sende(pfad, gespielt + i));
      // Until the conversions are under way and the others wait behind them.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const auto t = Uhr::now();
      hole(pfad, gespielt);
      state.SetIterationTime(sekundenSeit(t));
      for (const int fd : warten) ::close(fd);
    }
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

}  // namespace

BENCHMARK(Verlassen)->Arg(0)->Arg(2)->Arg(4)->Arg(8)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(ZuletztGespielt)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
