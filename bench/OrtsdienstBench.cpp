// Loopback server in-process: one request per connection for a small offer, and a large streamed pass-through.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "MavoRemux/Durchreiche.hpp"
#include "MavoRemux/Ortsdienst.hpp"

using namespace mavo::remux;

namespace {

// Sends one request and reads the response to its end; returns the bytes read.
std::size_t anfrage(std::uint16_t port, const std::string& text) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) throw std::runtime_error("connect");
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  static thread_local std::vector<char> puffer(1 << 20);
  std::size_t gesamt = 0;
  for (ssize_t n; (n = ::recv(fd, puffer.data(), puffer.size(), 0)) > 0;) gesamt += static_cast<std::size_t>(n);
  ::close(fd);
  return gesamt;
}

struct Umgebung {
  Ortsdienst dienst;
  Umgebung() {
    dienst.starte();
    std::vector<std::uint8_t> klein(1024, 'x'), gross(256u << 20, 'y');
    dienst.biete(std::make_shared<Durchreiche>(std::make_shared<SpeicherQuelle>(Bytes(klein)), "video/mp4"), "klein");
    dienst.biete(std::make_shared<Durchreiche>(std::make_shared<SpeicherQuelle>(Bytes(gross)), "video/mp4"), "gross");
  }
};

Umgebung& umgebung() {
  static Umgebung u;
  return u;
}

void KleinesAngebot(benchmark::State& state) {
  auto port = umgebung().dienst.port();
  for (auto _ : state) benchmark::DoNotOptimize(anfrage(port, "GET /klein/x HTTP/1.1\r\n\r\n"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KleinesAngebot)->Threads(1)->Threads(8)->UseRealTime();

void GrosseDurchreiche(benchmark::State& state) {
  auto port = umgebung().dienst.port();
  std::size_t bytes = 0;
  for (auto _ : state) bytes += anfrage(port, "GET /gross/x HTTP/1.1\r\nRange: bytes=0-\r\n\r\n");
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(GrosseDurchreiche)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
