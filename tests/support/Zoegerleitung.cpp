// The forwarder: one thread takes connections, one thread per connection holds it back, then copies.
#include "support/Zoegerleitung.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace mavo::test {

namespace {

using Uhr = std::chrono::steady_clock;

// How often a waiting thread looks whether the forwarder ends.
constexpr int blickMs = 50;

// One send may take only part of the bytes: of 10000 it might take 6000, and the next round starts
// at byte 6000 with 4000 left. MSG_NOSIGNAL makes a peer that has gone show as an error here
// instead of a SIGPIPE that ends the test process. With n at 0 nothing is sent and the result is
// true.
bool schreibeGanz(int fd, const char* daten, std::size_t n) {
  while (n > 0) {
    const auto w = ::send(fd, daten, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    daten += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

// Binding with port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before the return, so the port is not reserved: another process may take it before the
// caller does.
std::uint16_t freierPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  const bool da = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &laenge) == 0;
  if (s >= 0) ::close(s);
  if (!da) throw std::runtime_error(std::string("kein freier Port: ") + std::strerror(errno));
  return ntohs(a.sin_port);
}

Zoegerleitung::Zoegerleitung(std::uint16_t zielport, std::chrono::milliseconds verzug, std::uint16_t anPort)
    : zielport_(zielport), verzugMs_(verzug.count()) {
  lauscher_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int ja = 1;
  // Lets a fixed `anPort` be bound again while old connections on it are still in TIME_WAIT.
  if (lauscher_ >= 0) ::setsockopt(lauscher_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(anPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t laenge = sizeof a;
  if (lauscher_ < 0 || ::bind(lauscher_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(lauscher_, 64) != 0 || ::getsockname(lauscher_, reinterpret_cast<sockaddr*>(&a), &laenge) != 0)
    throw std::runtime_error(std::string("Zögerleitung: ") + std::strerror(errno));
  port_ = ntohs(a.sin_port);
  // Started last, because nimmAn uses `lauscher_` at once.
  annahme_ = std::thread([this] { nimmAn(); });
}

// The order matters: once the accepting thread is joined, nothing more is added to `leitungen_`,
// so the loop reaches every thread. Holding the lock while joining cannot deadlock, as leite never
// takes it.
Zoegerleitung::~Zoegerleitung() {
  ende_ = true;
  annahme_.join();
  std::lock_guard s(sperre_);
  for (auto& t : leitungen_) t.join();
  ::close(lauscher_);
}

void Zoegerleitung::nimmAn() {
  while (!ende_) {
    pollfd p{lauscher_, POLLIN, 0};
    if (::poll(&p, 1, blickMs) <= 0) continue;
    const int kunde = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
    if (kunde < 0) continue;
    // Counted before the thread exists, so that leite's decrement cannot come first and take the
    // count below zero.
    ++zurueckgehalten_;
    std::lock_guard s(sperre_);
    // The delay is copied here, so a later setzeVerzug leaves this connection's delay as it was.
    leitungen_.emplace_back(
        [this, kunde, verzug = std::chrono::milliseconds(verzugMs_.load())] { leite(kunde, verzug); });
  }
}

void Zoegerleitung::leite(int kunde, std::chrono::milliseconds verzug) {
  // Held back: what comes waits, and a client that leaves takes it with it.
  std::string wartend;
  char puffer[16384];
  for (const auto durchAb = Uhr::now() + verzug; !ende_;) {
    // Rounded up: 0.4 ms left gives 1 and one more wait, where truncating would give 0 and let the
    // connection through early.
    const auto bleibt = std::chrono::ceil<std::chrono::milliseconds>(durchAb - Uhr::now()).count();
    if (bleibt <= 0) break;
    pollfd p{kunde, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(bleibt, blickMs))) <= 0) continue;
    const auto n = ::recv(kunde, puffer, sizeof puffer, 0);
    // A client that only ends its writing counts as having given up too, since recv returns 0 for
    // that as well.
    if (n <= 0) {
      ++aufgegeben_;
      --zurueckgehalten_;
      ::close(kunde);
      return;
    }
    wartend.append(puffer, static_cast<std::size_t>(n));
  }
  --zurueckgehalten_;
  const int ziel = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(zielport_);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The held bytes go out before the copying starts, which keeps the client's order. A failure
  // here counts neither as `durch_` nor as `aufgegeben_`.
  if (ende_ || ziel < 0 || ::connect(ziel, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      !schreibeGanz(ziel, wartend.data(), wartend.size())) {
    if (ziel >= 0) ::close(ziel);
    ::close(kunde);
    return;
  }
  ++durch_;
  // Both ways until both have ended; an end on one side is passed on as the end of its writing.
  bool kundeOffen = true, zielOffen = true;
  while (!ende_ && (kundeOffen || zielOffen)) {
    // A side that has ended is no longer asked for POLLIN, as its end of stream would stay
    // readable and wake poll at once every time.
    pollfd p[2] = {{kunde, static_cast<short>(kundeOffen ? POLLIN : 0), 0},
                   {ziel, static_cast<short>(zielOffen ? POLLIN : 0), 0}};
    if (::poll(p, 2, blickMs) <= 0) continue;
    bool fehler = false;
    for (int i = 0; i < 2 && !fehler; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int von = i == 0 ? kunde : ziel, nach = i == 0 ? ziel : kunde;
      const auto n = ::recv(von, puffer, sizeof puffer, 0);
      if (n < 0) {
        fehler = true;
      } else if (n == 0) {
        (i == 0 ? kundeOffen : zielOffen) = false;
        ::shutdown(nach, SHUT_WR);
      } else if (!schreibeGanz(nach, puffer, static_cast<std::size_t>(n))) {
        fehler = true;
      }
    }
    // Unlike an end, an error on one side stops both directions.
    if (fehler) break;
  }
  ::close(ziel);
  ::close(kunde);
}

}  // namespace mavo::test
