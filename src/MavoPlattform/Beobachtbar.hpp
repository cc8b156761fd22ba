// An observed field of a model: a value with a list of change callbacks, used on the model's owner thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mavo::plattform {

// Ends an observation when it goes (or on `trenne`); may outlive what it observes.
class Beobachtung {
 public:
  Beobachtung() = default;
  explicit Beobachtung(std::function<void()> trennen) : trennen_(std::move(trennen)) {}
  Beobachtung(Beobachtung&& andere) noexcept : trennen_(std::exchange(andere.trennen_, nullptr)) {}
  Beobachtung& operator=(Beobachtung&& andere) noexcept {
    if (this != &andere) {
      trenne();
      trennen_ = std::exchange(andere.trennen_, nullptr);
    }
    return *this;
  }
  Beobachtung(const Beobachtung&) = delete;
  Beobachtung& operator=(const Beobachtung&) = delete;
  ~Beobachtung() { trenne(); }

  void trenne() {
    if (auto t = std::exchange(trennen_, nullptr)) t();
  }

 private:
  std::function<void()> trennen_;
};

// The callbacks of one notifying thing. A callback removed while a notification runs is not called after.
class Meldeliste {
 public:
  Beobachtung beobachte(std::function<void()> rueckruf) {
    const auto kennung = naechste_++;
    eintraege_->push_back({kennung, std::make_shared<std::function<void()>>(std::move(rueckruf))});
    std::weak_ptr<std::vector<Eintrag>> schwach = eintraege_;
    return Beobachtung([schwach, kennung] {
      if (auto liste = schwach.lock()) {
        for (auto it = liste->begin(); it != liste->end(); ++it) {
          if (it->kennung == kennung) {
            *it->rueckruf = nullptr;
            liste->erase(it);
            return;
          }
        }
      }
    });
  }

  void melde() const {
    // A copy, so that callbacks may add or remove observations; a removed one is emptied and skipped.
    const auto kopie = *eintraege_;
    for (const auto& eintrag : kopie) {
      if (*eintrag.rueckruf) (*eintrag.rueckruf)();
    }
  }

 private:
  struct Eintrag {
    std::uint64_t kennung;
    std::shared_ptr<std::function<void()>> rueckruf;
  };
  std::shared_ptr<std::vector<Eintrag>> eintraege_ = std::make_shared<std::vector<Eintrag>>();
  std::uint64_t naechste_ = 1;
};

template <class T>
class Beobachtbar {
 public:
  Beobachtbar() = default;
  explicit Beobachtbar(T wert) : wert_(std::move(wert)) {}
  Beobachtbar(const Beobachtbar&) = delete;
  Beobachtbar& operator=(const Beobachtbar&) = delete;

  const T& get() const noexcept { return wert_; }
  const T& operator()() const noexcept { return wert_; }

  // Notifies only when the new value differs from the held one.
  void set(T neu) {
    if (neu == wert_) return;
    wert_ = std::move(neu);
    meldungen_.melde();
  }
  // Notifies on every assignment.
  void setzeImmer(T neu) {
    wert_ = std::move(neu);
    meldungen_.melde();
  }
  // A change in place; always notifies.
  template <class F>
  void aendere(F&& aenderung) {
    std::forward<F>(aenderung)(wert_);
    meldungen_.melde();
  }

  Beobachtung beobachte(std::function<void()> rueckruf) { return meldungen_.beobachte(std::move(rueckruf)); }

 private:
  T wert_{};
  Meldeliste meldungen_;
};

}  // namespace mavo::plattform
