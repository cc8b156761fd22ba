// A bare HTTP/1.1 server on a loopback address for the network-source tests: it takes any method (PROPFIND
// too), records every request with its fields, and lets a handler write the raw answer, piece by piece if it
// wants, so that a test can send what real servers send wrongly (a 200 that ignores Range, endless bodies).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace mavo::quellen::test {

// One parsed request. The fields stay in the order received, with their names spelled as sent and
// repeated ones kept, so a test can check exactly what a client wrote.
struct RohAnfrage {
  std::string methode;
  std::string ziel;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> kopf;
  std::string koerper;

  // Field names compare without regard to case, and the first match wins if a field was sent
  // twice. The four-iterator std::equal compares lengths too, so "Range" does not match a longer
  // name that begins with it.
  std::optional<std::string> feld(std::string_view name) const {
    for (const auto& [n, w] : kopf)
      if (std::equal(n.begin(), n.end(), name.begin(), name.end(),
                     [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
        return w;
    return std::nullopt;
  }
};

// Writes to the client; false once the client has gone.
class RohVerbindung {
 public:
  // The descriptor is borrowed: RohServer::laufe closes it once the handler returns, so a handler
  // must not keep the connection beyond its own call.
  explicit RohVerbindung(int fd) : fd_(fd) {}
  bool sende(std::string_view daten) {
    while (!daten.empty()) {
      // send may take only part of the data, so the loop drops what was accepted and offers the
      // rest again. Without MSG_NOSIGNAL, a client that hung up would end the whole test process
      // with SIGPIPE.
      auto n = ::send(fd_, daten.data(), daten.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      daten.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // A complete answer with Content-Length and "Connection: close".
  bool antworte(int status, std::string_view koerper, const std::vector<std::string>& felder = {}) {
    // Content-Length is computed from the body here, so a handler that wants a false length or
    // none has to write its answer with sende. Entries in `felder` come without line ends.
    std::string kopf = "HTTP/1.1 " + std::to_string(status) +
                       " X\r\nConnection: close\r\nContent-Length: " + std::to_string(koerper.size()) +
                       "\r\n";
    for (const auto& f : felder) kopf += f + "\r\n";
    kopf += "\r\n";
    return sende(kopf) && sende(koerper);
  }

 private:
  int fd_;
};

// One thread accepts connections and serves them one after another, one request each. The handler
// runs on that thread: while it blocks, no other connection is answered, and what it shares with
// the test body needs synchronising.
class RohServer {
 public:
  using Bearbeiter = std::function<void(const RohAnfrage&, RohVerbindung&)>;

  explicit RohServer(Bearbeiter bearbeiter, const std::string& host = "127.0.0.1")
      : bearbeiter_(std::move(bearbeiter)), host_(host) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int ja = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &ja, sizeof ja);
    // The port stays 0 from the zero initialisation, so the kernel picks a free one at bind;
    // getsockname then tells which.
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    ::inet_pton(AF_INET, host.c_str(), &adresse.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0 || ::listen(fd_, 16) != 0)
      throw std::runtime_error("Testserver: kein Port auf " + host);
    socklen_t laenge = sizeof adresse;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&adresse), &laenge);
    port_ = ntohs(adresse.sin_port);
    // Started last, when the listening socket and port are set and all members are constructed,
    // including the mutex and the list declared after the thread.
    faden_ = std::thread([this] { laufe(); });
  }
  ~RohServer() {
    // The order matters: the thread uses fd_ until it has been joined, so the socket is closed
    // only afterwards. A handler that sends without end has to watch halt_ itself, or the join
    // waits for it.
    halt_ = true;
    faden_.join();
    ::close(fd_);
  }
  RohServer(const RohServer&) = delete;
  RohServer& operator=(const RohServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& pfad) const {
    return "http://" + host_ + ":" + std::to_string(port_) + pfad;
  }
  // Returns a copy made under the lock, so a test can go through it while the server thread keeps
  // appending.
  std::vector<RohAnfrage> anfragen() const {
    std::lock_guard lock(m_);
    return anfragen_;
  }
  // Set by the handler of a test while it runs.
  std::atomic<bool> halt_{false};

 private:
  void laufe() {
    while (!halt_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms limit lets an idle thread look at halt_ again; a blocking accept would keep the
      // destructor waiting.
      if (::poll(&p, 1, 20) <= 0) continue;
      int verbindung = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (verbindung < 0) continue;
      if (auto anfrage = lies(verbindung)) {
        {
          // Recorded before the handler runs, so a client that has its answer can rely on the
          // request being listed. The lock ends before the handler is called, which may therefore
          // call anfragen() itself.
          std::lock_guard lock(m_);
          anfragen_.push_back(*anfrage);
        }
        RohVerbindung v(verbindung);
        bearbeiter_(*anfrage, v);
      }
      ::shutdown(verbindung, SHUT_RDWR);
      ::close(verbindung);
    }
  }

  std::optional<RohAnfrage> lies(int fd) {
    std::string puffer;
    char stueck[4096];
    std::size_t kopfende;
    // The whole buffer is searched after each read, because the blank line may arrive split across
    // two of them.
    while ((kopfende = puffer.find("\r\n\r\n")) == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return std::nullopt;
      auto n = ::recv(fd, stueck, sizeof stueck, 0);
      if (n <= 0) return std::nullopt;
      puffer.append(stueck, static_cast<std::size_t>(n));
    }
    RohAnfrage a;
    std::string_view kopf(puffer.data(), kopfende);
    auto zeilenende = kopf.find("\r\n");
    std::string_view erste = kopf.substr(0, zeilenende);
    // The target lies between the first and the last space: in "GET /a?b=1 HTTP/1.1" these are at
    // 3 and 10, so it starts at 4 and has 10 - 3 - 1 = 6 characters.
    auto l1 = erste.find(' ');
    auto l2 = erste.rfind(' ');
    a.methode = erste.substr(0, l1);
    a.ziel = erste.substr(l1 + 1, l2 - l1 - 1);
    while (zeilenende != std::string_view::npos) {
      kopf.remove_prefix(zeilenende + 2);
      zeilenende = kopf.find("\r\n");
      auto zeile = kopf.substr(0, zeilenende);
      auto dp = zeile.find(':');
      // Skipping is possible here because the next line end has already been found above; the last
      // line leaves npos and ends the loop.
      if (dp == std::string_view::npos) continue;
      auto wert = zeile.substr(dp + 1);
      while (!wert.empty() && wert.front() == ' ') wert.remove_prefix(1);
      a.kopf.emplace_back(std::string(zeile.substr(0, dp)), std::string(wert));
    }
    // The last read may have brought the start of the body along; the 4 skips the blank line's
    // "\r\n\r\n".
    a.koerper = puffer.substr(kopfende + 4);
    std::size_t laenge = 0;
    if (auto cl = a.feld("Content-Length")) laenge = std::stoul(*cl);
    while (a.koerper.size() < laenge) {
      auto n = ::recv(fd, stueck, sizeof stueck, 0);
      if (n <= 0) return std::nullopt;
      a.koerper.append(stueck, static_cast<std::size_t>(n));
    }
    return a;
  }

  Bearbeiter bearbeiter_;
  std::string host_;
  int fd_ = -1;
  int port_ = 0;
  std::thread faden_;
  // Mutable so that the const anfragen() can lock it.
  mutable std::mutex m_;
  std::vector<RohAnfrage> anfragen_;
};

}  // namespace mavo::quellen::test
