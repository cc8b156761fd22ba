// Tests of the settings store: typed values, persistence, damaged files, crashes mid-write, threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "support/Hilfen.hpp"
#include "support/Temporaerwache.hpp"
#include "support/Warten.hpp"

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

mode_t modus(const std::filesystem::path& pfad) {
  struct stat st {};
  return ::lstat(pfad.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Folders made for the user's files are 0700, whatever the umask; the program's own folders are corrected
// where an earlier version made them 0755, the shared ones above them keep their mode.
TEST(Orte, PrivateOrdner) {
  struct Fall {
    const char* was;
    const char* vorher;  // folders below the root that exist beforehand, each 0755
    const char* ordner;
    int eigeneEbenen;
    std::vector<std::pair<const char*, mode_t>> danach;
  };
  const std::vector<Fall> faelle = {
      {"neu unter einem geteilten", "basis", "basis/MavoPro", 1, {{"basis", 0755}, {"basis/MavoPro", 0700}}},
      {"alles neu", "", "a/b/c", 1, {{"a", 0700}, {"a/b", 0700}, {"a/b/c", 0700}}},
      {"eigener berichtigt", "basis/MavoPro", "basis/MavoPro", 1, {{"basis", 0755}, {"basis/MavoPro", 0700}}},
      {"zwei eigene",
       "basis/mavo-katalog/e",
       "basis/mavo-katalog/e/artwork",
       3,
       {{"basis", 0755},
        {"basis/mavo-katalog", 0700},
        {"basis/mavo-katalog/e", 0700},
        {"basis/mavo-katalog/e/artwork", 0700}}},
      {"geteilter bleibt",
       "basis/systemd/user",
       "basis/systemd/user",
       0,
       {{"basis/systemd", 0755}, {"basis/systemd/user", 0755}}},
  };
  // Not even a umask of 0 opens them.
  const mode_t alt = ::umask(0);
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    const auto wurzel = test::frischerOrdner("orte-privat");
    if (*f.vorher) {
      std::filesystem::create_directories(wurzel / f.vorher);
      for (auto o = wurzel / f.vorher; o != wurzel; o = o.parent_path()) ::chmod(o.c_str(), 0755);
    }
    EXPECT_FALSE(legePrivatenOrdnerAn(wurzel / f.ordner, f.eigeneEbenen));
    for (const auto& [pfad, erwartet] : f.danach) EXPECT_EQ(modus(wurzel / pfad), erwartet) << pfad;
  }
  ::umask(alt);

  // A file in the way; a link in the program's own place is followed, its target left as it is.
  const auto wurzel = test::frischerOrdner("orte-privat");
  test::schreibeDatei(wurzel / "datei", "x");
  EXPECT_EQ(legePrivatenOrdnerAn(wurzel / "datei" / "MavoPro", 1), std::errc::not_a_directory);
  std::filesystem::create_directories(wurzel / "ziel");
  ::chmod((wurzel / "ziel").c_str(), 0755);
  std::filesystem::create_directory_symlink(wurzel / "ziel", wurzel / "verweis");
  EXPECT_FALSE(legePrivatenOrdnerAn(wurzel / "verweis", 1));
  EXPECT_EQ(modus(wurzel / "ziel"), 0755u);
}

std::string verweigerung(const std::filesystem::path& ordner) {
  return "Der Ordner „" + ordner.string() +
         "“ gehört einem anderen Benutzer. Darin wird nichts gelesen oder gespeichert.";
}

// A folder of the program's own that another user made in a folder everyone may write to, or a link there
// that another user made or that leads to another user's folder: refused, for reading and writing alike,
// and nothing is made in it or changed on it. The shared folders above stay usable.
TEST(Orte, FremdeEigeneOrdnerWerdenVerweigert) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Ordner eines anderen Benutzers legt nur root an");
  namespace fs = std::filesystem;
  struct Fall {
    const char* was;
    std::function<void(const fs::path& geteilt, const fs::path& heim)> lege;
    const char* ordner;  // below the shared folder
    int eigeneEbenen;
    const char* verweigert;  // the folder named in the refusal; none when accepted
  };
  const std::vector<Fall> faelle = {
      {"fremder Ordner", [](auto& g, auto&) { test::legeFremdenOrdnerAn(g / "MavoPro"); }, "MavoPro", 1,
       "MavoPro"},
      {"fremder Ordner, tiefer gefragt", [](auto& g, auto&) { test::legeFremdenOrdnerAn(g / "MavoPro"); },
       "MavoPro/bin", 2, "MavoPro"},
      {"fremder Verweis auf einen Ordner des Benutzers",
       [](auto& g, auto& h) { test::legeFremdenVerweisAn(h / "echt", g / "MavoPro"); }, "MavoPro", 1,
       "MavoPro"},
      {"fremder Verweis auf einen fremden Ordner",
       [](auto& g, auto&) {
         test::legeFremdenOrdnerAn(g / "dort");
         test::legeFremdenVerweisAn(g / "dort", g / "MavoPro");
       },
       "MavoPro", 1, "MavoPro"},
      {"eigener Verweis auf einen fremden Ordner",
       [](auto& g, auto&) {
         test::legeFremdenOrdnerAn(g / "dort");
         fs::create_directory_symlink(g / "dort", g / "MavoPro");
       },
       "MavoPro", 1, "MavoPro"},
      {"fremder Ordner im Katalog",
       [](auto& g, auto&) {
         fs::create_directory(g / "mavo-katalog");
         test::legeFremdenOrdnerAn(g / "mavo-katalog" / "e");
       },
       "mavo-katalog/e/artwork", 3, "mavo-katalog/e"},
      {"eigener Verweis auf einen eigenen Ordner",
       [](auto& g, auto& h) { fs::create_directory_symlink(h / "echt", g / "MavoPro"); }, "MavoPro", 1,
       nullptr},
      {"fremder geteilter Ordner darüber", [](auto& g, auto&) { test::legeFremdenOrdnerAn(g / "basis"); },
       "basis/MavoPro", 1, nullptr},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    const auto wurzel = test::frischerOrdner("orte-fremd");
    const auto geteilt = wurzel / "geteilt", heim = wurzel / "heim";
    test::legeGeteiltenOrdnerAn(geteilt);
    fs::create_directories(heim / "echt");
    const auto echtModus = modus(heim / "echt");
    f.lege(geteilt, heim);
    const auto ordner = geteilt / f.ordner;
    if (!f.verweigert) {
      EXPECT_NO_THROW(pruefeEigeneOrdner(ordner, f.eigeneEbenen));
      EXPECT_FALSE(legePrivatenOrdnerAn(ordner, f.eigeneEbenen));
      EXPECT_TRUE(fs::is_directory(ordner));
      continue;
    }
    const auto verweigert = geteilt / f.verweigert;
    struct stat vorher {};
    ASSERT_EQ(::lstat(verweigert.c_str(), &vorher), 0);
    for (int schreibend = 0; schreibend < 2; ++schreibend) {
      try {
        if (schreibend)
          legePrivatenOrdnerAn(ordner, f.eigeneEbenen);
        else
          pruefeEigeneOrdner(ordner, f.eigeneEbenen);
        ADD_FAILURE() << (schreibend ? "angelegt" : "geprüft") << " ohne Verweigerung";
      } catch (const FremderOrdner& e) {
        EXPECT_EQ(e.ordner(), verweigert);
        EXPECT_EQ(e.what(), verweigerung(verweigert));
      }
    }
    // Nothing made in it, its mode and owner as they were, and the user's folder a link led to untouched.
    struct stat nachher {};
    ASSERT_EQ(::lstat(verweigert.c_str(), &nachher), 0);
    EXPECT_EQ(nachher.st_mode, vorher.st_mode);
    EXPECT_EQ(nachher.st_uid, vorher.st_uid);
    if (ordner != verweigert) EXPECT_FALSE(fs::exists(fs::symlink_status(ordner)));
    EXPECT_TRUE(fs::is_empty(heim / "echt"));
    EXPECT_EQ(modus(heim / "echt"), echtModus);
  }
}

