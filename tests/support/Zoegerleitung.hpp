// A link whose connections take their time to be made: a TCP forwarder on 127.0.0.1 that lets nothing of a
// connection reach its target before `verzug` has passed since the client connected. What the client sends
// meanwhile waits here and is dropped with the connection when the client gives up before, as the bytes of a
// connection not yet made never reach the other side. Once through, bytes go both ways at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>

namespace mavo::test {

// A port of 127.0.0.1 that nothing listens on now: for a service that is to stand behind the link.
std::uint16_t freierPort();

class Zoegerleitung {
 public:
  // Listens once the constructor returns, on `anPort` (0: a free port); throws std::runtime_error when it
  // cannot.
  Zoegerleitung(std::uint16_t zielport, std::chrono::milliseconds verzug, std::uint16_t anPort = 0);
  ~Zoegerleitung();
  Zoegerleitung(const Zoegerleitung&) = delete;
  Zoegerleitung& operator=(const Zoegerleitung&) = delete;

  std::uint16_t port() const { return port_; }
  // The time for connections from now on.
  void setzeVerzug(std::chrono::milliseconds verzug) { verzugMs_ = verzug.count(); }
  // Connections that went through to the target, and those the client gave up before they did.
  int durch() const { return durch_; }
  int aufgegeben() const { return aufgegeben_; }
  // Connections still held back now.
  int zurueckgehalten() const { return zurueckgehalten_; }

 private:
  void nimmAn();
  void leite(int kunde, std::chrono::milliseconds verzug);

  std::uint16_t zielport_;
  std::atomic<std::chrono::milliseconds::rep> verzugMs_;
  int lauscher_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> ende_{false};
  std::atomic<int> durch_{0}, aufgegeben_{0}, zurueckgehalten_{0};
  std::mutex sperre_;
  std::list<std::thread> leitungen_;
  std::thread annahme_;
};

}  // namespace mavo::test
