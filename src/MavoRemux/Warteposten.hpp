// A one-shot waiting slot: a result decided once (a value or an error) that any number of threads can wait
// for.
#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace mavo::remux {

template <typename T>
class Warteposten {
 public:
  Warteposten() = default;
  Warteposten(const Warteposten&) = delete;
  Warteposten& operator=(const Warteposten&) = delete;

  // Decides the slot with a value; a slot already decided stays as it is.
  void erfuelle(T wert) {
    {
      std::lock_guard sperre(mutex_);
      if (ergebnis_) return;
      ergebnis_.emplace(std::in_place_index<0>, std::move(wert));
    }
    bedingung_.notify_all();
  }

  // Decides the slot with an error; a slot already decided stays as it is.
  void scheitere(std::exception_ptr fehler) {
    {
      std::lock_guard sperre(mutex_);
      if (ergebnis_) return;
      ergebnis_.emplace(std::in_place_index<1>, std::move(fehler));
    }
    bedingung_.notify_all();
  }

  // Blocks until the slot is decided; returns its value or throws its error.
  T wert() {
    std::unique_lock sperre(mutex_);
    bedingung_.wait(sperre, [&] { return ergebnis_.has_value(); });
    if (ergebnis_->index() == 1) std::rethrow_exception(std::get<1>(*ergebnis_));
    return std::get<0>(*ergebnis_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable bedingung_;
  std::optional<std::variant<T, std::exception_ptr>> ergebnis_;
};

}  // namespace mavo::remux
