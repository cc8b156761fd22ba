// Test helpers for the loopback server: raw sockets on 127.0.0.1, a recording offer, curl.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "MavoRemux/Ortsdienst.hpp"

namespace mavo::remux::ortstest {

// A connected socket to 127.0.0.1:port; reads give up after `warteSekunden`.
inline int verbinde(std::uint16_t port, int warteSekunden = 10) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  timeval tv{warteSekunden, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  return fd;
}

inline void sendeAlles(int fd, const std::string& text) {
  std::size_t gesendet = 0;
  while (gesendet < text.size()) {
    auto n = ::send(fd, text.data() + gesendet, text.size() - gesendet, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send");
    gesendet += static_cast<std::size_t>(n);
  }
}

// Everything the peer sends until it closes; `abgelaufen` tells whether the read timed out instead.
inline std::string liesBisEnde(int fd, bool* abgelaufen = nullptr) {
  std::string text;
  char puffer[65536];
  if (abgelaufen) *abgelaufen = false;
  while (true) {
    auto n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n > 0) {
      text.append(puffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && abgelaufen) *abgelaufen = true;
    return text;
  }
}

// Sends one raw request and returns the whole response.
inline std::string roh(std::uint16_t port, const std::string& anfrage) {
  int fd = verbinde(port);
  sendeAlles(fd, anfrage);
  auto antwort = liesBisEnde(fd);
  ::close(fd);
  return antwort;
}

inline std::string get(std::uint16_t port, const std::string& pfad, const std::string& weitereKoepfe = "") {
  return roh(port, "GET " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + weitereKoepfe + "\r\n");
}

// The chunks of a chunked body put together; nothing when the chunks are not whole, up to the last one.
inline std::optional<std::string> ohneChunks(const std::string& roh) {
  std::string r;
  std::size_t p = 0;
  for (;;) {
    const auto zeile = roh.find("\r\n", p);
    if (zeile == std::string::npos) return std::nullopt;
    std::size_t laenge = 0;
    const auto [ende, fehler] = std::from_chars(roh.data() + p, roh.data() + zeile, laenge, 16);
    if (fehler != std::errc() || ende == roh.data() + p) return std::nullopt;
    if (laenge == 0) return roh.compare(zeile, 4, "\r\n\r\n") == 0 ? std::optional(r) : std::nullopt;
    if (zeile + 2 + laenge + 2 > roh.size() || roh.compare(zeile + 2 + laenge, 2, "\r\n") != 0)
      return std::nullopt;
    r.append(roh, zeile + 2, laenge);
    p = zeile + 2 + laenge + 2;
  }
}

// Head (with its empty line) and body of a response; a chunked body is put together (a body whose chunks are
// not whole stays as it came, so that a comparison shows it).
inline std::pair<std::string, std::string> teileAntwort(const std::string& antwort) {
  auto p = antwort.find("\r\n\r\n");
  if (p == std::string::npos) return {antwort, ""};
  std::string kopf = antwort.substr(0, p + 4), koerper = antwort.substr(p + 4);
  if (kopf.find("\r\nTransfer-Encoding: chunked\r\n") != std::string::npos)
    if (auto ganz = ohneChunks(koerper)) koerper = std::move(*ganz);
  return {kopf, koerper};
}

// An offer that records its calls and answers through a function.
class Testangebot : public Ortsdienst::Angebot {
 public:
  using Aufruf = std::pair<std::string, std::optional<Ortsdienst::Bereich>>;
  using Funktion = std::function<Ortsdienst::Antwort(const std::string&, std::optional<Ortsdienst::Bereich>)>;

  explicit Testangebot(Funktion f) : f_(std::move(f)) {}

  Ortsdienst::Antwort antwort(const std::string& pfad, std::optional<Ortsdienst::Bereich> bereich) override {
    {
      std::lock_guard s(m_);
      aufrufe_.emplace_back(pfad, bereich);
    }
    return f_(pfad, bereich);
  }

  std::vector<Aufruf> aufrufe() const {
    std::lock_guard s(m_);
    return aufrufe_;
  }

 private:
  Funktion f_;
  mutable std::mutex m_;
  std::vector<Aufruf> aufrufe_;
};

inline std::string textmuster(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 256) & 0xFF);
  return s;
}

// An answer's whole body, read as the server sends it; one made while it is sent is waited for to its end
// (throws when its making fails).
inline Bytes koerper(const Ortsdienst::Antwort& a) {
  return ganzerKoerper(a);
}

}  // namespace mavo::remux::ortstest
