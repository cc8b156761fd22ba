// Test support for the metadata providers and the cataloguing runs that use them: an HTTP server on 127.0.0.1
// that records every request, and a clock whose waits only add up, so that retry schedules run in no time.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "MavoErfassung/ProviderRequest.hpp"
#include "support/Serverfaden.hpp"

namespace mavo::erfassung::test {

// The injected clock: a wait advances the time at once and is remembered.
class Testuhr {
 public:
  Warten warten() {
    return [this](std::chrono::nanoseconds dauer, std::stop_token halt) {
      {
        std::lock_guard lock(m_);
        waits_.push_back(dauer);
        jetzt_ += dauer;
      }
      if (beimWarten) beimWarten(halt);
    };
  }
  std::chrono::nanoseconds jetzt() const {
    std::lock_guard lock(m_);
    return jetzt_;
  }
  std::vector<std::chrono::nanoseconds> waits() const {
    std::lock_guard lock(m_);
    return waits_;
  }
  // Runs inside each wait (a test cancels from here).
  std::function<void(std::stop_token)> beimWarten;

 private:
  mutable std::mutex m_;
  std::chrono::nanoseconds jetzt_{0};
  std::vector<std::chrono::nanoseconds> waits_;
};

struct Anfrage {
  std::string pfad;
  std::string ziel;  // path and query as sent
  httplib::Params params;
  httplib::Headers kopf;
  std::chrono::nanoseconds zeit{0};  // on the test clock
  std::string param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string("<fehlt>") : it->second;
  }
  std::string kopfzeile(const std::string& name) const {
    auto it = kopf.find(name);
    return it == kopf.end() ? std::string("<fehlt>") : it->second;
  }
};

class Testserver {
 public:
  explicit Testserver(const Testuhr* uhr = nullptr) : uhr_(uhr) {
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(m_);
      anfragen_.push_back({req.path, req.target, req.params, req.headers,
                           uhr_ ? uhr_->jetzt() : std::chrono::nanoseconds(0)});
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // One request per connection: a client that outlives the server holds no connection it would wait for.
    server.set_keep_alive_max_count(1);
    port_ = server.bind_to_any_port("127.0.0.1");
    faden_ = mavo::test::starteServer(server);
  }
  ~Testserver() { beende(); }
  // Stops the server and waits for every handler to return; a fixture whose handlers use its other members
  // calls this before those members go.
  void beende() {
    beenden = true;
    server.stop();
    if (faden_.joinable()) faden_.join();
  }
  Testserver(const Testserver&) = delete;
  Testserver& operator=(const Testserver&) = delete;

  std::string basis() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& pfad) const { return basis() + pfad; }
  int port() const { return port_; }

  std::vector<Anfrage> anfragen() const {
    std::lock_guard lock(m_);
    return anfragen_;
  }
  std::size_t anzahl() const {
    std::lock_guard lock(m_);
    return anfragen_.size();
  }
  std::vector<std::string> ziele() const {
    std::vector<std::string> r;
    for (const auto& a : anfragen()) r.push_back(a.ziel);
    return r;
  }

  // A fixed JSON answer on a path.
  void json(const std::string& pfad, const std::string& koerper, int status = 200) {
    server.Get(pfad, [koerper, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(koerper, "application/json");
    });
  }
  // Statuses in turn (the last repeats), each with an optional Retry-After and a body.
  void folge(const std::string& pfad, std::vector<int> status, std::string koerper = "{}",
             std::string retryAfter = {}) {
    auto zaehler = std::make_shared<std::atomic<std::size_t>>(0);
    server.Get(pfad, [=](const httplib::Request&, httplib::Response& res) {
      std::size_t i = (*zaehler)++;
      res.status = status[std::min(i, status.size() - 1)];
      if (!retryAfter.empty()) res.set_header("Retry-After", retryAfter);
      res.set_content(res.status == 200 ? koerper : std::string("{}"), "application/json");
    });
  }

  // Waits in small steps so that a stopping server is never held up by a slow answer.
  bool schlafe(std::chrono::milliseconds dauer) {
    for (auto bis = std::chrono::steady_clock::now() + dauer; std::chrono::steady_clock::now() < bis;) {
      if (beenden) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  httplib::Server server;
  std::atomic<bool> beenden{false};

 private:
  const Testuhr* uhr_;
  mutable std::mutex m_;
  std::vector<Anfrage> anfragen_;
  int port_ = 0;
  std::thread faden_;
};

}  // namespace mavo::erfassung::test
