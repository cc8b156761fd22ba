// Libraries opened on their first call: real system libraries, looked up in order, once, from many threads.
#include "MavoPlattform/Nachladen.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using mavo::plattform::Nachladen;

namespace {

using Cos = double (*)(double);
using Strlen = std::size_t (*)(const char*);

TEST(Nachladen, OpensOnTheFirstCallAndFindsEachNameInTheFirstLibraryThatHasIt) {
  Nachladen lader({"libm.so.6", "libc.so.6"}, {"cos", "strlen"});
  EXPECT_FALSE(lader.geladen());
  auto cosinus = reinterpret_cast<Cos>(lader.funktion(0));
  EXPECT_TRUE(lader.geladen());
  EXPECT_DOUBLE_EQ(cosinus(0.0), 1.0);
  auto laenge = reinterpret_cast<Strlen>(lader.funktion(1));  // only in the second library
  EXPECT_EQ(laenge("Mavo"), 4u);
}

TEST(Nachladen, ManyFirstCallsAtOnceGetTheSameFunction) {
  Nachladen lader({"libm.so.6"}, {"cos"});
  std::vector<void*> adressen(16);
  std::vector<std::thread> faeden;
  for (std::size_t i = 0; i < adressen.size(); ++i)
    faeden.emplace_back([&, i] { adressen[i] = lader.funktion(0); });
  for (auto& f : faeden) f.join();
  for (void* a : adressen) EXPECT_EQ(a, adressen.front());
  EXPECT_NE(adressen.front(), nullptr);
}

// As the dynamic linker at the start would have: a message naming what is missing, and the end.
TEST(NachladenDeathTest, AMissingLibraryOrFunctionEndsTheProgramWithAMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Nachladen lader({"libmavo-gibt-es-nicht.so.1"}, {"cos"});
        lader.funktion(0);
      },
      "libmavo-gibt-es-nicht.so.1 lässt sich nicht laden");
  EXPECT_DEATH(
      {
        Nachladen lader({"libm.so.6"}, {"mavo_gibt_es_nicht"});
        lader.funktion(0);
      },
      "mavo_gibt_es_nicht lässt sich nicht laden");
}

}  // namespace
