// The access-state file: its exact written form, what reads back and what does not, and freshness.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "MavoModel/Zugangsstand.hpp"
#include "support/Hilfen.hpp"

using namespace mavo::model;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {
// Checks a small record, a time and a list of folders, that is written to a JSON file, read back
// and judged by its age. Reading gives an empty optional for whatever it cannot use, and a failed
// write throws nothing, so the tests look at the folder afterwards to see what happened. Each file
// test starts in a fresh folder, which lets a count of its entries reveal a leftover temporary
// file. The last test changes the process environment and has to put it back.
const Date zeit = *ausIso8601("2026-12-13T09:41:30Z");
}

TEST(Zugangsstand, GeschriebeneForm) {
  auto ordner = mavo::test::frischerOrdner("zugang-form");
  Zugangsstand z{zeit, {"/Volumes/Filme", "/Volumes/Serien"}};
  z.schreibe(ordner / "zugang.json");
  // The text is compared byte for byte: two-space indent, "gesperrt" before "zeit", slashes
  // unescaped and no newline at the end.
  EXPECT_EQ(mavo::test::liesDatei(ordner / "zugang.json"),
            "{\n  \"gesperrt\": [\n    \"/Volumes/Filme\",\n    \"/Volumes/Serien\"\n  ],\n"
            "  \"zeit\": \"2026-12-13T09:41:30Z\"\n}");
  EXPECT_EQ(Zugangsstand::lies(ordner / "zugang.json"), z);
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);
}

TEST(Zugangsstand, RundreiseUndBruchteile) {
  auto pfad = mavo::test::frischerOrdner("zugang-rund") / "zugang.json";
  Zugangsstand leer{zeit, {}};
  leer.schreibe(pfad);
  EXPECT_EQ(Zugangsstand::lies(pfad), leer);
  // The fraction is cut, not rounded: 09:41:30.5 is written as 09:41:30 and so reads back as
  // `zeit`.
  Zugangsstand bruch{zeit + 500ms, {"/Volumes/Ä"}};
  bruch.schreibe(pfad);
  EXPECT_EQ(Zugangsstand::lies(pfad), (Zugangsstand{zeit, {"/Volumes/Ä"}}));
}

TEST(Zugangsstand, LesenOhneErgebnis) {
  auto ordner = mavo::test::frischerOrdner("zugang-lesen");
  EXPECT_FALSE(Zugangsstand::lies(ordner / "fehlt.json"));
  EXPECT_FALSE(Zugangsstand::lies(ordner));  // a folder
  // Besides broken text: a number as time, a missing list, a fraction of a second, a list entry
  // that is no string, a year past the clock's range (64 bits of nanoseconds end in 2262), and an
  // array in place of the object.
  const char* inhalte[] = {
      "",
      "kein json",
      R"({"gesperrt":[],"zeit":123})",
      R"({"zeit":"2026-12-13T09:41:30Z"})",
      R"({"gesperrt":[],"zeit":"2026-12-13T09:41:30.5Z"})",
      R"({"gesperrt":[1],"zeit":"2026-12-13T09:41:30Z"})",
      R"({"gesperrt":[],"zeit":"9999-12-13T09:41:30Z"})",
      R"([])",
  };
  for (const char* inhalt : inhalte) {
    mavo::test::schreibeDatei(ordner / "z.json", inhalt);
    EXPECT_FALSE(Zugangsstand::lies(ordner / "z.json")) << inhalt;
  }
  // 10:41:30 at +01:00 is the same instant as `zeit`. The order of keys does not matter, and an
  // unknown key is ignored.
  mavo::test::schreibeDatei(ordner / "z.json",
                            R"({"zeit":"2026-12-13T10:41:30+01:00","gesperrt":["/x"],"neu":1})");
  EXPECT_EQ(Zugangsstand::lies(ordner / "z.json"), (Zugangsstand{zeit, {"/x"}}));
}

TEST(Zugangsstand, SchreibenOhneOrdnerOderRechte) {
  auto ordner = mavo::test::frischerOrdner("zugang-schreiben");
  Zugangsstand z{zeit, {"/a"}};
  // A missing folder is not created and nothing is thrown.
  z.schreibe(ordner / "MavoPro" / "zugang.json");
  EXPECT_FALSE(fs::exists(ordner / "MavoPro"));
  // A failed write leaves the previous file as it was.
  auto pfad = ordner / "zugang.json";
  // Differs from `z` in both time and list, so reading back shows which of the two is in the file.
  Zugangsstand alt{zeit - 60s, {}};
  alt.schreibe(pfad);
  // Without write permission on the folder no file can be created or renamed in it, though the
  // existing file itself stays writable.
  fs::permissions(ordner, fs::perms::owner_read | fs::perms::owner_exec);
  // Must be asked while the permission is withdrawn; after the restore below it would always
  // report access.
  const bool gesperrt = ::access(ordner.c_str(), W_OK) != 0;  // root writes anyway
  z.schreibe(pfad);
  fs::permissions(ordner, fs::perms::owner_all);
  if (gesperrt) {
    EXPECT_EQ(Zugangsstand::lies(pfad), alt);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);
  // A rename that fails (the target is a folder with content) leaves no temporary file behind.
  fs::create_directories(ordner / "belegt" / "inhalt");
  z.schreibe(ordner / "belegt");
  EXPECT_TRUE(fs::is_directory(ordner / "belegt" / "inhalt"));
  // The two entries are zugang.json and "belegt".
  EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 2);
}

TEST(Zugangsstand, Frische) {
  struct Fall {
    std::chrono::nanoseconds alter;
    double hoechstens;
    bool frisch;
  } faelle[] = {
      {120s, 120, true}, {120500ms, 120, false},    {-10s, 120, true},
      {0s, 0, true},     {1ns, 0, false},           {119s, 120, true},
      {24h, 120, false}, {1s, std::nan(""), false}, {1s, HUGE_VAL, true},
  };
  for (const auto& f : faelle) {
    Zugangsstand z{zeit, {}};
    EXPECT_EQ(z.istFrisch(zeit + f.alter, f.hoechstens), f.frisch) << f.alter.count() << " " << f.hoechstens;
  }
  // Dates at opposite ends of the clock's range do not overflow.
  Zugangsstand uralt{Date::min(), {}};
  // The true difference is 2^64 - 1 ticks; wrapped to 64 bits it would be -1, which would pass for
  // fresh.
  EXPECT_FALSE(uralt.istFrisch(Date::max(), 120));
  Zugangsstand zukunft{Date::max(), {}};
  EXPECT_TRUE(zukunft.istFrisch(Date::min(), 120));
}

TEST(Zugangsstand, Ort) {
  const char* vorher = std::getenv("XDG_DATA_HOME");
  // Copied, because the setenv calls below may invalidate the pointer from getenv.
  std::optional<std::string> gemerkt = vorher ? std::optional<std::string>(vorher) : std::nullopt;
  ::setenv("XDG_DATA_HOME", "/tmp/daten", 1);
  EXPECT_EQ(Zugangsstand::ort(), fs::path("/tmp/daten/MavoPro/zugang.json"));
  // A relative value is ignored, as the base-directory rules say.
  ::setenv("XDG_DATA_HOME", "relativ", 1);
  if (const char* heim = std::getenv("HOME")) {
    EXPECT_EQ(Zugangsstand::ort(), fs::path(heim) / ".local/share/MavoPro/zugang.json");
  }
  // An unset variable must become unset again, not empty. The checks above are EXPECTs, which
  // carry on after a failure, so this is reached and later tests in the process see the old value.
  if (gemerkt)
    ::setenv("XDG_DATA_HOME", gemerkt->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}
