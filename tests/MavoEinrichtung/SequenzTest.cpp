// The setup sequence: its stages, its failures, the wait for the service's first answer, one at a time.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iostream>
#include <map>

#include "MavoEinrichtung/Dienstdatei.hpp"
#include "MavoEinrichtung/Signatur.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Orte.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"
#include "support/Temporaerwache.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;
using test::Heim;
using test::Treiber;

const std::string testplatte = "/run/media/anna/Testplatte";
// What the step says when the wait ends without any answer and without a report of missing access.
const std::string langerText =
    "Der Dienst meldet sich nicht. Fragt das System gerade nach dem Zugriff auf Wechselmedien? Dann bitte "
    "erlauben — er kommt danach von selbst.";

// A home with a signed bundle of the stand-in service, the stand-in systemctl and the service's steering.
struct Aufbau {
  // Must stay the first member: systemctl and regie are built from its folder, and members are
  // constructed in the order of their declaration.
  Heim heim;
  test::Systemctl systemctl;
  test::Regie regie;
  fs::path paket;

  explicit Aufbau(const std::string& name)
      : heim(name), systemctl(heim.wurzel / "systemctl"), regie(heim.wurzel / "dienst") {
    heim.setzeProzess();
    paket = test::machePaket(heim.wurzel / "paket", test::standinBytes());
  }
  // Returns a new value at each call, so a test may change its copy, for example drop the bundle,
  // without touching the next model's.
  Einrichtungsvorgaben vorgaben() const { return test::vorgaben(heim, paket); }
  // Counts only calls that match the whole command line, so an enable without --now or for another
  // unit would not be counted.
  std::size_t aktivierungen() const {
    std::size_t n = 0;
    for (const auto& a : systemctl.aufrufe()) n += a == "--user enable --now de.tarnbek.mavo.server.service";
    return n;
  }
};

// The tests that pass true stand for a disk with a library already on it and mount nothing at its
// path; those that let init do its work pass false and mount the disk first.
Kandidat platte(bool mitMediathek) {
  return Kandidat{"Testplatte", testplatte, std::nullopt, mitMediathek};
}

// The stages in the order they must be reported; the tests append the closing step themselves.
std::vector<Schritt> stufen(std::initializer_list<const char*> texte) {
  std::vector<Schritt> aus;
  for (const char* t : texte) aus.push_back(Schritt::richteEin(t));
  return aus;
}

TEST(Sequenz, InitScheitert) {
  MAVO_IM_EIGENEN_NETZ();
  struct Fall {
    const char* ausgabe;
    const char* fehler;
  };
  // The error text is init's output without its final newline; with no output the general sentence
  // of a failed command appears.
  const Fall faelle[] = {{"kaputt\n", "kaputt"}, {"", "Ein Schritt ist gescheitert."}};
  for (const auto& f : faelle) {
    Aufbau a("sequenz-init");
    // Mounted afresh in each round and unmounted at its end, so the second round does not find
    // anything of the first on the disk.
    test::haengeEin(testplatte, "1m");
    a.regie.werte["init"] = {{"ausgabe", f.ausgabe}, {"status", 1}};
    a.regie.schreibe();
    Treiber t(a.vorgaben());
    // Attached before the start, so that it takes down each stage from the first one on.
    test::Mitschrift<Schritt> schritte(t->schritt());
    t.fuehre(t->richteEin(platte(false)));
    auto erwartet = stufen({"Programm wird abgelegt …", "Mediathek wird angelegt …"});
    erwartet.push_back(Schritt::fehler(f.fehler));
    EXPECT_EQ(schritte.werte, erwartet);
    // A failed init ends the sequence before the registration: neither a unit file nor an enable
    // may be left from it.
    EXPECT_EQ(a.aktivierungen(), 0u);
    EXPECT_FALSE(fs::exists(a.heim.orte().unitDatei));
    ::umount(testplatte.c_str());
  }
}

