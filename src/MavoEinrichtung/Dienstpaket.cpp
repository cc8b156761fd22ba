// Finding, checking and installing the bundled service.
#include "MavoEinrichtung/Dienstpaket.hpp"

#include <sys/stat.h>

#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Signatur.hpp"
#include "MavoPlattform/Orte.hpp"

namespace mavo::einrichtung {

namespace detail {
extern const char eingebauterDienstschluessel[];
}

namespace {

bool endetAufTxt(std::string_view name) {
  return name.size() >= 4 && name.substr(name.size() - 4) == ".txt";
}

}  // namespace

Dienstpaket::Dienstpaket(std::optional<std::filesystem::path> ordner, std::string schluesselPem)
    : ordner_(std::move(ordner)), schluessel_(std::move(schluesselPem)) {}

std::optional<std::filesystem::path> Dienstpaket::beiliegenderOrdner() {
  const auto programm = plattform::programmdatei();
  if (!programm) return std::nullopt;
  return plattform::beiliegenderOrdner(*programm, std::filesystem::path("lib") / "mavo-pro" / "dienst");
}

std::string_view Dienstpaket::eingebauterSchluessel() {
  return detail::eingebauterDienstschluessel;
}

std::optional<std::string> Dienstpaket::liesProgramm() const {
  if (!ordner_) return std::nullopt;
  const auto pfad = *ordner_ / dienstprogramm;
  std::error_code fehler;
  if (!std::filesystem::is_regular_file(pfad, fehler)) return std::nullopt;
  return plattform::liesGanz(pfad);
}

bool Dienstpaket::istSigniert(std::string_view programm) const {
  if (!ordner_) return false;
  const auto signatur = plattform::liesGanz(*ordner_ / dienstsignatur);
  return signatur && istGueltigSigniert(programm, *signatur, schluessel_);
}

void Dienstpaket::legeAb(const Dienstorte& orte) const {
  const auto programm = liesProgramm();
  if (!programm) throw Fehler::programmFehlt();
  if (!istSigniert(*programm)) throw Fehler::nichtSigniert();
  installiere(*programm, orte);
}

void Dienstpaket::installiere(std::string_view geprueft, const Dienstorte& orte) const {
  legeOrdnerAn(orte.installOrdner);
  legeOrdnerAn(orte.logOrdner);
  plattform::schreibeAtomar(orte.programm, geprueft, 0755, true);
  if (!ordner_) return;
  for (std::string_view name : begleitdateien) {
    const auto quelle = *ordner_ / name;
    struct stat st {};
    if (::stat(quelle.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    try {
      const auto inhalt = plattform::liesGanz(quelle);
      if (!inhalt) continue;
      if (endetAufTxt(name)) {
        plattform::schreibeAtomar(orte.installOrdner / name, *inhalt, st.st_mode & 0777);
      } else {
        plattform::schreibeAtomar(orte.installOrdner / name, *inhalt, 0755, true);
      }
    } catch (...) {
      // A companion that cannot be copied leaves the one installed before.
    }
  }
}

}  // namespace mavo::einrichtung
