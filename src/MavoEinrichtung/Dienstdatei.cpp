// Writing the unit text with systemd's quoting rules.
#include "MavoEinrichtung/Dienstdatei.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Texte.hpp"

namespace mavo::einrichtung {

namespace {

// Whether systemd takes the text as UTF-8: every sequence complete and in its shortest form, no UTF-16
// surrogate, nothing above U+10FFFF, none of the noncharacters U+FDD0..U+FDEF and U+xFFFE, U+xFFFF. A line
// that fails this is ignored with a warning, so a unit holding such a path would run without its program.
bool istSauberesUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto laenge = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < laenge;) {
    UChar32 c;
    U8_NEXT(bytes, i, laenge, c);  // negative for a sequence cut, overlong, a surrogate or above U+10FFFF
    if (c < 0 || U_IS_UNICODE_NONCHAR(c)) return false;
  }
  return true;
}

// Neither text names the path: a message cannot show its control characters or its stray bytes.
void pruefeZeichen(const std::string& pfad) {
  if (std::any_of(pfad.begin(), pfad.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    throw Fehler::befehlGescheitert(texte::text(texte::steuerzeichenImPfad));
  if (!istSauberesUtf8(pfad)) throw Fehler::befehlGescheitert(texte::text(texte::pfadKeinUtf8));
}

// systemd refuses to start a program whose path holds a quote or a backslash, however it is quoted.
void pruefeProgrammpfad(const std::string& pfad) {
  if (pfad.find_first_of("\"'\\") != std::string::npos)
    throw Fehler::befehlGescheitert(texte::formatiert(texte::zeichenImProgrammpfad, {pfad}));
}

// "%" starts a specifier in every unit setting.
std::string ohneSpezifizierer(const std::string& pfad) {
  std::string aus;
  for (char c : pfad) {
    if (c == '%') aus += '%';
    aus += c;
  }
  return aus;
}

}  // namespace

std::string dienstdatei(const Dienstorte& orte) {
  const std::string programm = orte.programm.string();
  const std::string ausgabe = orte.dienstLog.string();
  const std::string fehler = orte.fehlerLog.string();
  // The unit's own place too: systemd looks for units only in folders whose names it can read.
  const std::string unit = orte.unitDatei.string();
  for (const auto* pfad : {&programm, &ausgabe, &fehler, &unit}) pruefeZeichen(*pfad);
  pruefeProgrammpfad(programm);

  std::string t;
  t += "[Unit]\n";
  t += "Description=Mavo Pro Bibliotheksdienst\n";
  // Restarted however often it ends, 30 s apart.
  t += "StartLimitIntervalSec=0\n";
  t += "\n[Service]\n";
  // In double quotes, so that blanks and ";" stay part of the path.
  t += "ExecStart=\"" + ohneSpezifizierer(programm) + "\" serve\n";
  t += "Restart=always\n";
  t += "RestartSec=30\n";
  // The rest of the line is the path, read as written.
  t += "StandardOutput=append:" + ohneSpezifizierer(ausgabe) + "\n";
  t += "StandardError=append:" + ohneSpezifizierer(fehler) + "\n";
  t += "\n[Install]\n";
  t += "WantedBy=default.target\n";
  return t;
}

}  // namespace mavo::einrichtung