TEST(Sequenz, OhneDienstImPaketOderUnsigniertWirdNichtsGeschrieben) {
  struct Fall {
    const char* name;
    bool mitPaket;
    const char* fehler;
  };
  const Fall faelle[] = {
      {"ohne Paket", false, "Im Programm fehlt der Dienst. Diese Fassung ist unvollständig gebaut worden."},
      {"fremd signiert", true, "Der mitgelieferte Dienst ist nicht richtig signiert."},
  };
  for (const auto& f : faelle) {
    Aufbau a("sequenz-paket");
    auto v = a.vorgaben();
    if (!f.mitPaket) v.dienstordner.reset();
    // The bundle keeps its valid signature; only the key the model expects is another, which must
    // be refused just like a bundle signed by someone else.
    if (f.mitPaket) v.dienstschluessel = test::fremderSchluessel().oeffentlichPem;
    Treiber t(std::move(v));
    test::Mitschrift<Schritt> schritte(t->schritt());
    t.fuehre(t->richteEin(platte(true)));
    auto erwartet = stufen({"Programm wird abgelegt …"});
    erwartet.push_back(Schritt::fehler(f.fehler));
    EXPECT_EQ(schritte.werte, erwartet) << f.name;
    // Not even a folder may be created: the bundle is checked before the first write, though the
    // first stage is already reported.
    EXPECT_FALSE(fs::exists(a.heim.heim / ".local")) << f.name;
    EXPECT_TRUE(a.systemctl.aufrufe().empty()) << f.name;
  }
}

TEST(Sequenz, HeimOhneGueltigeUnitScheitertBevorEtwasGeschriebenWird) {
  struct Fall {
    const char* heimname;
    std::string fehler;  // "%@": the program's path
  };
  // The names hold a newline, the byte 0xFF, which occurs in no valid UTF-8, and an apostrophe.
  // The first two are legal in a Linux file name, so the setup has to refuse them itself. An octal
  // escape takes at most three digits, so the i after \377 stays a letter.
  const Fall faelle[] = {
      {"Mein\nHeim",
       "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien enthält ein Steuerzeichen."},
      {"H\377im", "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien ist kein gültiges UTF-8."},
      {"O'Brien",
       "Der Dienst lässt sich nicht anmelden: systemd startet kein Programm aus „%@“, denn der Pfad enthält "
       "\", ' "
       "oder \\."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.heimname);
    Heim heim("sequenz-heim", f.heimname);
    test::Systemctl systemctl(heim.wurzel / "systemctl");
    Treiber t(test::vorgaben(heim, test::machePaket(heim.wurzel / "paket", "#!/bin/sh\n")));
    t.fuehre(t->richteEin(platte(true)));
    auto fehler = f.fehler;
    // Only the apostrophe's message names the program's path, which is known once the home exists;
    // the other messages have no placeholder and stay as they are.
    if (auto stelle = fehler.find("%@"); stelle != std::string::npos)
      fehler.replace(stelle, 2, heim.orte().programm.string());
    EXPECT_EQ(t->schritt().get(), Schritt::fehler(fehler));
    EXPECT_FALSE(fs::exists(heim.heim / ".local"));
    EXPECT_FALSE(fs::exists(heim.orte().unitDatei));
    EXPECT_TRUE(systemctl.aufrufe().empty());
  }
}

// The base folders shared by everyone, and in them the service's folder made by another user, with a
// program of theirs where the service's would lie: the setup stops with a message naming that folder,
// writes nothing into it, runs nothing from it and registers nothing.
TEST(Sequenz, FremderOrdnerWirdNichtBeschrieben) {
  if (::geteuid() != 0) MAVO_OHNE_VORAUSSETZUNG("Ordner eines anderen Benutzers legt nur root an");
  // Once the folder for the program belongs to the other user, once the one for the state; either
  // alone must stop the setup.
  for (const char* fremd : {".local/share/MavoPro", ".local/state/MavoPro"}) {
    SCOPED_TRACE(fremd);
    Aufbau a("sequenz-fremder-ordner");
    const auto heim = a.heim.heim;
    for (const char* basis : {".local/share", ".local/state"})
      mavo::test::legeGeteiltenOrdnerAn(heim / basis);
    mavo::test::legeFremdenOrdnerAn(heim / fremd);
    // The other user's program creates this file when it runs, so its absence shows that the setup
    // did not start it.
    const auto marke = a.heim.wurzel / "ausgefuehrt";
    const std::string fremdesProgramm = "#!/bin/sh\ntouch " + marke.string() + "\n";
    if (std::string_view(fremd).starts_with(".local/share")) {
      mavo::test::legeFremdenOrdnerAn(heim / fremd / "bin");
      mavo::test::schreibeDatei(a.heim.orte().programm, fremdesProgramm);
      ::chmod(a.heim.orte().programm.c_str(), 0755);
      // Ownership changes last, after content and mode are set. Without it the program would
      // belong to root like the test itself, and the case would not be the one meant.
      ASSERT_EQ(
          ::lchown(a.heim.orte().programm.c_str(), mavo::test::andererBenutzer, mavo::test::andererBenutzer),
          0);
    }
    Treiber t(a.vorgaben());
    test::Mitschrift<Schritt> schritte(t->schritt());
    t.fuehre(t->richteEin(platte(false)));
    auto erwartet = stufen({"Programm wird abgelegt …"});
    erwartet.push_back(Schritt::fehler("Der Ordner „" + (heim / fremd).string() +
                                       "“ gehört einem anderen Benutzer. Darin wird nichts gelesen oder "
                                       "gespeichert."));
    EXPECT_EQ(schritte.werte, erwartet);
    std::size_t eintraege = 0;
    for ([[maybe_unused]] const auto& e : fs::recursive_directory_iterator(heim / fremd)) ++eintraege;
    // Under share there are exactly the two entries made above, bin and the program in it; under
    // state the folder is still empty. One more would be something the setup wrote.
    EXPECT_EQ(eintraege, std::string_view(fremd).starts_with(".local/share") ? 2u : 0u);
    if (std::string_view(fremd).starts_with(".local/share"))
      EXPECT_EQ(mavo::test::liesDatei(a.heim.orte().programm), fremdesProgramm);
    EXPECT_FALSE(fs::exists(marke));
    EXPECT_FALSE(fs::exists(a.heim.orte().unitDatei));
    EXPECT_TRUE(a.systemctl.aufrufe().empty());
  }
}

