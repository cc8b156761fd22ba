// A test's HTTP server (cpp-httplib) on a thread of its own. Header only: the shared support library does not
// link the server library.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace mavo::test {

// Runs `server`, bound already, on a new thread and returns the thread once the accept loop runs (or has
// ended at once): a stop() before that would be lost and the join would wait forever.
inline std::thread starteServer(httplib::Server& server) {
  auto vorbei = std::make_shared<std::atomic<bool>>(false);
  std::thread faden([&server, vorbei] {
    server.listen_after_bind();
    *vorbei = true;
  });
  while (!server.is_running() && !*vorbei) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return faden;
}

}  // namespace mavo::test
