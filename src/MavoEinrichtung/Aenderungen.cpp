// The settings changes: a folder's role, a provider key, adding and removing a source folder, and the wait
// for the service to come back after a folder change. Each change's request is one the program's end still
// delivers; what follows it (reading the folders again, the wait) ends with the program.
#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoEinrichtung/Kontext.hpp"
#include "MavoEinrichtung/Texte.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"

namespace mavo::einrichtung {

using namespace std::chrono_literals;

namespace {

// A reply body as text: UTF-8 with invalid bytes replaced, trimmed at both ends.
std::string koerperText(const std::string& koerper) {
  return model::text::getrimmt(model::text::utf8(model::text::codepunkte(koerper)));
}

}  // namespace

plattform::Aufgabe<std::optional<std::string>> Einrichtung::setzeRolle(std::string rolle, std::string fuer) {
  const auto ziel = "/api/settings/folder?name=" + plattform::prozentkodiert(fuer) +
                    "&role=" + plattform::prozentkodiert(rolle);
  auto halt = bank_.zusageToken();
  auto antwort = co_await bank_.imPool([ziel, halt] { return frage("POST", ziel, 10s, std::nullopt, halt); },
                                       plattform::Werkbank::zugesagt);
  if (antwort.fremderLauscher) co_return texte::text(texte::portGehoertAnderem);
  if (!antwort || antwort->status > 299) co_return texte::text(texte::dienstAntwortetNicht);
  co_await ladeOrte();
  co_return std::nullopt;
}

plattform::Aufgabe<std::optional<std::string>> Einrichtung::hinterlege(std::string schluessel,
                                                                       std::string weg) {
  // Only a path on this service: with anything else the address could name another host.
  if (weg.empty() || weg.front() != '/') co_return texte::text(texte::nichtHinterlegt);
  const auto ziel = plattform::prozentkodierterPfad(weg);
  auto halt = bank_.zusageToken();
  auto antwort = co_await bank_.imPool(
      [ziel, halt, schluessel = std::move(schluessel)]() mutable {
        return frage("POST", ziel, 20s, std::move(schluessel), halt);
      },
      plattform::Werkbank::zugesagt);
  if (antwort.fremderLauscher) co_return texte::text(texte::portGehoertAnderem);
  if (!antwort) co_return texte::text(texte::dienstAntwortetNicht);
  if (antwort->status <= 299) {
    co_await ladeOrte();
    co_return std::nullopt;
  }
  const auto wort = koerperText(antwort->koerper);
  if (wort == "abgelehnt") co_return texte::text(texte::anbieterKenntSchluesselNicht);
  if (wort == "ungueltig") co_return texte::text(texte::keinSchluessel);
  if (wort == "apiSchluessel") co_return texte::text(texte::apiSchluessel);
  co_return texte::text(texte::nichtHinterlegt);
}

plattform::Aufgabe<void> Einrichtung::nimmAuf(std::string pfad) {
  meldung_.set(std::nullopt);
  const auto ziel = "/api/fundort?pfad=" + plattform::prozentkodiert(pfad);
  auto halt = bank_.zusageToken();
  auto antwort = co_await bank_.imPool([ziel, halt] { return frage("POST", ziel, 15s, std::nullopt, halt); },
                                       plattform::Werkbank::zugesagt);
  if (!antwort) {
    meldung_.set(texte::text(antwort.fremderLauscher ? texte::portGehoertAnderem : texte::dienstAntwortetNicht));
    co_return;
  }
  if (antwort->status > 299) {
    auto text = koerperText(antwort->koerper);
    meldung_.set(text.empty() ? texte::text(texte::ordnerNichtHinzugefuegt) : std::move(text));
    co_return;
  }
  co_await warteAufNeustart(texte::text(texte::filmeWerdenEingelesen));
}

plattform::Aufgabe<void> Einrichtung::entferne(std::string name) {
  meldung_.set(std::nullopt);
  const auto ziel = "/api/fundort?name=" + plattform::prozentkodiert(name);
  auto halt = bank_.zusageToken();
  auto antwort = co_await bank_.imPool(
      [ziel, halt] { return frage("DELETE", ziel, 15s, std::nullopt, halt); }, plattform::Werkbank::zugesagt);
  if (!antwort || antwort->status > 299) {
    meldung_.set(texte::text(antwort.fremderLauscher ? texte::portGehoertAnderem : texte::fundortNichtEntfernt));
    co_return;
  }
  co_await warteAufNeustart(texte::text(texte::wirdEntfernt));
}

plattform::Aufgabe<void> Einrichtung::warteAufNeustart(std::string text) {
  ++wartende_;
  sperrwechsel();
  schritt_.set(Schritt::richteEin(std::move(text)));
  co_await bank_.schlafe(uhr_, 3s);
  for (int gefragt = 0;;) {
    // Back, or another user's program on the port: the check says which.
    const auto befragung = co_await frageDienst();
    if (befragung.bestand || befragung.fremd) break;
    co_await bank_.schlafe(uhr_, 1s);
    if (++gefragt >= 150) break;
  }
  --wartende_;
  sperrwechsel();
  co_await pruefe();
}

}  // namespace mavo::einrichtung
