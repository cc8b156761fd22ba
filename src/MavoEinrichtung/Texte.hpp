// The German texts of the setup model. Each is its own localisation key; entered into the catalogue once.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "MavoPlattform/Formatierung.hpp"

namespace mavo::einrichtung::texte {

// Stages of the setup sequence and of the wait after a folder change.
inline constexpr std::string_view programmWirdAbgelegt = "Programm wird abgelegt …";
inline constexpr std::string_view mediathekWirdAngelegt = "Mediathek wird angelegt …";
inline constexpr std::string_view dienstWirdAngemeldet = "Dienst wird angemeldet …";
inline constexpr std::string_view filmeWerdenEingelesen = "Filme werden eingelesen …";
inline constexpr std::string_view wirdEntfernt = "Wird entfernt …";
inline constexpr std::string_view dienstMeldetSichNicht =
    "Der Dienst meldet sich nicht. Fragt das System gerade nach dem Zugriff auf Wechselmedien? Dann bitte "
    "erlauben — er kommt danach von selbst.";

// Errors of the installation and control.
inline constexpr std::string_view schrittGescheitert = "Ein Schritt ist gescheitert.";
inline constexpr std::string_view programmFehlt =
    "Im Programm fehlt der Dienst. Diese Fassung ist unvollständig gebaut worden.";
inline constexpr std::string_view nichtSigniert = "Der mitgelieferte Dienst ist nicht richtig signiert.";
inline constexpr std::string_view steuerzeichenImPfad =
    "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien enthält ein Steuerzeichen.";
// A path (of the home or of an XDG folder) whose bytes systemd does not take as UTF-8.
inline constexpr std::string_view pfadKeinUtf8 =
    "Der Dienst lässt sich nicht anmelden: ein Pfad seiner Dateien ist kein gültiges UTF-8.";
// "%@": the program's path.
inline constexpr std::string_view zeichenImProgrammpfad =
    "Der Dienst lässt sich nicht anmelden: systemd startet kein Programm aus „%@“, denn der Pfad enthält \", "
    "' "
    "oder \\.";

// Answers of the settings changes.
inline constexpr std::string_view dienstAntwortetNicht = "Der Dienst antwortet nicht.";
inline constexpr std::string_view anbieterKenntSchluesselNicht = "Der Anbieter kennt diesen Schlüssel nicht.";
inline constexpr std::string_view keinSchluessel = "Das sieht nicht nach einem Schlüssel aus.";
inline constexpr std::string_view apiSchluessel =
    "Das ist der API-Schlüssel. Gebraucht wird der Lesezugriffs-Token — er steht bei TMDb auf derselben "
    "Seite darunter und ist deutlich länger.";
inline constexpr std::string_view nichtHinterlegt = "Konnte nicht hinterlegt werden.";
inline constexpr std::string_view ordnerNichtHinzugefuegt = "Der Ordner liess sich nicht hinzufügen.";
inline constexpr std::string_view fundortNichtEntfernt = "Der Fundort liess sich nicht entfernen.";
// Another user's program listens where this user's service should: nothing is sent to it or shown of it.
inline constexpr std::string_view portGehoertAnderem = "Port 7847 gehört einem anderen Benutzer";

// Enters every text above into the process's catalogue (once; later calls do nothing).
void trageEin();

// The catalogue's text for one of the keys above.
std::string text(std::string_view schluessel);
// The same, filled in.
std::string formatiert(std::string_view schluessel, std::initializer_list<plattform::Formatwert> werte);

}  // namespace mavo::einrichtung::texte