// A folder of its own that the user left without even the right to read it is still set to 0700 (run as
// another user where the test is root, whom no mode stops).
TEST(Orte, EigenerOrdnerOhneLeserechtWirdBerichtigt) {
  const auto geteilt = test::frischerOrdner("orte-ohne-lesen") / "geteilt";
  test::legeGeteiltenOrdnerAn(geteilt);
  const auto ordner = geteilt / "MavoPro";
  const auto pruefe = [&]() -> int {
    if (::mkdir(ordner.c_str(), 0300) != 0 || ::chmod(ordner.c_str(), 0300) != 0) return 1;
    if (legePrivatenOrdnerAn(ordner / "bin", 2)) return 2;
    return modus(ordner) == 0700 && modus(ordner / "bin") == 0700 ? 0 : 3;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(pruefe(), 0);
    return;
  }
  const pid_t kind = ::fork();
  if (kind == 0) {
    if (::setgid(test::andererBenutzer) != 0 || ::setuid(test::andererBenutzer) != 0) ::_exit(9);
    ::_exit(pruefe());
  }
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Another user's settings folder in a folder everyone may write to, with a link in it to a settings file of
// the user's: nothing is read through it, nothing written into it (a temporary file of a dead writer there
// stays as well), and the values set hold for this run only. Also when the folder appears after opening.
TEST(Voreinstellungen, FremderOrdnerWirdWederGelesenNochBeschrieben) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Ordner eines anderen Benutzers legt nur root an");
  namespace fs = std::filesystem;
  const auto wurzel = test::frischerOrdner("vor-fremd");
  const auto geteilt = wurzel / "geteilt", ordner = geteilt / "MavoPro", datei = ordner / "defaults.json";
  test::legeGeteiltenOrdnerAn(geteilt);
  test::schreibeDatei(wurzel / "eigen.json", "{\"appearance\": \"dark\"}");
  test::legeFremdenOrdnerAn(ordner);
  test::legeFremdenVerweisAn(wurzel / "eigen.json", datei);
  struct stat ns {};
  ASSERT_EQ(::stat("/proc/self/ns/pid", &ns), 0);
  const pid_t tot = ::fork();
  if (tot == 0) ::_exit(0);
  ::waitpid(tot, nullptr, 0);
  const auto rest =
      ordner / (".defaults.json.mavotmp-" + std::to_string(ns.st_ino) + "-" + std::to_string(tot) + "-0-1");
  test::schreibeDatei(rest, "{\"halb");
  const auto inhalt = [&] {
    std::vector<std::string> namen;
    for (const auto& e : fs::directory_iterator(ordner)) namen.push_back(e.path().filename().string());
    std::sort(namen.begin(), namen.end());
    return namen;
  };
  const auto vorher = inhalt();
  {
    Voreinstellungen v(datei);
    EXPECT_FALSE(v.text("appearance"));
    EXPECT_EQ(v.verweigert(), verweigerung(ordner));
    v.setzeText("appearance", "light");
    v.setzeText("zuletzt", "x", Voreinstellungen::Schreiben::spaeter);
    EXPECT_EQ(v.text("appearance"), "light");
  }
  EXPECT_EQ(inhalt(), vorher);
  EXPECT_TRUE(fs::is_symlink(datei));
  EXPECT_EQ(test::liesDatei(wurzel / "eigen.json"), "{\"appearance\": \"dark\"}");
  EXPECT_EQ(modus(ordner), 0777u);

  // Made by another user while the store is open.
  const auto spaeter = geteilt / "Spaeter" / "defaults.json";
  Voreinstellungen v(spaeter);
  EXPECT_FALSE(v.verweigert());
  test::legeFremdenOrdnerAn(spaeter.parent_path());
  v.setzeText("appearance", "light");
  EXPECT_EQ(v.verweigert(), verweigerung(spaeter.parent_path()));
  EXPECT_TRUE(fs::is_empty(spaeter.parent_path()));
  EXPECT_EQ(v.text("appearance"), "light");
}

