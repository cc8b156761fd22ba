// Runs the Qt event loop until a condition holds: for results that come back from a worker.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <thread>

namespace mavo::test {

inline bool bisGilt(const std::function<bool()>& bedingung,
                    std::chrono::milliseconds frist = std::chrono::seconds(60)) {
  QElapsedTimer uhr;
  uhr.start();
  while (!bedingung()) {
    if (uhr.elapsed() > frist.count()) return false;
    QCoreApplication::processEvents();
    if (!bedingung()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace mavo::test
