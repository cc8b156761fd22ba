// The one-shot waiting slot: decided once, any number of waiters.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "MavoRemux/Warteposten.hpp"

using mavo::remux::Warteposten;

// Sets later decisions against the first, value or error, and expects wert() to keep reporting the
// first one, across threads and on repeated calls.
TEST(Warteposten, WaitersAllGetTheFirstValue) {
  Warteposten<int> posten;
  std::vector<int> ergebnisse(4, 0);
  std::vector<std::thread> faeden;
  // Copies i because the loop changes it; each thread writes only its own element, so no lock is
  // needed.
  for (int i = 0; i < 4; ++i) faeden.emplace_back([&, i] { ergebnisse[static_cast<size_t>(i)] = posten.wert(); });
  posten.erfuelle(7);
  posten.erfuelle(8);
  for (auto& f : faeden) f.join();
  EXPECT_EQ(ergebnisse, (std::vector<int>{7, 7, 7, 7}));
  EXPECT_EQ(posten.wert(), 7);
}

TEST(Warteposten, FirstErrorWinsOverLaterValue) {
  Warteposten<bool> posten;
  posten.scheitere(std::make_exception_ptr(std::runtime_error("erst")));
  posten.erfuelle(true);
  posten.scheitere(std::make_exception_ptr(std::runtime_error("dann")));
  // The second pass shows that one wert() does not use up the stored error.
  for (int i = 0; i < 2; ++i) {
    try {
      posten.wert();
      FAIL() << "kein Fehler";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "erst");
    }
  }
}
