// Asynchronous operations of the models as C++20 coroutines. An `Aufgabe<T>` starts at once on the owner
// thread and runs until it first waits; it waits for blocking work on the worker pool or for a timer through
// its `Werkbank`, and always resumes on the owner thread (through the executor). Awaiting an `Aufgabe` gives
// its value or rethrows its error; dropping it lets the work go on by itself.
//
// A model owns one `Werkbank` and ends it first thing in its destructor: that cancels the stop token, waits
// for the model's blocking work already running on a worker, drops its work still queued for one (the
// owner, often the window thread, never waits for work that has not started: the pool may be busy with
// others' work that waits on the owner), and ends every suspended coroutine of the model without resuming
// it (their frames are destroyed, so no code of a dead model runs again); work that must not be lost it
// does itself instead (imHintergrundGewiss). Coroutine locals must therefore not touch the model in their
// destructors.
//
// What the user asked for before the end (a progress report, a watch mark, a change of settings) is marked
// as promised (imPool(f, Werkbank::zugesagt)). A model's end given a time waits for such work until it is
// done or the time is up, running its hand-backs itself, and cancels it only then; the rest stops at once.
// Every wait of the end is bounded: running work that has not ended `abbruchfrist` after its stop (a call
// that ignores it) is left behind, never resumed, so work must hold by value what it uses (shared state),
// never the model itself. Its coroutine's frame is ended on the owner thread when the work returns.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Uhr.hpp"

namespace mavo::plattform {

template <class T = void>
class Aufgabe;

namespace detail {

template <class T>
using Wertform = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <class T>
struct Aufgabenzustand {
  std::optional<Wertform<T>> wert;
  std::exception_ptr fehler;
  std::coroutine_handle<> fortsetzung;
  bool fertig = false;
};

template <class T>
struct PromiseBasis {
  std::shared_ptr<Aufgabenzustand<T>> zustand = std::make_shared<Aufgabenzustand<T>>();

  PromiseBasis() = default;
  PromiseBasis(const PromiseBasis&) = delete;
  // A frame destroyed before its end (its owner went): whoever awaits it is ended with it.
  ~PromiseBasis() {
    if (!zustand->fertig) {
      if (auto f = std::exchange(zustand->fortsetzung, {})) f.destroy();
    }
  }

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct Schluss {
    bool await_ready() noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto z = h.promise().zustand;
      z->fertig = true;
      auto weiter = std::exchange(z->fortsetzung, {});
      h.destroy();
      if (weiter) return weiter;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  Schluss final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept { zustand->fehler = std::current_exception(); }
};

template <class T>
struct Promise : PromiseBasis<T> {
  Aufgabe<T> get_return_object();
  template <class U>
  void return_value(U&& wert) {
    this->zustand->wert.emplace(std::forward<U>(wert));
  }
};

template <>
struct Promise<void> : PromiseBasis<void> {
  Aufgabe<void> get_return_object();
  void return_void() { this->zustand->wert.emplace(); }
};

}  // namespace detail

template <class T>
class Aufgabe {
 public:
  using promise_type = detail::Promise<T>;

  Aufgabe() = default;
  explicit Aufgabe(std::shared_ptr<detail::Aufgabenzustand<T>> zustand) : zustand_(std::move(zustand)) {}

  bool gueltig() const noexcept { return zustand_ != nullptr; }
  bool istFertig() const noexcept { return zustand_ && zustand_->fertig; }

  // The value of a finished task (rethrows its error). For tests and for code that checked istFertig.
  decltype(auto) ergebnis() const {
    if (zustand_->fehler) std::rethrow_exception(zustand_->fehler);
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(*zustand_->wert);
  }

  // Awaited once.
  auto operator co_await() && noexcept { return Warter{zustand_}; }
  auto operator co_await() & noexcept { return Warter{zustand_}; }

