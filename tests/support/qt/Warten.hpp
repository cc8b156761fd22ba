// Waiting with the Qt event loop running, for results a worker sends back through it. Header only: the shared
// support library has no Qt.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "support/Warten.hpp"

namespace mavo::test {

// The same limit for QTest::qWaitFor, which counts milliseconds.
inline constexpr int geduldMs = static_cast<int>(geduld.count());

inline bool bisGiltMitEreignissen(const std::function<bool()>& bedingung,
                                  std::chrono::milliseconds frist = geduld) {
  return bisGilt(
      bedingung, [] { QCoreApplication::processEvents(); }, frist);
}

}  // namespace mavo::test
