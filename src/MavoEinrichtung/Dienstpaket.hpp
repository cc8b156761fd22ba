// The library service that ships with this build: a folder holding the program, its detached signature and
// the companion files. Installing checks the signature against the pinned key first and writes exactly the
// bytes it checked, each file atomically, so a failure leaves the installed files as they were.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "MavoEinrichtung/Dienstorte.hpp"

namespace mavo::einrichtung {

class Dienstpaket {
 public:
  // `ordner` none: this build carries no service.
  Dienstpaket(std::optional<std::filesystem::path> ordner, std::string schluesselPem);

  // "lib/mavo-pro/dienst" beside the running program (installed under <prefix>/lib/mavo-pro/), or none.
  static std::optional<std::filesystem::path> beiliegenderOrdner();
  // The public key pinned at build time (PEM); empty when the build was given none, and then no service
  // passes the check.
  static std::string_view eingebauterSchluessel();

  const std::optional<std::filesystem::path>& ordner() const noexcept { return ordner_; }

  // The bundled program's bytes; none when there is none or it cannot be read.
  std::optional<std::string> liesProgramm() const;
  // Whether `programm` carries a valid signature of the pinned key (the signature file is read now).
  bool istSigniert(std::string_view programm) const;

  // Reads the program once, checks it and installs it with its companions. Throws Fehler::programmFehlt or
  // Fehler::nichtSigniert before anything is written; a folder or the program that cannot be written throws
  // that error (std::runtime_error with the system's description).
  void legeAb(const Dienstorte& orte) const;
  // Installs program bytes that were checked: the install and log folders, the program (mode 0755), then
  // each companion present in the bundle (0755, the ".txt" files with the bundle's mode); a companion that
  // cannot be copied is skipped.
  void installiere(std::string_view geprueft, const Dienstorte& orte) const;

 private:
  std::optional<std::filesystem::path> ordner_;
  std::string schluessel_;
};

}  // namespace mavo::einrichtung
