// Waiting with the Qt event loop running, for results a worker sends back through it. Header only: the shared
// support library has no Qt.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>

#include "support/Warten.hpp"

namespace mavo::test {

inline bool bisGiltMitEreignissen(const std::function<bool()>& bedingung,
                                  std::chrono::milliseconds frist = geduld) {
  return bisGilt(
      bedingung, [] { QCoreApplication::processEvents(); }, frist);
}

}  // namespace mavo::test