 private:
  struct Warter {
    std::shared_ptr<detail::Aufgabenzustand<T>> zustand;
    bool await_ready() const noexcept { return zustand->fertig; }
    void await_suspend(std::coroutine_handle<> h) noexcept { zustand->fortsetzung = h; }
    T await_resume() {
      if (zustand->fehler) std::rethrow_exception(zustand->fehler);
      if constexpr (!std::is_void_v<T>) return std::move(*zustand->wert);
    }
  };

  std::shared_ptr<detail::Aufgabenzustand<T>> zustand_;
};

namespace detail {
template <class T>
Aufgabe<T> Promise<T>::get_return_object() {
  return Aufgabe<T>(this->zustand);
}
inline Aufgabe<void> Promise<void>::get_return_object() { return Aufgabe<void>(this->zustand); }
}  // namespace detail

// The owner-thread side of a model's asynchronous work: executor, pool, stop tokens and clock waits.
class Werkbank {
 public:
  using Zeitpunkt = std::chrono::steady_clock::time_point;
  // How long a model's end waits for what the user asked for before it (reports, marks, changes).
  static constexpr std::chrono::seconds zusagefrist{5};
  // How long running work has, once stopped, to end before the end goes on without it.
  static constexpr std::chrono::seconds abbruchfrist{2};

  // Marks pool work that the user asked for: bank.imPool(f, Werkbank::zugesagt).
  struct Zugesagt {};
  static constexpr Zugesagt zugesagt{};

  Werkbank(Ausfuehrer ausfuehrer, Arbeiterpool& pool) : pool_(pool), zustand_(std::make_shared<Zustand>()) {
    zustand_->ausfuehrer = std::move(ausfuehrer);
  }
  Werkbank(const Werkbank&) = delete;
  Werkbank& operator=(const Werkbank&) = delete;
  ~Werkbank() { beende(); }

  // Ends the bench (see the top of this file). Without `bis` everything stops at once. With it, the promised
  // work still outstanding goes on until it is done or `bis` has passed: its stop token stays untouched until
  // then, and its hand-backs run here, on the owner thread, whose own loop may have ended already; everything
  // else stops at once and is never resumed (work already running is waited for meanwhile). Work still
  // running `abbruchfrist` after the last stop is left behind. Whether none was; idempotent; call it on the
  // owner thread.
  bool beende(std::optional<Zeitpunkt> bis = std::nullopt) {
    const auto z = zustand_;
    {
      std::lock_guard sperre(z->sperre);
      // Ended, or ending: a call from within the end itself.
      if (z->phase != Phase::laeuft) return !z->zurueckgelassen;
      z->phase = bis ? Phase::endet : Phase::aus;
    }
    quelle_.request_stop();
    if (bis) {
      std::unique_lock sperre(z->sperre);
      const auto ruhig = [&] { return z->zusagen == 0 && z->laufend == 0; };
      for (;;) {
        if (!z->faellig.empty()) {
          sperre.unlock();
          z->setzeFort();
          sperre.lock();
          continue;
        }
        if (ruhig()) break;
        if (!z->wecker.wait_until(sperre, *bis, [&] { return !z->faellig.empty() || ruhig(); })) break;
      }
      z->phase = Phase::aus;
    }
    zusagequelle_.request_stop();
    std::vector<void*> enden;
    std::set<std::shared_ptr<std::function<void()>>> gewisse;
    {
      std::unique_lock sperre(z->sperre);
      z->wecker.wait_for(sperre, abbruchfrist, [&] { return z->laufend == 0; });
      if (z->laufend > 0) {
        z->zurueckgelassen = true;
        zurueckgelasseneArbeit().fetch_add(z->laufend);
      }
      z->phase = Phase::vorbei;
      for (const auto& eintrag : z->schlafende) enden.push_back(eintrag.first);
      for (const auto& eintrag : z->eingereiht) enden.push_back(eintrag.first);
      z->schlafende.clear();
      z->eingereiht.clear();
      z->faellig.clear();
      gewisse.swap(z->gewisse);
    }
    for (void* adresse : enden) std::coroutine_handle<>::from_address(adresse).destroy();
    for (const auto& arbeit : gewisse) fuehreAus(*arbeit);
    return !z->zurueckgelassen;
  }

