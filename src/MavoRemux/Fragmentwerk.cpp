// Fragments made on demand: shared and readable while in the making, the newest request first with an old
// one's turn coming all the same, dropped or stopped once nobody wants them, the last few kept.
#include "MavoRemux/Fragmentwerk.hpp"

#include <algorithm>
#include <set>

#include "MavoRemux/Wandelfaeden.hpp"
#include "MavoRemux/Wandlung.hpp"

namespace mavo::remux {

// ---- A fragment in the making -----------------------------------------------------------------------------

Fragmentwerk::Werdend::Werdend(Fragment ganz) : teile_(*ganz), ganz_(std::move(ganz)) {}

Bytes Fragmentwerk::Werdend::lies(std::uint64_t von, std::uint64_t bis) const {
  std::lock_guard s(mutex_);
  if (von < teile_.groesse()) return teile_.lies(von, bis);
  if (fehler_) std::rethrow_exception(fehler_);
  return {};
}

std::optional<std::uint64_t> Fragmentwerk::Werdend::groesse() const {
  std::lock_guard s(mutex_);
  if (!ganz_) return std::nullopt;
  return ganz_->groesse();
}

Fragmentwerk::Fragment Fragmentwerk::Werdend::fertig() const {
  std::lock_guard s(mutex_);
  return ganz_;
}

void Fragmentwerk::Werdend::sobald(std::uint64_t von, std::function<void()> weiter) {
  {
    std::lock_guard s(mutex_);
    if (nochNicht(von)) {
      wartende_.emplace_back(von, std::move(weiter));
      return;
    }
  }
  weiter();
}

Fragmentwerk::Fragment Fragmentwerk::Werdend::ganz(std::stop_token verlassen) const {
  std::unique_lock s(mutex_);
  if (!entschieden_.wait(s, verlassen, [this] { return ganz_ || fehler_; })) throw wandlung::Abgebrochen();
  if (fehler_) std::rethrow_exception(fehler_);
  return ganz_;
}

void Fragmentwerk::Werdend::warteAufBeginn(std::stop_token verlassen) const {
  std::unique_lock s(mutex_);
  if (!entschieden_.wait(s, verlassen, [this] { return teile_.groesse() > 0 || ganz_ || fehler_; }))
    throw wandlung::Abgebrochen();
  if (fehler_) std::rethrow_exception(fehler_);
}

bool Fragmentwerk::Werdend::nochNicht(std::uint64_t von) const {
  return von >= teile_.groesse() && !ganz_ && !fehler_;
}

void Fragmentwerk::Werdend::aendere(const std::function<void()>& aenderung) {
  std::vector<std::function<void()>> weiter;
  {
    std::lock_guard s(mutex_);
    aenderung();
    std::erase_if(wartende_, [&](auto& w) {
      if (nochNicht(w.first)) return false;
      weiter.push_back(std::move(w.second));
      return true;
    });
  }
  entschieden_.notify_all();
  for (auto& w : weiter) w();
}

void Fragmentwerk::Werdend::haenge(const Bytefolge& lauf) {
  aendere([&] {
    for (const auto& t : lauf.teile()) teile_.haenge(t);
  });
}

Fragmentwerk::Fragment Fragmentwerk::Werdend::bisher() const {
  std::lock_guard s(mutex_);
  return std::make_shared<const Bytefolge>(teile_);
}

void Fragmentwerk::Werdend::schliesse(Fragment ganz) {
  aendere([&] { ganz_ = std::move(ganz); });
}

void Fragmentwerk::Werdend::scheitere(std::exception_ptr fehler) {
  aendere([&] { fehler_ = std::move(fehler); });
}

// ---- Requests ---------------------------------------------------------------------------------------------

Fragmentwerk::Abruf::Abruf(std::shared_ptr<Fragmentwerk> werk, std::shared_ptr<Auftrag> auftrag,
                           std::shared_ptr<Werdend> w)
    : werk_(std::move(werk)), auftrag_(std::move(auftrag)), werdend_(std::move(w)) {}

Fragmentwerk::Abruf::~Abruf() {
  if (!auftrag_) return;
  std::lock_guard s(werk_->mutex_);
  werk_->verlasse(auftrag_);
}

Fragmentwerk::Fragmentwerk(std::shared_ptr<HLSUmpacker> umpacker, std::size_t wandelfaden, Grenzen grenzen)
    : umpacker_(std::move(umpacker)),
      wandelfaden_(wandelfaden),
      wandelt_(umpacker_->wandeltBild() || umpacker_->wandeltTon()),
      grenzen_(grenzen) {}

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
  const auto abruf = abrufe(n);
  return abruf->werdend().ganz(std::move(verlassen));
}

