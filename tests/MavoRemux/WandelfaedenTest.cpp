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

namespace {

// A promise kept at the latest when the test leaves, so that work waiting for it ends.
struct Freigabe {
  std::promise<void> p;
  std::shared_future<void> f = p.get_future().share();
  bool gegeben = false;
  void gib() {
    if (!gegeben) p.set_value();
    gegeben = true;
  }
  ~Freigabe() { gib(); }
};

template <typename T>
bool kommt(std::future<T>& f) {
  return f.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

}  // namespace

// Work that leaves its place goes on where it is, and the place's later work runs meanwhile on another
// thread; once it is done, the place goes on serving its queue, in order.
TEST(Wandelfaeden, WorkThatLeavesItsPlaceLetsTheNextRunMeanwhile) {
  std::promise<void> verlassen, ersteFertig, fertig;
  std::promise<std::thread::id> ersterFaden, zweiterFaden;
  std::mutex m;
  std::vector<int> reihenfolge;
  Wandelfaeden faeden(1, std::chrono::milliseconds(10));
  Freigabe weiter;  // given before the threads are joined
  const auto platz = faeden.platz();
  auto merke = [&](int i) {
    std::lock_guard s(m);
    reihenfolge.push_back(i);
  };
  faeden.gib(platz, [&, w = weiter.f] {
    ersterFaden.set_value(std::this_thread::get_id());
    faeden.verlassePlatz();
    faeden.verlassePlatz();  // once left, nothing more happens
    verlassen.set_value();
    w.wait();
    merke(0);
    ersteFertig.set_value();
  });
  auto v = verlassen.get_future();
  ASSERT_TRUE(kommt(v));
  faeden.gib(platz, [&] {
    // Noted before it says it ran: the first is let go only after that word.
    merke(1);
    zweiterFaden.set_value(std::this_thread::get_id());
  });
  auto zweiter = zweiterFaden.get_future();
  ASSERT_TRUE(kommt(zweiter));  // while the first still waits
  EXPECT_NE(ersterFaden.get_future().get(), zweiter.get());
  for (int i = 2; i < 20; ++i) faeden.gib(platz, [&, i] { merke(i); });
  weiter.gib();
  faeden.gib(platz, [&] { fertig.set_value(); });
  auto f = fertig.get_future();
  ASSERT_TRUE(kommt(f));
  auto e = ersteFertig.get_future();
  ASSERT_TRUE(kommt(e));

  std::lock_guard s(m);
  ASSERT_EQ(reihenfolge.size(), 20u);
  EXPECT_EQ(reihenfolge[0], 1);
  std::vector<int> platzfolge;
  for (const int i : reihenfolge)
    if (i >= 1) platzfolge.push_back(i);
  for (std::size_t i = 0; i < platzfolge.size(); ++i) EXPECT_EQ(platzfolge[i], static_cast<int>(i) + 1);
}

// Left with nothing queued, the place has no thread until work comes: then one starts for it, while the work
// that left still runs, and it keeps the place when that work would come back; off a place's thread leaving
// does nothing.
TEST(Wandelfaeden, WorkGivenAfterTheThreadLeftStartsAnother) {
  std::promise<void> verlassen, erste;
  std::promise<std::thread::id> zweite, dritte;
  Wandelfaeden faeden(1, std::chrono::milliseconds(10));
  Freigabe weiter;  // given before the threads are joined
  faeden.verlassePlatz();
  faeden.kehreZurueck();
  const auto platz = faeden.platz();
  faeden.gib(platz, [&, w = weiter.f] {
    faeden.verlassePlatz();
    verlassen.set_value();
    w.wait();
    faeden.kehreZurueck();
    erste.set_value();
  });
  auto v = verlassen.get_future();
  ASSERT_TRUE(kommt(v));
  faeden.gib(platz, [&] { zweite.set_value(std::this_thread::get_id()); });
  auto z = zweite.get_future();
  ASSERT_TRUE(kommt(z));  // while the first still waits
  weiter.gib();
  auto e = erste.get_future();
  ASSERT_TRUE(kommt(e));
  faeden.gib(platz, [&] { dritte.set_value(std::this_thread::get_id()); });
  auto d = dritte.get_future();
  ASSERT_TRUE(kommt(d));
  EXPECT_EQ(d.get(), z.get());
}

// Work that left its place and comes back before anything else was given keeps it: the place's next work runs
// on the same thread.
TEST(Wandelfaeden, WorkThatComesBackKeepsItsThread) {
  std::promise<std::thread::id> erste, zweite;
  Wandelfaeden faeden(1, std::chrono::milliseconds(10));
  const auto platz = faeden.platz();
  faeden.gib(platz, [&] {
    faeden.verlassePlatz();
    faeden.kehreZurueck();
    erste.set_value(std::this_thread::get_id());
  });
  auto e = erste.get_future();
  ASSERT_TRUE(kommt(e));
  faeden.gib(platz, [&] { zweite.set_value(std::this_thread::get_id()); });
  auto z = zweite.get_future();
  ASSERT_TRUE(kommt(z));
  EXPECT_EQ(z.get(), e.get());
}
