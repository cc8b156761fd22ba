// The title detail's derived texts and the file's place for the file manager.
#include "MavoServerApp/Titelangaben.hpp"

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "MavoClient/Genrename.hpp"
#include "MavoModel/Json.hpp"
#include "MavoModel/PlaybackStrategy.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Sprachen.hpp"
#include "MavoPlattform/Zahlformat.hpp"
#include "MavoServerApp/Texte.hpp"

namespace mavo::app {

namespace fs = std::filesystem;

namespace {

std::string gross(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool sichererName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool sichererPfad(const std::string& pfad) {
  if (pfad.empty() || pfad.front() == '/' || pfad.find('\0') != std::string::npos) return false;
  for (const auto& teil : fs::path(pfad))
    if (teil == "..") return false;
  return true;
}

bool liegtUnter(const fs::path& pfad, const fs::path& wurzel) {
  auto p = pfad.begin();
  for (auto w = wurzel.begin(); w != wurzel.end(); ++w, ++p)
    if (p == pfad.end() || *p != *w) return false;
  return true;
}

// The real file under the mount point of that volume, or none.
std::optional<fs::path> unterVolume(const std::string& volume, const std::string& relativ,
                                    const std::vector<fs::path>& wurzeln, bool mussDaSein) {
  if (!sichererName(volume) || !sichererPfad(relativ)) return std::nullopt;
  for (const auto& wurzel : wurzeln) {
    std::error_code fehler;
    const auto einhaengepunkt = fs::canonical(wurzel / volume, fehler);
    if (fehler || !fs::is_directory(einhaengepunkt, fehler)) continue;
    const auto echt = fs::canonical(einhaengepunkt / relativ, fehler);
    if (fehler) {
      if (mussDaSein) continue;
      return std::nullopt;
    }
    if (liegtUnter(echt, einhaengepunkt)) return echt;
  }
  return std::nullopt;
}

}  // namespace

std::string titel(const model::MediaItem& item, const std::optional<model::MovieDetails>& film) {
  if (film) return film->title;
  if (item.metadata.title) return *item.metadata.title;
  return item.fileName();
}

std::optional<std::string> serienzeile(const model::MediaItem& item,
                                       const std::optional<model::SeriesDetails>& serie) {
  if (!item.kind.episodeInfo) return std::nullopt;
  const auto& e = *item.kind.episodeInfo;
  const std::string name = serie ? serie->name : e.series;
  return name + " · S" + std::to_string(e.season) + "E" + std::to_string(e.episode);
}

std::vector<std::string> kapseln(const model::MediaItem& item,
                                 const std::optional<model::MovieDetails>& film) {
  std::vector<std::string> r;
  if (const auto jahr = film && film->year ? film->year : item.metadata.year)
    r.push_back(std::to_string(*jahr));
  if (item.streams && item.streams->duration && std::isfinite(*item.streams->duration) &&
      *item.streams->duration > 0)
    r.push_back(texte().formatiert("%lld min", {static_cast<std::int64_t>(*item.streams->duration / 60)}));
  if (film && film->rating && *film->rating > 0) r.push_back("★ " + plattform::dezimalzahl(*film->rating, 1));
  if (film && film->certification && !film->certification->empty()) r.push_back(*film->certification);
  if (item.streams && !item.streams->video.empty() && item.streams->video.front().height >= 1)
    r.push_back(std::to_string(item.streams->video.front().height) + "p");
  if (film)
    for (const auto& genre : film->genres) r.push_back(client::Genrename::anzeige(genre));
  return r;
}

long long restminuten(const model::MediaItem& item, double fortsetzenAb, std::optional<double> ersatzdauer) {
  const auto dauer = item.streams && item.streams->duration ? item.streams->duration : ersatzdauer;
  if (!dauer) return 0;
  const double d = *dauer;
  if (!std::isfinite(d) || !(fortsetzenAb < d)) return 0;
  const auto m = static_cast<long long>((d - fortsetzenAb) / 60);
  return m < 1 ? 1 : m;
}

std::string weg(const model::MediaStreams& streams) {
  const auto plan = model::PlaybackPlanner::plan(streams);
  using S = model::PlaybackStrategy;
  if (std::holds_alternative<S::Remux>(plan.strategy.fall)) return texte().text("umgepackt");
  if (const auto* ton = std::get_if<S::TranscodeAudio>(&plan.strategy.fall))
    return texte().formatiert("Ton %@ → %@",
                              {gross(model::rawValue(ton->from)), gross(model::rawValue(ton->to))});
  if (std::holds_alternative<S::TranscodeAll>(plan.strategy.fall))
    return texte().text("vollständig gewandelt");
  return texte().text("unverändert");
}

std::vector<std::string> tonzeilen(const model::MediaStreams& streams) {
  std::vector<std::string> r;
  for (const auto& spur : streams.audio) {
    const auto codec = gross(model::rawValue(spur.codec));
    // The language by its name ("Deutsch" for "de" or "ger"); a text that names no language as it is,
    // and an undetermined one (ISO 639's "und", as containers write it for a track without one) not at all.
    std::optional<std::string> sprache;
    if (spur.language) {
      sprache = plattform::sprachname(*spur.language);
      const auto kern = model::text::ohneRandLeerzeichen(*spur.language);
      if (!sprache && !kern.empty() && model::text::klein(kern) != "und") sprache = *spur.language;
    }
    if (sprache)
      r.push_back(texte().formatiert("Ton · %@ · %lld Kanäle · %@",
                                     {codec, static_cast<std::int64_t>(spur.channels), *sprache}));
    else
      r.push_back(
          texte().formatiert("Ton · %@ · %lld Kanäle", {codec, static_cast<std::int64_t>(spur.channels)}));
  }
  return r;
}

bool gesehen(std::optional<double> anteil) {
  return anteil && *anteil >= 0.97;
}

std::vector<fs::path> einhaengeorte() {
  std::vector<fs::path> r;
  const char* benutzer = std::getenv("USER");
  if (benutzer && sichererName(benutzer)) {
    r.push_back(fs::path("/media") / benutzer);
    r.push_back(fs::path("/run/media") / benutzer);
  }
  r.emplace_back("/mnt");
  return r;
}

std::optional<fs::path> fundort(const model::MediaItem& item, const std::optional<std::string>& ersteVolume,
                                const std::vector<fs::path>& wurzeln) {
  if (!ersteVolume) return std::nullopt;
  if (auto eigen = unterVolume(item.volumeName, item.relativePath, wurzeln, true)) return eigen;
  return unterVolume(*ersteVolume, item.relativePath, wurzeln, true);
}

}  // namespace mavo::app