// A damaged settings file that is a link: the link is kept aside, and the file it leads to keeps its mode.
TEST(Voreinstellungen, BeschaedigterVerweisWirdNichtVerfolgt) {
  namespace fs = std::filesystem;
  const auto wurzel = test::frischerOrdner("vor-verweis");
  const auto datei = wurzel / "MavoPro" / "defaults.json", ziel = wurzel / "anderswo.json";
  fs::create_directories(datei.parent_path());
  test::schreibeDatei(ziel, "{kaputt");
  ::chmod(ziel.c_str(), 0644);
  fs::create_symlink(ziel, datei);
  Voreinstellungen v(datei);
  ASSERT_EQ(v.beiseitegelegt(), datei.parent_path() / "defaults.json.beschaedigt");
  EXPECT_TRUE(fs::is_symlink(*v.beiseitegelegt()));
  EXPECT_EQ(modus(ziel), 0644u);
  EXPECT_EQ(test::liesDatei(ziel), "{kaputt");
  v.setzeText("appearance", "light");
  EXPECT_FALSE(fs::is_symlink(datei));
  EXPECT_EQ(modus(datei), 0600u);
}

// The settings are the user's: the file 0600 in a folder of 0700, also when an earlier version left both
// open to everyone; a damaged file kept aside is no more readable than the new one.
TEST(Voreinstellungen, NurFuerDenBenutzer) {
  const auto ordner = test::frischerOrdner("vor") / "MavoPro";
  const auto datei = ordner / "defaults.json";
  std::filesystem::create_directories(ordner);
  ::chmod(ordner.c_str(), 0755);
  test::schreibeDatei(datei, "{\"appearance\": \"dark\"");
  ::chmod(datei.c_str(), 0644);
  {
    Voreinstellungen v(datei);
    v.setzeText("appearance", "light");
  }
  EXPECT_EQ(modus(datei), 0600u);
  EXPECT_EQ(modus(ordner), 0700u);
  EXPECT_EQ(modus(ordner / "defaults.json.beschaedigt"), 0600u);
  EXPECT_EQ(Voreinstellungen(datei).text("appearance"), "light");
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

TEST(AtomaresSchreiben, ErstDieGepruefteDateiBekommtIhrenModus) {
  struct Fall {
    mode_t modus;
    bool genau;
    mode_t maske;
    mode_t erwartet;
  };
  const Fall faelle[] = {
      {0755, true, 022, 0755},  {0755, true, 077, 0755},  {0666, false, 022, 0644},
      {0666, false, 077, 0600}, {0600, false, 022, 0600}, {0644, true, 0, 0644},
  };
  auto ordner = test::frischerOrdner("atomar-modus");
  for (const auto& f : faelle) {
    SCOPED_TRACE(std::to_string(f.modus) + (f.genau ? " genau" : "") + " Maske " + std::to_string(f.maske));
    const mode_t alt = ::umask(f.maske);
    mode_t waehrendDerPruefung = 0;
    std::size_t n = 0;
    schreibeAtomar(
        ordner / "mavo-server",
        [&]() -> std::string_view {
          if (n == 3) return {};
          // While it is written, the file may be looked at by anyone: it is its owner's only.
          struct stat st {};
          for (const auto& e : std::filesystem::directory_iterator(ordner))
            if (istTemporaereDatei(e.path().filename().string()) && ::stat(e.path().c_str(), &st) == 0)
              EXPECT_EQ(st.st_mode & 07777, 0600u);
          ++n;
          return "teil";
        },
        f.modus, f.genau,
        [&](int fd) {
          struct stat st {};
          ASSERT_EQ(::fstat(fd, &st), 0);
          waehrendDerPruefung = st.st_mode & 07777;
        });
    ::umask(alt);
    EXPECT_EQ(waehrendDerPruefung, 0600u);
    struct stat st {};
    ASSERT_EQ(::stat((ordner / "mavo-server").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, f.erwartet);
    EXPECT_EQ(test::liesDatei(ordner / "mavo-server"), "teilteilteil");
  }
}

// Waits until a temporary file of ours in `ordner` holds the first piece; its path. The writer locks the
// file between creating it and writing, so only then is it known to hold its lock.
std::optional<std::filesystem::path> warteAufTemporaere(const std::filesystem::path& ordner) {
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < ende) {
    for (const auto& e : std::filesystem::directory_iterator(ordner)) {
      std::error_code f;
      if (istTemporaereDatei(e.path().filename().string()) && std::filesystem::file_size(e.path(), f) >= 2 && !f)
        return e.path();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

TEST(AtomaresSchreiben, BeimOeffnenGehenNurDieDateienToterSchreiber) {
  // A writer that stops after its first piece until it is told to go on: in another process, or on a thread
  // of this one. Its file, unchanged for two minutes, stays as long as it lives; once it is killed, the
  // next cleanup takes the file at once.
  enum class Wo { kind, faden };
  for (const Wo wo : {Wo::kind, Wo::faden}) {
    SCOPED_TRACE(wo == Wo::kind ? "anderer Prozess" : "eigener Faden");
    auto ordner = test::frischerOrdner("atomar-lebend");
    int weiter[2];
    ASSERT_EQ(::pipe(weiter), 0);
    auto schreibe = [&] {
      int teil = 0;
      schreibeAtomar(ordner / "katalog.json", [&]() -> std::string_view {
        if (teil == 1) {
          char c;
          if (::read(weiter[0], &c, 1) != 1) throw std::runtime_error("kein Weiter");
        }
        return teil++ < 2 ? std::string_view("{}") : std::string_view();
      });
    };
    pid_t pid = 0;
    std::thread faden;
    if (wo == Wo::kind) {
      pid = test::kindprozess(schreibe);
    } else {
      faden = std::thread(schreibe);
    }
    const auto temporaer = warteAufTemporaere(ordner);
    ASSERT_TRUE(temporaer);
    std::filesystem::last_write_time(*temporaer,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));
    raeumeAuf(ordner);
    EXPECT_TRUE(std::filesystem::exists(*temporaer));

    ASSERT_EQ(::write(weiter[1], "w", 1), 1);
    if (wo == Wo::kind) {
      EXPECT_EQ(warteAuf(pid), 0);
    } else {
      faden.join();
    }
    EXPECT_EQ(test::liesDatei(ordner / "katalog.json"), "{}{}");
    EXPECT_EQ(temporaereDateien(ordner), std::vector<std::string>{});

    if (wo == Wo::kind) {
      // Killed while it writes: its fresh file goes at the next cleanup, without a write.
      pid = test::kindprozess(schreibe);
      const auto verlassen = warteAufTemporaere(ordner);
      ASSERT_TRUE(verlassen);
      ::kill(pid, SIGKILL);
      warteAuf(pid);
      EXPECT_TRUE(std::filesystem::exists(*verlassen));
      raeumeAuf(ordner);
      EXPECT_EQ(temporaereDateien(ordner), std::vector<std::string>{});
      EXPECT_EQ(test::liesDatei(ordner / "katalog.json"), "{}{}");
    }
    ::close(weiter[0]);
    ::close(weiter[1]);
  }
}

TEST(Voreinstellungen, GetoeteteSchreiberHinterlassenNachDemNaechstenOeffnenNichts) {
  auto ordner = test::frischerOrdner("vor-getoetet") / "MavoPro";
  std::filesystem::create_directories(ordner);
  const auto datei = ordner / "defaults.json";
  const std::string gross(1 << 20, 'x');
  // How long one round of the writer's loop takes here, and the file's write in it: half of the kills fall
  // anywhere in two rounds, the others within a write once its temporary file has appeared.
  auto dauer = [](auto&& tu) {
    const auto anfang = std::chrono::steady_clock::now();
    tu();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - anfang);
  };
  Voreinstellungen(datei).setzeText("wert", gross + "0");
  const auto einmal = dauer([&] { Voreinstellungen(datei).setzeText("wert", gross + "0"); });
  const auto schreiben = dauer([&] { schreibeAtomar(ordner / "probe", gross, 0600); });
  std::filesystem::remove(ordner / "probe");
  auto nurFuerDenEigentuemer = [](const std::filesystem::path& pfad, int, const struct stat& st) {
    EXPECT_EQ(st.st_mode & 07777, 0600u) << pfad;
  };
  test::Zufallsfrist frist;
  std::size_t mitResten = 0;
  for (int runde = 0; runde < 30; ++runde) {
    SCOPED_TRACE("Runde " + std::to_string(runde) + ", Saat " + std::to_string(frist.saat));
    test::Temporaerwache wache({ordner});
    int bereit[2];
    ASSERT_EQ(::pipe(bereit), 0);
    const pid_t pid = test::kindprozess([&] {
      Voreinstellungen v(datei);
      if (::write(bereit[1], "b", 1) != 1) ::_exit(2);
      for (int i = 1;; ++i) v.setzeText("wert", gross + std::to_string(i));
    });
    char c;
    ASSERT_EQ(::read(bereit[0], &c, 1), 1);
    ::close(bereit[0]);
    ::close(bereit[1]);
    if (runde % 2 == 0) {
      wache.beobachteBis(std::chrono::steady_clock::now() + frist.bis(2 * einmal), nurFuerDenEigentuemer);
    } else {
      EXPECT_TRUE(wache.beobachteBisZurErsten(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                              nurFuerDenEigentuemer));
      wache.beobachteBis(std::chrono::steady_clock::now() + frist.bis(schreiben), nurFuerDenEigentuemer);
    }
    test::toete(pid);
    wache.beobachteBis(std::chrono::steady_clock::now(), nurFuerDenEigentuemer);
    mitResten += !wache.reste().empty();
    // Only opened, nothing written: the killed writer's file goes all the same.
    Voreinstellungen v(datei);
    EXPECT_EQ(wache.reste(), std::vector<std::filesystem::path>{});
    ASSERT_TRUE(v.text("wert"));
    EXPECT_EQ(v.text("wert")->substr(0, gross.size()), gross);
    EXPECT_EQ(v.beiseitegelegt(), std::nullopt);
  }
  std::cout << "Runden mit Resten eines getöteten Schreibers: " << mitResten << " von 30\n";
}

TEST(Voreinstellungen, ZweiProzesseBehaltenAlleSchluessel) {
  auto datei = test::frischerOrdner("vor-prozesse") / "MavoPro" / "defaults.json";
  int start[2], bereit[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(bereit), 0);
  std::vector<pid_t> kinder;
  for (const char* vorsilbe : {"a", "b"}) {
    kinder.push_back(kind([&, vorsilbe] {
      // Both open the (empty) store before either writes, then they write at the same time.
      Voreinstellungen v(datei);
      char zeichen = 'x';
      if (::write(bereit[1], &zeichen, 1) != 1 || ::read(start[0], &zeichen, 1) != 1) ::_exit(2);
      for (int i = 0; i < 50; ++i) v.setzeText(vorsilbe + std::to_string(i), std::to_string(i));
    }));
  }
  // Once both have opened it (a child that died ends the read early).
  ::close(bereit[1]);
  char zeichen[2];
  for (std::size_t gelesen = 0; gelesen < 2;) {
    const auto n = ::read(bereit[0], zeichen + gelesen, 2 - gelesen);
    if (n <= 0) break;
    gelesen += static_cast<std::size_t>(n);
  }
  ::close(bereit[0]);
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

// Another holder of the folder's advisory lock, as another process would hold it (a lock belongs to the open
// file, so a second open in this process competes like a stranger).
class FremdeSperre {
 public:
  explicit FremdeSperre(const std::filesystem::path& ordner)
      : fd_(::open(ordner.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~FremdeSperre() { gib(); }
  void gib() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Changes set for later are read back at once, even while the folder is locked by another, and reach the
// file with the worker's write; the store's end writes what the lock kept back.
TEST(Voreinstellungen, SpaeterGesetztesGiltSofortUndKommtAufDiePlatte) {
  const auto ordner = test::frischerOrdner("vor-spaeter");
  const auto datei = ordner / "defaults.json";
  {
    // A writer that waited for the lock would wait its ten minutes.
    Voreinstellungen v(datei, std::chrono::minutes(10));
    v.setzeText("a", "1");
    FremdeSperre sperre(ordner);
    const auto anfang = std::chrono::steady_clock::now();
    v.setzeText("a", "2", Voreinstellungen::Schreiben::spaeter);
    v.setzeDaten("b", "\x01\x02", Voreinstellungen::Schreiben::spaeter);
    v.setzeZahl("c", 1.5, Voreinstellungen::Schreiben::spaeter);
    v.setzeWahrheitswert("d", true, Voreinstellungen::Schreiben::spaeter);
    v.entferne("a", Voreinstellungen::Schreiben::spaeter);
    EXPECT_LT(std::chrono::steady_clock::now() - anfang, std::chrono::minutes(1));
    EXPECT_FALSE(v.text("a"));
    EXPECT_EQ(v.daten("b"), "\x01\x02");
    EXPECT_EQ(v.zahl("c"), 1.5);
    EXPECT_EQ(v.wahrheitswert("d"), true);
    EXPECT_EQ(Voreinstellungen(datei).text("a"), "1");  // still the old file
    sperre.gib();
    EXPECT_TRUE(test::bisGilt([&] { return Voreinstellungen(datei).zahl("c") == 1.5; }));
  }
  Voreinstellungen gelesen(datei);
  EXPECT_FALSE(gelesen.text("a"));
  EXPECT_EQ(gelesen.daten("b"), "\x01\x02");
  EXPECT_EQ(gelesen.wahrheitswert("d"), true);
}

// A lock that another keeps costs the write, not the writer's thread for ever: after the time limit the
// change stays pending, and the next write takes it along.
TEST(Voreinstellungen, FremdeSperreHaeltEinSchreibenNurBisZurFrist) {
  const auto ordner = test::frischerOrdner("vor-frist");
  const auto datei = ordner / "defaults.json";
  Voreinstellungen v(datei, std::chrono::milliseconds(100));
  {
    FremdeSperre sperre(ordner);
    const auto anfang = std::chrono::steady_clock::now();
    v.setzeText("a", "1");
    // The lock is held for as long as this scope lasts: only the limit ends the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - anfang, std::chrono::minutes(1));
    EXPECT_EQ(v.text("a"), "1");
  }
  EXPECT_FALSE(Voreinstellungen(datei).text("a"));
  v.setzeText("b", "2");
  Voreinstellungen gelesen(datei);
  EXPECT_EQ(gelesen.text("a"), "1");
  EXPECT_EQ(gelesen.text("b"), "2");
}

}  // namespace
}  // namespace mavo::plattform
