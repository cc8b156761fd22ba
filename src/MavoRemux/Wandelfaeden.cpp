// Segment threads: one queue per place, served by one thread at a time, started on first use; work that
// waits leaves its place to another thread; memory handed back after a pause.
#include "MavoRemux/Wandelfaeden.hpp"

#include <algorithm>

#include "MavoPlattform/Speicherhaltung.hpp"

namespace mavo::remux {

thread_local Wandelfaeden::Platz* Wandelfaeden::dieserPlatz_ = nullptr;
thread_local Wandelfaeden::Platz* Wandelfaeden::verlassenerPlatz_ = nullptr;

Wandelfaeden::Wandelfaeden(std::size_t anzahl, std::chrono::milliseconds ruhe) : ruhe_(ruhe) {
  for (std::size_t i = 0; i < std::max<std::size_t>(anzahl, 1); ++i)
    plaetze_.push_back(std::make_unique<Platz>());
}

Wandelfaeden::~Wandelfaeden() {
  std::vector<std::thread> alle;
  for (auto& p : plaetze_) {
    {
      std::lock_guard s(p->sperre);
      p->ende = true;
      for (auto& t : p->threads) alle.push_back(std::move(t));
      p->threads.clear();
    }
    p->neu.notify_all();
  }
  for (auto& t : alle)
    if (t.joinable()) t.join();
}

std::size_t Wandelfaeden::platz() {
  std::lock_guard s(platzSperre_);
  return naechster_++ % plaetze_.size();
}

void Wandelfaeden::starte(Platz& p) {
  for (const auto id : p.fertig) {
    const auto it = std::find_if(p.threads.begin(), p.threads.end(),
                                 [id](const std::thread& t) { return t.get_id() == id; });
    if (it == p.threads.end()) continue;
    // It has marked itself under this lock and only returns now.
    it->join();
    p.threads.erase(it);
  }
  p.fertig.clear();
  p.threads.emplace_back([this, &p] { arbeite(p); });
  p.bedient = true;
}

void Wandelfaeden::gib(std::size_t platz, std::function<void()> arbeit) {
  auto& p = *plaetze_[platz % plaetze_.size()];
  {
    std::lock_guard s(p.sperre);
    // Started before the work is queued: when it cannot be, nothing is left behind that never runs.
    if (!p.bedient) starte(p);
    p.arbeiten.push_back(std::move(arbeit));
  }
  p.neu.notify_one();
}

bool Wandelfaeden::hier(const Platz* p) const {
  return p && std::any_of(plaetze_.begin(), plaetze_.end(), [p](const auto& q) { return q.get() == p; });
}

void Wandelfaeden::verlassePlatz() {
  Platz* p = dieserPlatz_;
  if (!hier(p)) return;
  {
    std::lock_guard s(p->sperre);
    if (p->ende) return;
    if (p->arbeiten.empty()) {
      // The next work given starts a thread; should none come first, this one serves the place again.
      p->bedient = false;
    } else {
      try {
        starte(*p);
      } catch (...) {
        return;
      }
    }
  }
  dieserPlatz_ = nullptr;
  verlassenerPlatz_ = p;
}

void Wandelfaeden::kehreZurueck() {
  Platz* p = verlassenerPlatz_;
  if (dieserPlatz_ || !hier(p)) return;
  std::lock_guard s(p->sperre);
  if (p->bedient || p->ende) return;
  p->bedient = true;
  dieserPlatz_ = p;
  verlassenerPlatz_ = nullptr;
}

void Wandelfaeden::arbeite(Platz& p) {
  std::unique_lock s(p.sperre);
  bool benutzt = false;
  auto weiter = [&p] { return p.ende || !p.arbeiten.empty(); };
  for (;;) {
    if (benutzt) {
      if (!p.neu.wait_for(s, ruhe_, weiter)) {
        // A pause: what the conversions freed goes back, in every arena (the workers' read buffers too).
        s.unlock();
        plattform::gibFreienSpeicherZurueck();
        s.lock();
        benutzt = false;
        continue;
      }
    } else {
      p.neu.wait(s, weiter);
    }
    if (p.ende) break;
    auto arbeit = std::move(p.arbeiten.front());
    p.arbeiten.pop_front();
    s.unlock();
    dieserPlatz_ = &p;
    try {
      arbeit();
    } catch (...) {
      // Its own failures are its to report; the thread goes on with the next.
    }
    arbeit = nullptr;  // what it holds goes here, on this thread
    const bool verlassen = dieserPlatz_ == nullptr;
    dieserPlatz_ = verlassenerPlatz_ = nullptr;
    s.lock();
    benutzt = true;
    if (verlassen) {
      // Served by another thread meanwhile: this one ends.
      if (p.bedient || p.ende) break;
      p.bedient = true;
    }
  }
  p.fertig.push_back(std::this_thread::get_id());
}

Wandelfaeden& Wandelfaeden::prozess() {
  static Wandelfaeden faeden(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 4, 1, 2));
  return faeden;
}

}  // namespace mavo::remux
