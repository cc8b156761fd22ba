// Tests of the settings store: typed values, persistence, damaged files, crashes mid-write, threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "support/Hilfen.hpp"

namespace mavo::plattform {
namespace {

TEST(Voreinstellungen, TypisierteWerteUeberdauernEinNeuesOeffnen) {
  auto datei = test::frischerOrdner("vor") / "MavoPro" / "defaults.json";
  {
    Voreinstellungen v(datei);
    EXPECT_FALSE(v.text("appearance"));
    v.setzeText("appearance", "dark");
    v.setzeZahl("massstab", 1.25);
    v.setzeWahrheitswert("autoplayNext", false);
    v.setzeDaten("shelfPreferences", std::string("{\"a\":1}\0\xff", 9));
    v.setzeText("de.tarnbek.mavo.aktiveQuelle", "vorfuehrung");
    v.entferne("de.tarnbek.mavo.aktiveQuelle");
  }
  Voreinstellungen v(datei);
  EXPECT_EQ(v.text("appearance"), "dark");
  EXPECT_EQ(v.zahl("massstab"), 1.25);
  EXPECT_EQ(v.wahrheitswert("autoplayNext"), false);
  EXPECT_EQ(v.daten("shelfPreferences"), std::string("{\"a\":1}\0\xff", 9));
  EXPECT_FALSE(v.enthaelt("de.tarnbek.mavo.aktiveQuelle"));
  // A value of another type reads as absent.
  EXPECT_FALSE(v.zahl("appearance"));
  EXPECT_FALSE(v.text("massstab"));
  EXPECT_FALSE(v.daten("appearance"));
}

TEST(Voreinstellungen, NichtEndlicheZahlBleibtDraussen) {
  auto datei = test::frischerOrdner("vor") / "defaults.json";
  Voreinstellungen v(datei);
  v.setzeZahl("massstab", 2.0);
  v.setzeZahl("massstab", std::nan(""));
  EXPECT_EQ(v.zahl("massstab"), 2.0);
}

TEST(Voreinstellungen, BeschaedigteDateiWirdBeiseitegelegt) {
  auto ordner = test::frischerOrdner("vor");
  auto datei = ordner / "defaults.json";
  test::schreibeDatei(datei, "{\"appearance\": \"dark\"");
  Voreinstellungen v(datei);
  EXPECT_FALSE(v.enthaelt("appearance"));
  ASSERT_TRUE(v.beiseitegelegt());
  EXPECT_EQ(*v.beiseitegelegt(), ordner / "defaults.json.beschaedigt");
  EXPECT_EQ(test::liesDatei(ordner / "defaults.json.beschaedigt"), "{\"appearance\": \"dark\"");

  v.setzeText("appearance", "light");
  EXPECT_EQ(test::liesDatei(ordner / "defaults.json.beschaedigt"), "{\"appearance\": \"dark\"");
  EXPECT_EQ(Voreinstellungen(datei).text("appearance"), "light");

  // A second damaged file does not replace the first one kept aside.
  test::schreibeDatei(datei, "[1, 2]");
  Voreinstellungen w(datei);
  EXPECT_EQ(*w.beiseitegelegt(), ordner / "defaults.json.beschaedigt-1");
  EXPECT_EQ(test::liesDatei(ordner / "defaults.json.beschaedigt"), "{\"appearance\": \"dark\"");
}

TEST(Voreinstellungen, BeobachterHoertNurEchteAenderungen) {
  Voreinstellungen v(test::frischerOrdner("vor") / "defaults.json");
  std::vector<std::string> gemeldet;
  auto kennung = v.beobachte([&](const std::string& s) { gemeldet.push_back(s); });
  v.setzeText("accentColor", "rot");
  v.setzeText("accentColor", "rot");
  v.entferne("gibtEsNicht");
  v.entferne("accentColor");
  v.beendeBeobachtung(kennung);
  v.setzeText("accentColor", "blau");
  EXPECT_EQ(gemeldet, (std::vector<std::string>{"accentColor", "accentColor"}));
}

TEST(Voreinstellungen, ZweiThreadsVerlierenKeinenSchluessel) {
  auto datei = test::frischerOrdner("vor") / "defaults.json";
  {
    Voreinstellungen v(datei);
    std::thread a([&] {
      for (int i = 0; i < 20; ++i) v.setzeZahl("a" + std::to_string(i), i);
    });
    std::thread b([&] {
      for (int i = 0; i < 20; ++i) v.setzeText("b" + std::to_string(i), std::to_string(i));
    });
    a.join();
    b.join();
  }
  Voreinstellungen v(datei);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(v.zahl("a" + std::to_string(i)), i);
    EXPECT_EQ(v.text("b" + std::to_string(i)), std::to_string(i));
  }
}

TEST(Voreinstellungen, SigkillMittenImSchreibenHinterlaesstAltOderNeu) {
  auto ordner = test::frischerOrdner("vor");
  auto datei = ordner / "defaults.json";
  // Large values make each write take long enough to be cut in the middle.
  const std::string alt(200000, 'a');
  const std::string neu(200000, 'n');
  {
    Voreinstellungen v(datei);
    v.setzeText("wert", alt);
  }
  for (int runde = 0; runde < 6; ++runde) {
    pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      Voreinstellungen v(datei);
      for (std::uint64_t i = 0;; ++i) v.setzeText("wert", i % 2 ? alt : neu);
    }
    ::usleep(static_cast<useconds_t>(20000 + runde * 7000));
    ::kill(kind, SIGKILL);
    int status = 0;
    ::waitpid(kind, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto inhalt = nlohmann::json::parse(test::liesDatei(datei), nullptr, false);
    ASSERT_TRUE(inhalt.is_object()) << "Runde " << runde;
    auto wert = inhalt.value("wert", std::string());
    EXPECT_TRUE(wert == alt || wert == neu) << "Runde " << runde;
    EXPECT_EQ(Voreinstellungen(datei).beiseitegelegt(), std::nullopt);
  }
}

TEST(AtomaresSchreiben, ErsetztUndHinterlaesstKeineReste) {
  auto ordner = test::frischerOrdner("atomar");
  auto datei = ordner / "katalog.json";
  schreibeAtomar(datei, "eins");
  schreibeAtomar(datei, "zwei");
  EXPECT_EQ(test::liesDatei(datei), "zwei");
  int eintraege = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(ordner)) ++eintraege;
  EXPECT_EQ(eintraege, 1);
}

