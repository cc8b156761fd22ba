// The setup model's construction, its blocking steps on the pool, stopping the service, and the static
// helpers for worker threads.
#include "MavoEinrichtung/Einrichtung.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "MavoEinrichtung/Dienstdatei.hpp"
#include "MavoEinrichtung/Kontext.hpp"
#include "MavoEinrichtung/Platten.hpp"
#include "MavoEinrichtung/Texte.hpp"
#include "MavoModel/Zugangsstand.hpp"
#include "MavoPlattform/Orte.hpp"

namespace mavo::einrichtung {

using namespace std::chrono_literals;

Einrichtung::Einrichtung(plattform::Ausfuehrer ausfuehrer, plattform::Uhr& uhr, Vorgaben vorgaben,
                         plattform::Arbeiterpool& pool)
    : kontext_(std::make_shared<const Kontext>(Kontext{
          Dienstorte::aus(vorgaben.umgebung),
          Dienstpaket(std::move(vorgaben.dienstordner), std::move(vorgaben.dienstschluessel)),
          Dienststeuerung(std::move(vorgaben.systemctl)),
          std::move(vorgaben.einhaengetabelle),
          std::move(vorgaben.schnittstellen),
          std::move(vorgaben.wanduhr),
      })),
      uhr_(uhr),
      bank_(std::move(ausfuehrer), pool) {
  texte::trageEin();
}

Einrichtung::~Einrichtung() {
  // The settings changes asked for before still reach the service, within a few seconds.
  bank_.beende(std::chrono::steady_clock::now() + plattform::Werkbank::zusagefrist);
}

// ---- Blocking steps ----------------------------------------------------------------------------------

bool Einrichtung::Kontext::istInstalliert() const {
  std::error_code fehler;
  return std::filesystem::is_regular_file(orte.programm, fehler) &&
         ::access(orte.programm.c_str(), X_OK) == 0;
}

std::vector<Kandidat> Einrichtung::Kontext::platten() const {
  return einrichtung::platten(einhaengetabelle, orte.benutzer);
}

std::optional<std::vector<std::string>> Einrichtung::Kontext::gesperrteMediatheken() const {
  // What another user's folder holds is not the service's word.
  try {
    plattform::pruefeEigeneOrdner(orte.zugang.parent_path(), 1);
  } catch (const plattform::FremderOrdner&) {
    return std::nullopt;
  }
  const auto stand = model::Zugangsstand::lies(orte.zugang);
  if (!stand || !stand->istFrisch(wanduhr(), 120) || stand->gesperrt.empty()) return std::nullopt;
  std::vector<std::string> namen;
  for (const auto& k : platten()) {
    if (k.hatMediathek &&
        std::find(stand->gesperrt.begin(), stand->gesperrt.end(), k.pfad) != stand->gesperrt.end())
      namen.push_back(k.name);
  }
  if (namen.empty()) return std::nullopt;
  return namen;
}

void Einrichtung::Kontext::raeumeAuf() const {
  plattform::raeumeAuf(orte.installOrdner);
  plattform::raeumeAuf(orte.unitOrdner);
}

void Einrichtung::Kontext::aktualisiereDienst(std::stop_token halt) const {
  try {
    std::error_code fehler;
    if (!istInstalliert() || !std::filesystem::exists(orte.unitDatei, fehler)) return;
    const auto gebuendelt = paket.liesProgramm();
    if (!gebuendelt) return;
    const auto installiert = plattform::liesGanz(orte.programm);
    if (!installiert || *gebuendelt == *installiert) return;
    paket.legeAb(orte);
    steuerung.starteNeu(std::move(halt));
  } catch (...) {
    // The update is silent; a bundle that fails the check, or a failed copy, leaves the installed program
    // and restarts nothing.
  }
}

void Einrichtung::Kontext::legeMediathekAn(const Kandidat& platte, std::stop_token halt) const {
  const auto ergebnis =
      einrichtung::fuehreAus(orte.programm, {"init", "--name", "Mediathek", "--volume", platte.pfad}, halt);
  if (ergebnis.status != 0) throw Fehler::befehlGescheitert(ergebnis.ausgabe);
}

void Einrichtung::Kontext::meldeDienstAn(std::stop_token halt) const {
  const auto text = dienstdatei(orte);
  // systemd/user is shared with other units: made if missing, its mode left as it is.
  legeOrdnerAn(orte.unitOrdner, 0);
  plattform::schreibeAtomar(orte.unitDatei, text);
  steuerung.meldeAn(std::move(halt));
}

Einrichtung::Befragung Einrichtung::Kontext::frageDienst(std::stop_token halt) const {
  const auto antwort = frage("GET", "/api/library", 3s, std::nullopt, halt);
  if (!antwort) return {std::nullopt, antwort.fremderLauscher};
  auto uebersicht = alsUebersicht(*antwort);
  if (!uebersicht) return {};
  return {Bestand{uebersicht->itemCount, std::move(uebersicht->volumes),
                  einrichtung::eigeneAdresse(schnittstellen())}};
}

plattform::Aufgabe<void> Einrichtung::haltAn() {
  auto k = kontext_;
  // Asked for in the service pane: the program's end waits for it, then ends systemctl (the stop it asked
  // systemd for goes on there).
  co_await bank_.imPool([k, halt = bank_.zusageToken()] { k->steuerung.haltAn(halt); },
                        plattform::Werkbank::zugesagt);
}

// ---- Static helpers --------------------------------------------------------------------------------

Ergebnis Einrichtung::fuehreAus(const std::filesystem::path& programm,
                                const std::vector<std::string>& argumente) {
  return einrichtung::fuehreAus(programm, argumente);
}

bool Einrichtung::dienstLaeuft(std::stop_token halt) {
  return Dienststeuerung::standard().laeuft(std::move(halt));
}

void Einrichtung::starteDienstNeu(std::stop_token halt) {
  Dienststeuerung::standard().starteNeu(std::move(halt));
}

std::vector<Kandidat> Einrichtung::platten() {
  return einrichtung::platten("/proc/self/mountinfo", Dienstorte::aus(plattform::prozessumgebung()).benutzer);
}

bool Einrichtung::istSicherungsziel(const std::filesystem::path& wurzel) {
  return einrichtung::istSicherungsziel(wurzel);
}

std::string Einrichtung::eigeneAdresse() {
  return einrichtung::eigeneAdresse(systemSchnittstellen());
}

}  // namespace mavo::einrichtung