std::shared_ptr<Fragmentwerk::Abruf> Fragmentwerk::abrufe(std::int64_t n) {
  std::unique_lock s(mutex_);
  for (const auto& g : gehalten_)
    if (g.nummer == n)
      return std::make_shared<Abruf>(shared_from_this(), nullptr, std::make_shared<Werdend>(g.fragment));
  std::shared_ptr<Auftrag> a;
  bool neu = false;
  // Work being stopped cannot be joined again: a request for it starts afresh (and takes the stopped work's
  // fragment should that come out whole after all).
  if (auto it = inArbeit_.find(n); it != inArbeit_.end() && !it->second->halt.stop_requested()) {
    a = it->second;
    ++zaehler_.geteilt;
  } else {
    a = std::make_shared<Auftrag>();
    a->nummer = n;
    inArbeit_[n] = a;
    ++zaehler_.gemacht;
    neu = true;
    // A request for another fragment: the player has moved on from work nobody wants any more.
    std::vector<std::shared_ptr<Auftrag>> allein;
    for (const auto& [m, b] : inArbeit_)
      if (m != n && b->wartende == 0) allein.push_back(b);
    for (const auto& b : allein) gibAuf(b);
  }
  a->folge = ++folge_;
  ++a->wartende;
  a->alleinSeit.reset();
  // A request that does not follow on from the one before is a jump: the player plays from there.
  if (!zuletztGefragt_ || (n != *zuletztGefragt_ && n != *zuletztGefragt_ + 1)) {
    const auto& seg = umpacker_->segmente()[static_cast<std::size_t>(n)];
    anker_ = Anker{n, seg.start + seg.dauer, std::chrono::steady_clock::now()};
    ++stand_;
    ankerNeu_.notify_all();
  } else if (anker_ && n == *zuletztGefragt_ + 1 && n > anker_->nummer) {
    // The player asks for the next segment once it has read up to it: it is no further than where that
    // begins.
    begrenzeAnker(umpacker_->segmente()[static_cast<std::size_t>(n)].start);
  }
  zuletztGefragt_ = n;
  auto abruf = std::make_shared<Abruf>(shared_from_this(), a, a->werdend);
  if (neu) wartend_.push_back(a);
  s.unlock();
  plane();
  return abruf;
}

void Fragmentwerk::plane() {
  {
    std::lock_guard s(mutex_);
    if (macht_ || amZug_ || wartend_.empty()) return;
    amZug_ = true;
  }
  try {
    Wandelfaeden::prozess().gib(wandelfaden_, [werk = weak_from_this()] {
      if (auto w = werk.lock()) w->arbeite();
    });
  } catch (...) {
    // No thread for the place: what waits fails with that.
    const auto fehler = std::current_exception();
    std::vector<std::shared_ptr<Auftrag>> gescheitert;
    {
      std::lock_guard s(mutex_);
      amZug_ = false;
      gescheitert.swap(wartend_);
      for (const auto& a : gescheitert) {
        if (auto it = inArbeit_.find(a->nummer); it != inArbeit_.end() && it->second == a)
          inArbeit_.erase(it);
        a->entschieden = true;
      }
    }
    for (const auto& a : gescheitert) a->werdend->scheitere(fehler);
  }
}

