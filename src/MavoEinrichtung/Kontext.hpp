// Inside the setup model: what its operations need from their surroundings, fixed at construction and
// shared with the pool work, and the blocking steps that run there.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "MavoEinrichtung/Einrichtung.hpp"

namespace mavo::einrichtung {

struct Einrichtung::Kontext {
  Dienstorte orte;
  Dienstpaket paket;
  Dienststeuerung steuerung;
  std::filesystem::path einhaengetabelle;
  std::function<std::vector<Netzschnittstelle>()> schnittstellen;
  std::function<model::Date()> wanduhr;

  // The installed program is an executable file.
  bool istInstalliert() const;
  std::vector<Kandidat> platten() const;
  // The names of attached disks holding a library that the service reported, at most 120 s ago, it may
  // not read; none when there are none.
  std::optional<std::vector<std::string>> gesperrteMediatheken() const;
  // Once per run, first: removes what an install or a unit write killed midway left in the install and unit
  // folders.
  void raeumeAuf() const;
  // Once per run: a registered installation whose program differs from the bundled one gets the bundled
  // files, when the whole bundle passes the check, and a restart. Swallows every failure.
  void aktualisiereDienst(std::stop_token halt) const;
  // The service's "init" on the disk. Throws the launch error or Fehler::befehlGescheitert.
  void legeMediathekAn(const Kandidat& platte, std::stop_token halt) const;
  // Writes the unit and registers it. Throws (see dienstdatei, Dienststeuerung::meldeAn).
  void meldeDienstAn(std::stop_token halt) const;
  // GET /api/library within 3 s: what the service holds, or none when it does not answer properly or the
  // port belongs to another user.
  Befragung frageDienst(std::stop_token halt) const;
};

}  // namespace mavo::einrichtung
