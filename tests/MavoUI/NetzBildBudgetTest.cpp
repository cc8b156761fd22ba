// The picture budget: shares taken in the order asked, a picture larger than its share alone, a wait ended
// by its stop token, shares taken or raised without waiting, and many threads at once never above the bound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "MavoUI/NetzBildBudget.hpp"
#include "support/Warten.hpp"

namespace mavo::ui {
namespace {

using test::bisGilt;
using Teil = NetzBildBudget::Teil;

// One request on a thread of its own; `fertig` once it has its share (or was stopped).
struct Anfrage {
  std::optional<NetzBildBudget::Anteil> anteil;
  std::atomic<bool> fertig{false};
  std::stop_source halt;
  std::jthread faden;
  Anfrage(NetzBildBudget& budget, Teil teil, std::size_t n)
      : faden([this, &budget, teil, n] {
          anteil = budget.nimm(teil, n, halt.get_token());
          fertig = true;
        }) {}
  // A request still waiting when a check failed must not hold up the end of the test.
  ~Anfrage() { halt.request_stop(); }
};

TEST(NetzBildBudget, Anteile) {
  for (const Teil teil : {Teil::koerper, Teil::bild}) {
    SCOPED_TRACE(teil == Teil::koerper ? "Körper" : "Bild");
    const Teil anderer = teil == Teil::koerper ? Teil::bild : Teil::koerper;
    {
      SCOPED_TRACE("passt");
      NetzBildBudget b(10, 10);
      auto erster = b.nimm(teil, 4, {});
      auto zweiter = b.nimm(teil, 6, {});
      ASSERT_TRUE(erster && zweiter);
      EXPECT_EQ(b.belegt(teil), 10u);
      EXPECT_EQ(b.belegt(anderer), 0u);
      zweiter->behalte(2);
      EXPECT_EQ(b.belegt(teil), 6u);
      zweiter->behalte(5);  // never more than held
      EXPECT_EQ(b.belegt(teil), 6u);
      erster.reset();
      zweiter.reset();
      EXPECT_EQ(b.belegt(teil), 0u);
      EXPECT_EQ(b.spitze(teil), 10u);
    }
    {
      SCOPED_TRACE("wartet, bis Platz ist, in der Reihenfolge des Fragens");
      NetzBildBudget b(10, 10);
      auto gehalten = b.nimm(teil, 8, {});
      Anfrage a(b, teil, 10);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(teil) == 1; }));
      // Would fit now, but comes after the first.
      Anfrage c(b, teil, 1);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(teil) == 2; }));
      // The other share is free all the while.
      EXPECT_TRUE(b.nimm(anderer, 10, {}));
      EXPECT_FALSE(a.fertig);
      EXPECT_FALSE(c.fertig);
      // The first goes first; the second still finds no room beside it.
      gehalten.reset();
      ASSERT_TRUE(bisGilt([&] { return a.fertig.load(); }));
      EXPECT_EQ(b.wartend(teil), 1u);
      EXPECT_FALSE(c.fertig);
      a.anteil.reset();
      ASSERT_TRUE(bisGilt([&] { return c.fertig.load(); }));
      EXPECT_EQ(b.belegt(teil), 1u);
    }
    {
      SCOPED_TRACE("größer als der Anteil: allein");
      NetzBildBudget b(10, 10);
      auto gehalten = b.nimm(teil, 3, {});
      Anfrage gross(b, teil, 25);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(teil) == 1; }));
      EXPECT_FALSE(gross.fertig);
      gehalten.reset();
      ASSERT_TRUE(bisGilt([&] { return gross.fertig.load(); }));
      ASSERT_TRUE(gross.anteil);
      EXPECT_EQ(b.belegt(teil), 25u);
      Anfrage klein(b, teil, 1);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(teil) == 1; }));
      EXPECT_FALSE(klein.fertig);
      gross.anteil.reset();
      ASSERT_TRUE(bisGilt([&] { return klein.fertig.load(); }));
      EXPECT_EQ(b.belegt(teil), 1u);
    }
    {
      SCOPED_TRACE("angehalten, und der Nächste rückt vor");
      NetzBildBudget b(10, 10);
      auto gehalten = b.nimm(teil, 7, {});
      Anfrage vorn(b, teil, 5);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(teil) == 1; }));
      Anfrage dahinter(b, teil, 3);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(teil) == 2; }));
      vorn.halt.request_stop();
      ASSERT_TRUE(bisGilt([&] { return vorn.fertig && dahinter.fertig; }));
      EXPECT_FALSE(vorn.anteil);
      EXPECT_TRUE(dahinter.anteil);
      EXPECT_EQ(b.belegt(teil), 10u);
      EXPECT_EQ(b.wartend(teil), 0u);
    }
  }
}