void Fragmentwerk::verlasse(const std::shared_ptr<Auftrag>& a) {
  --a->wartende;
  if (a->entschieden) return;
  ++zaehler_.verlassen;
  if (a->wartende > 0) return;
  // Not begun: nobody is served by it. Begun: it goes on for a moment, in case its player asks again.
  if (!a->laeuft) return gibAuf(a);
  a->alleinSeit = std::chrono::steady_clock::now();
  if (!wartend_.empty()) return gibAuf(a);
  // A wait for the player ends with the grace.
  ++stand_;
  ankerNeu_.notify_all();
}

void Fragmentwerk::gibAuf(const std::shared_ptr<Auftrag>& a) {
  if (a->entschieden || a->halt.stop_requested()) return;
  if (auto it = inArbeit_.find(a->nummer); it != inArbeit_.end() && it->second == a) inArbeit_.erase(it);
  if (a->laeuft) {
    a->halt.request_stop();
    return;
  }
  std::erase(wartend_, a);
  a->entschieden = true;
  ++zaehler_.verworfen;
  // No reader is left to wake; the failure tells a late one what happened.
  a->werdend->scheitere(std::make_exception_ptr(wandlung::Abgebrochen()));
}

void Fragmentwerk::pruefeGnade(const std::shared_ptr<Auftrag>& a) {
  if (a->wartende == 0 && a->alleinSeit && std::chrono::steady_clock::now() - *a->alleinSeit >= gnade)
    gibAuf(a);
}

std::size_t Fragmentwerk::naechster(const std::vector<std::shared_ptr<Auftrag>>& wartend) {
  auto it = std::max_element(wartend.begin(), wartend.end(), [](const auto& x, const auto& y) {
    const bool xDran = x->uebergangen >= hoechstensUebergangen,
               yDran = y->uebergangen >= hoechstensUebergangen;
    if (xDran != yDran) return yDran;
    return xDran ? x->folge > y->folge : x->folge < y->folge;
  });
  return static_cast<std::size_t>(it - wartend.begin());
}

void Fragmentwerk::arbeite() {
  std::shared_ptr<Auftrag> a;
  Fragment schonDa;
  {
    std::lock_guard s(mutex_);
    amZug_ = false;
    if (wartend_.empty()) return;
    const auto it = wartend_.begin() + static_cast<std::ptrdiff_t>(naechster(wartend_));
    a = *it;
    wartend_.erase(it);
    for (const auto& b : wartend_) ++b->uebergangen;
    for (const auto& g : gehalten_)
      if (g.nummer == a->nummer) schonDa = g.fragment;
    a->laeuft = true;
    if (schonDa) {
      // Stopped work came out whole after all: nothing to make again.
      if (auto i = inArbeit_.find(a->nummer); i != inArbeit_.end() && i->second == a) inArbeit_.erase(i);
      a->entschieden = true;
      --zaehler_.gemacht;
      ++zaehler_.geteilt;
    } else {
      macht_ = true;
    }
  }
  if (schonDa) {
    a->werdend->haenge(*schonDa);
    a->werdend->schliesse(schonDa);
  } else {
    mache(a, a->halt.get_token());
  }
  plane();
}

void Fragmentwerk::warteAufVorsprung(std::uint64_t zeit, const std::stop_token& halt,
                                     const std::shared_ptr<Auftrag>& a) {
  using Uhr = std::chrono::steady_clock;
  std::unique_lock s(mutex_);
  bool gezaehlt = false, verlassen = false;
  for (;;) {
    pruefeGnade(a);
    if (halt.stop_requested() || !anker_ || zeit <= anker_->zeit + vorsprung) break;
    const auto faellig = anker_->seit + std::chrono::nanoseconds(zeit - anker_->zeit - vorsprung);
    if (Uhr::now() >= faellig) break;
    if (!verlassen) {
      // The other offers' work goes on meanwhile; this goes on alone.
      s.unlock();
      Wandelfaeden::prozess().verlassePlatz();
      s.lock();
      verlassen = true;
      continue;
    }
    if (!gezaehlt) ++zaehler_.gewartet;
    gezaehlt = true;
    auto wecker = faellig;
    if (a->wartende == 0 && a->alleinSeit) wecker = std::min(wecker, *a->alleinSeit + gnade);
    // A jump moves the anchor, and the last requester leaving starts the grace: both count `stand_` on. A
    // stop ends the wait.
    const auto stand = stand_;
    ankerNeu_.wait_until(s, halt, wecker, [&] { return stand_ != stand; });
  }
  s.unlock();
  // Back on its place, unless another thread has begun to serve it meanwhile.
  if (verlassen) Wandelfaeden::prozess().kehreZurueck();
}