TEST(AtomaresSchreiben, StueckweiseGeschriebenOderBeiFehlerGarNicht) {
  auto ordner = test::frischerOrdner("atomar");
  auto datei = ordner / "segment.m4s";
  std::vector<std::string> stuecke{"ab", "", "cde", "f"};
  std::size_t i = 0;
  // An empty piece ends the content.
  schreibeAtomar(datei, [&]() -> std::string_view {
    return i < stuecke.size() ? std::string_view(stuecke[i++]) : std::string_view();
  });
  EXPECT_EQ(test::liesDatei(datei), "ab");
  stuecke = {"ab", "cde", "f"};
  i = 0;
  schreibeAtomar(datei, [&]() -> std::string_view {
    return i < stuecke.size() ? std::string_view(stuecke[i++]) : std::string_view();
  });
  EXPECT_EQ(test::liesDatei(datei), "abcdef");
  // A source that fails midway leaves the old file and no temporary one.
  i = 0;
  EXPECT_THROW(schreibeAtomar(datei,
                              [&]() -> std::string_view {
                                if (i == 2) throw std::runtime_error("Lesefehler");
                                return stuecke[i++];
                              }),
               std::runtime_error);
  EXPECT_EQ(test::liesDatei(datei), "abcdef");
  int eintraege = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(ordner)) ++eintraege;
  EXPECT_EQ(eintraege, 1);
}

TEST(AtomaresSchreiben, DiePruefungDerKopieEntscheidetObSieDasZielErsetzt) {
  auto ordner = test::frischerOrdner("atomar");
  auto datei = ordner / "mavo-server";
  schreibeAtomar(datei, "alt");
  // What the check reads is what was written, from the start, whatever the descriptor's offset.
  auto lies = [](int fd) {
    std::string inhalt(16, '\0');
    const auto n = ::pread(fd, inhalt.data(), inhalt.size(), 0);
    inhalt.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return inhalt;
  };
  auto einmal = [](std::string_view text) {
    return [text, gegeben = false]() mutable -> std::string_view {
      if (gegeben) return {};
      gegeben = true;
      return text;
    };
  };
  std::string gesehen;
  EXPECT_THROW(schreibeAtomar(datei, einmal("neu"), 0755, true,
                              [&](int fd) {
                                gesehen = lies(fd);
                                throw std::runtime_error("passt nicht");
                              }),
               std::runtime_error);
  EXPECT_EQ(gesehen, "neu");
  EXPECT_EQ(test::liesDatei(datei), "alt");
  int eintraege = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(ordner)) ++eintraege;
  EXPECT_EQ(eintraege, 1);

  schreibeAtomar(datei, einmal("neu"), 0755, true, [&](int fd) { gesehen = lies(fd) + "!"; });
  EXPECT_EQ(gesehen, "neu!");
  EXPECT_EQ(test::liesDatei(datei), "neu");
}

TEST(AtomaresSchreiben, FehlenderOrdnerGibtDateiFehler) {
  auto datei = test::frischerOrdner("atomar") / "fehlt" / "x.json";
  try {
    schreibeAtomar(datei, "x");
    FAIL() << "kein Fehler";
  } catch (const DateiFehler& f) {
    EXPECT_EQ(f.art(), DateiFehlerArt::anlegen);
  }
}

