// Reading, writing and judging the access-state file.
#include "MavoModel/Zugangsstand.hpp"

#include <fstream>
#include <iterator>
#include <sstream>

#include "MavoPlattform/Orte.hpp"

namespace mavo::model {


std::filesystem::path Zugangsstand::ort(const plattform::Umgebung& umgebung) {
  return plattform::datenordner(umgebung) / "MavoPro" / "zugang.json";
}

void Zugangsstand::schreibe(const std::filesystem::path& nach) const {
  try {
    // The whole text is built before the file is touched, so an exception while building it leaves
    // the previous file alone.
    const std::string text =
        alsJsonText(*this, Schreibweise{.datum = Datumsform::iso8601, .huebsch = true, .sortiert = true});
    plattform::schreibeAtomar(nach, text);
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
    // An exception thrown while parsing ends in the handler below, so the caller sees the same
    // empty result as for a file that cannot be opened.
    return ausJsonText<Zugangsstand>(inhalt.str(), Datumsform::iso8601);
  } catch (...) {
    return std::nullopt;
  }
}

bool Zugangsstand::istFrisch(Date jetzt, double hoechstens) const {
  // The limit itself still counts: with `hoechstens` 60, an age of 60 seconds is fresh and 61 is
  // not.
  return sekundenZwischen(zeit, jetzt) <= hoechstens;
}

Zugangsstand Zugangsstand::ausJson(const Json& j) {
  objekt(j);
  Zugangsstand z;
  z.zeit = pflicht<Date>(j, "zeit");
  z.gesperrt = pflicht<std::vector<std::string>>(j, "gesperrt");
  return z;
}

// The keys must stay the same as those ausJson requires, or lies could not read back what schreibe
// wrote.
Json Zugangsstand::alsJson() const {
  Json j = Json::object();
  setze(j, "zeit", zeit);
  setze(j, "gesperrt", gesperrt);
  return j;
}

}  // namespace mavo::model
