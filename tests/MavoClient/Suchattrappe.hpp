// A stand-in for library discovery: the test hands services to the running browse and reports access, and
// sees how often a browse was started. DNS-SD itself is tested with Avahi in a namespace of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "MavoClient/Bibliothekssuche.hpp"
#include "MavoDiscovery/DienstStrom.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

namespace mavo::client::test {

class Suchattrappe : public Bibliothekssuche {
 public:
  discovery::DienstStrom services(std::function<void(bool)> zugang) override {
    std::lock_guard lock(sperre_);
    ++gestartet_;
    zugang_ = std::move(zugang);
    kanal_ = std::make_shared<discovery::DienstKanal>();
    return discovery::DienstStrom(kanal_);
  }
  discovery::DiscoveredService resolve(const discovery::DiscoveredService& service, double,
                                       std::stop_token) override {
    ++aufgeloest_;
    return service;
  }

  int gestartet() const {
    std::lock_guard lock(sperre_);
    return gestartet_;
  }
  int aufgeloest() const { return aufgeloest_; }
  // Into the newest browse's stream; waits for the browse thread to have opened one.
  void liefere(discovery::DiscoveredService dienst) {
    for (int i = 0; i < 5000 && !kanal(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kanal()->liefere(std::move(dienst));
  }
  void melde(bool erlaubt) {
    std::function<void(bool)> z;
    {
      std::lock_guard lock(sperre_);
      z = zugang_;
    }
    z(erlaubt);
  }

 private:
  std::shared_ptr<discovery::DienstKanal> kanal() {
    std::lock_guard lock(sperre_);
    return kanal_;
  }
  mutable std::mutex sperre_;
  int gestartet_ = 0;
  std::atomic<int> aufgeloest_{0};
  std::function<void(bool)> zugang_;
  std::shared_ptr<discovery::DienstKanal> kanal_;
};

// What the stand-in announces, found at its address.
inline model::ServiceAnnouncement ansageVon(const mavo::test::Bibliotheksdienst& d,
                                            std::string name = "Mediathek") {
  return {d.libraryID(), std::move(name), model::Uuid::zufaellig(), true, "1"};
}
inline discovery::DiscoveredService dienstVon(const mavo::test::Bibliotheksdienst& d,
                                              std::string name = "Mediathek") {
  return {ansageVon(d, std::move(name)), {d.adresse()}, std::nullopt};
}

}  // namespace mavo::client::test
