// The window log's lines and what they say of Qt's windows.
#include "MavoServerApp/Fensterprotokoll.hpp"

#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <cerrno>
#include <charconv>
#include <cmath>

namespace mavo::app {

// Turns the top-level Qt windows into text lines on standard error. protokolliereFenster walks
// them, angaben reads each into a Fensterangaben, protokollzeile formats that with dezimal, and
// schreibeFehlerausgabe writes the finished line. ebene and kannMain look only at type, flags and
// transient parent; Fensterwart picks the main window by the same two, so a change to them reaches
// further than the log. Nothing here asks protokollGewuenscht before writing: that check is the
// caller's.
std::string dezimal(double wert) {
  if (!std::isfinite(wert)) return std::isnan(wert) ? "nan" : (wert < 0 ? "-inf" : "inf");
  char puffer[64];
  // Whole numbers with one decimal; others in their shortest exact form.
  const auto [ende, fehler] =
      wert == std::floor(wert) && std::abs(wert) < 1e15
          ? std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed, 1)
          : std::to_chars(puffer, puffer + sizeof puffer, wert, std::chars_format::fixed);
  if (fehler != std::errc()) return "0.0";
  std::string text(puffer, ende);
  // Reached without a point by whole numbers from 1e15 on, which take the shortest form: 1e15
  // gives "1000000000000000" and gets its ".0" here.
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// Cuts at the first "_QML", then keeps what follows the last "::": "mavo::app::Fenster_QMLTYPE_3"
// becomes "Fenster". A name with neither comes back unchanged.
std::string klassenname(std::string_view name) {
  const auto qml = name.find("_QML");
  if (qml != std::string_view::npos) name = name.substr(0, qml);
  const auto modul = name.rfind("::");
  if (modul != std::string_view::npos) name = name.substr(modul + 2);
  return std::string(name);
}

std::string protokollzeile(const Fensterangaben& f) {
  std::string z = "Fenster: ";
  z += f.klasse;
  z += " (" + dezimal(f.x) + ", " + dezimal(f.y) + ", " + dezimal(f.breite) + ", " + dezimal(f.hoehe) + ")";
  z += " Ebene " + std::to_string(f.ebene);
  z += " Nummer " + std::to_string(f.nummer);
  z += " Schirm " + (f.schirm ? *f.schirm : std::string("keiner"));
  z += std::string(" kannMain ") + (f.kannMain ? "true" : "false");
  z += std::string(" sichtbar ") + (f.sichtbar ? "true" : "false");
  z += "\n";
  return z;
}

std::string ueberschrift(double sekunden) {
  return "nach " + dezimal(sekunden) + " s:\n";
}

bool protokollGewuenscht(const plattform::Umgebung& umgebung) {
  return umgebung(protokollVariable).has_value();
}

int ebene(const QWindow& fenster) {
  switch (fenster.type()) {
    case Qt::Tool:
      return 3;
    case Qt::Popup:
    case Qt::ToolTip:
      return 101;
    default:
      return 0;
  }
}

bool kannMain(const QWindow& fenster) {
  const auto flags = fenster.flags();
  // Dialogs have level 0 as well, so ebene alone does not tell them from a main window; the exact
  // type does.
  return fenster.type() == Qt::Window && !fenster.transientParent() &&
         !flags.testFlag(Qt::FramelessWindowHint) && !flags.testFlag(Qt::BypassWindowManagerHint);
}

Fensterangaben angaben(const QWindow& fenster) {
  const QRect rahmen = fenster.frameGeometry();
  Fensterangaben f;
  f.klasse = klassenname(fenster.metaObject()->className());
  f.x = rahmen.x();
  f.y = rahmen.y();
  f.breite = rahmen.width();
  f.hoehe = rahmen.height();
  f.ebene = ebene(fenster);
  // winId() would make a native window for one that has none yet.
  f.nummer = fenster.handle() ? static_cast<std::uint64_t>(fenster.winId()) : 0;
  if (const auto* schirm = fenster.screen()) f.schirm = schirm->name().toStdString();
  f.kannMain = kannMain(fenster);
  f.sichtbar = fenster.isVisible();
  return f;
}

void schreibeFehlerausgabe(std::string_view text) {
  while (!text.empty()) {
    const auto n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      // Interrupted before a byte went out: the same rest is tried again. After other errors the
      // rest is dropped, since there is nowhere left to report them.
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void protokolliereFenster() {
  for (QWindow* fenster : QGuiApplication::topLevelWindows())
    schreibeFehlerausgabe(protokollzeile(angaben(*fenster)));
}

}  // namespace mavo::app
