// Writing the unit text with systemd's quoting rules.
#include "MavoEinrichtung/Dienstdatei.hpp"

#include "MavoEinrichtung/Fehler.hpp"
#include "MavoEinrichtung/Texte.hpp"

namespace mavo::einrichtung {

namespace {

void pruefeSteuerzeichen(const std::string& pfad) {
  for (unsigned char c : pfad)
    if (c < 0x20 || c == 0x7f) throw Fehler::befehlGescheitert(texte::text(texte::steuerzeichenImPfad));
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
  for (const auto* pfad : {&programm, &ausgabe, &fehler}) pruefeSteuerzeichen(*pfad);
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
