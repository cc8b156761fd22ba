// Fragments made on demand: shared while in the making, the newest request first, dropped or stopped once
// nobody waits for them, the last few kept.
#include "MavoRemux/Fragmentwerk.hpp"

#include <algorithm>
#include <set>

#include "MavoRemux/Wandelfaeden.hpp"
#include "MavoRemux/Wandlung.hpp"

namespace mavo::remux {

Fragmentwerk::Fragmentwerk(std::shared_ptr<HLSUmpacker> umpacker, std::optional<std::size_t> wandelfaden,
                           Grenzen grenzen)
    : umpacker_(std::move(umpacker)), wandelfaden_(wandelfaden), grenzen_(grenzen) {}

Fragmentwerk::Fragment Fragmentwerk::gehalten(std::int64_t n) const {
  std::lock_guard s(mutex_);
  for (const auto& g : gehalten_)
    if (g.nummer == n) return g.fragment;
  return nullptr;
}

std::optional<std::pair<std::int64_t, Fragmentwerk::Fragment>> Fragmentwerk::zuletzt() const {
  std::lock_guard s(mutex_);
  if (gehalten_.empty()) return std::nullopt;
  return std::make_pair(gehalten_.front().nummer, gehalten_.front().fragment);
}

Fragmentwerk::Zaehler Fragmentwerk::zaehler() const {
  std::lock_guard s(mutex_);
  return zaehler_;
}

Fragmentwerk::Fragment Fragmentwerk::fragment(std::int64_t n, std::stop_token verlassen) {
  std::unique_lock s(mutex_);
  for (const auto& g : gehalten_)
    if (g.nummer == n) return g.fragment;
  std::shared_ptr<Auftrag> a;
  bool neu = false;
  if (auto it = inArbeit_.find(n); it != inArbeit_.end()) {
    a = it->second;
    ++zaehler_.geteilt;
  } else {
    a = std::make_shared<Auftrag>();
    a->nummer = n;
    inArbeit_.emplace(n, a);
    ++zaehler_.gemacht;
    neu = true;
  }
  a->folge = ++folge_;
  ++a->wartende;
  if (neu && !wandelfaden_) {
    // Repackaging alone is quick: made here, while later requests for it wait.
    a->laeuft = true;
    s.unlock();
    mache(a, {});
    s.lock();
  } else if (neu) {
    wartend_.push_back(a);
    s.unlock();
    std::exception_ptr fehler;
    try {
      // One turn of the thread for each fragment asked for; each turn makes the newest still wanted.
      Wandelfaeden::prozess().gib(*wandelfaden_, [werk = weak_from_this()] {
        if (auto w = werk.lock()) w->arbeite();
      });
    } catch (...) {
      fehler = std::current_exception();
    }
    s.lock();
    if (fehler && !a->laeuft && !a->entschieden) {
      std::erase(wartend_, a);
      if (auto it = inArbeit_.find(n); it != inArbeit_.end() && it->second == a) inArbeit_.erase(it);
      a->entschieden = true;
      a->fehler = fehler;
      entschieden_.notify_all();
    }
  }
  // Returns true when the fragment is decided, even after `verlassen`.
  const bool da = entschieden_.wait(s, verlassen, [&a] { return a->entschieden; });
  --a->wartende;
  if (!da) {
    ++zaehler_.verlassen;
    if (a->wartende == 0) gibAuf(a);
    throw wandlung::Abgebrochen();
  }
  if (a->fehler) std::rethrow_exception(a->fehler);
  return a->fragment;
}

void Fragmentwerk::gibAuf(const std::shared_ptr<Auftrag>& a) {
  if (a->entschieden) return;
  // A later request for the number starts afresh instead of joining work that is being stopped.
  if (auto it = inArbeit_.find(a->nummer); it != inArbeit_.end() && it->second == a) inArbeit_.erase(it);
  if (a->laeuft) {
    a->halt.request_stop();
    return;
  }
  std::erase(wartend_, a);
  a->entschieden = true;
  a->fehler = std::make_exception_ptr(wandlung::Abgebrochen());
  ++zaehler_.verworfen;
}

void Fragmentwerk::arbeite() {
  std::shared_ptr<Auftrag> a;
  {
    std::lock_guard s(mutex_);
    if (wartend_.empty()) return;
    auto it = std::max_element(wartend_.begin(), wartend_.end(),
                               [](const auto& x, const auto& y) { return x->folge < y->folge; });
    a = *it;
    wartend_.erase(it);
    a->laeuft = true;
  }
  mache(a, a->halt.get_token());
}

void Fragmentwerk::mache(const std::shared_ptr<Auftrag>& a, std::stop_token halt) {
  Fragment f;
  std::exception_ptr fehler;
  bool abgebrochen = false;
  try {
    f = std::make_shared<const Bytefolge>(umpacker_->segmentteile(a->nummer, std::move(halt)));
  } catch (const wandlung::Abgebrochen&) {
    fehler = std::current_exception();
    abgebrochen = true;
  } catch (...) {
    fehler = std::current_exception();
  }
  std::vector<Gehalten> weg;
  {
    std::lock_guard s(mutex_);
    if (f) weg = behalte(a->nummer, f);
    if (abgebrochen) ++zaehler_.abgebrochen;
    if (auto it = inArbeit_.find(a->nummer); it != inArbeit_.end() && it->second == a) inArbeit_.erase(it);
    a->entschieden = true;
    a->fragment = std::move(f);
    a->fehler = fehler;
  }
  entschieden_.notify_all();
}

std::vector<Fragmentwerk::Gehalten> Fragmentwerk::behalte(std::int64_t n, Fragment f) {
  std::vector<Gehalten> weg;
  if (auto it =
          std::find_if(gehalten_.begin(), gehalten_.end(), [n](const Gehalten& g) { return g.nummer == n; });
      it != gehalten_.end()) {
    weg.push_back(std::move(*it));
    gehalten_.erase(it);
  }
  const auto bytes = gehalteneBytes(*f);
  gehalten_.push_front(Gehalten{n, std::move(f), bytes});
  // The newest stays whatever its size (unless nothing is to be kept); older ones as far as the bounds allow.
  std::uint64_t summe = 0;
  std::size_t i = 0;
  for (; i < gehalten_.size(); ++i) {
    summe += gehalten_[i].bytes;
    if (i >= grenzen_.anzahl || (i > 0 && summe > grenzen_.bytes)) break;
  }
  while (gehalten_.size() > i) {
    weg.push_back(std::move(gehalten_.back()));
    gehalten_.pop_back();
  }
  return weg;
}

std::uint64_t Fragmentwerk::gehalteneBytes(const Bytefolge& f) {
  // Runs of one read buffer keep all of it: each storage counts once, whole.
  std::set<const void*> gesehen;
  std::uint64_t r = 0;
  for (const auto& t : f.teile())
    if (gesehen.insert(t.speicher()).second) r += t.speichergroesse();
  return r;
}

}  // namespace mavo::remux
