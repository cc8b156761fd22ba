// Worker threads for blocking calls (requests, file I/O, child processes), so that no owner thread waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mavo::plattform {

// Threads are started on demand up to a limit and stay for the pool's life. A blocking call may wait on the
// network for seconds, so the limit is generous; beyond it work queues.
class Arbeiterpool {
 public:
  explicit Arbeiterpool(std::size_t hoechstzahl = 32);
  Arbeiterpool(const Arbeiterpool&) = delete;
  Arbeiterpool& operator=(const Arbeiterpool&) = delete;
  // Runs what is queued, then joins every thread.
  ~Arbeiterpool();

  void gib(std::function<void()> arbeit);

  // The process's pool.
  static Arbeiterpool& standard();

 private:
  void arbeite();

  const std::size_t hoechstzahl_;
  std::mutex sperre_;
  std::condition_variable neu_;
  std::deque<std::function<void()>> arbeiten_;
  std::vector<std::thread> faeden_;
  std::size_t untaetig_ = 0;
  bool endet_ = false;
};

}  // namespace mavo::plattform
