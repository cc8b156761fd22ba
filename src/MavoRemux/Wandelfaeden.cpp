// Segment threads: one queue each, started on first use, memory handed back after a pause.
#include "MavoRemux/Wandelfaeden.hpp"

#include <algorithm>

#include "MavoPlattform/Speicherhaltung.hpp"

namespace mavo::remux {

Wandelfaeden::Wandelfaeden(std::size_t anzahl, std::chrono::milliseconds ruhe) : ruhe_(ruhe) {
  for (std::size_t i = 0; i < std::max<std::size_t>(anzahl, 1); ++i)
    faeden_.push_back(std::make_unique<Faden>());
}

Wandelfaeden::~Wandelfaeden() {
  for (auto& f : faeden_) {
    {
      std::lock_guard s(f->sperre);
      f->ende = true;
    }
    f->neu.notify_all();
  }
  for (auto& f : faeden_)
    if (f->thread.joinable()) f->thread.join();
}

std::size_t Wandelfaeden::platz() {
  std::lock_guard s(platzSperre_);
  return naechster_++ % faeden_.size();
}

void Wandelfaeden::gib(std::size_t platz, std::function<void()> arbeit) {
  auto& f = *faeden_[platz % faeden_.size()];
  {
    std::lock_guard s(f.sperre);
    // Started before the work is queued: when it cannot be, nothing is left behind that never runs.
    if (!f.thread.joinable()) f.thread = std::thread([this, &f] { arbeite(f); });
    f.arbeiten.push_back(std::move(arbeit));
  }
  f.neu.notify_one();
}

void Wandelfaeden::arbeite(Faden& f) {
  std::unique_lock s(f.sperre);
  bool benutzt = false;
  auto weiter = [&f] { return f.ende || !f.arbeiten.empty(); };
  for (;;) {
    if (benutzt) {
      if (!f.neu.wait_for(s, ruhe_, weiter)) {
        // A pause: what the conversions freed goes back, in every arena (the workers' read buffers too).
        s.unlock();
        plattform::gibFreienSpeicherZurueck();
        s.lock();
        benutzt = false;
        continue;
      }
    } else {
      f.neu.wait(s, weiter);
    }
    if (f.ende) return;
    auto arbeit = std::move(f.arbeiten.front());
    f.arbeiten.pop_front();
    s.unlock();
    try {
      arbeit();
    } catch (...) {
      // Its own failures are its to report; the thread goes on with the next.
    }
    arbeit = nullptr;  // what it holds goes here, on this thread
    s.lock();
    benutzt = true;
  }
}

Wandelfaeden& Wandelfaeden::prozess() {
  static Wandelfaeden faeden(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 1, 2));
  return faeden;
}

}  // namespace mavo::remux
