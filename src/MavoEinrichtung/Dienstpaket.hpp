// The library service that ships with this build: a folder holding the program, the companion files, and
// a list of the SHA-256 of each ("SHA256SUMS") with the list's detached signature. Installing checks the
// signature against the pinned key and every file against the list first, and each copy again once it is
// written, before it takes the installed file's place.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "MavoEinrichtung/Dienstorte.hpp"

namespace mavo::einrichtung {

class Dienstpaket {
 public:
  // File name to its SHA-256 (64 lower-case hex digits), as the signed list gives them.
  using Liste = std::map<std::string, std::string, std::less<>>;

  // `ordner` none: this build carries no service.
  Dienstpaket(std::optional<std::filesystem::path> ordner, std::string schluesselPem);

  // "lib/mavo-pro/dienst" beside the running program (installed under <prefix>/lib/mavo-pro/), or none.
  static std::optional<std::filesystem::path> beiliegenderOrdner();
  // The public key pinned at build time (PEM); empty when the build was given none, and then no service
  // passes the check.
  static std::string_view eingebauterSchluessel();

  const std::optional<std::filesystem::path>& ordner() const noexcept { return ordner_; }

  // The bundled program's bytes, unchecked (to compare with the installed one); none when there is none or
  // it cannot be read.
  std::optional<std::string> liesProgramm() const;

  // Checks the bundle as it lies: the list carries a valid signature of the pinned key, is well formed and
  // names the program; the folder holds exactly the listed files besides the list and its signature, and
  // each has the listed SHA-256. Returns the list. Throws Fehler::programmFehlt when there is no program,
  // else Fehler::nichtSigniert for any other fault.
  Liste pruefe() const;

  // Checks the bundle (nothing is written when that throws), then installs: the install and log folders,
  // the program (mode 0755), then each companion the list names (0755, the ".txt" files with the bundle's
  // mode). Each copy is hashed again once written and takes the installed file's place only when it
  // matches the list, else Fehler::nichtSigniert is thrown. A folder or the program that cannot be written
  // throws that error (std::runtime_error with the system's description); a companion that cannot be
  // copied is skipped.
  void legeAb(const Dienstorte& orte) const;

 private:
  // Copies one listed file to `ziel`, checked on the copy: with mode 0755 when `ausfuehrbar`, else with the
  // bundle's mode as a copy gives it.
  void kopiere(std::string_view name, const Liste& liste, const std::filesystem::path& ziel,
               bool ausfuehrbar) const;

  std::optional<std::filesystem::path> ordner_;
  std::string schluessel_;
};

}  // namespace mavo::einrichtung
