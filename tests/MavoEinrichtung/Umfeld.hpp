// What the setup model's tests share: a home of their own with XDG folders, a signed service bundle made
// with a throwaway key, the stand-in systemctl's folder, the stand-in service's steering file, tmpfs
// mounts inside a test's own namespaces, and driving the owner queue with the virtual clock.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoModel/Json.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "support/Fremddienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::einrichtung {

// Readable values in test failures.
inline void PrintTo(const Schritt& schritt, std::ostream* aus) {
  *aus << schritt.beschreibung();
}
inline void PrintTo(const Kandidat& k, std::ostream* aus) {
  *aus << "Kandidat(" << k.name << ", " << k.pfad << ", "
       << (k.freiBytes ? std::to_string(*k.freiBytes) : std::string("-")) << ", " << k.hatMediathek << ")";
}

}  // namespace mavo::einrichtung

namespace mavo::einrichtung::test {

namespace fs = std::filesystem;

// The stand-in service program and the folder holding the stand-in systemctl.
inline const fs::path standin = MAVO_BIBLIOTHEKSDIENST;
inline const fs::path testpfad = MAVO_TESTPFAD;
inline const fs::path attrappe = testpfad / "systemctl";

// A fresh folder for one test. Unlike frischerOrdner's process number, which is 1 in every test that runs
// in namespaces of its own, a random part keeps tests that run side by side apart.
fs::path frischerOrdner(const std::string& name);

// HOME and the XDG folders below a fresh folder; `heimname` names the home folder (blanks, "%" welcome).
struct Heim {
  fs::path wurzel;
  fs::path heim;
  // HOME, XDG_DATA_HOME, XDG_STATE_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, USER
  std::map<std::string, std::string> werte;

  explicit Heim(const std::string& name, const std::string& heimname = "heim",
                const std::string& benutzer = "anna");
  plattform::Umgebung umgebung() const;
  // Also into this process's environment, so children (systemctl, the service) see the same folders.
  void setzeProzess() const;
  Dienstorte orte() const { return Dienstorte::aus(umgebung()); }
};

// A throwaway Ed25519 key pair made with openssl, one per process.
struct Testschluessel {
  fs::path privat;
  std::string oeffentlichPem;
};
const Testschluessel& testschluessel();
// Another one, whose signatures the first key does not accept.
const Testschluessel& fremderSchluessel();

// Writes `ordner/mavo-server` with `programm` (mode 0755) and the named companions (ffmpeg and ffprobe as
// small scripts, the ".txt" files as text, 0644), then signs the bundle with `schluessel` (signierePaket).
fs::path machePaket(const fs::path& ordner, const std::string& programm,
                    const std::vector<std::string>& begleiter = {"ffmpeg", "ffprobe", "FFmpeg-LIZENZ.txt",
                                                                 "FFmpeg-QUELLE.txt"},
                    const Testschluessel& schluessel = testschluessel());
// As a packager signs a bundle: SHA256SUMS over every other file in `ordner` written by sha256sum, and its
// detached signature SHA256SUMS.sig by openssl.
void signierePaket(const fs::path& ordner, const Testschluessel& schluessel = testschluessel());
// The stand-in service program's bytes.
const std::string& standinBytes();

// The model's surroundings pointed at the test's places.
Einrichtungsvorgaben vorgaben(const Heim& heim, std::optional<fs::path> paket,
                              fs::path tabelle = "/proc/self/mountinfo");

// The stand-in systemctl's folder (see tests/support/Systemctl), named in MAVO_SYSTEMCTL.
struct Systemctl {
  fs::path ordner;
  explicit Systemctl(const fs::path& ordner);
  // The answer to a subcommand ("show", "enable", ...) instead of the stand-in's own behaviour.
  void antworte(const std::string& befehl, int status, const std::string& ausgabe);
  // The subcommand hangs for `dauer` before it answers 0, ignoring SIGTERM when `taub`.
  void haengeBei(const std::string& befehl, std::chrono::seconds dauer, bool taub);
  // The process ids of the calls that began to hang.
  std::vector<pid_t> haengende() const;
  std::vector<std::string> aufrufe() const;
  // Ends a service it started, and the calls left hanging.
  ~Systemctl();
};

// The stand-in service's steering file (see Dienstbefehle.hpp), named in MAVO_TESTDIENST; its request log
// lies beside it.
struct Regie {
  fs::path datei;
  model::Json werte = model::Json::object();
  explicit Regie(const fs::path& ordner);
  void schreibe() const;
  fs::path protokoll() const;
  // The log's entries; only requests (with "methode") when `nurAnfragen`.
  std::vector<model::Json> eintraege(bool nurAnfragen = true) const;
  std::size_t anzahl(const std::string& methode, const std::string& pfad) const;
};

// The stand-in service running as "serve" until the end of the scope (needs the test's own network).
class Dienst {
 public:
  Dienst();
  ~Dienst();

