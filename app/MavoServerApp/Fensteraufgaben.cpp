// The window content's tasks on being shown.
#include "MavoServerApp/Fensteraufgaben.hpp"

#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"

namespace mavo::app {

Fensteraufgaben::Fensteraufgaben(QObject* eltern) : QObject(eltern) {}

void Fensteraufgaben::beimZeigen() {
  if (auto* einrichtung = ui::EinrichtungAdapter::instanz()) einrichtung->pruefe();
  if (auto* bibliothek = ui::AppModellAdapter::instanz()) {
    bibliothek->startBrowsing();
    // Without a known library, the service on this computer: found without typing, also where the local
    // network cannot be searched.
    bibliothek->verbindeLokal();
  }
}

}  // namespace mavo::app
