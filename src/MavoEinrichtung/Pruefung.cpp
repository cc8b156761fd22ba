// The check: which step the service's setup is in, and the once-per-run update of the installed service.
#include <algorithm>

#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoEinrichtung/Kontext.hpp"
#include "MavoEinrichtung/Texte.hpp"

namespace mavo::einrichtung {

plattform::Aufgabe<void> Einrichtung::pruefe() {
  // A sequence or folder wait that begins or ends while this check runs owns the step: the check's
  // findings may predate it.
  const auto generation = sperrgeneration_;
  auto darfSetzen = [this, generation] { return !belegt() && generation == sperrgeneration_; };
  auto k = kontext_;

  if (!dienstVerglichen_) {
    dienstVerglichen_ = true;
    co_await bank_.imPool([k] {
      k->raeumeAuf();
      k->aktualisiereDienst();
    });
  }

  auto befragung = co_await frageDienst();
  if (befragung.bestand) {
    if (darfSetzen()) schritt_.set(Schritt::laeuft(std::move(*befragung.bestand)));
    co_await ladeOrte();
    co_return;
  }
  if (befragung.fremd) {
    // Another user's program is never shown as this user's service; its lists empty as a silent
    // service's do (their requests stay unsent).
    if (darfSetzen()) schritt_.set(Schritt::fehler(texte::text(texte::portGehoertAnderem)));
    co_await ladeOrte();
    co_return;
  }

  struct Befund {
    std::vector<Kandidat> platten;
    bool installiert = false;
    std::optional<std::vector<std::string>> gesperrt;
    bool laeuft = false;
  };
  auto befund = co_await bank_.imPool([k] {
    Befund b;
    b.platten = k->platten();
    b.installiert = k->istInstalliert();
    if (!b.installiert) return b;
    b.gesperrt = k->gesperrteMediatheken();
    if (!b.gesperrt) b.laeuft = k->steuerung.laeuft();
    return b;
  });

  kandidaten_.set(befund.platten);
  if (!darfSetzen()) co_return;
  if (!befund.installiert) {
    schritt_.set(Schritt::nichtEingerichtet());
  } else if (befund.gesperrt) {
    schritt_.set(Schritt::zugriffFehlt(std::move(*befund.gesperrt)));
  } else if (befund.laeuft) {
    schritt_.set(Schritt::liestEin());
  } else {
    const bool mitMediathek = std::any_of(befund.platten.begin(), befund.platten.end(),
                                          [](const Kandidat& k) { return k.hatMediathek; });
    schritt_.set(mitMediathek ? Schritt::ohneMediathek() : Schritt::nichtEingerichtet());
  }
}

}  // namespace mavo::einrichtung