// Whether any temporary file of ours is left in `ordner`.
std::vector<std::string> temporaereDateien(const std::filesystem::path& ordner) {
  std::vector<std::string> aus;
  for (const auto& e : std::filesystem::directory_iterator(ordner))
    if (istTemporaereDatei(e.path().filename().string())) aus.push_back(e.path().filename().string());
  return aus;
}

// A process that runs `arbeit` and exits; its id, for waiting or killing.
template <class Arbeit>
pid_t kind(Arbeit arbeit) {
  pid_t pid = ::fork();
  if (pid == 0) {
    arbeit();
    ::_exit(0);
  }
  return pid;
}

int warteAuf(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(AtomaresSchreiben, ResteToterSchreiberVerschwindenBeimNaechstenSchreiben) {
  auto ordner = test::frischerOrdner("atomar-reste");
  // A writer that is gone, one that is alive but stale, this process's own fresh one and a stranger's file.
  const pid_t tot = kind([] {});
  warteAuf(tot);
  struct stat st {};
  ::stat("/proc/self/ns/pid", &st);
  const std::string raum = std::to_string(st.st_ino);
  const std::string vomToten = ".katalog.json.mavotmp-" + raum + "-" + std::to_string(tot) + "-0-1";
  const std::string alt = ".stand.json.mavotmp-" + raum + "-1-3-2";
  const std::string eigen = ".katalog.json.mavotmp-" + raum + "-" + std::to_string(::getpid()) + "-9-3";
  for (const auto& name : {vomToten, alt, eigen, std::string(".fremd.tmp-123")})
    test::schreibeDatei(ordner / name, "halb");
  const auto vorZweiMinuten = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  std::filesystem::last_write_time(ordner / alt, vorZweiMinuten);
  EXPECT_TRUE(istTemporaereDatei(vomToten));
  EXPECT_FALSE(istTemporaereDatei(".fremd.tmp-123"));

  schreibeAtomar(ordner / "katalog.json", "{}");
  EXPECT_EQ(temporaereDateien(ordner), std::vector<std::string>{eigen});
  EXPECT_TRUE(std::filesystem::exists(ordner / ".fremd.tmp-123"));
}

TEST(Voreinstellungen, NachDreihundertAbbruechenBleibtKeinRest) {
  auto ordner = test::frischerOrdner("vor-abbrueche");
  auto datei = ordner / "defaults.json";
  const std::string gross(100000, 'x');
  warteAuf(kind([&] { Voreinstellungen(datei).setzeText("wert", gross); }));
  for (int runde = 0; runde < 300; ++runde) {
    const pid_t pid = kind([&] {
      Voreinstellungen v(datei);
      for (int i = 0;; ++i) v.setzeText("wert", gross + std::to_string(i));
    });
    ::usleep(static_cast<useconds_t>(2000 + (runde * 733) % 12000));
    ::kill(pid, SIGKILL);
    warteAuf(pid);
  }
  // This process has not written here yet: its first write clears up after the killed ones.
  Voreinstellungen v(datei);
  v.setzeText("zuletzt", "ja");
  EXPECT_EQ(temporaereDateien(ordner), std::vector<std::string>{});
  EXPECT_EQ(Voreinstellungen(datei).text("zuletzt"), "ja");
}

TEST(Voreinstellungen, ZweiProzesseBehaltenAlleSchluessel) {
  auto datei = test::frischerOrdner("vor-prozesse") / "MavoPro" / "defaults.json";
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> kinder;
  for (const char* vorsilbe : {"a", "b"}) {
    kinder.push_back(kind([&, vorsilbe] {
      // Both open the (empty) store before either writes, then they write at the same time.
      Voreinstellungen v(datei);
      char zeichen;
      if (::read(start[0], &zeichen, 1) != 1) ::_exit(2);
      for (int i = 0; i < 50; ++i) v.setzeText(vorsilbe + std::to_string(i), std::to_string(i));
    }));
  }
  ::usleep(50000);
  ASSERT_EQ(::write(start[1], "xx", 2), 2);
  for (auto pid : kinder) EXPECT_EQ(warteAuf(pid), 0);
  ::close(start[0]);
  ::close(start[1]);

  Voreinstellungen v(datei);
  for (const char* vorsilbe : {"a", "b"})
    for (int i = 0; i < 50; ++i)
      EXPECT_EQ(v.text(vorsilbe + std::to_string(i)), std::to_string(i)) << vorsilbe << i;
}

TEST(Voreinstellungen, SiehtSchluesselEinesAnderenProzessesNachDemSchreiben) {
  auto datei = test::frischerOrdner("vor-sicht") / "defaults.json";
  Voreinstellungen v(datei);
  v.setzeText("eigen", "1");
  warteAuf(kind([&] { Voreinstellungen(datei).setzeText("fremd", "2"); }));
  v.setzeText("eigen", "3");
  EXPECT_EQ(v.text("fremd"), "2");
  EXPECT_EQ(Voreinstellungen(datei).text("eigen"), "3");
}

}  // namespace
}  // namespace mavo::plattform
