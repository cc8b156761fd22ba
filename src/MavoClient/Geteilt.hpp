// A large value of the client model held as one shared immutable copy: copying it copies a pointer, and a
// value compared off the owner thread carries its verdict, so the owner thread's own comparison is free. A
// large copy is freed on the disposal thread, wherever its last holder lets go of it (the model's field, a
// row's tile that shares the item list): freeing a library's items would stall that thread.
#pragma once

#include <memory>
#include <utility>

#include "MavoClient/Entsorgung.hpp"
#include "MavoClient/Gleichheit.hpp"

namespace mavo::client {

template <class T>
class Geteilt {
 public:
  // All empty values share one copy, so they compare equal at once.
  Geteilt() : wert_(leer()) {}
  explicit Geteilt(T wert) : wert_(halte(std::move(wert))) {}

  const T& get() const noexcept { return *wert_; }
  const T& operator*() const noexcept { return *wert_; }
  const T* operator->() const noexcept { return wert_.get(); }
  // The shared copy itself, for readers that keep it beyond the field's next assignment.
  const std::shared_ptr<const T>& zeiger() const noexcept { return wert_; }

  // The same copy, not merely an equal value.
  bool selbes(const Geteilt& anderes) const noexcept { return wert_ == anderes.wert_; }

  // Compares with `bisher` (the value a field holds) on any thread: an equal value takes over the storage of
  // `bisher`, an unequal one remembers it as known to differ. Both are values nobody changes, so this may run
  // while the owner thread reads them.
  void gleicheAb(const Geteilt& bisher) {
    if (selbes(bisher)) return;
    if (gleichheit::gleich(*wert_, *bisher.wert_)) {
      wert_ = bisher.wert_;
      anders_.reset();
    } else {
      anders_ = bisher.wert_;
    }
  }

  friend bool operator==(const Geteilt& a, const Geteilt& b) {
    if (a.wert_ == b.wert_) return true;
    if (a.bekanntAnders(b) || b.bekanntAnders(a)) return false;
    return gleichheit::gleich(*a.wert_, *b.wert_);
  }

 private:
  static std::shared_ptr<const T> halte(T wert) {
    if (!gleichheit::gross(wert)) return std::make_shared<const T>(std::move(wert));
    return std::shared_ptr<const T>(new T(std::move(wert)), [](const T* p) {
      try {
        entsorge(std::shared_ptr<const void>(p));
      } catch (...) {
        // Whatever could not be handed over has been freed here.
      }
    });
  }

  static const std::shared_ptr<const T>& leer() {
    static const std::shared_ptr<const T> einziges = std::make_shared<const T>();
    return einziges;
  }
  bool bekanntAnders(const Geteilt& anderes) const noexcept {
    // A weak pointer, so a freed value whose address comes back for another can never be mistaken for it.
    return !anders_.expired() && !anders_.owner_before(anderes.wert_) && !anderes.wert_.owner_before(anders_);
  }

  std::shared_ptr<const T> wert_;
  std::weak_ptr<const T> anders_;
};

}  // namespace mavo::client