TEST(Sequenz, FremderLauscherBeendetDasWarten) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-fremd");
  test::FremderDienst fremd;
  Treiber t(a.vorgaben());
  t.fuehre(t->richteEin(platte(true)));
  // Ours cannot listen while the other user's program holds the port: said at the first ask.
  EXPECT_EQ(t->schritt().get(), Schritt::fehler("Port 7847 gehört einem anderen Benutzer"));
  // The first ask comes two seconds into the wait, on the test's clock, and the error is set there
  // instead of after the full wait.
  EXPECT_DOUBLE_EQ(t.uhr.sekundenSeitStart(), 2.0);
  EXPECT_EQ(fremd.protokoll().find("\"methode\""), std::string::npos) << fremd.protokoll();
}

// As with init, the command's output without its final newline becomes the error text, so the user
// reads systemctl's own reason.
TEST(Sequenz, GescheitertesAktivierenZeigtSystemctlsAusgabe) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-aktivieren");
  a.systemctl.antworte("enable", 1, "Failed to enable unit: Unit file is masked.\n");
  Treiber t(a.vorgaben());
  t.fuehre(t->richteEin(platte(true)));
  EXPECT_EQ(t->schritt().get(), Schritt::fehler("Failed to enable unit: Unit file is masked."));
}

// The wait is bounded: 120 asks, one every 2 s, make 240 s on the test's clock. A change to the
// number or the interval has to change both figures below.
TEST(Sequenz, StummerDienstWirdHundertzwanzigMalGefragt) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-stumm");
  a.regie.werte["stumm"] = true;
  a.regie.schreibe();
  Treiber t(a.vorgaben());
  t.fuehre(t->richteEin(platte(true)));
  EXPECT_EQ(t->schritt().get(), Schritt::fehler(langerText));
  EXPECT_EQ(a.regie.anzahl("GET", "/api/library"), 120u);
  EXPECT_DOUBLE_EQ(t.uhr.sekundenSeitStart(), 240.0);
}

TEST(Sequenz, FrischGesperrteMediathekBeendetDasWarten) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-gesperrt");
  test::haengeEin(testplatte, "1m");
  a.regie.werte["stumm"] = true;
  a.regie.schreibe();
  Treiber t(a.vorgaben());
  auto aufgabe = t->richteEin(platte(false));
  bool gesperrt = false;
  // The condition runs again and again while the loop is driven, so it also serves to steer the
  // service in the middle of the wait. The flag makes sure that the report is switched on once.
  ASSERT_TRUE(test::treibe(t.schlange, t.uhr, [&] {
    // Three asks have gone unanswered by then, so the wait is really under way when the access is
    // refused.
    if (!gesperrt && a.regie.anzahl("GET", "/api/library") >= 3) {
      // The service reports from its next request on that it may not read the disk.
      a.regie.werte["gesperrt"] = {testplatte};
      a.regie.schreibe();
      gesperrt = true;
    }
    return aufgabe.istFertig();
  }));
  EXPECT_EQ(t->schritt().get(), Schritt::zugriffFehlt({"Testplatte"}));
  // Far below the 120 asks of a full wait: the service's report ended it, not the time limit.
  EXPECT_LT(a.regie.anzahl("GET", "/api/library"), 10u);
  // The library that init made stays on the disk; missing access undoes nothing.
  EXPECT_TRUE(fs::exists(fs::path(testplatte) / ".mavo" / "library.json"));
}

