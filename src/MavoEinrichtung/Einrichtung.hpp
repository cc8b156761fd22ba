// The setup model of the library service on this computer: checks what is installed and running, offers
// the attached disks, installs and registers the service as a systemd user unit, creates a library, reads
// and changes the service's settings over HTTP, and publishes its step and lists as observed fields.
//
// Owned by one thread (the executor's). Its operations are coroutines that start on that thread and wait
// for children, requests, copies, disk enumeration and the signature check on the worker pool; the owner
// thread itself never blocks. Failures become German texts in `schritt`, in `meldung` or as the returned
// text; nothing is thrown to a caller. Every request goes only to a listener of this user on the port; a
// program of another user there is reported as such ("Port 7847 gehört einem anderen Benutzer": the failure
// step for the check and the setup sequence, the returned text or `meldung` for a change) and gets nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoEinrichtung/Adresse.hpp"
#include "MavoEinrichtung/Dienstorte.hpp"
#include "MavoEinrichtung/Dienstpaket.hpp"
#include "MavoEinrichtung/Dienststeuerung.hpp"
#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Schritt.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/Settings.hpp"
#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Beobachtbar.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoPlattform/Umgebung.hpp"

namespace mavo::einrichtung {

// The read side of an observed field: its value and its change notifications (one per real change).
template <class T>
class Feld {
 public:
  explicit Feld(plattform::Beobachtbar<T>& feld) : feld_(&feld) {}
  const T& get() const noexcept { return feld_->get(); }
  const T& operator()() const noexcept { return feld_->get(); }
  [[nodiscard]] plattform::Beobachtung beobachte(std::function<void()> rueckruf) const {
    return feld_->beobachte(std::move(rueckruf));
  }

 private:
  plattform::Beobachtbar<T>* feld_;
};

// What the model takes from its surroundings; each left at its default in the application.
struct Einrichtungsvorgaben {
  // HOME, XDG_* and USER: where the service's files go.
  plattform::Umgebung umgebung = plattform::prozessumgebung();
  // The folder of the service that ships with this build; default: found beside the program.
  std::optional<std::filesystem::path> dienstordner = Dienstpaket::beiliegenderOrdner();
  // The public key (PEM) the bundled service must be signed with; default: pinned at build.
  std::string dienstschluessel = std::string(Dienstpaket::eingebauterSchluessel());
  // The mount table the disk list reads.
  std::filesystem::path einhaengetabelle = "/proc/self/mountinfo";
  // The network interfaces for this computer's own address.
  std::function<std::vector<Netzschnittstelle>()> schnittstellen = systemSchnittstellen;
  // systemctl; default: found on PATH once.
  std::filesystem::path systemctl = Dienststeuerung::standard().systemctl();
  // Wall-clock time, for the age of the access-state file.
  std::function<model::Date()> wanduhr = [] { return std::chrono::system_clock::now(); };
};

class Einrichtung {
 public:
  using Vorgaben = Einrichtungsvorgaben;

  // `uhr` times the waits; it and the pool must outlive the model.
  Einrichtung(plattform::Ausfuehrer ausfuehrer, plattform::Uhr& uhr, Vorgaben vorgaben = {},
              plattform::Arbeiterpool& pool = plattform::Arbeiterpool::standard());
  // Ends the model's work: waits for its pool work, at most Werkbank::abbruchfrist after its stop, and drops
  // its suspended operations. The settings changes and the stop asked for before still reach the service,
  // for up to Werkbank::zusagefrist; a systemctl still running then is ended.
  ~Einrichtung();
  Einrichtung(const Einrichtung&) = delete;
  Einrichtung& operator=(const Einrichtung&) = delete;

  // ---- Observed fields --------------------------------------------------------------------------------
  Feld<Schritt> schritt() { return Feld(schritt_); }
  // The attached disks that can take a library; refreshed by every check that finds the service silent.
  Feld<std::vector<Kandidat>> kandidaten() { return Feld(kandidaten_); }
  Feld<std::vector<model::FundortSetting>> fundorte() { return Feld(fundorte_); }
  Feld<std::vector<model::FreigabeInfo>> freigaben() { return Feld(freigaben_); }
  // The last message of a folder addition or removal.
  Feld<std::optional<std::string>> meldung() { return Feld(meldung_); }
  Feld<std::vector<model::FolderSetting>> ordner() { return Feld(ordner_); }
  Feld<Zugaenge> zugaenge() { return Feld(zugaenge_); }

