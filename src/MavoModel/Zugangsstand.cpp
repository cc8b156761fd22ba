// Reading, writing and judging the access-state file.
#include "MavoModel/Zugangsstand.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "MavoModel/AtomarDatei.hpp"

namespace mavo::model {

namespace {

// TODO(merge): stand-in for the shared XDG data folder helper of MavoPlattform; replace this function with
// it.
std::filesystem::path datenOrdner() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  std::string heim;
  if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
    heim = h;
  } else {
    passwd eintrag{};
    passwd* ergebnis = nullptr;
    std::vector<char> puffer(16384);
    if (getpwuid_r(getuid(), &eintrag, puffer.data(), puffer.size(), &ergebnis) == 0 && ergebnis)
      heim = ergebnis->pw_dir;
  }
  return std::filesystem::path(heim) / ".local" / "share";
}

}  // namespace

std::filesystem::path Zugangsstand::ort() {
  return datenOrdner() / "MavoPro" / "zugang.json";
}

void Zugangsstand::schreibe(const std::filesystem::path& nach) const {
  try {
    const std::string text =
        alsJsonText(*this, Schreibweise{.datum = Datumsform::iso8601, .huebsch = true, .sortiert = true});
    (void)schreibeAtomar(nach, text);
  } catch (...) {
    // Writing never reports a failure.
  }
}

std::optional<Zugangsstand> Zugangsstand::lies(const std::filesystem::path& von) {
  try {
    std::ifstream datei(von, std::ios::binary);
    if (!datei) return std::nullopt;
    std::ostringstream inhalt;
    inhalt << datei.rdbuf();
    if (datei.bad()) return std::nullopt;
    return ausJsonText<Zugangsstand>(inhalt.str(), Datumsform::iso8601);
  } catch (...) {
    return std::nullopt;
  }
}

bool Zugangsstand::istFrisch(Date jetzt, double hoechstens) const {
  return sekundenZwischen(zeit, jetzt) <= hoechstens;
}

Zugangsstand Zugangsstand::ausJson(const Json& j) {
  objekt(j);
  Zugangsstand z;
  z.zeit = pflicht<Date>(j, "zeit");
  z.gesperrt = pflicht<std::vector<std::string>>(j, "gesperrt");
  return z;
}

Json Zugangsstand::alsJson() const {
  Json j = Json::object();
  setze(j, "zeit", zeit);
  setze(j, "gesperrt", gesperrt);
  return j;
}

}  // namespace mavo::model
