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
// peak. Here segments are made on a fixed few places, each offer always on the same one, so that the next
// segment reuses the memory of the last; once a place's thread has had nothing to do for `ruhe`, the freed
// pages go back to the system. A thread apart from the request also lets the request send a segment while it
// is made.
//
// Work that has to wait for a while (a conversion held close to the player) leaves its place first: the rest
// of it runs on its thread alone, and the place's later work goes on meanwhile on another thread. So no offer
// waits behind another's waiting.
class Wandelfaeden {
 public:
  explicit Wandelfaeden(std::size_t anzahl, std::chrono::milliseconds ruhe = std::chrono::seconds(1));
  Wandelfaeden(const Wandelfaeden&) = delete;
  Wandelfaeden& operator=(const Wandelfaeden&) = delete;
  // Finishes the work in hand (left places' too) and joins; work still waiting is dropped.
  ~Wandelfaeden();

  std::size_t anzahl() const { return plaetze_.size(); }
  // The place for a new offer, each in turn.
  std::size_t platz();
  // Runs `arbeit` on that place after the work given to it before; what it throws is dropped, so it reports
  // its own failures. Throws when the place's thread cannot be started; nothing is queued then.
  void gib(std::size_t platz, std::function<void()> arbeit);
  // Called by work running on a place of these threads before a wait that may be long: the place's next work
  // runs on another thread from now on, while the caller's goes on where it is; at its end that thread
  // serves the place again, or ends when another does. Elsewhere, or once left, nothing happens; so too when
  // no thread can be started (the caller keeps its place).
  void verlassePlatz();
  // After such a wait: the work takes its place back when no other thread has begun to serve it meanwhile,
  // so that an offer's next work stays on the same thread.
  void kehreZurueck();

  // The process's places: one for every four processors, one or two.
  static Wandelfaeden& prozess();

 private:
  struct Platz {
    std::mutex sperre;
    std::condition_variable neu;
    std::deque<std::function<void()>> arbeiten;
    bool bedient = false;                 // a thread serves the queue (waits for work or runs one)
    std::vector<std::thread> threads;     // every thread started for it and not yet joined
    std::vector<std::thread::id> fertig;  // those that have ended, to be joined
    bool ende = false;
  };
  // Under the place's lock: joins the threads that have ended, and starts one that serves the queue.
  void starte(Platz& p);
  void arbeite(Platz& p);
  // Whether `p` is one of these places.
  bool hier(const Platz* p) const;
  // The place whose work the calling thread runs, while it has not left it; the one it left.
  static thread_local Platz* dieserPlatz_;
  static thread_local Platz* verlassenerPlatz_;

  const std::chrono::milliseconds ruhe_;
  std::vector<std::unique_ptr<Platz>> plaetze_;
  std::mutex platzSperre_;
  std::size_t naechster_ = 0;
};

}  // namespace mavo::remux