  // Work that an end left behind and that still runs, in every bench of the process: while there is some,
  // the process must not run its static destructors (a pool's would wait for it).
  static int zurueckgelasseneArbeiten() { return zurueckgelasseneArbeit().load(); }

  // Triggered as the bench's end begins.
  std::stop_token stopToken() const noexcept { return quelle_.get_token(); }
  // For promised work, and for running work not to be cut short as the end begins (a child process the user's
  // request started): triggered only when the end's time is up.
  std::stop_token zusageToken() const noexcept { return zusagequelle_.get_token(); }
  const Ausfuehrer& ausfuehrer() const noexcept { return zustand_->ausfuehrer; }
  Arbeiterpool& pool() noexcept { return pool_; }
  // Whether the bench takes new work (its end has not begun).
  bool lebt() const { return zustand_->lebendig(); }

  // Posts a task to the owner thread that runs only while this bench lives.
  void poste(std::function<void()> aufgabe) { bote()(std::move(aufgabe)); }
  // The same as a value that holds no reference to the bench: for work that may outlive it.
  Ausfuehrer bote() const {
    return [z = zustand_](std::function<void()> aufgabe) {
      z->ausfuehrer([z, a = std::move(aufgabe)] {
        if (z->lebendig()) a();
      });
    };
  }

  // Runs a blocking call on the pool. Results of a dead bench are dropped, like the work itself (also work
  // still queued when it ended); the call should watch stopToken().
  void imHintergrund(std::function<void()> arbeit) {
    if (!lebt()) return;
    pool_.gib([z = zustand_, a = std::move(arbeit)]() mutable {
      if (!z->beginne(nullptr)) return;
      try {
        a();
      } catch (...) {
      }
      a = nullptr;
      z->fertig();
    });
  }

  // Like imHintergrund, for work that must not be lost with the bench (the user's data written to disk):
  // what has not started when the bench ends is done by beende on the owner thread instead of being dropped,
  // so the owner still never waits for work that has not started. The work must not need the owner thread.
  void imHintergrundGewiss(std::function<void()> arbeit) {
    auto eigene = std::make_shared<std::function<void()>>(std::move(arbeit));
    bool eingetragen = false;
    {
      std::lock_guard sperre(zustand_->sperre);
      eingetragen = zustand_->phase == Phase::laeuft || zustand_->phase == Phase::endet;
      if (eingetragen) zustand_->gewisse.insert(eigene);
    }
    if (!eingetragen) {
      // Ended already: there is no later for it.
      fuehreAus(*eigene);
      return;
    }
    pool_.gib([z = zustand_, eigene] {
      {
        std::lock_guard sperre(z->sperre);
        // Taken by beende, which does it itself.
        if (z->gewisse.erase(eigene) == 0) return;
        ++z->laufend;
      }
      fuehreAus(*eigene);
      *eigene = nullptr;
      z->fertig();
    });
  }

  // co_await bank.imPool(f): f runs on a worker; its value or exception comes back on the owner thread.
  template <class F>
  auto imPool(F arbeit) {
    return imPoolFuer(std::move(arbeit), false);
  }
  // The same for what the user asked for (a report, a mark, a change): as the bench ends it still runs, and
  // the end waits for its result (see beende). f should watch zusageToken().
  template <class F>
  auto imPool(F arbeit, Zugesagt) {
    return imPoolFuer(std::move(arbeit), true);
  }

