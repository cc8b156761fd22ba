#include "support/Warten.hpp"

#include <thread>

namespace mavo::test {

bool bisGilt(const std::function<bool()>& bedingung, std::chrono::milliseconds frist) {
  return bisGilt(
      bedingung, [] {}, frist);
}

bool bisGilt(const std::function<bool()>& bedingung, const std::function<void()>& zwischendurch,
             std::chrono::milliseconds frist) {
  // Each answer counts: a condition may take what it looks at (an event from a queue).
  const auto ende = std::chrono::steady_clock::now() + frist;
  for (;;) {
    if (bedingung()) return true;
    if (std::chrono::steady_clock::now() > ende) return false;
    zwischendurch();
    if (bedingung()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace mavo::test
