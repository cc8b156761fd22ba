// Natural order: numbers by value, case ignored, a total order for texts that differ only in case.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MavoModel/NatuerlicheOrdnung.hpp"

namespace mavo::model::text {
namespace {

TEST(NatuerlicheOrdnung, ZahlenNachWertFallEgal) {
  struct Fall {
    const char* a;
    const char* b;
  };
  // Each pair contradicts plain byte order or depends on ignoring case: "1" sorts before "2" as a
  // character, yet 2 comes before 10 by value. Checking both directions makes sure that swapping
  // the arguments flips the sign.
  for (auto [a, b] : {Fall{"Film 2.mkv", "Film 10.mkv"}, Fall{"A.mkv", "b.mkv"}, Fall{"a.mkv", "B.mkv"},
                      Fall{"S01E09", "S01E10"}, Fall{"x/2/z", "x/10/a"}, Fall{"Äpfel", "Birnen"}}) {
    EXPECT_LT(vergleicheNatuerlich(a, b), 0) << a << " < " << b;
    EXPECT_GT(vergleicheNatuerlich(b, a), 0) << b << " > " << a;
  }
}

TEST(NatuerlicheOrdnung, GleichNurBeiGleichemText) {
  EXPECT_EQ(vergleicheNatuerlich("Film 2", "Film 2"), 0);
  // Case serves only as the tie-break. Without it "film" and "Film" would compare equal, and their
  // order in a list would depend on the input.
  EXPECT_NE(vergleicheNatuerlich("film", "Film"), 0);
  EXPECT_EQ(vergleicheNatuerlich("film", "Film"), -vergleicheNatuerlich("Film", "film"));
}

TEST(NatuerlicheOrdnung, SortiertListe) {
  std::vector<std::string> liste{"Film 10.mkv", "b.mkv", "Film 2.mkv", "A.mkv", "Film 1.mkv"};
  // Sorts by the precomputed key, which has to give the same order as the direct comparison tested
  // above.
  std::stable_sort(liste.begin(), liste.end(), [](const auto& x, const auto& y) {
    return natuerlicherSchluessel(x) < natuerlicherSchluessel(y);
  });
  EXPECT_EQ(liste, (std::vector<std::string>{"A.mkv", "b.mkv", "Film 1.mkv", "Film 2.mkv", "Film 10.mkv"}));
}

}  // namespace
}  // namespace mavo::model::text