  // co_await bank.schlafe(uhr, d): resumes on the owner thread after that time of the given clock.
  auto schlafe(Uhr& uhr, Uhr::Dauer dauer) {
    struct Warter {
      Werkbank* bank;
      Uhr* uhr;
      Uhr::Dauer dauer;
      Wecker wecker;

      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        auto z = bank->zustand_;
        if (!z->reiheEin(h, false, z->schlafende)) return;
        wecker = uhr->nach(dauer, [h, z] {
          {
            std::lock_guard sperre(z->sperre);
            const auto it = z->schlafende.find(h.address());
            // Ended, or left for the end that has begun.
            if (it == z->schlafende.end() || !z->darf(it->second)) return;
            z->schlafende.erase(it);
          }
          h.resume();
        });
      }
      void await_resume() noexcept {}
    };
    return Warter{this, &uhr, dauer, {}};
  }

 private:
  enum class Phase {
    laeuft,  // takes work
    endet,   // beende(bis) waits for promised work; nothing else runs or resumes
    aus,     // beende waits for running work
    vorbei,  // ended; work still running was left behind
  };

  static std::atomic<int>& zurueckgelasseneArbeit() {
    static std::atomic<int> anzahl{0};
    return anzahl;
  }

  struct Zustand {
    Ausfuehrer ausfuehrer;
    mutable std::mutex sperre;
    // Running work ended, a hand-back came, a promise was kept.
    std::condition_variable wecker;
    int laufend = 0;  // work running on a worker now
    int zusagen = 0;  // promised work outstanding (from its call until its result is back)
    Phase phase = Phase::laeuft;
    bool zurueckgelassen = false;  // the end left running work behind
    // Suspended coroutines by frame, each marked whether its work was promised: those whose resumption is
    // pending (timer or hand-back), and those whose work waits for a worker.
    std::map<void*, bool> schlafende;
    std::map<void*, bool> eingereiht;
    std::deque<void*> faellig;  // hand-backs due on the owner thread, in their order
    std::set<std::shared_ptr<std::function<void()>>> gewisse;  // imHintergrundGewiss work not yet started

    bool lebendig() const {
      std::lock_guard s(sperre);
      return phase == Phase::laeuft;
    }
    // With the lock held: whether work of that kind may still run or resume.
    bool darf(bool versprochen) const {
      return phase == Phase::laeuft || (versprochen && phase == Phase::endet);
    }

    // Suspends a coroutine into `wo`, or, where it may not wait any more, leaves it to the bench's end; false
    // then.
    bool reiheEin(std::coroutine_handle<> h, bool versprochen, std::map<void*, bool>& wo) {
      {
        std::lock_guard s(sperre);
        if (darf(versprochen)) {
          wo.emplace(h.address(), versprochen);
          return true;
        }
        if (phase == Phase::endet) {
          // Ended with the bench, never resumed.
          schlafende.emplace(h.address(), false);
          return false;
        }
      }
      // The bench has ended: end this coroutine from the owner loop, never resume it.
      ausfuehrer([h] { h.destroy(); });
      return false;
    }
    // On the worker, as work starts: whether it may run (the bench takes it, and a coroutine's frame is still
    // there); counted as running from then on.
    bool beginne(void* rahmen) {
      std::lock_guard s(sperre);
      if (rahmen) {
        const auto it = eingereiht.find(rahmen);
        // Not there: ended with the bench. Not allowed: left queued for the end, which ends it.
        if (it == eingereiht.end() || !darf(it->second)) return false;
        eingereiht.erase(it);
      } else if (!darf(false)) {
        return false;
      }
      ++laufend;
      return true;
    }
    void fertig() {
      {
        std::lock_guard s(sperre);
        --laufend;
        if (phase == Phase::vorbei) zurueckgelasseneArbeit().fetch_sub(1);
      }
      wecker.notify_all();
    }
    // On the worker: a coroutine's work is done; its resumption is due on the owner thread. False when the
    // bench's end is over (it left this work behind): the frame is then the worker's to have ended.
    bool gibZurueck(void* rahmen, bool versprochen) {
      {
        std::lock_guard s(sperre);
        if (phase == Phase::vorbei) return false;
        schlafende.emplace(rahmen, versprochen);
        faellig.push_back(rahmen);
      }
      wecker.notify_all();
      return true;
    }
    // On the owner thread: resumes the coroutines whose hand-backs are due and may resume. Tracked until it
    // runs: a hand-back the owner loop drops unrun (the application quit first) would otherwise leave the
    // frame behind; the bench's end runs or ends it instead.
    void setzeFort() {
      for (;;) {
        void* rahmen = nullptr;
        {
          std::lock_guard s(sperre);
          while (!rahmen && !faellig.empty()) {
            void* r = faellig.front();
            faellig.pop_front();
            const auto it = schlafende.find(r);
            // Ended already, or left for the end that has begun.
            if (it == schlafende.end() || !darf(it->second)) continue;
            schlafende.erase(it);
            rahmen = r;
          }
        }
        if (!rahmen) return;
        std::coroutine_handle<>::from_address(rahmen).resume();
      }
    }
  };

