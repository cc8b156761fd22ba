// The systemd user unit that runs the library service: started at login and at once when enabled, kept
// running (restarted 30 s after it ends, without a start limit), its output appended to the two logs.
#pragma once

#include <string>

#include "MavoEinrichtung/Dienstorte.hpp"

namespace mavo::einrichtung {

// The unit's text. Paths are quoted and escaped for systemd ("%" as "%%"; in the quoted program path "\"
// and "\"" with a backslash). A path with a control character cannot stand in a unit file: that throws
// Fehler::befehlGescheitert.
std::string dienstdatei(const Dienstorte& orte);

}  // namespace mavo::einrichtung
