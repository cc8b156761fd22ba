// systemctl calls and the child-process wrapper of the setup model.
#include "MavoEinrichtung/Dienststeuerung.hpp"

#include <unistd.h>

#include <cstdlib>

#include "MavoEinrichtung/Dienstorte.hpp"
#include "MavoEinrichtung/Fehler.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Prozess.hpp"

namespace mavo::einrichtung {

Ergebnis fuehreAus(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
                   std::stop_token halt) {
  auto roh = plattform::fuehreAus(programm, argumente, std::move(halt));
  // Decoding to code points and encoding again is what replaces invalid bytes. The trimming also
  // takes off the line break that ends systemctl's output, which the comparison in laeuft relies
  // on.
  return Ergebnis{roh.status, model::text::getrimmt(model::text::utf8(model::text::codepunkte(roh.ausgabe)))};
}

std::filesystem::path Dienststeuerung::findeSystemctl(const std::string& pfade) {
  std::size_t anfang = 0;
  // With "/a:/b" (size 5) the entries begin at 0 and 3, then `anfang` becomes 6 and the loop ends.
  // An empty value or a trailing ":" gives an empty entry, which is skipped as not absolute.
  while (anfang <= pfade.size()) {
    auto ende = pfade.find(':', anfang);
    if (ende == std::string::npos) ende = pfade.size();
    const std::filesystem::path ordner = pfade.substr(anfang, ende - anfang);
    anfang = ende + 1;
    // Only absolute folders: a relative one would depend on the working folder of the moment.
    if (!ordner.is_absolute()) continue;
    const auto kandidat = ordner / "systemctl";
    // A folder can pass the X_OK test too, hence the second check.
    if (::access(kandidat.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(kandidat)) return kandidat;
  }
  return "/usr/bin/systemctl";
}

const Dienststeuerung& Dienststeuerung::standard() {
  // Initialised once, even when several threads come first together; a later change of PATH has no
  // effect.
  static const Dienststeuerung steuerung([] {
    const char* pfade = std::getenv("PATH");
    return findeSystemctl(pfade ? pfade : "");
  }());
  return steuerung;
}

Ergebnis Dienststeuerung::rufe(std::vector<std::string> argumente, std::stop_token halt) const {
  // Goes before the verb and addresses the user's own service manager instead of the system's.
  argumente.insert(argumente.begin(), "--user");
  return fuehreAus(systemctl_, argumente, std::move(halt));
}

void Dienststeuerung::meldeAn(std::stop_token halt) const {
  try {
    rufe({"stop", std::string(dienstunit)}, halt);
  } catch (...) {
    // Nothing to stop the first time; that is expected.
  }
  // The reload comes first so that systemd knows the unit file just written. "enable --now" leaves
  // a running unit as it is, so only the stop above lets a new text or program take effect. A
  // failed reload ends the sequence before the unit is enabled.
  for (const auto& schritt : {std::vector<std::string>{"daemon-reload"},
                              std::vector<std::string>{"enable", "--now", std::string(dienstunit)}}) {
    auto ergebnis = rufe(schritt, halt);
    if (ergebnis.status != 0) throw Fehler::befehlGescheitert(ergebnis.ausgabe);
  }
}

void Dienststeuerung::starteNeu(std::stop_token halt) const noexcept {
  try {
    rufe({"restart", std::string(dienstunit)}, std::move(halt));
  } catch (...) {
  }
}

bool Dienststeuerung::laeuft(std::stop_token halt) const noexcept {
  try {
    // With --value the output is the bare state, without "SubState=". Standard error lands in the
    // same text, so a warning there also gives false.
    auto ergebnis = rufe({"show", "-p", "SubState", "--value", std::string(dienstunit)}, std::move(halt));
    return ergebnis.status == 0 && ergebnis.ausgabe == "running";
  } catch (...) {
    return false;
  }
}

void Dienststeuerung::haltAn(std::stop_token halt) const noexcept {
  try {
    // Restart=always does not bring the unit back after an explicit stop; the next login does.
    rufe({"stop", std::string(dienstunit)}, std::move(halt));
  } catch (...) {
  }
}

}  // namespace mavo::einrichtung
