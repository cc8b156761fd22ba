// The files others may have written, read back: numbers beyond every range in katalog.json, stand.json, the
// settings file and the stored source list end in the readers' fallbacks; a catalogue save killed midway
// leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Quellenliste.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;

// Paths for one test's catalogue files under its own root folder. It creates no folders below that
// root, so a test that writes these files itself must create their parents first.
struct Orte {
  fs::path wurzel;
  explicit Orte(const std::string& name) : wurzel(mavo::test::frischerOrdner(name)) {}
  plattform::Umgebung umgebung() const {
    // Captures the root as a string by value, so the returned function stays usable without this
    // object. Every variable but these two reads as unset.
    return [w = wurzel.string()](const std::string& n) -> std::optional<std::string> {
      if (n == "XDG_CACHE_HOME") return w + "/cache";
      if (n == "XDG_DATA_HOME") return w + "/daten";
      return std::nullopt;
    };
  }
  // The folder "e" is the name the tests pass to Geraetekatalog; both have to match.
  fs::path katalog() const { return wurzel / "cache/mavo-katalog/e/katalog.json"; }
  fs::path stand() const { return wurzel / "daten/mavo-katalog/e/stand.json"; }
};

// Has neither braces nor a trailing comma: the test puts "{" before it and ",erfasstAm" after it,
// which leaves the number as the only unusual value.
const std::string leererInhalt =
    R"("items":[],"facts":{"series":{},"movies":{}},"filme":{},"serien":{},"genreMitglieder":{},)"
    R"("serienKennungen":{},"filmKennungen":{},"quellenPfade":{})";

TEST(GespeicherteDateien, ZahlenAusserhalbJedesBereichs) {
  for (const std::string zahl : {"1e999", "-1e999", "18446744073709551616"}) {
    SCOPED_TRACE(zahl);
    // 18446744073709551616 is 2^64, one more than a 64-bit unsigned integer holds but still finite
    // as a double; 1e999 is beyond double too.
    const bool endlich = zahl == "18446744073709551616";
    Orte orte("zahlen");
    fs::create_directories(orte.katalog().parent_path());
    fs::create_directories(orte.stand().parent_path());
    mavo::test::schreibeDatei(orte.katalog(), "{" + leererInhalt + R"(,"erfasstAm":)" + zahl + "}");
    mavo::test::schreibeDatei(orte.stand(),
                              R"({"ab":{"position":)" + zahl + R"(,"duration":9,"aktualisiert":0}})");
    std::optional<Geraetekatalog> k;
    ASSERT_NO_THROW(k.emplace("e", orte.umgebung()));
    EXPECT_EQ(k->istErfasst(), endlich);
    EXPECT_EQ(k->staende().size(), endlich ? 1u : 0u);

    const auto einstellungen = orte.wurzel / "defaults.json";
    mavo::test::schreibeDatei(einstellungen, R"({"massstab":)" + zahl + "}");
    std::optional<plattform::Voreinstellungen> v;
    ASSERT_NO_THROW(v.emplace(einstellungen));
    EXPECT_EQ(v->zahl("massstab").has_value(), endlich);
    // Only a number too large for a double gets the whole settings file set aside; 2^64 leaves it
    // in place.
    EXPECT_EQ(v->beiseitegelegt().has_value(), !endlich);

    v->setzeDaten(std::string(Quellenliste::schluessel),
                  R"([{"id":)" + zahl +
                      R"(,"art":"webdav","name":"","adresse":"","pfad":"","benutzer":"","domaene":""}])");
    std::optional<Quellenliste> liste;
    ASSERT_NO_THROW(liste.emplace(*v));
    // Here the finite 2^64 gets no exception: as an id it drops the entry like the other two.
    EXPECT_TRUE(liste->eintraege().empty());
  }
}

model::MediaItem item(int i) {
  model::MediaItem m;
  // 64 characters, the last one a digit: items 3 and 13 share an ID and differ in path and size.
  m.id = model::MediaID(std::string(63, 'a') + std::to_string(i % 10));
  m.relativePath = "Filme/Film " + std::to_string(i) + ".mkv";
  m.volumeName = "nas";
  m.fileSize = i;
  return m;
}

TEST(GespeicherteDateien, NachFuenfzigAbgebrochenenKatalogenBleibtKeinRest) {
  Orte orte("katalog-abbrueche");
  Geraetekatalog::Inhalt gross;
  for (int i = 0; i < 3000; ++i) gross.items.push_back(item(i));
  // The delay before the kill runs from 5 ms to just under 25 ms (round 0: 5000 µs, round 1: 6733
  // µs, round 12: 5796 µs), so the kills fall at varied points of the saving.
  for (int runde = 0; runde < 50; ++runde) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Geraetekatalog k("e", orte.umgebung());
      // Never ends by itself, so the child cannot run on into the rest of the test; only SIGKILL
      // stops it.
      for (;;) k.setzeInhalt(gross);
    }
    ::usleep(static_cast<useconds_t>(5000 + (runde * 1733) % 20000));
    ::kill(pid, SIGKILL);
    // Waiting for the child's end means no killed writer is still active when the next round or
    // the final check starts.
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  // This process has not written there yet: its first save clears up after the killed ones.
  Geraetekatalog k("e", orte.umgebung());
  k.setzeInhalt(gross);
  for (const auto& e : fs::directory_iterator(orte.katalog().parent_path()))
    EXPECT_FALSE(plattform::istTemporaereDatei(e.path().filename().string())) << e.path();
  // A second object has to read the saved file, not the memory of k; all 3000 items count despite
  // their repeated IDs.
  EXPECT_EQ(Geraetekatalog("e", orte.umgebung()).inhalt().items.size(), 3000u);
}

}  // namespace
}  // namespace mavo::quellen
