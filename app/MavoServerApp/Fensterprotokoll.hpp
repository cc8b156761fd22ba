// The window log: when the environment holds "MAVO_FENSTER_PROTOKOLL" (any value, the empty one too), one
// line per top-level window on standard error, each written in one piece:
//   Fenster: <class> (x, y, w, h) Ebene <n> Nummer <id> Schirm <screen|keiner> kannMain <bool> sichtbar
//   <bool>
// Without the variable nothing is ever written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "MavoPlattform/Umgebung.hpp"

class QWindow;

namespace mavo::app {

inline constexpr const char* protokollVariable = "MAVO_FENSTER_PROTOKOLL";

// What one line says of a window.
struct Fensterangaben {
  std::string klasse;
  double x = 0, y = 0, breite = 0, hoehe = 0;  // the frame
  int ebene = 0;
  std::uint64_t nummer = 0;
  std::optional<std::string> schirm;  // none: on no screen
  bool kannMain = false;
  bool sichtbar = false;
};

// The line, with its line feed.
std::string protokollzeile(const Fensterangaben& f);
// The heading before a delayed log: "nach 2.0 s:" and a line feed.
std::string ueberschrift(double sekunden);
// A number with at least one decimal place and no more than it needs ("1100.0", "12.5"); never a comma.
std::string dezimal(double wert);
// The class name without what QML adds to a type it made ("Fenster_QMLTYPE_3" → "Fenster").
std::string klassenname(std::string_view metaName);

// Whether the log is asked for.
bool protokollGewuenscht(const plattform::Umgebung& umgebung = plattform::prozessumgebung());

// What the log says of a live window: its level (0 for normal windows and dialogs, 3 for tool windows,
// 101 for pop-ups and menus) and whether it can become the main window (a normal, framed window of its own,
// neither a tool, pop-up nor dialog, nor a tray or other window the window manager is told to leave alone).
Fensterangaben angaben(const QWindow& fenster);
int ebene(const QWindow& fenster);
bool kannMain(const QWindow& fenster);

// Writes the text to standard error in one write (continuing only after a partial one).
void schreibeFehlerausgabe(std::string_view text);
// One line per window of QGuiApplication::topLevelWindows(), in that order; nothing without windows.
void protokolliereFenster();

}  // namespace mavo::app
