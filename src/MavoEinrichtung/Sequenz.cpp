// The setup sequence on a chosen disk: install, create the library, register, then wait for the service.
#include "MavoEinrichtung/Dienstdatei.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoEinrichtung/Kontext.hpp"
#include "MavoEinrichtung/Texte.hpp"

namespace mavo::einrichtung {

namespace {

// Runs a step that throws; its error's description, or none when it went through.
template <class F>
std::optional<std::string> versuche(F schritt) {
  try {
    schritt();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
    return texte::text(texte::schrittGescheitert);
  }
}

}  // namespace

plattform::Aufgabe<void> Einrichtung::richteEin(Kandidat platte) {
  if (sequenzLaeuft_) co_return;
  sequenzLaeuft_ = true;
  sperrwechsel();
  co_await sequenz(std::move(platte));
  sequenzLaeuft_ = false;
  sperrwechsel();
}

plattform::Aufgabe<void> Einrichtung::sequenz(Kandidat platte) {
  auto k = kontext_;
  auto stufe = [this](std::string_view text) { schritt_.set(Schritt::richteEin(texte::text(text))); };

  stufe(texte::programmWirdAbgelegt);
  auto fehler = co_await bank_.imPool([k] {
    return versuche([&] {
      // A home whose paths systemd cannot take stops the setup before anything is written.
      dienstdatei(k->orte);
      k->paket.legeAb(k->orte);
    });
  });
  if (!fehler && !platte.hatMediathek) {
    stufe(texte::mediathekWirdAngelegt);
    // The user's own steps: not cut short as the program's end begins, only when its time is up.
    fehler = co_await bank_.imPool([k, platte, halt = bank_.zusageToken()] {
      return versuche([&] { k->legeMediathekAn(platte, halt); });
    });
  }
  if (!fehler) {
    stufe(texte::dienstWirdAngemeldet);
    fehler = co_await bank_.imPool(
        [k, halt = bank_.zusageToken()] { return versuche([&] { k->meldeDienstAn(halt); }); });
  }
  if (fehler) {
    schritt_.set(Schritt::fehler(std::move(*fehler)));
    co_return;
  }

  stufe(texte::filmeWerdenEingelesen);
  for (int gefragt = 0;;) {
    co_await bank_.schlafe(uhr_, std::chrono::seconds(2));
    auto befragung = co_await frageDienst();
    if (befragung.bestand) {
      schritt_.set(Schritt::laeuft(std::move(*befragung.bestand)));
      co_return;
    }
    // Ours cannot listen while another user's program holds the port.
    if (befragung.fremd) {
      schritt_.set(Schritt::fehler(texte::text(texte::portGehoertAnderem)));
      co_return;
    }
    if (auto gesperrt = co_await bank_.imPool([k] { return k->gesperrteMediatheken(); })) {
      schritt_.set(Schritt::zugriffFehlt(std::move(*gesperrt)));
      co_return;
    }
    if (++gefragt >= 120) {
      schritt_.set(Schritt::fehler(texte::text(texte::dienstMeldetSichNicht)));
      co_return;
    }
  }
}

}  // namespace mavo::einrichtung
