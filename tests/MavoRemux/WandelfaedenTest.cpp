// The conversion threads: each place's work in order on one thread of its own, started on first use.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "MavoRemux/Wandelfaeden.hpp"

using namespace mavo::remux;

TEST(Wandelfaeden, EachPlaceRunsItsWorkInOrderOnOneThread) {
  Wandelfaeden faeden(2, std::chrono::milliseconds(10));
  const auto a = faeden.platz(), b = faeden.platz();
  EXPECT_NE(a % 2, b % 2);
  EXPECT_EQ(faeden.platz() % 2, a % 2);  // in turn

  std::mutex m;
  std::vector<int> reihenfolgeA;
  std::set<std::thread::id> faedenA, faedenB;
  std::promise<void> fertigA, fertigB;
  for (int i = 0; i < 50; ++i) {
    faeden.gib(a, [&, i] {
      std::lock_guard s(m);
      reihenfolgeA.push_back(i);
      faedenA.insert(std::this_thread::get_id());
    });
    faeden.gib(b, [&] {
      std::lock_guard s(m);
      faedenB.insert(std::this_thread::get_id());
    });
  }
  // Work that throws does not end its thread.
  faeden.gib(a, [] { throw std::runtime_error("x"); });
  faeden.gib(a, [&] { fertigA.set_value(); });
  faeden.gib(b, [&] { fertigB.set_value(); });
  fertigA.get_future().wait();
  fertigB.get_future().wait();

  std::lock_guard s(m);
  ASSERT_EQ(reihenfolgeA.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(reihenfolgeA[static_cast<std::size_t>(i)], i);
  ASSERT_EQ(faedenA.size(), 1u);
  ASSERT_EQ(faedenB.size(), 1u);
  EXPECT_NE(*faedenA.begin(), *faedenB.begin());
  EXPECT_FALSE(faedenA.count(std::this_thread::get_id()));
}
