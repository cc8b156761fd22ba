// The check: which step the service's setup is in, and the once-per-run update of the installed service.
#include <unistd.h>

#include <algorithm>

#include "MavoEinrichtung/Dienstanfragen.hpp"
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
    co_await bank_.imPool([k, halt = bank_.stopToken()] {
      k->raeumeAuf();
      k->aktualisiereDienst(halt);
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
  auto befund = co_await bank_.imPool([k, halt = bank_.stopToken()] {
    Befund b;
    b.platten = k->platten();
    b.installiert = k->istInstalliert();
    if (!b.installiert) return b;
    b.gesperrt = k->gesperrteMediatheken();
    if (!b.gesperrt) b.laeuft = k->steuerung.laeuft(halt);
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

namespace {

// Whether the step is what the listener on the port leads to: only this user's listener answers as the
// service, and only another user's is named as such; the steps of a silent service go with none (or with
// a listener of this user that does not answer, which a check every interval watches, as the pane does
// while the service reads in).
bool passt(const Schritt& schritt, Lauscher wer) {
  // Listeners that cannot be read tell nothing new; a check would learn no more.
  if (wer == Lauscher::unbekannt) return true;
  switch (schritt.fall()) {
    case Schritt::Fall::pruefe:     // the window's first check decides
    case Schritt::Fall::richteEin:  // a sequence or a folder wait owns the step
      return true;
    case Schritt::Fall::laeuft:
      return wer == Lauscher::eigener;
    case Schritt::Fall::fehler:
      if (const auto* text = schritt.text(); text && *text == texte::text(texte::portGehoertAnderem))
        return wer == Lauscher::fremder;
      return wer == Lauscher::keiner;
    case Schritt::Fall::zugriffFehlt:
    case Schritt::Fall::nichtEingerichtet:
    case Schritt::Fall::ohneMediathek:
    case Schritt::Fall::liestEin:
      return wer == Lauscher::keiner;
  }
  return true;
}

}  // namespace

plattform::Aufgabe<void> Einrichtung::folgeDienst() {
  if (folgt_) co_return;
  folgt_ = true;
  for (;;) {
    co_await bank_.schlafe(uhr_, folgeIntervall);
    if (belegt()) continue;
    const auto wer = co_await bank_.imPool([] { return lauscher(::geteuid()); });
    if (!passt(schritt_.get(), wer)) co_await pruefe();
  }
}

}  // namespace mavo::einrichtung
