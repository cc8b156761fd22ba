// Entering the setup model's texts into the catalogue.
#include "MavoEinrichtung/Texte.hpp"

#include <mutex>

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::einrichtung::texte {

// Fills the process's catalogue with the setup model's German texts and reads them back, plain or
// with values filled in. Each constant goes in as both key and value. Both readers run trageEin
// first, so callers need no registration step of their own, and threads that arrive during the
// first entry wait until it is done.
void trageEin() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    // A constant added to the header needs its own pair here. If the entry throws, call_once
    // leaves the flag unset and the next call tries again.
    plattform::katalog().trageEin({
        {programmWirdAbgelegt, programmWirdAbgelegt},
        {mediathekWirdAngelegt, mediathekWirdAngelegt},
        {dienstWirdAngemeldet, dienstWirdAngemeldet},
        {filmeWerdenEingelesen, filmeWerdenEingelesen},
        {wirdEntfernt, wirdEntfernt},
        {dienstMeldetSichNicht, dienstMeldetSichNicht},
        {schrittGescheitert, schrittGescheitert},
        {programmFehlt, programmFehlt},
        {nichtSigniert, nichtSigniert},
        {steuerzeichenImPfad, steuerzeichenImPfad},
        {pfadKeinUtf8, pfadKeinUtf8},
        {zeichenImProgrammpfad, zeichenImProgrammpfad},
        {dienstAntwortetNicht, dienstAntwortetNicht},
        {anbieterKenntSchluesselNicht, anbieterKenntSchluesselNicht},
        {keinSchluessel, keinSchluessel},
        {apiSchluessel, apiSchluessel},
        {nichtHinterlegt, nichtHinterlegt},
        {ordnerNichtHinzugefuegt, ordnerNichtHinzugefuegt},
        {fundortNichtEntfernt, fundortNichtEntfernt},
        {portGehoertAnderem, portGehoertAnderem},
    });
  });
}

std::string text(std::string_view schluessel) {
  trageEin();
  return plattform::lokalisiert(schluessel);
}

std::string formatiert(std::string_view schluessel, std::initializer_list<plattform::Formatwert> werte) {
  trageEin();
  return plattform::katalog().formatiert(schluessel, werte);
}

}  // namespace mavo::einrichtung::texte
