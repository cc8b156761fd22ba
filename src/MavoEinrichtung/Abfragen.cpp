// The model's reads of the service: the probe and the reload of folders, shares and key flags.
#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoEinrichtung/Kontext.hpp"

namespace mavo::einrichtung {

using namespace std::chrono_literals;

plattform::Aufgabe<Einrichtung::Befragung> Einrichtung::frageDienst() {
  auto k = kontext_;
  auto halt = bank_.stopToken();
  co_return co_await bank_.imPool([k, halt] { return k->frageDienst(halt); });
}

plattform::Aufgabe<void> Einrichtung::ladeOrte() {
  auto halt = bank_.stopToken();
  struct Gelesen {
    std::optional<NurGebrauchtes> einstellungen;
    std::optional<std::vector<model::FreigabeInfo>> freigaben;
    bool abgebrochen = false;
  };
  auto gelesen = co_await bank_.imPool([halt] {
    Gelesen g;
    if (auto a = frage("GET", "/api/settings", 5s, std::nullopt, halt))
      g.einstellungen = alsEinstellungen(*a);
    if (auto a = frage("GET", "/api/freigaben", 5s, std::nullopt, halt)) g.freigaben = alsFreigaben(*a);
    g.abgebrochen = halt.stop_requested();
    return g;
  });
  // Only a service that failed to answer empties the lists, never a request cut short on our side.
  if (gelesen.abgebrochen) co_return;

  const NurGebrauchtes leer;
  const auto& e = gelesen.einstellungen ? *gelesen.einstellungen : leer;
  fundorte_.set(e.fundorte.value_or(std::vector<model::FundortSetting>{}));
  ordner_.set(e.folders.value_or(std::vector<model::FolderSetting>{}));
  zugaenge_.set(Zugaenge{e.hasTMDbToken.value_or(false), e.hasOpenSubtitlesKey.value_or(false),
                         e.hasSubDLKey.value_or(false)});
  freigaben_.set(gelesen.freigaben.value_or(std::vector<model::FreigabeInfo>{}));
}

}  // namespace mavo::einrichtung
