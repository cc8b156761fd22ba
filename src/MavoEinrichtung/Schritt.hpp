// The values the setup model publishes: its step with the step's payload, what the running service reports,
// an attached disk offered for a library, and which provider keys the service holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mavo::einrichtung {

// What the running service reports.
struct Bestand {
  std::int64_t titel = 0;            // the number of items in the library
  std::vector<std::string> platten;  // the library's volumes as the service names them
  std::string adresse;               // this computer's own IPv4 address, for display; may be empty

  bool operator==(const Bestand&) const = default;
};

// An attached disk offered for a library; identified by its mount path.
struct Kandidat {
  std::string name;
  std::string pfad;
  std::optional<std::int64_t> freiBytes;  // absent when the system does not report it
  bool hatMediathek = false;

  const std::string& id() const { return pfad; }
  bool operator==(const Kandidat&) const = default;
};

// Which provider keys the service holds.
struct Zugaenge {
  bool tmdb = false;
  bool opensubtitles = false;
  bool subdl = false;

  bool operator==(const Zugaenge&) const = default;
};

// The step of the setup; equal when the case and the payload are equal.
class Schritt {
 public:
  enum class Fall {
    richteEin,          // a setup stage or a wait after a folder change; text names it
    laeuft,             // the service answers; bestand
    fehler,             // a step of the setup sequence failed; text is its message
    zugriffFehlt,       // the service reported libraries it may not read; platten names the disks
    pruefe,             // the first step only
    nichtEingerichtet,  // not installed, or installed but idle with no library on any disk
    ohneMediathek,      // installed, idle, and a disk already holds a library
    liestEin,           // installed and running, but not answering yet
  };

  // The initial step.
  Schritt() = default;

  static Schritt richteEin(std::string text) { return Schritt(Fall::richteEin, std::move(text)); }
  static Schritt laeuft(Bestand bestand) { return Schritt(Fall::laeuft, std::move(bestand)); }
  static Schritt fehler(std::string text) { return Schritt(Fall::fehler, std::move(text)); }
  static Schritt zugriffFehlt(std::vector<std::string> platten) {
    return Schritt(Fall::zugriffFehlt, std::move(platten));
  }
  static Schritt pruefe() { return Schritt(); }
  static Schritt nichtEingerichtet() { return Schritt(Fall::nichtEingerichtet, std::monostate{}); }
  static Schritt ohneMediathek() { return Schritt(Fall::ohneMediathek, std::monostate{}); }
  static Schritt liestEin() { return Schritt(Fall::liestEin, std::monostate{}); }

  Fall fall() const noexcept { return fall_; }
  // The text of richteEin and fehler; nullptr for the other cases.
  const std::string* text() const noexcept { return std::get_if<std::string>(&nutzlast_); }
  // The report of laeuft; nullptr otherwise.
  const Bestand* bestand() const noexcept { return std::get_if<Bestand>(&nutzlast_); }
  // The disk names of zugriffFehlt; nullptr otherwise.
  const std::vector<std::string>* platten() const noexcept {
    return std::get_if<std::vector<std::string>>(&nutzlast_);
  }

  // The case with its payload, e.g. richteEin("Programm wird abgelegt …"), for diagnostics and tests.
  std::string beschreibung() const;

  bool operator==(const Schritt&) const = default;

 private:
  using Nutzlast = std::variant<std::monostate, std::string, Bestand, std::vector<std::string>>;
  Schritt(Fall fall, Nutzlast nutzlast) : fall_(fall), nutzlast_(std::move(nutzlast)) {}

  Fall fall_ = Fall::pruefe;
  Nutzlast nutzlast_;
};

// The name of a case, as written in code ("liestEin").
const char* name(Schritt::Fall fall);

}  // namespace mavo::einrichtung
