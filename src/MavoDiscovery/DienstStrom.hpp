// The stream of discovered services between the browse (producer, any thread) and its consumer. Services
// wait in a bounded set keyed by library id and endpoint: a service yielded again while it still waits
// replaces its earlier value in place, so repeats and floods cannot grow it without limit.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "MavoDiscovery/DiscoveredService.hpp"

namespace mavo::discovery {

class DienstKanal {
 public:
  static constexpr std::size_t hoechstensAusstehend = 256;

  explicit DienstKanal(std::size_t hoechstens = hoechstensAusstehend) : hoechstens_(hoechstens) {}

  // Producer: queue a service (ignored once the stream has ended; a new key beyond the bound is dropped,
  // since the browse yields every service again with the next change of its set).
  void liefere(DiscoveredService dienst);
  // Producer: the source has ended. What waits is still delivered; the end action runs on the consumer's
  // side.
  void endeVonQuelle();
  // Ends the stream and runs the end action on the calling thread. `restLiefern`: services that wait are
  // still delivered (a finish); otherwise they are dropped (the consumer gave up).
  void beende(bool restLiefern);
  // Runs once when the stream ends, never on the producer's thread; at once when it has ended already by
  // the consumer's side.
  void setzeBeiEnde(std::function<void()> aktion);

  // Consumer: the next service, or none once the stream has ended and nothing waits. A stop request ends
  // the stream.
  std::optional<DiscoveredService> naechster(std::stop_token halt);

  std::size_t ausstehend() const;

 private:
  void fuehreEndeAus(std::unique_lock<std::mutex>& lock);

  const std::size_t hoechstens_;
  mutable std::mutex sperre_;
  std::condition_variable_any signal_;
  std::deque<DiscoveredService> wartend_;
  bool beendet_ = false;
  bool vomVerbraucherBeendet_ = false;
  std::function<void()> beiEnde_;
};

// The consumer's end of the stream. Dropping it ends the stream (and so the browse behind it).
class DienstStrom {
 public:
  explicit DienstStrom(std::shared_ptr<DienstKanal> kanal) : kanal_(std::move(kanal)) {}
  ~DienstStrom();
  DienstStrom(DienstStrom&&) noexcept = default;
  DienstStrom& operator=(DienstStrom&& anderer) noexcept;
  DienstStrom(const DienstStrom&) = delete;
  DienstStrom& operator=(const DienstStrom&) = delete;

  // Blocks until a service arrives or the stream ends (none). A stop request ends the stream.
  std::optional<DiscoveredService> naechster(std::stop_token halt = {});

 private:
  std::shared_ptr<DienstKanal> kanal_;
};

}  // namespace mavo::discovery