  // Counts promised work as outstanding for as long as it lives.
  class Zusage {
   public:
    explicit Zusage(std::shared_ptr<Zustand> z) : z_(std::move(z)) {
      if (!z_) return;
      std::lock_guard s(z_->sperre);
      ++z_->zusagen;
    }
    Zusage(Zusage&& andere) noexcept : z_(std::move(andere.z_)) {}
    Zusage(const Zusage&) = delete;
    Zusage& operator=(const Zusage&) = delete;
    Zusage& operator=(Zusage&&) = delete;
    ~Zusage() {
      if (!z_) return;
      {
        std::lock_guard s(z_->sperre);
        --z_->zusagen;
      }
      z_->wecker.notify_all();
    }

   private:
    std::shared_ptr<Zustand> z_;
  };

  template <class F>
  auto imPoolFuer(F arbeit, bool versprochen) {
    using R = std::invoke_result_t<F&>;
    struct Warter {
      Werkbank* bank;
      F arbeit;
      bool versprochen;
      // Promised work is outstanding until its result is back, or its frame ends.
      std::optional<Zusage> zusage;
      std::optional<detail::Wertform<R>> wert;
      std::exception_ptr fehler;

      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        auto z = bank->zustand_;
        // Until a worker takes it up, ending the bench ends this coroutine instead of waiting for it.
        if (!z->reiheEin(h, versprochen, z->eingereiht)) return;
        bank->pool_.gib([this, h, z, versprochen = versprochen] {
          // Not started before the bench ended: the frame, and this awaiter with it, is gone.
          if (!z->beginne(h.address())) return;
          try {
            if constexpr (std::is_void_v<R>) {
              arbeit();
              wert.emplace();
            } else {
              wert.emplace(arbeit());
            }
          } catch (...) {
            fehler = std::current_exception();
          }
          if (z->gibZurueck(h.address(), versprochen))
            z->ausfuehrer([z] { z->setzeFort(); });
          else
            // Left behind by the end: never resumed, its frame ended on the owner thread.
            z->ausfuehrer([h] { h.destroy(); });
          z->fertig();
        });
      }
      R await_resume() {
        if (fehler) std::rethrow_exception(fehler);
        if constexpr (!std::is_void_v<R>) return std::move(*wert);
      }
    };
    std::optional<Zusage> zusage;
    if (versprochen) zusage.emplace(zustand_);
    return Warter{this, std::move(arbeit), versprochen, std::move(zusage), std::nullopt, nullptr};
  }

  static void fuehreAus(const std::function<void()>& arbeit) {
    try {
      if (arbeit) arbeit();
    } catch (...) {
    }
  }

  Arbeiterpool& pool_;
  std::stop_source quelle_;
  std::stop_source zusagequelle_;
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace mavo::plattform
