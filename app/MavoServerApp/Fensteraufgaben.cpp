// The window content's tasks on being shown.
#include "MavoServerApp/Fensteraufgaben.hpp"

#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"

namespace mavo::app {

Fensteraufgaben::Fensteraufgaben(QObject* eltern) : QObject(eltern) {}

void Fensteraufgaben::beimZeigen() {
  if (auto* einrichtung = ui::EinrichtungAdapter::instanz()) einrichtung->pruefe();
  if (auto* bibliothek = ui::AppModellAdapter::instanz()) bibliothek->startBrowsing();
}

}  // namespace mavo::app
