// Test sources: one that records every read, one that returns at most a fixed number of bytes per read.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "MavoRemux/Datenquelle.hpp"

namespace mavo::remux::test {

class Zaehlquelle : public Datenquelle {
 public:
  explicit Zaehlquelle(Bytes daten, std::uint64_t hoechstensJeLesen = UINT64_MAX)
      : innen_(std::move(daten)), hoechstens_(hoechstensJeLesen) {}
  std::uint64_t groesse() const override { return innen_.groesse(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    {
      std::lock_guard s(m_);
      lesungen_.emplace_back(von, laenge);
      gelesen_ += laenge;
    }
    return innen_.lies(von, std::min(laenge, hoechstens_));
  }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lesungen() const {
    std::lock_guard s(m_);
    return lesungen_;
  }
  std::uint64_t gelesen() const {
    std::lock_guard s(m_);
    return gelesen_;
  }

 private:
  SpeicherQuelle innen_;
  std::uint64_t hoechstens_;
  mutable std::mutex m_;
  mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> lesungen_;
  mutable std::uint64_t gelesen_ = 0;
};

inline Bytes muster(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return Bytes(std::move(v));
}

}  // namespace mavo::remux::test
