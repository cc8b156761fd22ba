// Pieces taken one by one from a shared counter by the caller and by helpers on the worker pool; a helper
// that comes late finds nothing left and ends at once.
#include "MavoClient/Teilarbeit.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "MavoPlattform/Arbeiterpool.hpp"

namespace mavo::client {

namespace {

struct Auftrag {
  std::size_t anzahl = 0;
  // Read only for a piece taken, and pieces are taken only while the caller waits.
  const std::function<void(std::size_t)>* stueck = nullptr;
  std::atomic<std::size_t> naechstes{0};
  std::mutex sperre;
  std::condition_variable fertig;
  std::size_t erledigt = 0;  // under sperre
  std::exception_ptr fehler;  // under sperre
};

void arbeite(Auftrag& a) {
  std::size_t getan = 0;
  std::exception_ptr fehler;
  for (;;) {
    const auto i = a.naechstes.fetch_add(1, std::memory_order_relaxed);
    if (i >= a.anzahl) break;
    try {
      (*a.stueck)(i);
    } catch (...) {
      if (!fehler) fehler = std::current_exception();
    }
    ++getan;
  }
  if (getan == 0) return;
  std::lock_guard lock(a.sperre);
  if (fehler && !a.fehler) a.fehler = fehler;
  a.erledigt += getan;
  if (a.erledigt == a.anzahl) a.fertig.notify_all();
}

}  // namespace

std::size_t teilfaeden() {
  static const std::size_t anzahl = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  return anzahl;
}

void verteile(std::size_t anzahl, const std::function<void(std::size_t)>& stueck) {
  const std::size_t helfer = std::min(anzahl, teilfaeden()) - (anzahl > 0 ? 1 : 0);
  if (helfer == 0) {
    for (std::size_t i = 0; i < anzahl; ++i) stueck(i);
    return;
  }
  auto auftrag = std::make_shared<Auftrag>();
  auftrag->anzahl = anzahl;
  auftrag->stueck = &stueck;
  auto& pool = plattform::Arbeiterpool::standard();
  for (std::size_t h = 0; h < helfer; ++h) pool.gib([auftrag] { arbeite(*auftrag); });
  arbeite(*auftrag);
  std::unique_lock lock(auftrag->sperre);
  auftrag->fertig.wait(lock, [&] { return auftrag->erledigt == auftrag->anzahl; });
  if (auftrag->fehler) std::rethrow_exception(auftrag->fehler);
}

}  // namespace mavo::client
