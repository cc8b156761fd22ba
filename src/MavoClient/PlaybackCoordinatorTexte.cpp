// The playback coordinator's texts with their German defaults.
#include "MavoClient/PlaybackCoordinator.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::client {

void trageWiedergabetexteEin() {
  // Wiedergabe endgültig aufgegeben
  plattform::katalog().trageEin("playback.gaveUp", "Die Wiedergabe ließ sich nicht fortsetzen.");
}

}  // namespace mavo::client
