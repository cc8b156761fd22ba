// The sources module's texts: its catalogue Texte.json, compiled into the library (cmake/MavoKatalog.cmake).
// Look texts up through texte() so the catalogue is in place: texte().text("schluessel.abgelehnt").
#pragma once

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::quellen {

const plattform::Modulkatalog& texte();

}  // namespace mavo::quellen
