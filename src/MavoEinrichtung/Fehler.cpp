// The descriptions of the setup model's errors.
#include "MavoEinrichtung/Fehler.hpp"

#include "MavoEinrichtung/Texte.hpp"

namespace mavo::einrichtung {

// Builds the setup errors, each pairing its case with the German text for what().
Fehler Fehler::befehlGescheitert(std::string ausgabe) {
  std::string beschreibung = ausgabe.empty() ? texte::text(texte::schrittGescheitert) : ausgabe;
  // The description is a string of its own, so moving the output into the error leaves it intact.
  return Fehler(Art::befehlGescheitert, std::move(ausgabe), beschreibung);
}

Fehler Fehler::programmFehlt() {
  return Fehler(Art::programmFehlt, {}, texte::text(texte::programmFehlt));
}

Fehler Fehler::nichtSigniert() {
  return Fehler(Art::nichtSigniert, {}, texte::text(texte::nichtSigniert));
}

}  // namespace mavo::einrichtung