void Fragmentwerk::verschiebeAnker(std::int64_t nummer, std::uint64_t ende) {
  if (!anker_ || anker_->nummer != nummer) return;
  // The player lands once the run that holds its time is there, and plays on from there: so it can be no
  // further than where any run made so far ends, counted on from when that run was made.
  const auto jetzt = std::chrono::steady_clock::now();
  const auto bisher = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(jetzt - anker_->seit).count());
  if (anker_->gemacht && ende <= anker_->zeit + bisher) return;
  anker_->zeit = ende;
  anker_->seit = jetzt;
  anker_->gemacht = true;
}

void Fragmentwerk::begrenzeAnker(std::uint64_t zeit) {
  const auto jetzt = std::chrono::steady_clock::now();
  const auto bisher = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(jetzt - anker_->seit).count());
  if (anker_->zeit + bisher <= zeit) return;
  anker_->zeit = zeit;
  anker_->seit = jetzt;
  anker_->gemacht = true;
}

void Fragmentwerk::mache(const std::shared_ptr<Auftrag>& a, std::stop_token halt) {
  std::exception_ptr fehler;
  bool abgebrochen = false;
  try {
    const auto& seg = umpacker_->segmente()[static_cast<std::size_t>(a->nummer)];
    std::uint64_t naechsterLauf = seg.start;
    if (wandelt_) warteAufVorsprung(naechsterLauf, halt, a);
    umpacker_->segmentlaeufe(
        a->nummer,
        [&](Bytefolge&& lauf) {
          a->werdend->haenge(lauf);
          naechsterLauf = std::min(naechsterLauf + HLSUmpacker::laufDauer, seg.start + seg.dauer);
          {
            std::lock_guard s(mutex_);
            pruefeGnade(a);
            verschiebeAnker(a->nummer, naechsterLauf);
          }
          // After the segment's last run its answer ends at once.
          if (wandelt_ && naechsterLauf < seg.start + seg.dauer) warteAufVorsprung(naechsterLauf, halt, a);
        },
        halt);
  } catch (const wandlung::Abgebrochen&) {
    fehler = std::current_exception();
    abgebrochen = true;
  } catch (...) {
    fehler = std::current_exception();
  }
  // Kept before its readers learn that it is whole: a request right after finds it.
  Fragment f;
  if (!fehler) f = a->werdend->bisher();
  std::vector<Gehalten> weg;
  std::shared_ptr<Auftrag> nachfolger;
  {
    std::lock_guard s(mutex_);
    if (f) weg = behalte(a->nummer, f);
    if (abgebrochen) ++zaehler_.abgebrochen;
    if (auto it = inArbeit_.find(a->nummer); it != inArbeit_.end()) {
      if (it->second == a) {
        inArbeit_.erase(it);
      } else if (f && !it->second->laeuft) {
        // A request that came while this was being stopped waits for the same fragment: it is here.
        nachfolger = it->second;
        std::erase(wartend_, nachfolger);
        inArbeit_.erase(it);
        nachfolger->laeuft = nachfolger->entschieden = true;
        --zaehler_.gemacht;
        ++zaehler_.geteilt;
      }
    }
    a->entschieden = true;
    macht_ = false;
  }
  if (f) {
    a->werdend->schliesse(f);
  } else {
    a->werdend->scheitere(fehler);
  }
  if (nachfolger) {
    nachfolger->werdend->haenge(*f);
    nachfolger->werdend->schliesse(f);
  }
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