// Taking or raising a share without waiting: only what fits now, never past someone waiting, all of it
// when alone.
TEST(NetzBildBudget, OhneWarten) {
  struct Fall {
    const char* name;
    std::size_t gehalten;  // by another
    std::size_t eigener;   // the share raised (0: a new one taken)
    std::size_t n;
    bool wartet;  // someone waits for the share
    bool bekommt;
  } const faelle[] = {
      {"passt", 6, 0, 4, false, true},
      {"passt nicht", 7, 0, 4, false, false},
      {"allein auch über der Grenze", 0, 0, 25, false, true},
      {"jemand wartet", 1, 0, 1, true, false},
      {"erhöht, passt", 3, 2, 7, false, true},
      {"erhöht, passt nicht", 3, 2, 8, false, false},
      {"erhöht allein über die Grenze", 0, 2, 25, false, true},
      {"erhöht, jemand wartet", 0, 2, 3, true, false},
      {"nicht kleiner", 3, 5, 4, true, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    NetzBildBudget b(10, 10);
    auto fremd = b.nimm(Teil::koerper, f.gehalten, {});
    std::optional<NetzBildBudget::Anteil> eigen;
    if (f.eigener) eigen = b.nimm(Teil::koerper, f.eigener, {});
    std::optional<Anfrage> wartend;
    if (f.wartet) {
      wartend.emplace(b, Teil::koerper, 10);
      ASSERT_TRUE(bisGilt([&] { return b.wartend(Teil::koerper) == 1; }));
    }
    const std::size_t vorher = b.belegt(Teil::koerper);
    bool bekommen = false;
    std::size_t mehr = 0;
    if (eigen) {
      bekommen = b.erweitere(*eigen, f.n);
      mehr = f.n > f.eigener ? f.n - f.eigener : 0;
      EXPECT_EQ(eigen->groesse(), bekommen ? std::max(f.n, f.eigener) : f.eigener);
    } else {
      auto neu = b.nimmSofort(Teil::koerper, f.n);
      bekommen = neu.has_value();
      mehr = f.n;
      if (neu) EXPECT_EQ(neu->groesse(), f.n);
      EXPECT_EQ(b.belegt(Teil::koerper), vorher + (bekommen ? mehr : 0));
      neu.reset();
    }
    EXPECT_EQ(bekommen, f.bekommt);
    if (eigen) EXPECT_EQ(b.belegt(Teil::koerper), vorher + (bekommen ? mehr : 0));
    EXPECT_EQ(b.belegt(Teil::bild), 0u);
  }
}

// 32 threads, each taking shares of 1 to 16 units from 32 again and again: never more than 32 at once,
// every request served, nothing left held.
TEST(NetzBildBudget, VieleFaedenNieUeberDerGrenze) {
  NetzBildBudget b(32, 32);
  std::atomic<long> gehalten{0}, hoechstens{0}, bedient{0};
  {
    std::vector<std::jthread> faeden;
    for (int f = 0; f < 32; ++f)
      faeden.emplace_back([&, f] {
        std::mt19937 zufall(static_cast<unsigned>(f));
        for (int runde = 0; runde < 200; ++runde) {
          const auto n = static_cast<std::size_t>(1 + zufall() % 16);
          const Teil teil = zufall() % 2 ? Teil::koerper : Teil::bild;
          auto anteil = b.nimm(teil, n, {});
          if (!anteil) continue;
          if (teil == Teil::koerper) {
            const auto jetzt = gehalten += static_cast<long>(n);
            for (long h = hoechstens; jetzt > h && !hoechstens.compare_exchange_weak(h, jetzt);) {
            }
          }
          std::this_thread::yield();
          if (teil == Teil::koerper) gehalten -= static_cast<long>(n);
          ++bedient;
        }
      });
  }
  EXPECT_EQ(bedient, 32 * 200);
  EXPECT_LE(hoechstens, 32);
  EXPECT_LE(b.spitze(Teil::koerper), 32u);
  EXPECT_LE(b.spitze(Teil::bild), 32u);
  EXPECT_EQ(b.belegt(Teil::koerper), 0u);
  EXPECT_EQ(b.belegt(Teil::bild), 0u);
}

}  // namespace
}  // namespace mavo::ui
