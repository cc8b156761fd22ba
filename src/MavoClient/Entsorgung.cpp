// One thread for the whole process, started at the first value handed to it.
#include "MavoClient/Entsorgung.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace mavo::client {

namespace {

class Entsorgung {
 public:
  void gib(std::shared_ptr<const void> wert) {
    {
      std::lock_guard lock(sperre_);
      werte_.push_back(std::move(wert));
      if (!faden_.joinable()) faden_ = std::thread([this] { arbeite(); });
    }
    neu_.notify_one();
  }
  ~Entsorgung() {
    {
      std::lock_guard lock(sperre_);
      endet_ = true;
    }
    neu_.notify_one();
    if (faden_.joinable()) faden_.join();
  }

 private:
  void arbeite() {
    std::unique_lock lock(sperre_);
    for (;;) {
      neu_.wait(lock, [this] { return endet_ || !werte_.empty(); });
      if (werte_.empty()) return;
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
  std::thread faden_;
};

}  // namespace

void entsorge(std::shared_ptr<const void> wert) {
  if (!wert) return;
  static Entsorgung entsorgung;
  entsorgung.gib(std::move(wert));
}

}  // namespace mavo::client
