// The systemd user unit that runs the library service: started at login and at once when enabled, kept
// running (restarted 30 s after it ends, without a start limit), its output appended to the two logs.
#pragma once

#include <string>

#include "MavoEinrichtung/Dienstorte.hpp"

namespace mavo::einrichtung {

// The unit's text. Paths are written for systemd: "%" as "%%", the program's path in double quotes. A path
// with a control character or with bytes that are not clean UTF-8 cannot stand in a unit file or name the
// unit's own place, nor can a program path with a quote ("\"", "'") or a backslash be started by systemd:
// each throws Fehler::befehlGescheitert with its own text, the last naming the path.
std::string dienstdatei(const Dienstorte& orte);

}  // namespace mavo::einrichtung
