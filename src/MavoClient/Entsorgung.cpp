// One thread for the whole process, started at the first value handed to it.
#include "MavoClient/Entsorgung.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace mavo::client {

namespace {

// Set once the thread has been ended at the process's end: later values are freed where they are let go.
std::atomic<bool> vorbei{false};

class Entsorgung {
 public:
  void gib(std::shared_ptr<const void> wert) {
    {
      std::lock_guard lock(sperre_);
      werte_.push_back(std::move(wert));
      if (prozess_ == 0) {
        std::thread([this] { arbeite(); }).detach();
        prozess_ = ::getpid();
        laeuft_ = true;
      }
    }
    neu_.notify_one();
  }
  ~Entsorgung() {
    vorbei = true;
    {
      std::lock_guard lock(sperre_);
      endet_ = true;
    }
    neu_.notify_one();
    // Waits until everything handed over is freed; a forked child has no such thread of its own to wait for.
    std::unique_lock lock(sperre_);
    if (prozess_ == ::getpid()) neu_.wait(lock, [this] { return !laeuft_; });
  }

 private:
  void arbeite() {
    std::unique_lock lock(sperre_);
    for (;;) {
      neu_.wait(lock, [this] { return endet_ || !werte_.empty(); });
      if (werte_.empty()) {
        laeuft_ = false;
        neu_.notify_all();
        return;
      }
      auto wert = std::move(werte_.front());
      werte_.pop_front();
      lock.unlock();
      wert.reset();
      lock.lock();
    }
  }

  std::mutex sperre_;
  std::condition_variable neu_;
  std::deque<std::shared_ptr<const void>> werte_;
  bool endet_ = false;
  pid_t prozess_ = 0;  // where the thread runs, once started
  bool laeuft_ = false;
};

}  // namespace

void entsorge(std::shared_ptr<const void> wert) {
  if (!wert || vorbei) return;
  static Entsorgung entsorgung;
  entsorgung.gib(std::move(wert));
}

}  // namespace mavo::client
