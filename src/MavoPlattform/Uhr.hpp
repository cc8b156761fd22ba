// The monotonic clock of the models: the time now and cancellable timers whose tasks run on the owner
// thread. The system clock posts through an executor; the virtual clock lets tests step time by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "MavoPlattform/Ausfuehrer.hpp"

namespace mavo::plattform {

// A pending timer: cancelled by `brichAb` or when it goes. Cancelling on the owner thread is final, even
// when the task was already posted.
class Wecker {
 public:
  Wecker() = default;
  explicit Wecker(std::shared_ptr<std::atomic<bool>> abgebrochen) : abgebrochen_(std::move(abgebrochen)) {}
  Wecker(Wecker&&) noexcept = default;
  Wecker& operator=(Wecker&& anderer) noexcept {
    if (this != &anderer) {
      brichAb();
      abgebrochen_ = std::move(anderer.abgebrochen_);
    }
    return *this;
  }
  Wecker(const Wecker&) = delete;
  Wecker& operator=(const Wecker&) = delete;
  ~Wecker() { brichAb(); }

  void brichAb() {
    if (abgebrochen_) abgebrochen_->store(true);
    abgebrochen_.reset();
  }
  bool aktiv() const { return abgebrochen_ && !abgebrochen_->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> abgebrochen_;
};

class Uhr {
 public:
  using Zeitpunkt = std::chrono::steady_clock::time_point;
  using Dauer = std::chrono::nanoseconds;

  virtual ~Uhr() = default;
  virtual Zeitpunkt jetzt() const = 0;
  // Runs the task on the owner thread once the time has passed (a negative time counts as none).
  [[nodiscard]] virtual Wecker nach(Dauer dauer, std::function<void()> aufgabe) = 0;

  // Seconds as a double (NaN counts as 0), for timers written in seconds.
  static Dauer sekunden(double s);
  static double inSekunden(Dauer d) { return std::chrono::duration<double>(d).count(); }
};

// steady_clock, with one timer thread that posts due tasks through the executor.
class Systemuhr final : public Uhr {
 public:
  explicit Systemuhr(Ausfuehrer ausfuehrer);
  ~Systemuhr() override;

  Zeitpunkt jetzt() const override { return std::chrono::steady_clock::now(); }
  Wecker nach(Dauer dauer, std::function<void()> aufgabe) override;

 private:
  struct Termin {
    std::function<void()> aufgabe;
    std::shared_ptr<std::atomic<bool>> abgebrochen;
  };
  void laufe();

  Ausfuehrer ausfuehrer_;
  std::mutex sperre_;
  std::condition_variable geaendert_;
  std::multimap<Zeitpunkt, Termin> termine_;
  bool endet_ = false;
  std::thread faden_;
};

// Time stands still until a test moves it; due tasks run at their due time, in order, on the calling thread.
class VirtuelleUhr final : public Uhr {
 public:
  // `zwischendurch` runs after each task (tests drain their queue there, so work that a timer posted
  // completes before the next timer is due).
  explicit VirtuelleUhr(std::function<void()> zwischendurch = nullptr);

  Zeitpunkt jetzt() const override { return jetzt_; }
  Wecker nach(Dauer dauer, std::function<void()> aufgabe) override;

  // Moves time forward by that much, running every task that falls due on the way.
  void vorstellen(Dauer dauer);
  void vorstellenSekunden(double s) { vorstellen(sekunden(s)); }
  void vorstellenBis(Zeitpunkt ziel);
  // Seconds since this clock was made.
  double sekundenSeitStart() const { return inSekunden(jetzt_ - start_); }
  // When the next uncancelled task is due.
  std::optional<Zeitpunkt> naechsterTermin() const;

 private:
  struct Termin {
    std::function<void()> aufgabe;
    std::shared_ptr<std::atomic<bool>> abgebrochen;
  };
  std::function<void()> zwischendurch_;
  Zeitpunkt start_;
  Zeitpunkt jetzt_;
  // Ordered by due time, then by order of creation.
  std::map<std::pair<Zeitpunkt, std::uint64_t>, Termin> termine_;
  std::uint64_t zaehler_ = 0;
};

}  // namespace mavo::plattform
