// Pieces taken one by one from a shared counter by the caller and by a few helper threads of their own; a
// helper that comes late finds nothing left and goes on to the next job.
#include "MavoClient/Teilarbeit.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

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

// teilfaeden() - 1 threads for the pieces of every caller, started on first use and kept for the process's
// life (never ended, so no thread is joined while statics go away). A job stays listed until all its
// pieces are taken; every thread that finds it takes pieces from it.
class Helfer {
 public:
  static Helfer& alle() {
    static Helfer* const einzige = new Helfer;
    return *einzige;
  }

  void melde(const std::shared_ptr<Auftrag>& auftrag) {
    {
      std::lock_guard lock(sperre_);
      offen_.push_back(auftrag);
      if (!gestartet_) {
        gestartet_ = true;
        for (std::size_t i = 1; i < teilfaeden(); ++i) std::thread([this] { diene(); }).detach();
      }
    }
    neu_.notify_all();
  }

  void streiche(const std::shared_ptr<Auftrag>& auftrag) {
    std::lock_guard lock(sperre_);
    std::erase(offen_, auftrag);
  }

 private:
  void diene() {
    for (;;) {
      std::shared_ptr<Auftrag> auftrag;
      {
        std::unique_lock lock(sperre_);
        neu_.wait(lock, [this] { return !offen_.empty(); });
        auftrag = offen_.front();
      }
      arbeite(*auftrag);
      streiche(auftrag);  // every piece taken
    }
  }

  std::mutex sperre_;
  std::condition_variable neu_;
  std::vector<std::shared_ptr<Auftrag>> offen_;
  bool gestartet_ = false;
};

}  // namespace

std::size_t teilfaeden() {
  static const std::size_t anzahl = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  return anzahl;
}

void verteile(std::size_t anzahl, const std::function<void(std::size_t)>& stueck) {
  if (anzahl < 2 || teilfaeden() < 2) {
    for (std::size_t i = 0; i < anzahl; ++i) stueck(i);
    return;
  }
  auto auftrag = std::make_shared<Auftrag>();
  auftrag->anzahl = anzahl;
  auftrag->stueck = &stueck;
  auto& helfer = Helfer::alle();
  helfer.melde(auftrag);
  arbeite(*auftrag);
  helfer.streiche(auftrag);
  std::unique_lock lock(auftrag->sperre);
  auftrag->fertig.wait(lock, [&] { return auftrag->erledigt == auftrag->anzahl; });
  if (auftrag->fehler) std::rethrow_exception(auftrag->fehler);
}

}  // namespace mavo::client
