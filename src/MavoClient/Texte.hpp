// The client module's texts: its catalogue Texte.json, compiled into the library (cmake/MavoKatalog.cmake).
// Look texts up through texte() so the catalogue is in place: texte().text("shelf.movies"),
// texte().formatiert("episode.count", {std::int64_t{12}}).
#pragma once

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::client {

const plattform::Modulkatalog& texte();

}  // namespace mavo::client