TEST(Sequenz, DerBesitzerfadenArbeitetWaehrendInitLaeuft) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-langsam");
  test::haengeEin(testplatte, "1m");
  // Init takes five seconds, long enough for something posted to the owner's loop to run before it
  // is done.
  a.regie.werte["init"] = {{"dauer", 5000}};
  a.regie.schreibe();
  Treiber t(a.vorgaben());
  auto aufgabe = t->richteEin(platte(false));
  t.fuehre(t->richteEin(platte(false)));  // a second sequence while one runs is ignored
  const auto marker = fs::path(testplatte) / ".mavo" / "library.json";
  // Three states: empty while the posted work has not run, false when it ran before init wrote its
  // marker, true when it had to wait for init.
  std::optional<bool> markerWaehrenddessen;
  bool gepostet = false;
  // Posted once init runs; it runs while init still works (its marker is written at its end).
  ASSERT_TRUE(test::treibe(t.schlange, t.uhr, [&] {
    // The condition is checked many times during this stage; the flag lets it post only once.
    if (t->schritt().get() == Schritt::richteEin("Mediathek wird angelegt …") && !gepostet) {
      gepostet = true;
      t.schlange.poste([&] { markerWaehrenddessen = fs::exists(marker); });
    }
    return markerWaehrenddessen.has_value();
  }));
  t.fuehre(std::move(aufgabe));
  EXPECT_FALSE(*markerWaehrenddessen);
  EXPECT_TRUE(fs::exists(marker));
  EXPECT_EQ(t->schritt().get().fall(), Schritt::Fall::laeuft);
  EXPECT_EQ(a.aktivierungen(), 1u);
  std::size_t inits = 0;
  for (const auto& e : a.regie.eintraege(false)) inits += e.value("befehl", "") == "init";
  // Two calls, yet one init and one enable: the ignored sequence did no part of the work.
  EXPECT_EQ(inits, 1u);
}

TEST(Sequenz, ZweitesEinrichtenWaehrendEinesLaufsWirdIgnoriert) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-doppelt");
  Treiber t(a.vorgaben());
  auto erste = t->richteEin(platte(true));
  auto zweite = t->richteEin(platte(true));
  // The refused call is finished at once, without the loop being driven, and leaves the first run
  // alone.
  EXPECT_TRUE(zweite.istFertig());
  t.fuehre(std::move(erste));
  EXPECT_EQ(t->schritt().get().fall(), Schritt::Fall::laeuft);
  EXPECT_EQ(a.aktivierungen(), 1u);
  // Afterwards a new run is taken again.
  t.fuehre(t->richteEin(platte(true)));
  // The second enable in total. A finished run must give the way free again, or the setup could
  // not be repeated in the same program run.
  EXPECT_EQ(a.aktivierungen(), 2u);
}

// The target a temporary file of ours stands for: ".<target>.mavotmp-..." gives "<target>".
std::string zielVon(const fs::path& temporaer) {
  // For .mavo-server.mavotmp-x the mark begins at position 12; from position 1 on, 11 characters
  // give mavo-server. Searching from the end keeps a target whole that contains the mark itself.
  const auto name = temporaer.filename().string();
  return name.substr(1, name.rfind(".mavotmp-") - 1);
}

