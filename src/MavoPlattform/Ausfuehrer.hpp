// Running work on the thread that owns a model: the executor type, and the plain queue that tests and tools
// drain by hand in place of an application event loop.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace mavo::plattform {

// Hands a task to the owner thread; callable from any thread, never runs the task in the caller's frame.
using Ausfuehrer = std::function<void(std::function<void()>)>;

// A task queue owned by one thread. Other threads post; the owner runs what is queued.
class Warteschlange {
 public:
  Warteschlange() = default;
  Warteschlange(const Warteschlange&) = delete;
  Warteschlange& operator=(const Warteschlange&) = delete;
  // Runs what is still queued, so that suspended work sees its owner gone and ends.
  ~Warteschlange();

  // Posts into this queue; valid as long as the queue lives.
  Ausfuehrer ausfuehrer();
  void poste(std::function<void()> aufgabe);

  // Runs every task queued now and those they queue in turn, without waiting; the number run.
  std::size_t arbeiteAb();
  // Runs tasks, waiting for new ones, until the condition holds (checked before each wait) or the time is
  // up; whether it holds.
  bool laufeBis(const std::function<bool()>& bedingung,
                std::chrono::milliseconds frist = std::chrono::seconds(30));
  // Runs tasks, waiting for new ones, for that long.
  void laufeFuer(std::chrono::milliseconds dauer);

 private:
  bool fuehreEineAus(std::unique_lock<std::mutex>& sperre);

  std::mutex sperre_;
  std::condition_variable neu_;
  std::deque<std::function<void()>> aufgaben_;
};

}  // namespace mavo::plattform
