// The application's texts: its catalogue Texte.json, compiled into the library (cmake/MavoKatalog.cmake).
// Each key is its German text. QML reads them through Mavo.UI's `Texte` once the catalogue is in place
// (texte().stelleBereit(), done by the program at start).
#pragma once

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::app {

const plattform::Modulkatalog& texte();

}  // namespace mavo::app
