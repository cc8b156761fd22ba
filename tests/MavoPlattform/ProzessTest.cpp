// Tests of child processes: merged and fully drained output, exit status, start failures, parallel use.
#include <gtest/gtest.h>

#include <thread>

#include "MavoPlattform/Prozess.hpp"

namespace mavo::plattform {
namespace {

TEST(Prozess, StandardfehlerVonEinemMebibyteWirdGanzGelesen) {
  auto e = fuehreAus("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\0' x >&2; echo ende"});
  EXPECT_EQ(e.status, 0);
  EXPECT_FALSE(e.durchSignal);
  ASSERT_EQ(e.ausgabe.size(), 1048576u + 5u);
  EXPECT_EQ(e.ausgabe.find_first_not_of('x'), 1048576u);
  EXPECT_EQ(e.ausgabe.substr(1048576), "ende\n");
}

TEST(Prozess, AusgabeUndFehlerInEinemStromInDerSchreibfolge) {
  auto e = fuehreAus("/bin/sh", {"-c", "echo a; echo b >&2; echo c"});
  EXPECT_EQ(e.ausgabe, "a\nb\nc\n");
}

TEST(Prozess, ArgumenteGehenUnveraendertOhneShell) {
  auto e = fuehreAus("/bin/echo", {"$HOME", "a b", "'; rm -rf /"});
  EXPECT_EQ(e.ausgabe, "$HOME a b '; rm -rf /\n");
}

TEST(Prozess, ExitStatusUndSignal) {
  auto e = fuehreAus("/bin/sh", {"-c", "echo kaputt; exit 3"});
  EXPECT_EQ(e.status, 3);
  EXPECT_FALSE(e.durchSignal);
  EXPECT_EQ(e.ausgabe, "kaputt\n");

  auto s = fuehreAus("/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_TRUE(s.durchSignal);
  EXPECT_EQ(s.status, 9);
}

TEST(Prozess, FehlendesProgrammGibtEinenFehler) {
  try {
    fuehreAus("/gibt/es/nicht", {});
    FAIL() << "kein Fehler";
  } catch (const ProzessFehler& f) {
    EXPECT_EQ(f.art(), ProzessFehlerArt::startGescheitert);
    EXPECT_NE(std::string(f.what()).find("/gibt/es/nicht"), std::string::npos);
  }
}

TEST(Prozess, RelativerPfadWirdAbgelehnt) {
  try {
    fuehreAus("sh", {"-c", "true"});
    FAIL() << "kein Fehler";
  } catch (const ProzessFehler& f) {
    EXPECT_EQ(f.art(), ProzessFehlerArt::keinAbsoluterPfad);
  }
}

TEST(Prozess, AusVielenThreadsZugleich) {
  std::vector<std::thread> threads;
  std::vector<std::string> ausgaben(8);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      for (int runde = 0; runde < 5; ++runde)
        ausgaben[i] += fuehreAus("/bin/echo", {std::to_string(i)}).ausgabe;
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    std::string erwartet;
    for (int runde = 0; runde < 5; ++runde) erwartet += std::to_string(i) + "\n";
    EXPECT_EQ(ausgaben[i], erwartet);
  }
}

}  // namespace
}  // namespace mavo::plattform