TEST(Sequenz, GetoetetesEinrichtenHinterlaesstNachDemNaechstenStartNichts) {
  MAVO_IM_EIGENEN_NETZ();
  Aufbau a("sequenz-getoetet");
  // Enabled without a service started: a killed setup leaves no service behind.
  a.systemctl.antworte("enable", 0, "");
  const auto orte = a.heim.orte();
  fs::create_directories(orte.installOrdner);
  fs::create_directories(orte.unitOrdner);
  // What each file holds once complete: the bundle's list, and the unit.
  std::map<std::string, std::string> vollstaendig;
  {
    std::ifstream liste(a.paket / "SHA256SUMS");
    std::string hash, name;
    while (liste >> hash >> name) vollstaendig[name] = hash;
  }
  // The unit is not in the bundle's list, so its hash comes from the text the setup would write.
  // With the bundle's five files this makes the six checked next.
  vollstaendig[orte.unitDatei.filename().string()] = model::text::sha256Hex(dienstdatei(orte));
  ASSERT_EQ(vollstaendig.size(), 6u);

  // The setup in a child, up to the wait for the service; it leaves without cleaning up.
  auto einrichten = [&] {
    // Runs in the child. _exit skips the destructors, so the model gets no chance to tidy up.
    // Status 0 means that the wait for the service was reached, with everything written and
    // enabled; 4 means that the setup ended or stalled earlier.
    Treiber t(a.vorgaben());
    auto aufgabe = t->richteEin(platte(true));
    test::treibe(t.schlange, t.uhr, [&] {
      return aufgabe.istFertig() || t->schritt().get() == Schritt::richteEin("Filme werden eingelesen …");
    });
    ::_exit(t->schritt().get() == Schritt::richteEin("Filme werden eingelesen …") ? 0 : 4);
  };
  // One setup without a kill measures how long it takes, process start included; the random
  // deadlines below are drawn from this time.
  const auto anfang = std::chrono::steady_clock::now();
  const pid_t probe = mavo::test::kindprozess(einrichten);
  int status = 0;
  ::waitpid(probe, &status, 0);
  // If the undisturbed setup failed, the kills would hit nothing worth checking, so the test stops
  // here.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto dauer =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - anfang);

  // A temporary file is its owner's only while it is written: one that anyone may run, or read, holds the
  // whole checked content.
  std::size_t ausfuehrbarGesehen = 0;
  // Called for the temporary files the watch sees. The content is read through the open
  // descriptor, which still leads to the same file after it has been renamed to its target.
  auto pruefung = [&](const fs::path& pfad, int fd, const struct stat& st) {
    if ((st.st_mode & 07777) == 0600) return;
    ausfuehrbarGesehen += (st.st_mode & 0111) != 0;
    // The index operator gives an empty hash for a target that is not in the map, so an unexpected
    // temporary file fails the comparison too.
    EXPECT_EQ(sha256VonDatei(fd), vollstaendig[zielVon(pfad)])
        << pfad << " mit Modus " << std::oct << (st.st_mode & 07777);
  };
  mavo::test::Zufallsfrist frist;
  std::size_t mitResten = 0;
  for (int runde = 0; runde < 30; ++runde) {
    // The seed is part of the trace, so a failing round can be told apart and its deadlines traced
    // back to it.
    SCOPED_TRACE("Runde " + std::to_string(runde) + ", Saat " + std::to_string(frist.saat));
    mavo::test::Temporaerwache wache({orte.installOrdner, orte.unitOrdner});
    const pid_t pid = mavo::test::kindprozess(einrichten);
    // Half of the kills fall anywhere in the setup, the others after its first temporary file appeared.
    if (runde % 2 == 1)
      EXPECT_TRUE(
          wache.beobachteBisZurErsten(std::chrono::steady_clock::now() + std::chrono::seconds(30), pruefung));
    wache.beobachteBis(std::chrono::steady_clock::now() + frist.bis(dauer), pruefung);
    mavo::test::toete(pid);
    // Looks once more after the kill, so that files which appeared just before it are checked as
    // well.
    wache.beobachteBis(std::chrono::steady_clock::now(), pruefung);
    mitResten += !wache.reste().empty();
    // The program is either absent or whole: mode and hash must both fit, whatever the moment of
    // the kill. The home is shared by all rounds, so later ones replace a program that is already
    // there.
    if (fs::exists(orte.programm)) {
      EXPECT_EQ(fs::status(orte.programm).permissions(), fs::perms(0755));
      const int fd = ::open(orte.programm.c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(sha256VonDatei(fd), vollstaendig["mavo-server"]);
      ::close(fd);
    }

    // The next start of the model clears up in its first check, also when it writes nothing.
    Treiber t(a.vorgaben());
    // A plain check does the clearing, no new setup is needed; after it the watched folders hold
    // no temporary file.
    t.fuehre(t->pruefe());
    EXPECT_EQ(wache.reste(), std::vector<fs::path>{});
  }
  // These two counts depend on timing, so they are printed and not asserted: they show whether the
  // kills fell where they leave something behind.
  std::cout << "Runden mit Resten eines getöteten Einrichtens: " << mitResten
            << " von 30; ausführbar gesehene (geprüfte) temporäre Dateien: " << ausfuehrbarGesehen << "\n";
}

}  // namespace
}  // namespace mavo::einrichtung
