// The URL error code a call of the network-source tests fails with; a call that does not fail with one
// fails the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "MavoQuellen/URLFehler.hpp"

namespace mavo::quellen::test {

inline URLFehlerArt fehlerVon(const std::function<void()>& f) {
  try {
    f();
  } catch (const URLFehler& e) {
    return e.art();
  }
  ADD_FAILURE() << "kein URLFehler";
  return URLFehlerArt::badURL;
}

}  // namespace mavo::quellen::test
