#include "MavoPlattform/Arbeiterpool.hpp"

#include <utility>

namespace mavo::plattform {

Arbeiterpool::Arbeiterpool(std::size_t hoechstzahl) : hoechstzahl_(hoechstzahl == 0 ? 1 : hoechstzahl) {}

Arbeiterpool::~Arbeiterpool() {
  {
    std::lock_guard sperre(sperre_);
    endet_ = true;
  }
  neu_.notify_all();
  for (auto& faden : faeden_) faden.join();
}

Arbeiterpool& Arbeiterpool::standard() {
  static Arbeiterpool pool;
  return pool;
}

void Arbeiterpool::gib(std::function<void()> arbeit) {
  std::lock_guard sperre(sperre_);
  arbeiten_.push_back(std::move(arbeit));
  // Only start a thread when every running one is busy with earlier work.
  if (untaetig_ < arbeiten_.size() && faeden_.size() < hoechstzahl_) {
    faeden_.emplace_back([this] { arbeite(); });
  } else {
    neu_.notify_one();
  }
}

void Arbeiterpool::arbeite() {
  std::unique_lock sperre(sperre_);
  for (;;) {
    ++untaetig_;
    neu_.wait(sperre, [this] { return endet_ || !arbeiten_.empty(); });
    --untaetig_;
    if (arbeiten_.empty()) return;  // ending, and nothing left
    auto arbeit = std::move(arbeiten_.front());
    arbeiten_.pop_front();
    sperre.unlock();
    arbeit();
    arbeit = nullptr;  // captured state goes before the lock is taken again
    sperre.lock();
  }
}

}  // namespace mavo::plattform
