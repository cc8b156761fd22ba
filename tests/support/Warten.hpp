// Waiting in tests for what another thread or process brings about: a condition checked in small steps, with
// one limit for every such wait.
#pragma once

#include <chrono>
#include <functional>

namespace mavo::test {

// How long a test waits for what must come: a sanitizer build on a machine loaded well past its cores needs
// many times what a plain build needs on a quiet one. A fault still ends the wait instead of hanging the
// test.
inline constexpr std::chrono::milliseconds geduld = std::chrono::minutes(2);

// Checks `bedingung` every millisecond until it holds or `frist` is over; whether it holds.
bool bisGilt(const std::function<bool()>& bedingung, std::chrono::milliseconds frist = geduld);
// The same with `zwischendurch` run before each pause, for results that come back through it (the Qt event
// loop, the owner thread's queue).
bool bisGilt(const std::function<bool()>& bedingung, const std::function<void()>& zwischendurch,
             std::chrono::milliseconds frist = geduld);

}  // namespace mavo::test