  // ---- Operations (owner thread) ----------------------------------------------------------------------
  // Decides the step from what it finds. The first check of the model's life also clears the install and
  // unit folders of what a killed install left there and brings the installed service up to date with the
  // bundled one (signed, different: installed and restarted).
  plattform::Aufgabe<void> pruefe();
  // Sets the service up on a disk: installs it, creates a library when the disk has none, registers and
  // starts the unit, then waits for the service's first answer. A second call while one runs is ignored.
  plattform::Aufgabe<void> richteEin(Kandidat platte);
  // Sets a folder's role; nothing on success, else the text to show.
  plattform::Aufgabe<std::optional<std::string>> setzeRolle(std::string rolle, std::string fuer);
  // Hands a provider key to the service at `weg` ("/api/settings/tmdb", ".../opensubtitles",
  // ".../subdl"); nothing on success, else the text to show. The key goes only into the request body.
  plattform::Aufgabe<std::optional<std::string>> hinterlege(std::string schluessel, std::string weg);
  // Adds a source folder, then waits for the service to come back; messages go to `meldung`.
  plattform::Aufgabe<void> nimmAuf(std::string pfad);
  // Removes the source folder of that name, then waits for the service; messages go to `meldung`.
  plattform::Aufgabe<void> entferne(std::string name);
  // Stops the service (the unit stays enabled); failures are ignored. The caller checks again.
  plattform::Aufgabe<void> haltAn();
  // Keeps the step in line with the service for as long as the model lives: every folgeIntervall it looks
  // who listens on the service's port (no request), and checks where that does not fit the step: a
  // listener of this user without `laeuft`, `laeuft` without one, another user's listener without the
  // failure naming it, or that failure without one. Only the first call does anything.
  plattform::Aufgabe<void> folgeDienst();
  // The interval of the re-checks.
  static constexpr std::chrono::seconds folgeIntervall{5};

  // ---- Blocking helpers for worker threads -----------------------------------------------------------
  // Runs a program and collects its output (see Ergebnis). Throws when it cannot be started.
  static Ergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente);
  // Whether systemd reports the service running; false on any failure, and when `halt` ended systemctl.
  static bool dienstLaeuft(std::stop_token halt = {});
  // Restarts the service; failures are ignored. `halt` ends systemctl (the restart goes on in systemd).
  static void starteDienstNeu(std::stop_token halt = {});
  // The attached disks as candidates, most free space first.
  static std::vector<Kandidat> platten();
  static bool istSicherungsziel(const std::filesystem::path& wurzel);
  // This computer's own IPv4 address, or the empty text.
  static std::string eigeneAdresse();

  struct Kontext;
  // The probe's finding: what the service holds, or none; `fremd` when the port belongs to a program of
  // another user, which is then not asked.
  struct Befragung {
    std::optional<Bestand> bestand;
    bool fremd = false;
  };

 private:
  plattform::Aufgabe<Befragung> frageDienst();
  plattform::Aufgabe<void> ladeOrte();
  plattform::Aufgabe<void> warteAufNeustart(std::string text);
  plattform::Aufgabe<void> sequenz(Kandidat platte);
  // Checks set the step only while no setup sequence or folder wait runs, and only when none began or
  // ended since they started.
  bool belegt() const { return sequenzLaeuft_ || wartende_ > 0; }
  void sperrwechsel() { ++sperrgeneration_; }

  std::shared_ptr<const Kontext> kontext_;
  plattform::Uhr& uhr_;

  plattform::Beobachtbar<Schritt> schritt_;
  plattform::Beobachtbar<std::vector<Kandidat>> kandidaten_;
  plattform::Beobachtbar<std::vector<model::FundortSetting>> fundorte_;
  plattform::Beobachtbar<std::vector<model::FreigabeInfo>> freigaben_;
  plattform::Beobachtbar<std::optional<std::string>> meldung_;
  plattform::Beobachtbar<std::vector<model::FolderSetting>> ordner_;
  plattform::Beobachtbar<Zugaenge> zugaenge_;
  bool dienstVerglichen_ = false;

  bool sequenzLaeuft_ = false;
  bool folgt_ = false;
  int wartende_ = 0;
  std::uint64_t sperrgeneration_ = 0;

  // Last member: ended first, before the fields its coroutines write.
  plattform::Werkbank bank_;
};

}  // namespace mavo::einrichtung
