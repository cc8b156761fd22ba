// Tests of child processes: merged and fully drained output, exit status, start failures, the stop of a child
// that hangs, parallel use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>
#include <thread>

#include "MavoPlattform/Prozess.hpp"
#include "support/Warten.hpp"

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

// A stop ends a child that hangs, also one that ignores SIGTERM and leaves a child of its own holding the
// output: the call returns at once (the children would hang ten minutes) with "abgebrochen", the child
// reaped. A stop before the start starts nothing.
TEST(Prozess, HaltBeendetDasKindAuchWennEsSIGTERMUebergeht) {
  struct Fall {
    const char* name;
    std::string skript;
  };
  const auto ordner =
      std::filesystem::temp_directory_path() / ("mavo-prozess-halt-" + std::to_string(::getpid()));
  std::filesystem::create_directories(ordner);
  const auto merker = ordner / "pids";
  // Each writes its own id and that of what it waits for, then waits.
  const std::vector<Fall> faelle = {
      {"hoert", "sleep 600 & echo $$ $! > " + merker.string() + "; wait"},
      {"taub", "trap '' TERM; sleep 600 & echo $$ $! > " + merker.string() + "; wait"},
  };
  for (const auto& fall : faelle) {
    SCOPED_TRACE(fall.name);
    std::filesystem::remove(merker);
    std::stop_source quelle;
    auto lauf = std::async(std::launch::async, [&] {
      try {
        fuehreAus("/bin/sh", {"-c", fall.skript}, quelle.get_token());
        return std::string("kein Fehler");
      } catch (const ProzessFehler& f) {
        return f.art() == ProzessFehlerArt::abgebrochen ? std::string() : std::string(f.what());
      }
    });
    // Also when an assertion leaves early: the future's end waits for the call.
    struct Stopp {
      std::stop_source& quelle;
      ~Stopp() { quelle.request_stop(); }
    } stopp{quelle};
    pid_t kind = 0, enkel = 0;
    ASSERT_TRUE(test::bisGilt([&] {
      std::ifstream f(merker);
      return static_cast<bool>(f >> kind >> enkel);
    }));
    quelle.request_stop();
    ASSERT_EQ(lauf.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(lauf.get(), "");
    // Reaped: no zombie of it is left.
    EXPECT_NE(::waitpid(kind, nullptr, WNOHANG), kind);
    EXPECT_TRUE(::kill(kind, 0) != 0 && errno == ESRCH);
    ::kill(enkel, SIGKILL);
  }
  std::filesystem::remove_all(ordner);

  std::stop_source vorher;
  vorher.request_stop();
  try {
    fuehreAus("/bin/sh", {"-c", "touch " + merker.string()}, vorher.get_token());
    FAIL() << "kein Fehler";
  } catch (const ProzessFehler& f) {
    EXPECT_EQ(f.art(), ProzessFehlerArt::abgebrochen);
  }
  EXPECT_FALSE(std::filesystem::exists(merker));

  // A token that is never stopped changes nothing.
  std::stop_source nie;
  auto e = fuehreAus("/bin/sh", {"-c", "echo a; exit 4"}, nie.get_token());
  EXPECT_EQ(e.status, 4);
  EXPECT_EQ(e.ausgabe, "a\n");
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
