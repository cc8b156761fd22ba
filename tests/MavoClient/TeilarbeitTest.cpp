// Pieces of work on several threads: every piece once, errors handed back, and the sort over pieces equal
// to std::sort around the sizes where it splits and merges.
#include "MavoClient/Teilarbeit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace mavo::client;

TEST(Teilarbeit, JedesStueckEinmalAuchAusZweiFaedenZugleich) {
  auto lauf = [](std::size_t anzahl) {
    std::vector<std::atomic<int>> gezaehlt(anzahl);
    verteile(anzahl, [&](std::size_t i) { ++gezaehlt[i]; });
    return std::all_of(gezaehlt.begin(), gezaehlt.end(), [](const auto& n) { return n.load() == 1; });
  };
  for (std::size_t anzahl : {0, 1, 2, 7, 8, 9, 100, 1000}) EXPECT_TRUE(lauf(anzahl)) << anzahl;
  bool a = false, b = false;
  std::thread erster([&] {
    a = true;
    for (int n = 0; n < 50; ++n) a = a && lauf(333);
  });
  std::thread zweiter([&] {
    b = true;
    for (int n = 0; n < 50; ++n) b = b && lauf(257);
  });
  erster.join();
  zweiter.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

TEST(Teilarbeit, FehlerEinesStueckesKommtBeimAufruferAn) {
  std::atomic<int> fertig{0};
  EXPECT_THROW(verteile(64,
                        [&](std::size_t i) {
                          if (i == 17) throw std::runtime_error("Stück 17");
                          ++fertig;
                        }),
               std::runtime_error);
  // The other pieces still ran to their end before the call returned.
  EXPECT_EQ(fertig.load(), 63);
}

TEST(Teilarbeit, VerteiltSortiertWieStdSort) {
  struct Wert {
    int schluessel = 0;
    std::uint32_t index = 0;
    bool operator==(const Wert&) const = default;
  };
  std::mt19937 zufall(7);
  // Around one part (8,192), two parts and an odd number of parts, and a large list.
  for (std::size_t n : {0, 1, 8191, 16383, 16384, 16385, 3 * 8192 + 1, 5 * 8192 + 17, 200'000}) {
    std::vector<Wert> liste(n);
    for (std::size_t i = 0; i < n; ++i)
      liste[i] = {static_cast<int>(zufall() % 1000), static_cast<std::uint32_t>(i)};  // many equal keys
    auto vor = [](const Wert& a, const Wert& b) {
      return a.schluessel != b.schluessel ? a.schluessel < b.schluessel : a.index < b.index;
    };
    auto erwartet = liste;
    std::sort(erwartet.begin(), erwartet.end(), vor);
    sortiereVerteilt(liste, vor);
    EXPECT_TRUE(liste == erwartet) << n;
  }
}
