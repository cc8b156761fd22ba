// Worker threads for blocking calls (requests, file I/O, child processes), so that no owner thread waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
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

  // Waits until no work runs or waits in the pool, at most until `bis`; whether it is so.
  bool ruht(std::chrono::steady_clock::time_point bis);

  // The process's pool.
  static Arbeiterpool& standard();

 private:
  void arbeite();

  const std::size_t hoechstzahl_;
  std::mutex sperre_;
  std::condition_variable neu_;
  std::condition_variable ruhe_;
  std::deque<std::function<void()>> arbeiten_;
  std::vector<std::thread> faeden_;
  std::size_t untaetig_ = 0;
  std::size_t beschaeftigt_ = 0;
  bool endet_ = false;
};

// A lane of a pool (or of a wider lane): at most `breite` of its tasks run at once, in the order given; the
// others wait in the lane and take no thread. For work that may wait long on something outside (a server,
// a disk, a budget): however much of it comes, it leaves the pool's other threads to the work beside it.
// Copies are the same lane; queued tasks keep it alive.
class Spur {
 public:
  Spur(Arbeiterpool& pool, std::size_t breite);
  Spur(Spur& obere, std::size_t breite);

  void gib(std::function<void()> arbeit);

  // Tasks of the lane handed to what it runs on (running, or about to), and waiting for their turn.
  std::size_t laufend() const;
  std::size_t wartend() const;

 private:
  struct Zustand;
  static void starte(const std::shared_ptr<Zustand>& zustand, std::function<void()> arbeit);
  std::shared_ptr<Zustand> zustand_;
};

}  // namespace mavo::plattform
