// The service's places from the XDG folders.
#include "MavoEinrichtung/Dienstorte.hpp"

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <system_error>
#include <vector>

#include "MavoModel/Zugangsstand.hpp"
#include "MavoPlattform/Orte.hpp"

namespace mavo::einrichtung {

namespace {

// Falls back step by step: USER, where an empty value counts as unset, then the password database,
// then the user id in digits.
std::string benutzername(const plattform::Umgebung& umgebung) {
  if (auto name = umgebung("USER"); name && !name->empty()) return *name;
  std::vector<char> puffer(16384);
  passwd eintrag{};
  passwd* gefunden = nullptr;
  // A return of 0 alone does not mean a hit: for an unknown user id the call succeeds and leaves
  // `gefunden` null. The name points into `puffer`, so it has to be copied into the returned
  // string before the buffer goes.
  if (::getpwuid_r(::getuid(), &eintrag, puffer.data(), puffer.size(), &gefunden) == 0 && gefunden &&
      gefunden->pw_name)
    return gefunden->pw_name;
  // Also reached when the entry does not fit into `puffer`; user id 1000 then gives "1000".
  return std::to_string(::getuid());
}

}  // namespace

Dienstorte Dienstorte::aus(const plattform::Umgebung& umgebung) {
  Dienstorte o;
  o.installOrdner = plattform::datenordner(umgebung) / "MavoPro" / "bin";
  o.programm = o.installOrdner / dienstprogramm;
  o.logOrdner = plattform::zustandsordner(umgebung) / "MavoPro";
  o.dienstLog = o.logOrdner / "dienst.log";
  o.fehlerLog = o.logOrdner / "dienst-fehler.log";
  o.unitOrdner = plattform::konfigordner(umgebung) / "systemd" / "user";
  o.unitDatei = o.unitOrdner / dienstunit;
  o.zugang = model::Zugangsstand::ort(umgebung);
  o.benutzer = benutzername(umgebung);
  return o;
}

void legeOrdnerAn(const std::filesystem::path& ordner, int eigeneEbenen) {
  // The failure arrives as an error code and is thrown on, so that a caller stops before it writes
  // into the folder.
  const auto fehler = plattform::legePrivatenOrdnerAn(ordner, eigeneEbenen);
  if (fehler)
    throw std::runtime_error("Der Ordner „" + ordner.string() +
                             "“ konnte nicht angelegt werden: " + fehler.message() + ".");
}

}  // namespace mavo::einrichtung
