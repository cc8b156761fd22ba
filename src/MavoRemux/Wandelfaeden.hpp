// The few threads on which the offers make their segments.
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

namespace mavo::remux {

// A segment in the making holds tens of megabytes for a moment (a high-rate film's blocks, decoded pictures,
// the encoder's frames). The C library serves each thread from an arena of its own and keeps what an arena
// once held: made on whichever of the server's workers is free, every worker's arena would keep a segment's
// peak. Here segments are made on a fixed few threads, each offer always on the same one, so that the next
// segment reuses the memory of the last; once a thread has had nothing to do for `ruhe`, the freed pages go
// back to the system. A thread apart from the request also lets the request send a segment while it is made.
class Wandelfaeden {
 public:
  explicit Wandelfaeden(std::size_t anzahl, std::chrono::milliseconds ruhe = std::chrono::seconds(1));
  Wandelfaeden(const Wandelfaeden&) = delete;
  Wandelfaeden& operator=(const Wandelfaeden&) = delete;
  // Finishes the work in hand and joins; work still waiting is dropped.
  ~Wandelfaeden();

  // The thread for a new offer, each in turn.
  std::size_t platz();
  // Runs `arbeit` on that thread after the work given to it before; what it throws is dropped, so it reports
  // its own failures. Throws when the thread cannot be started; nothing is queued then.
  void gib(std::size_t platz, std::function<void()> arbeit);

  // The process's threads: one for every four processors, one or two.
  static Wandelfaeden& prozess();

 private:
  struct Faden {
    std::mutex sperre;
    std::condition_variable neu;
    std::deque<std::function<void()>> arbeiten;
    std::thread thread;  // started with its first work
    bool ende = false;
  };
  void arbeite(Faden& f);

  const std::chrono::milliseconds ruhe_;
  std::vector<std::unique_ptr<Faden>> faeden_;
  std::mutex platzSperre_;
  std::size_t naechster_ = 0;
};

}  // namespace mavo::remux
