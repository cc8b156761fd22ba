/*
 * Tasks posted from other threads collect in one deque under a mutex, and the draining thread
 * takes them out singly, in posting order. fuehreEineAus does that step for both the plain drain
 * and the timed loop: it is entered and left with the lock held but runs the task unlocked, so a
 * task may itself post.
 */
#include "MavoPlattform/Ausfuehrer.hpp"

#include <utility>

namespace mavo::plattform {

Warteschlange::~Warteschlange() { arbeiteAb(); }

Ausfuehrer Warteschlange::ausfuehrer() {
  return [this](std::function<void()> aufgabe) { poste(std::move(aufgabe)); };
}

void Warteschlange::poste(std::function<void()> aufgabe) {
  {
    std::lock_guard sperre(sperre_);
    aufgaben_.push_back(std::move(aufgabe));
  }
  neu_.notify_all();
}

bool Warteschlange::fuehreEineAus(std::unique_lock<std::mutex>& sperre) {
  if (aufgaben_.empty()) return false;
  auto aufgabe = std::move(aufgaben_.front());
  aufgaben_.pop_front();
  sperre.unlock();
  aufgabe();
  sperre.lock();
  return true;
}

std::size_t Warteschlange::arbeiteAb() {
  std::size_t anzahl = 0;
  std::unique_lock sperre(sperre_);
  while (fuehreEineAus(sperre)) ++anzahl;
  return anzahl;
}

bool Warteschlange::laufeBis(const std::function<bool()>& bedingung, std::chrono::milliseconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  std::unique_lock sperre(sperre_);
  for (;;) {
    // The deadline counts only once the queue is empty, so tasks that keep posting new ones run
    // past it.
    while (fuehreEineAus(sperre)) {
      sperre.unlock();
      const bool erfuellt = bedingung();
      sperre.lock();
      if (erfuellt) return true;
    }
    sperre.unlock();
    if (bedingung()) return true;
    sperre.lock();
    // The predicate is tested before sleeping, so a task posted while the lock was released for
    // the condition is not missed.
    if (!neu_.wait_until(sperre, ende, [this] { return !aufgaben_.empty(); })) {
      sperre.unlock();
      return bedingung();
    }
  }
}

void Warteschlange::laufeFuer(std::chrono::milliseconds dauer) {
  laufeBis([] { return false; }, dauer);
}

}  // namespace mavo::plattform
