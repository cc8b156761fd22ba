// The stream of discovered services between the browse (producer, any thread) and its consumer. Services
// wait in a bounded set keyed by library id: a service of a library that already waits is folded into the
// waiting one (its announcement and endpoint replace the earlier ones, its addresses are added), so repeats
// and floods under one id take one place. A library that was never handed out goes before repeats of
// libraries that were, and takes the place of such a repeat when the set is full, so that announcements of
// libraries already seen cannot keep a new one out.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "MavoDiscovery/DiscoveredService.hpp"

namespace mavo::discovery {

class DienstKanal {
 public:
  // Libraries waiting at once.
  static constexpr std::size_t hoechstensAusstehend = 256;
  // Libraries remembered as handed out, for the precedence of new ones.
  static constexpr std::size_t hoechstensGemerkt = 4096;

  explicit DienstKanal(std::size_t hoechstens = hoechstensAusstehend) : hoechstens_(hoechstens) {}

  // Producer: queue a service (ignored once the stream has ended; a new library beyond the bound is
  // dropped unless a repeat can make room, since the browse yields every service again with the next change
  // of its set). Addresses without a base URL are left out (no one could reach them).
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

  struct Wartend {
    DiscoveredService dienst;
    bool wiederholung = false;  // its library was handed out before
  };

  const std::size_t hoechstens_;
  mutable std::mutex sperre_;
  std::condition_variable_any signal_;
  std::deque<Wartend> wartend_;
  std::deque<model::LibraryID> geliefert_;  // in the order they were handed out, oldest first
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
