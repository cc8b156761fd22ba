// The stand-in's service commands: "init" creates a library marker, "serve" answers on the service's port
// with faults and access reports on command.
#include "support/Bibliotheksdienst/Dienstbefehle.hpp"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MavoModel/Library.hpp"
#include "MavoModel/Zugangsstand.hpp"
#include "MavoPlattform/Orte.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

namespace mavo::test {

namespace {

using model::Json;

// An unset or empty variable, a file that gives no text, broken JSON and a top level other than an
// object all come back as an empty object. Callers therefore only look up keys with defaults and
// need no error path.
Json liesRegie() {
  const char* pfad = std::getenv(testdienstVariable);
  if (!pfad || !*pfad) return Json::object();
  auto text = plattform::liesGanz(pfad);
  if (!text) return Json::object();
  try {
    auto j = model::parse(*text);
    return j.is_object() ? j : Json::object();
  } catch (...) {
    return Json::object();
  }
}

// The indent of -1 keeps the entry on one line, and bytes that are not valid UTF-8 (possible in
// init's arguments) are replaced instead of making dump throw. The file is opened per entry, so a
// line is written out by the time this returns.
void protokolliere(const Json& regie, const Json& eintrag) {
  const auto pfad = regie.value("protokoll", std::string());
  if (pfad.empty()) return;
  std::ofstream f(pfad, std::ios::app);
  f << eintrag.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

int init(const std::vector<std::string>& argumente) {
  const auto regie = liesRegie();
  Json eintrag = Json::object();
  eintrag["befehl"] = "init";
  eintrag["argumente"] = argumente;
  protokolliere(regie, eintrag);

  std::string name, volume;
  // Reads name and value in pairs and stops before a name without a value: for {"--name", "A",
  // "--volume"} the second round fails on 3 < 3, volume stays empty and init ends with 2. Other
  // names are skipped together with their value.
  for (std::size_t i = 0; i + 1 < argumente.size(); i += 2) {
    if (argumente[i] == "--name") name = argumente[i + 1];
    if (argumente[i] == "--volume") volume = argumente[i + 1];
  }
  // The pause comes before the scripted status, so a test can have a slow failure as well as a
  // slow success. "ausgabe" is printed only with a status other than 0; otherwise the marker is
  // really written.
  const auto vorgabe = regie.value("init", Json::object());
  if (auto dauer = vorgabe.value("dauer", 0); dauer > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(dauer));
  if (const int status = vorgabe.value("status", 0); status != 0) {
    std::cout << vorgabe.value("ausgabe", std::string()) << std::flush;
    return status;
  }
  if (name.empty() || volume.empty()) {
    std::cerr << "init braucht --name und --volume\n";
    return 2;
  }
  const std::filesystem::path wurzel = volume;
  std::error_code fehler;
  // With the error code, a path that cannot be examined counts as a missing drive instead of
  // throwing. Only the marker's folder is created below, not the volume.
  if (!std::filesystem::is_directory(wurzel, fehler)) {
    std::cerr << "Kein Laufwerk unter " << volume << "\n";
    return 1;
  }
  model::LibraryManifest manifest;
  manifest.displayName = name;
  manifest.volumeName = wurzel.filename().string();
  manifest.addedAt = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  try {
    std::filesystem::create_directories(wurzel / model::LibraryManifest::directoryName);
    plattform::schreibeAtomar(
        wurzel / model::LibraryManifest::directoryName / model::LibraryManifest::manifestFileName,
        model::alsJsonText(manifest, {.datum = model::Datumsform::iso8601, .huebsch = true}));
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cout << "Mediathek „" << name << "“ auf " << volume << " angelegt.\n";
  return 0;
}

// Applies the steering file to the running service before each request.
class Regisseur {
 public:
  // `feste`: rules that stay behind whatever the steering file adds.
  void setze(Bibliotheksdienst* dienst, std::vector<Skriptregel> feste = {}) {
    // The same lock is held through the whole use of dienst_ in vorAnfrage, so once setze(nullptr)
    // returns, no request is still working with the old pointer.
    std::lock_guard sperre(sperre_);
    dienst_ = dienst;
    feste_ = std::move(feste);
    if (dienst_)
      for (const auto& r : feste_) dienst_->skripte(r);
  }

  void vorAnfrage(const std::string& methode, std::string_view pfad) {
    const auto regie = liesRegie();
    std::lock_guard sperre(sperre_);
    if (!dienst_) return;

    // Written anew with the current time at each request while the list has entries. Emptying the
    // list stops the writing but leaves the last file in place.
    if (auto gesperrt = regie.value("gesperrt", std::vector<std::string>{}); !gesperrt.empty()) {
      const auto ort = model::Zugangsstand::ort();
      std::error_code fehler;
      std::filesystem::create_directories(ort.parent_path(), fehler);
      model::Zugangsstand{
          std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()), gesperrt}
          .schreibe(ort);
    }

    // The flag is taken before this request may set it, so the change itself is still answered.
    // With "stillNachAenderung": 3, a POST to /api/fundort sets the flag, the next request reads 3
    // and installs a closing rule that covers it and the two after it.
    int still = 0;
    if (aenderungGesehen_) {
      aenderungGesehen_ = false;
      still = regie.value("stillNachAenderung", 0);
    }
    if (pfad == "/api/fundort" && (methode == "POST" || methode == "DELETE")) aenderungGesehen_ = true;

    const bool stumm = regie.value("stumm", false);
    auto regeln = regie.value("regeln", Json::array());
    if (!regeln.is_array()) regeln = Json::array();
    // Rules are reinstalled only when something changed, because fresh copies would start with
    // their full "mal" again. This also lets the closing rule above run down: the following
    // request has still == 0 and returns here.
    if (still == 0 && stumm == stumm_ && regeln == regeln_ && !erstes_) return;
    erstes_ = false;
    stumm_ = stumm;
    regeln_ = regeln;
    // This drops the fixed rules too, so they are added again at the end. Silence goes in first,
    // ahead of the scripted answers.
    dienst_->vergissSkripte();
    if (stumm || still != 0) {
      Skriptregel schweigen;
      schweigen.pfad = "*";
      schweigen.schliessen = true;
      schweigen.mal = stumm ? -1 : still;
      dienst_->skripte(schweigen);
    }
    for (const auto& r : regeln) dienst_->skripte(Skriptregel::ausJson(r));
    for (const auto& r : feste_) dienst_->skripte(r);
  }

 private:
  // Guards all the fields below, which serve's thread and the request callback share.
  std::mutex sperre_;
  Bibliotheksdienst* dienst_ = nullptr;
  bool aenderungGesehen_ = false;
  bool stumm_ = false;
  bool erstes_ = true;
  Json regeln_ = Json::array();
  std::vector<Skriptregel> feste_;
};

// What GET /api/library reports when the test names the volumes.
std::vector<Skriptregel> uebersichtsregel(const Json& regie, const Dienstvorgaben& v) {
  // Without "volumes" there is no rule, and the service's own answer stands.
  if (!regie.contains("volumes")) return {};
  Json j = Json::object();
  j["libraryID"] = v.libraryID.value_or(Bibliotheksdienst::standardID()).description();
  j["displayName"] = v.name;
  j["volumes"] = regie.at("volumes");
  j["isComplete"] = true;
  j["itemCount"] = v.anzahl;
  j["revision"] = "r1";
  Skriptregel r;
  r.methode = "GET";
  r.pfad = "/api/library";
  r.status = 200;
  r.koerper = j.dump();
  return {r};
}

int serve() {
  // Port, count, log, film and volumes are taken from this one reading; changing them in the file
  // later has no effect on a running service, unlike the keys vorAnfrage reads.
  const auto regie = liesRegie();
  sigset_t signale;
  sigemptyset(&signale);
  sigaddset(&signale, SIGINT);
  sigaddset(&signale, SIGTERM);
  // Blocked before the service exists, since threads inherit the mask; a signal then waits for
  // sigwait instead of ending the process.
  pthread_sigmask(SIG_BLOCK, &signale, nullptr);

  Regisseur regisseur;
  Dienstvorgaben v;
  v.host = "127.0.0.1";
  // Elsewhere when the test puts something of its own on the service's port in front of it.
  v.port = regie.value("port", 7847);
  v.anzahl = regie.value("anzahl", std::int64_t{20});
  v.protokoll = regie.value("protokoll", std::string());
  // A film for every item's stream, when the test names one.
  v.film = regie.value("film", std::string());
  v.vorAnfrage = [&regisseur](const std::string& methode, std::string_view pfad) {
    regisseur.vorAnfrage(methode, pfad);
  };
  const auto uebersicht = uebersichtsregel(regie, v);
  try {
    Bibliotheksdienst dienst(v);
    regisseur.setze(&dienst, uebersicht);
    std::cout << "Bibliotheksdienst auf 127.0.0.1:" << v.port << std::endl;
    int signal = 0;
    sigwait(&signale, &signal);
    // Withdrawn while the service still exists; it is destroyed at the end of this block, and
    // requests arriving until then find a null pointer.
    regisseur.setze(nullptr);
  } catch (const std::exception& e) {
    std::cerr << "mavo-server: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace

bool istDienstbefehl(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string befehl = argv[1];
  return befehl == "init" || befehl == "serve";
}

// Call only after istDienstbefehl said yes: argv[1] is read unchecked, and whatever is not "serve"
// runs as init.
int fuehreDienstbefehlAus(int argc, char** argv) {
  const std::string befehl = argv[1];
  if (befehl == "serve") return serve();
  return init(std::vector<std::string>(argv + 2, argv + argc));
}

}  // namespace mavo::test