 private:
  std::optional<mavo::test::Hintergrund> prozess_;
};

// The stand-in service as a program of another user (uid and gid 65534) listening on 127.0.0.1:7847 (or
// where `vorgaben` say) until the end of the scope (needs the test's own network); see Fremddienst.
class FremderDienst : public mavo::test::Fremddienst {
 public:
  explicit FremderDienst(Vorgaben vorgaben = {}) : Fremddienst(standin, std::move(vorgaben)) {}
};


// Inside the test's own namespaces: a tmpfs of `groesse` (e.g. "4m") mounted at `pfad` (made first).
void haengeEin(const fs::path& pfad, const std::string& groesse = "4m", bool nurLesen = false);

// Runs the owner queue and moves the virtual clock to its next timer whenever nothing else is due, until
// `fertig` holds or `frist` of real time has passed; whether it holds.
bool treibe(plattform::Warteschlange& schlange, plattform::VirtuelleUhr& uhr,
            const std::function<bool()>& fertig, std::chrono::seconds frist = std::chrono::seconds(60));

// A running task driven to its end.
template <class T>
bool treibeBisFertig(plattform::Warteschlange& schlange, plattform::VirtuelleUhr& uhr,
                     const plattform::Aufgabe<T>& aufgabe,
                     std::chrono::seconds frist = std::chrono::seconds(60)) {
  return treibe(
      schlange, uhr, [&] { return aufgabe.istFertig(); }, frist);
}

// Records each value a field takes after the start.
template <class T>
struct Mitschrift {
  std::vector<T> werte;
  plattform::Beobachtung beobachtung;
  explicit Mitschrift(Feld<T> feld)
      : beobachtung(feld.beobachte([this, feld] { werte.push_back(feld.get()); })) {}
};

// One model on a test queue with the virtual clock and a pool of its own; operations are driven to their end.
struct Treiber {
  plattform::Warteschlange schlange;
  plattform::VirtuelleUhr uhr{[this] { schlange.arbeiteAb(); }};
  plattform::Arbeiterpool pool{16};
  std::unique_ptr<Einrichtung> modell;

  explicit Treiber(Einrichtungsvorgaben vorgaben)
      : modell(std::make_unique<Einrichtung>(schlange.ausfuehrer(), uhr, std::move(vorgaben), pool)) {}
  ~Treiber() { modell.reset(); }
  Einrichtung* operator->() { return modell.get(); }

  template <class T>
  T fuehre(plattform::Aufgabe<T> aufgabe, std::chrono::seconds frist = std::chrono::seconds(90)) {
    if (!treibeBisFertig(schlange, uhr, aufgabe, frist)) throw std::runtime_error("nicht fertig geworden");
    if constexpr (std::is_void_v<T>) {
      aufgabe.ergebnis();
    } else {
      return aufgabe.ergebnis();
    }
  }
};

// Runs a program; its exit status, with its output in `ausgabe`.
int laufe(const std::vector<std::string>& befehl, std::string* ausgabe = nullptr);

}  // namespace mavo::einrichtung::test
