// The pool starts a thread only when every running one is busy; a lane hands its tasks to what it runs on
// one at a time, each as the one before it ends.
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
  // Only start a thread when every running one is busy with earlier work; none while the pool ends (work
  // given then comes from its own threads, which run it before they stop).
  if (!endet_ && untaetig_ < arbeiten_.size() && faeden_.size() < hoechstzahl_) {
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
    ++beschaeftigt_;
    sperre.unlock();
    arbeit();
    arbeit = nullptr;  // captured state goes before the lock is taken again
    sperre.lock();
    if (--beschaeftigt_ == 0 && arbeiten_.empty()) ruhe_.notify_all();
  }
}

bool Arbeiterpool::ruht(std::chrono::steady_clock::time_point bis) {
  std::unique_lock sperre(sperre_);
  return ruhe_.wait_until(sperre, bis, [this] { return beschaeftigt_ == 0 && arbeiten_.empty(); });
}

struct Spur::Zustand {
  std::function<void(std::function<void()>)> unten;  // where the lane's tasks run
  std::size_t breite;
  mutable std::mutex sperre;
  std::deque<std::function<void()>> wartend;  // without a place yet
  std::size_t laufend = 0;                    // places taken: handed below, running or about to
};

Spur::Spur(Arbeiterpool& pool, std::size_t breite) : zustand_(std::make_shared<Zustand>()) {
  zustand_->unten = [&pool](std::function<void()> f) { pool.gib(std::move(f)); };
  zustand_->breite = breite == 0 ? 1 : breite;
}

Spur::Spur(Spur& obere, std::size_t breite) : zustand_(std::make_shared<Zustand>()) {
  zustand_->unten = [obere](std::function<void()> f) mutable { obere.gib(std::move(f)); };
  zustand_->breite = breite == 0 ? 1 : breite;
}

void Spur::gib(std::function<void()> arbeit) {
  {
    std::lock_guard sperre(zustand_->sperre);
    if (zustand_->laufend >= zustand_->breite) {
      zustand_->wartend.push_back(std::move(arbeit));
      return;
    }
    ++zustand_->laufend;
  }
  starte(zustand_, std::move(arbeit));
}

// Hands a task below, with its place in the lane; when it ends, the place goes to the next waiting task.
void Spur::starte(const std::shared_ptr<Zustand>& zustand, std::function<void()> arbeit) {
  zustand->unten([zustand, arbeit = std::move(arbeit)]() mutable {
    arbeit();
    arbeit = nullptr;
    std::function<void()> naechste;
    {
      std::lock_guard sperre(zustand->sperre);
      if (zustand->wartend.empty()) {
        --zustand->laufend;
        return;
      }
      naechste = std::move(zustand->wartend.front());
      zustand->wartend.pop_front();
    }
    starte(zustand, std::move(naechste));
  });
}

std::size_t Spur::laufend() const {
  std::lock_guard sperre(zustand_->sperre);
  return zustand_->laufend;
}

std::size_t Spur::wartend() const {
  std::lock_guard sperre(zustand_->sperre);
  return zustand_->wartend.size();
}

}  // namespace mavo::plattform
