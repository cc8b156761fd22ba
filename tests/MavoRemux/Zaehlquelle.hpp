// Test sources: one that records every read (and may return at most a fixed number of bytes per read), and a
// gate that holds reads back while it is shut.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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

// Reads of another source that wait while the gate is shut, so that a test knows work is under way and cannot
// end before the test lets it.
class Schleuse : public Datenquelle {
 public:
  explicit Schleuse(std::shared_ptr<const Datenquelle> innen) : innen_(std::move(innen)) {}
  std::uint64_t groesse() const override { return innen_->groesse(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    {
      std::unique_lock s(m_);
      ++lesungen_;
      leser_.insert(std::this_thread::get_id());
      if (zu_) {
        ++wartend_;
        meisteWartende_ = std::max(meisteWartende_, wartend_);
        cv_.notify_all();
        cv_.wait(s, [this] { return !zu_; });
        --wartend_;
      }
    }
    return innen_->lies(von, laenge);
  }
  void schliesse() {
    std::lock_guard s(m_);
    zu_ = true;
    meisteWartende_ = 0;
  }
  // The threads that read since the last call.
  std::set<std::thread::id> leser() {
    std::lock_guard s(m_);
    return std::exchange(leser_, {});
  }
  void oeffne() {
    {
      std::lock_guard s(m_);
      zu_ = false;
    }
    cv_.notify_all();
  }
  // Until a read waits at the shut gate.
  void warteAufLeser() const {
    std::unique_lock s(m_);
    cv_.wait(s, [this] { return wartend_ > 0; });
  }
  // The most reads that waited at once since the gate was last shut.
  int meisteWartende() const {
    std::lock_guard s(m_);
    return meisteWartende_;
  }
  std::uint64_t lesungen() const {
    std::lock_guard s(m_);
    return lesungen_;
  }

 private:
  std::shared_ptr<const Datenquelle> innen_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  bool zu_ = false;
  mutable int wartend_ = 0;
  mutable int meisteWartende_ = 0;
  mutable std::uint64_t lesungen_ = 0;
  mutable std::set<std::thread::id> leser_;
};

inline Bytes muster(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return Bytes(std::move(v));
}

}  // namespace mavo::remux::test
