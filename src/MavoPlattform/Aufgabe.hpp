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
#pragma once

#include <coroutine>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <variant>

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

// The owner-thread side of a model's asynchronous work: executor, pool, stop token and clock waits.
class Werkbank {
 public:
  Werkbank(Ausfuehrer ausfuehrer, Arbeiterpool& pool)
      : pool_(pool), zustand_(std::make_shared<Zustand>()) {
    zustand_->ausfuehrer = std::move(ausfuehrer);
  }
  Werkbank(const Werkbank&) = delete;
  Werkbank& operator=(const Werkbank&) = delete;
  ~Werkbank() { beende(); }

  // Stops the work (see the top of this file). Idempotent; call it on the owner thread.
  void beende() {
    std::set<void*> enden;
    std::set<std::shared_ptr<std::function<void()>>> gewisse;
    {
      std::unique_lock sperre(zustand_->sperre);
      if (!zustand_->lebt) return;
      zustand_->lebt = false;
      quelle_.request_stop();
      zustand_->leer.wait(sperre, [this] { return zustand_->laufend == 0; });
      enden.swap(zustand_->schlafende);
      enden.merge(zustand_->eingereiht);
      gewisse.swap(zustand_->gewisse);
    }
    for (void* adresse : enden) std::coroutine_handle<>::from_address(adresse).destroy();
    for (const auto& arbeit : gewisse) fuehreAus(*arbeit);
  }

  std::stop_token stopToken() const noexcept { return quelle_.get_token(); }
  const Ausfuehrer& ausfuehrer() const noexcept { return zustand_->ausfuehrer; }
  Arbeiterpool& pool() noexcept { return pool_; }
  bool lebt() const {
    std::lock_guard sperre(zustand_->sperre);
    return zustand_->lebt;
  }

  // Posts a task to the owner thread that runs only while this bench lives.
  void poste(std::function<void()> aufgabe) {
    zustand_->ausfuehrer([z = zustand_, a = std::move(aufgabe)] {
      if (z->lebendig()) a();
    });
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
      if ((eingetragen = zustand_->lebt)) zustand_->gewisse.insert(eigene);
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
    using R = std::invoke_result_t<F&>;
    struct Warter {
      Werkbank* bank;
      F arbeit;
      std::optional<detail::Wertform<R>> wert;
      std::exception_ptr fehler;

      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> h) {
        auto z = bank->zustand_;
        {
          std::lock_guard sperre(z->sperre);
          if (!z->lebt) {
            // The bench has ended: end this coroutine from the owner loop, never resume it.
            z->ausfuehrer([h] { h.destroy(); });
            return;
          }
          // Until a worker takes it up, ending the bench ends this coroutine instead of waiting for it.
          z->eingereiht.insert(h.address());
        }
        bank->pool_.gib([this, h, z] {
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
          // Tracked until it runs: a hand-back the owner loop drops unrun (the application quit first) would
          // otherwise leave the frame behind; beende ends it instead.
          {
            std::lock_guard sperre(z->sperre);
            z->schlafende.insert(h.address());
          }
          z->ausfuehrer([h, z] {
            {
              std::lock_guard sperre(z->sperre);
              if (z->schlafende.erase(h.address()) == 0) return;
            }
            if (z->lebendig()) {
              h.resume();
            } else {
              h.destroy();
            }
          });
          z->fertig();
        });
      }
      R await_resume() {
        if (fehler) std::rethrow_exception(fehler);
        if constexpr (!std::is_void_v<R>) return std::move(*wert);
      }
    };
    return Warter{this, std::move(arbeit), std::nullopt, nullptr};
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
        {
          std::lock_guard sperre(z->sperre);
          if (!z->lebt) {
            z->ausfuehrer([h] { h.destroy(); });
            return;
          }
          z->schlafende.insert(h.address());
        }
        wecker = uhr->nach(dauer, [h, z] {
          {
            std::lock_guard sperre(z->sperre);
            if (z->schlafende.erase(h.address()) == 0) return;
          }
          h.resume();
        });
      }
      void await_resume() noexcept {}
    };
    return Warter{this, &uhr, dauer, {}};
  }

 private:
  struct Zustand {
    Ausfuehrer ausfuehrer;
    mutable std::mutex sperre;
    std::condition_variable leer;
    int laufend = 0;  // work running on a worker now
    bool lebt = true;
    std::set<void*> schlafende;  // suspended coroutines whose resumption is pending (timer or hand-back)
    std::set<void*> eingereiht;  // suspended coroutines whose work waits for a worker
    std::set<std::shared_ptr<std::function<void()>>> gewisse;  // imHintergrundGewiss work not yet started

    bool lebendig() const {
      std::lock_guard s(sperre);
      return lebt;
    }
    // On the worker, as work starts: whether it may run (the bench lives, and a coroutine's frame is still
    // there); counted as running from then on.
    bool beginne(void* rahmen) {
      std::lock_guard s(sperre);
      if (!lebt || (rahmen && eingereiht.erase(rahmen) == 0)) return false;
      ++laufend;
      return true;
    }
    void fertig() {
      {
        std::lock_guard s(sperre);
        --laufend;
      }
      leer.notify_all();
    }
  };

  static void fuehreAus(const std::function<void()>& arbeit) {
    try {
      if (arbeit) arbeit();
    } catch (...) {
    }
  }

  Arbeiterpool& pool_;
  std::stop_source quelle_;
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace mavo::plattform
