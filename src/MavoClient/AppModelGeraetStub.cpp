// Placeholders for the device-mode cataloguing and playback address until device mode lands; removed then.
#include <stdexcept>

#include "MavoClient/AppModel.hpp"

namespace mavo::client {

plattform::Aufgabe<void> AppModel::geraetErfassen(Geraetebetrieb, std::optional<std::string>) {
  co_return;
}

plattform::Aufgabe<std::string> AppModel::geraetAdresse(Geraetebetrieb, model::MediaItem) {
  throw std::logic_error("Gerätebetrieb ist noch nicht eingebaut.");
  co_return std::string();
}

}  // namespace mavo::client
