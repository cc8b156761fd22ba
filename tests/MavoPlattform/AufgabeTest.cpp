// Tests of the owner-thread groundwork: the task queue, the worker pool and its lanes, observed fields, the
// clocks and the coroutines that wait for pool work and timers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "support/Warten.hpp"

namespace mavo::plattform {
namespace {

using namespace std::chrono_literals;
using test::bisGilt;

TEST(Beobachtbar, MeldetNurEchteAenderungenAusserBeiSetzeImmerUndAendere) {
  Beobachtbar<std::vector<int>> feld;
  int meldungen = 0;
  auto b = feld.beobachte([&] { ++meldungen; });
  feld.set({});
  EXPECT_EQ(meldungen, 0);
  feld.set({1});
  EXPECT_EQ(meldungen, 1);
  feld.set({1});
  EXPECT_EQ(meldungen, 1);
  feld.setzeImmer({1});
  EXPECT_EQ(meldungen, 2);
  feld.aendere([](auto& v) { v.push_back(2); });
  EXPECT_EQ(meldungen, 3);
  EXPECT_EQ(feld.get(), (std::vector<int>{1, 2}));
  b.trenne();
  feld.set({});
  EXPECT_EQ(meldungen, 3);
}

TEST(Beobachtbar, RueckrufDarfBeobachtungenWaehrendDerMeldungBeenden) {
  Beobachtbar<int> feld;
  int zweite = 0;
  Beobachtung b2;
  auto b1 = feld.beobachte([&] { b2.trenne(); });
  b2 = feld.beobachte([&] { ++zweite; });
  feld.set(1);
  EXPECT_EQ(zweite, 0);
  {
    // An observation may outlive the field.
    auto feld2 = std::make_unique<Beobachtbar<int>>();
    auto b3 = feld2->beobachte([] {});
    feld2.reset();
  }
}

TEST(Warteschlange, LaeuftBisBedingungUndArbeitetNachgeschobeneAb) {
  Warteschlange schlange;
  std::vector<int> folge;
  schlange.poste([&] {
    folge.push_back(1);
    schlange.poste([&] { folge.push_back(3); });
  });
  schlange.poste([&] { folge.push_back(2); });
  EXPECT_EQ(schlange.arbeiteAb(), 3u);
  EXPECT_EQ(folge, (std::vector<int>{1, 2, 3}));

  std::atomic<bool> gesetzt = false;
  std::thread anderer([&] {
    std::this_thread::sleep_for(20ms);
    schlange.poste([&] { gesetzt = true; });
  });
  EXPECT_TRUE(schlange.laufeBis([&] { return gesetzt.load(); }));
  anderer.join();
  EXPECT_FALSE(schlange.laufeBis([] { return false; }, 10ms));
}

TEST(Arbeiterpool, BlockierendeArbeitenLaufenNebeneinander) {
  Arbeiterpool pool(4);
  std::atomic<int> gleichzeitig = 0, hoechst = 0, fertig = 0;
  for (int i = 0; i < 4; ++i) {
    pool.gib([&] {
      const int jetzt = ++gleichzeitig;
      int h = hoechst.load();
      while (jetzt > h && !hoechst.compare_exchange_weak(h, jetzt)) {
      }
      // Each waits until all four run at once, which only a pool of four threads allows.
      for (int n = 0; n < 2000 && hoechst.load() < 4; ++n) std::this_thread::sleep_for(1ms);
      --gleichzeitig;
      ++fertig;
    });
  }
  while (fertig.load() < 4) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(hoechst.load(), 4);
}

// Work held until the test lets it go (or a minute has passed, so that a failing test still ends).
struct Riegel {
  std::atomic<bool> offen{false};
  void warte() const {
    for (auto ende = std::chrono::steady_clock::now() + 60s;
         !offen && std::chrono::steady_clock::now() < ende;)
      std::this_thread::sleep_for(1ms);
  }
};

// At rest only when nothing runs and nothing waits for a thread; asked with a time, it waits no longer.
TEST(Arbeiterpool, RuhtErstOhneLaufendeUndWartendeArbeit) {
  Arbeiterpool pool(1);
  EXPECT_TRUE(pool.ruht(std::chrono::steady_clock::now()));
  Riegel riegel;
  std::atomic<bool> zweite = false;
  pool.gib([&] { riegel.warte(); });
  pool.gib([&] { zweite = true; });
  EXPECT_FALSE(pool.ruht(std::chrono::steady_clock::now() + 20ms));
  riegel.offen = true;
  EXPECT_TRUE(pool.ruht(std::chrono::steady_clock::now() + test::geduld));
  EXPECT_TRUE(zweite);
}

// A lane runs at most its width of tasks at once, in the order given; the others take no thread, so the
// pool's other threads stay free. A lane on a lane counts against both.
TEST(Spur, HoechstensIhreBreiteAufEinmalUndDieAnderenOhneFaden) {
  Arbeiterpool pool(3);
  Spur spur(pool, 2);
  Riegel riegel;
  std::atomic<int> gleichzeitig = 0, hoechst = 0;
  std::mutex sperre;
  std::vector<int> folge;
  for (int i = 0; i < 6; ++i)
    spur.gib([&, i] {
      const int jetzt = ++gleichzeitig;
      for (int h = hoechst; jetzt > h && !hoechst.compare_exchange_weak(h, jetzt);) {
      }
      {
        std::lock_guard s(sperre);
        folge.push_back(i);
      }
      riegel.warte();
      --gleichzeitig;
    });
  ASSERT_TRUE(bisGilt([&] { return gleichzeitig == 2; }));
  EXPECT_EQ(spur.laufend(), 2u);
  EXPECT_EQ(spur.wartend(), 4u);
  // The pool's third thread is free for other work.
  std::atomic<bool> anderes = false;
  pool.gib([&] { anderes = true; });
  EXPECT_TRUE(bisGilt([&] { return anderes.load(); }));
  riegel.offen = true;
  ASSERT_TRUE(bisGilt([&] { return spur.laufend() == 0; }));
  EXPECT_EQ(hoechst, 2);
  EXPECT_EQ(spur.wartend(), 0u);
  std::sort(folge.begin(), folge.end());
  EXPECT_EQ(folge, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // One at a time: in the order given.
  Spur eine(pool, 1);
  std::vector<int> reihe;
  std::atomic<int> gelaufen = 0;
  for (int i = 0; i < 6; ++i)
    eine.gib([&, i] {
      reihe.push_back(i);
      ++gelaufen;
    });
  ASSERT_TRUE(bisGilt([&] { return gelaufen == 6; }));
  EXPECT_EQ(reihe, (std::vector<int>{0, 1, 2, 3, 4, 5}));

  // Two lanes of width 2 on one of width 3: three at once in all, never more than two of one.
  Spur alle(pool, 3);
  Spur a(alle, 2), b(alle, 2);
  Riegel zweiter;
  std::atomic<int> inA = 0, inB = 0, hoechstA = 0, hoechstB = 0, fertig = 0;
  std::atomic<int> zusammen = 0, hoechstZusammen = 0;
  const auto merke = [](std::atomic<int>& in, std::atomic<int>& h) {
    const int jetzt = ++in;
    for (int alt = h; jetzt > alt && !h.compare_exchange_weak(alt, jetzt);) {
    }
  };
  const auto arbeit = [&](std::atomic<int>& in, std::atomic<int>& h) {
    return [&] {
      merke(in, h);
      merke(zusammen, hoechstZusammen);
      zweiter.warte();
      --zusammen;
      --in;
      ++fertig;
    };
  };
  for (int i = 0; i < 4; ++i) a.gib(arbeit(inA, hoechstA));
  for (int i = 0; i < 4; ++i) b.gib(arbeit(inB, hoechstB));
  ASSERT_TRUE(bisGilt([&] { return inA + inB == 3; }));
  EXPECT_EQ(alle.laufend(), 3u);
  zweiter.offen = true;
  ASSERT_TRUE(bisGilt([&] { return fertig == 8; }));
  EXPECT_LE(hoechstA, 2);
  EXPECT_LE(hoechstB, 2);
  EXPECT_EQ(hoechstZusammen, 3);
}

TEST(VirtuelleUhr, FuehrtFaelligeAufgabenInZeitfolgeAusUndKenntAbbruch) {
  VirtuelleUhr uhr;
  std::vector<std::string> folge;
  auto a = uhr.nach(Uhr::sekunden(2), [&] { folge.push_back("a@" + std::to_string(uhr.sekundenSeitStart())); });
  auto b = uhr.nach(Uhr::sekunden(1), [&] { folge.push_back("b"); });
  auto c = uhr.nach(Uhr::sekunden(1.5), [&] { folge.push_back("c"); });
  c.brichAb();
  uhr.vorstellenSekunden(1.9);
  EXPECT_EQ(folge, (std::vector<std::string>{"b"}));
  uhr.vorstellenSekunden(5);
  ASSERT_EQ(folge.size(), 2u);
  EXPECT_EQ(folge[1].substr(0, 3), "a@2");
  EXPECT_DOUBLE_EQ(uhr.sekundenSeitStart(), 6.9);
  {
    auto d = uhr.nach(Uhr::sekunden(1), [&] { folge.push_back("d"); });
  }  // gone, so cancelled
  uhr.vorstellenSekunden(2);
  EXPECT_EQ(folge.size(), 2u);
  EXPECT_EQ(Uhr::sekunden(std::nan("")), Uhr::Dauer::zero());
}

TEST(Systemuhr, PostetDurchDenAusfuehrer) {
  Warteschlange schlange;
  Systemuhr uhr(schlange.ausfuehrer());
  bool gelaufen = false;
  auto w = uhr.nach(10ms, [&] { gelaufen = true; });
  EXPECT_TRUE(schlange.laufeBis([&] { return gelaufen; }, 60s));
}

struct Modell {
  Warteschlange& schlange;
  Arbeiterpool pool{4};
  Werkbank bank{schlange.ausfuehrer(), pool};
  std::thread::id besitzer = std::this_thread::get_id();
  int wert = 0;

  Aufgabe<int> verdopple(int x) {
    const int ergebnis = co_await bank.imPool([x] { return 2 * x; });
    // Back on the owner thread.
    EXPECT_EQ(std::this_thread::get_id(), besitzer);
    co_return ergebnis;
  }
  Aufgabe<void> zweiSchritte() {
    const int a = co_await verdopple(1);
    const int b = co_await verdopple(a);
    wert = b;
  }
  Aufgabe<int> wirft() {
    co_await bank.imPool([] { throw std::runtime_error("kaputt"); });
    co_return 0;
  }
};

TEST(Aufgabe, WartetAufPoolarbeitUndKehrtZumBesitzerZurueck) {
  Warteschlange schlange;
  Modell m{schlange};
  auto a = m.zweiSchritte();
  EXPECT_FALSE(a.istFertig());
  ASSERT_TRUE(schlange.laufeBis([&] { return a.istFertig(); }));
  EXPECT_EQ(m.wert, 4);

  auto f = m.wirft();
  ASSERT_TRUE(schlange.laufeBis([&] { return f.istFertig(); }));
  EXPECT_THROW(f.ergebnis(), std::runtime_error);
}

TEST(Aufgabe, SchlafAufDerVirtuellenUhr) {
  Warteschlange schlange;
  VirtuelleUhr uhr;
  Arbeiterpool pool(1);
  Werkbank bank(schlange.ausfuehrer(), pool);
  std::vector<double> zeiten;
  auto schlaefer = [&]() -> Aufgabe<void> {
    co_await bank.schlafe(uhr, Uhr::sekunden(0.5));
    zeiten.push_back(uhr.sekundenSeitStart());
    co_await bank.schlafe(uhr, Uhr::sekunden(1));
    zeiten.push_back(uhr.sekundenSeitStart());
  };
  auto a = schlaefer();
  uhr.vorstellenSekunden(2);
  EXPECT_TRUE(a.istFertig());
  EXPECT_EQ(zeiten, (std::vector<double>{0.5, 1.5}));
}

TEST(Werkbank, EndeWartetAufPoolarbeitUndSetztNichtsMehrFort) {
  Warteschlange schlange;
  VirtuelleUhr uhr;
  Arbeiterpool pool(2);
  auto bank = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
  std::atomic<bool> laeuft = false, gestoppt = false;
  bool fortgesetzt = false;
  auto wartend = [&]() -> Aufgabe<void> {
    co_await bank->imPool([&, st = bank->stopToken()] {
      laeuft = true;
      while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
      gestoppt = true;
    });
    fortgesetzt = true;
  };
  auto schlafend = [&]() -> Aufgabe<void> {
    co_await bank->schlafe(uhr, Uhr::sekunden(10));
    fortgesetzt = true;
  };
  // A parent awaiting a sleeping child ends with it.
  auto eltern = [&]() -> Aufgabe<void> {
    co_await schlafend();
    fortgesetzt = true;
  };
  auto a = wartend();
  auto b = eltern();
  while (!laeuft.load()) std::this_thread::sleep_for(1ms);
  bank->beende();
  EXPECT_TRUE(gestoppt.load());
  schlange.arbeiteAb();
  uhr.vorstellenSekunden(20);
  EXPECT_FALSE(fortgesetzt);
  EXPECT_FALSE(a.istFertig());
  EXPECT_FALSE(b.istFertig());
  // Work started after the end never runs.
  bool spaet = false;
  bank->poste([&] { spaet = true; });
  bank->imHintergrund([&] { spaet = true; });
  schlange.arbeiteAb();
  EXPECT_FALSE(spaet);
}

// The owner (a window thread) never waits for the bench's work that has not started: the pool's threads may
// all be taken by others' work that waits for the owner. Such work never runs; a coroutine waiting for it
// ends with the bench, never resumed.
TEST(Werkbank, EndeWartetNichtAufArbeitDieNochKeinenFadenHat) {
  Warteschlange schlange;
  Arbeiterpool pool(1);
  auto bank = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
  // The pool's one thread is taken by other work until the test lets it go.
  Riegel riegel;
  std::atomic<bool> besetzt = false, frei = false;
  pool.gib([&] {
    besetzt = true;
    riegel.warte();
    frei = true;
  });
  ASSERT_TRUE(bisGilt([&] { return besetzt.load(); }));
  struct Wache {
    bool* beendet;
    ~Wache() { *beendet = true; }
  };
  bool beendet = false, fortgesetzt = false;
  std::atomic<int> gelaufen = 0;
  auto a = [&]() -> Aufgabe<void> {
    Wache wache{&beendet};
    co_await bank->imPool([&] { ++gelaufen; });
    fortgesetzt = true;
  }();
  bank->imHintergrund([&] { ++gelaufen; });
  bank->beende();
  // It ended while the thread was still taken (an end that waited for the thread would have waited out the
  // latch's minute).
  EXPECT_FALSE(frei);
  EXPECT_TRUE(beendet);
  riegel.offen = true;
  std::atomic<bool> leer = false;
  pool.gib([&] { leer = true; });
  ASSERT_TRUE(bisGilt([&] { return leer.load(); }));
  schlange.arbeiteAb();
  EXPECT_EQ(gelaufen, 0);
  EXPECT_FALSE(fortgesetzt);
  EXPECT_FALSE(a.istFertig());
}

// Work that must not be lost (the user's data to disk) is done by the owner as the bench ends if no thread
// took it up, once, on the owner's thread; once a worker has it, ending waits for it like any running work,
// and a bench that has ended does it at once.
TEST(Werkbank, GewisseArbeitTutDasEndeSelbstStattSieZuVerwerfen) {
  Warteschlange schlange;
  Arbeiterpool pool(1);
  auto bank = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
  Riegel riegel;
  std::atomic<bool> besetzt = false, frei = false;
  pool.gib([&] {
    besetzt = true;
    riegel.warte();
    frei = true;
  });
  ASSERT_TRUE(bisGilt([&] { return besetzt.load(); }));
  std::atomic<int> gelaufen = 0;
  std::thread::id wo;
  bank->imHintergrundGewiss([&] {
    ++gelaufen;
    wo = std::this_thread::get_id();
  });
  bank->beende();
  // Done by the owner while the pool's thread was still taken.
  EXPECT_FALSE(frei);
  EXPECT_EQ(gelaufen, 1);
  EXPECT_EQ(wo, std::this_thread::get_id());
  bank->imHintergrundGewiss([&] { ++gelaufen; });
  EXPECT_EQ(gelaufen, 2);
  // The worker that later gets the first finds it done and leaves it.
  riegel.offen = true;
  std::atomic<bool> leer = false;
  pool.gib([&] { leer = true; });
  ASSERT_TRUE(bisGilt([&] { return leer.load(); }));
  EXPECT_EQ(gelaufen, 2);

  // Taken up by a worker: the end waits for it to finish.
  auto zweite = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
  std::atomic<bool> begonnen = false, fertig = false;
  zweite->imHintergrundGewiss([&] {
    begonnen = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fertig = true;
  });
  ASSERT_TRUE(bisGilt([&] { return begonnen.load(); }));
  zweite->beende();
  EXPECT_TRUE(fertig);
}

// What the user asked for before the end (a report, a mark: promised work) is delivered by an end given a
// time, also when the owner's loop no longer runs (the application has left it): a hand-back that loop never
// ran, work still waiting for a thread, and the steps after it, one after the other, their hand-backs run by
// the end itself and their stop token untouched. Everything else stops at once and is never resumed, a
// promised task's ordinary step after its promised ones too.
TEST(Werkbank, EndeLiefertZugesagteArbeitOhneLaufendenBesitzer) {
  // Never drained: the owner's loop has ended.
  Warteschlange schlange;
  Arbeiterpool pool(1);
  auto bank = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
  const auto besitzer = std::this_thread::get_id();

  // Done on the pool before the end; its hand-back waits in the loop that no longer runs.
  std::atomic<bool> vorherGelaufen = false;
  bool vorherFortgesetzt = false;
  // Named: a coroutine's captures live in its lambda, which must outlive it.
  auto vorherig = [&]() -> Aufgabe<void> {
    co_await bank->imPool([&] { vorherGelaufen = true; }, Werkbank::zugesagt);
    EXPECT_EQ(std::this_thread::get_id(), besitzer);
    vorherFortgesetzt = true;
  };
  auto vorher = vorherig();
  ASSERT_TRUE(bisGilt([&] { return vorherGelaufen.load(); }));

  // Ordinary work holding the pool's one thread until the end stops it: the promised work below waits for a
  // thread meanwhile.
  std::atomic<bool> gewoehnlichLaeuft = false, gewoehnlichGestoppt = false;
  bool gewoehnlichFortgesetzt = false;
  auto haelt = [&]() -> Aufgabe<void> {
    co_await bank->imPool([&, st = bank->stopToken()] {
      gewoehnlichLaeuft = true;
      while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
      gewoehnlichGestoppt = true;
    });
    gewoehnlichFortgesetzt = true;
  };
  auto gewoehnlich = haelt();
  ASSERT_TRUE(bisGilt([&] { return gewoehnlichLaeuft.load(); }));

  std::vector<std::string> schritte;
  std::atomic<bool> ersterNachDemEnde = false, zusageGestoppt = true;
  bool nachher = false;
  auto schritt = [&]() -> Aufgabe<void> {
    co_await bank->imPool(
        [&, st = bank->stopToken(), zt = bank->zusageToken()] {
          // The thread was taken until the end began.
          ersterNachDemEnde = st.stop_requested();
          zusageGestoppt = zt.stop_requested();
        },
        Werkbank::zugesagt);
    EXPECT_EQ(std::this_thread::get_id(), besitzer);
    schritte.push_back("eins");
    co_await bank->imPool([] {}, Werkbank::zugesagt);
    schritte.push_back("zwei");
    // Not asked for by the user: it ends with the bench.
    co_await bank->imPool([&] { nachher = true; });
    schritte.push_back("drei");
  };
  auto zugesagt = schritt();

  bank->beende(std::chrono::steady_clock::now() + 60s);
  EXPECT_TRUE(vorherFortgesetzt);
  EXPECT_TRUE(vorher.istFertig());
  EXPECT_TRUE(gewoehnlichGestoppt);
  EXPECT_TRUE(ersterNachDemEnde);
  EXPECT_FALSE(zusageGestoppt);
  EXPECT_EQ(schritte, (std::vector<std::string>{"eins", "zwei"}));
  EXPECT_FALSE(nachher);
  EXPECT_FALSE(zugesagt.istFertig());
  // Ended: promised work is stopped from now on.
  EXPECT_TRUE(bank->zusageToken().stop_requested());
  schlange.arbeiteAb();
  std::atomic<bool> leer = false;
  pool.gib([&] { leer = true; });
  ASSERT_TRUE(bisGilt([&] { return leer.load(); }));
  EXPECT_FALSE(gewoehnlichFortgesetzt);
  EXPECT_FALSE(gewoehnlich.istFertig());
  EXPECT_FALSE(nachher);
  EXPECT_EQ(schritte.size(), 2u);
}

// Promised work that has not ended when the end's time is up is stopped then, and its task never resumed;
// an end without a time stops it at once.
TEST(Werkbank, EndeStopptZugesagteArbeitNachIhrerZeit) {
  for (const bool mitZeit : {true, false}) {
    Warteschlange schlange;
    Arbeiterpool pool(1);
    auto bank = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
    std::atomic<bool> laeuft = false, gestoppt = false;
    bool fortgesetzt = false;
    auto wartend = [&]() -> Aufgabe<void> {
      co_await bank->imPool(
          [&, zt = bank->zusageToken()] {
            laeuft = true;
            while (!zt.stop_requested()) std::this_thread::sleep_for(1ms);
            gestoppt = true;
          },
          Werkbank::zugesagt);
      fortgesetzt = true;
    };
    auto a = wartend();
    ASSERT_TRUE(bisGilt([&] { return laeuft.load(); }));
    if (mitZeit)
      bank->beende(std::chrono::steady_clock::now() + 50ms);
    else
      bank->beende();
    EXPECT_TRUE(gestoppt) << mitZeit;
    schlange.arbeiteAb();
    EXPECT_FALSE(fortgesetzt) << mitZeit;
    EXPECT_FALSE(a.istFertig()) << mitZeit;
  }
}

// Running work that ignores its stop holds no end past its bound: the end goes on without it once
// `abbruchfrist` has passed after the last stop (the work holds a latch of a minute meanwhile), says so, and
// counts it as left behind until it returns. Its task is never resumed; its frame is ended on the owner
// thread once the work returns. With and without the end's time, for every kind of pool work.
TEST(Werkbank, EndeLaesstArbeitZurueckDieIhrenHaltUebergeht) {
  enum class Art { aufgabe, zugesagt, hintergrund };
  for (const bool mitZeit : {false, true}) {
    for (const Art art : {Art::aufgabe, Art::zugesagt, Art::hintergrund}) {
      SCOPED_TRACE(std::string(mitZeit ? "mit Zeit, " : "ohne Zeit, ") +
                   std::to_string(static_cast<int>(art)));
      Warteschlange schlange;
      Arbeiterpool pool(1);
      auto bank = std::make_unique<Werkbank>(schlange.ausfuehrer(), pool);
      Riegel riegel;
      std::atomic<bool> laeuft = false, frei = false;
      const auto taub = [&] {
        laeuft = true;
        riegel.warte();
        frei = true;
      };
      struct Wache {
        bool* beendet;
        ~Wache() { *beendet = true; }
      };
      bool beendet = false, fortgesetzt = false;
      const auto aufgabe = [&]() -> Aufgabe<void> {
        Wache wache{&beendet};
        if (art == Art::zugesagt)
          co_await bank->imPool(taub, Werkbank::zugesagt);
        else
          co_await bank->imPool(taub);
        fortgesetzt = true;
      };
      Aufgabe<void> a;
      if (art == Art::hintergrund) {
        beendet = true;
        bank->imHintergrund(taub);
      } else {
        a = aufgabe();
      }
      ASSERT_TRUE(bisGilt([&] { return laeuft.load(); }));
      const int vorher = Werkbank::zurueckgelasseneArbeiten();
      const bool alles = mitZeit ? bank->beende(std::chrono::steady_clock::now() + 50ms) : bank->beende();
      EXPECT_FALSE(frei);
      EXPECT_FALSE(alles);
      EXPECT_EQ(Werkbank::zurueckgelasseneArbeiten(), vorher + 1);
      bank.reset();
      riegel.offen = true;
      EXPECT_TRUE(bisGilt([&] { return beendet && Werkbank::zurueckgelasseneArbeiten() == vorher; },
                          [&] { schlange.arbeiteAb(); }));
      EXPECT_FALSE(fortgesetzt);
      EXPECT_FALSE(a.istFertig());
    }
  }
}

// The owner loop may drop a hand-back unrun (an application that quits first): ending the bench still ends
// the coroutine's frame instead of leaving it behind.
TEST(Werkbank, EndeBeendetAuchFortsetzungenDieDerBesitzerVerwarf) {
  std::mutex sperre;
  std::vector<std::function<void()>> liegengeblieben;
  Ausfuehrer verwerfend = [&](std::function<void()> f) {
    std::lock_guard s(sperre);
    liegengeblieben.push_back(std::move(f));
  };
  Arbeiterpool pool(1);
  auto bank = std::make_unique<Werkbank>(verwerfend, pool);
  struct Spur {
    bool* beendet;
    ~Spur() { *beendet = true; }
  };
  bool beendet = false, fortgesetzt = false;
  auto a = [&]() -> Aufgabe<void> {
    Spur spur{&beendet};
    co_await bank->imPool([] {});
    fortgesetzt = true;
  }();
  for (;;) {
    std::lock_guard s(sperre);
    if (!liegengeblieben.empty()) break;
  }
  bank->beende();
  EXPECT_TRUE(beendet);
  EXPECT_FALSE(fortgesetzt);
  // Should the hand-back still run later, it finds nothing to resume.
  std::function<void()> spaet;
  {
    std::lock_guard s(sperre);
    spaet = std::move(liegengeblieben.front());
  }
  spaet();
  EXPECT_FALSE(fortgesetzt);
  EXPECT_FALSE(a.istFertig());
}

}  // namespace
}  // namespace mavo::plattform
