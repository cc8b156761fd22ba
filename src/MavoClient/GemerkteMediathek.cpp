// The cached library copy: its place, its strict JSON form and the atomic write.
#include "MavoClient/GemerkteMediathek.hpp"

#include <cmath>
#include <fstream>
#include <system_error>

#include "MavoModel/JsonText.hpp"
#include "MavoPlattform/Orte.hpp"

namespace mavo::client {

namespace {

using model::Json;

constexpr const char* ordnername = "MavoMediathek";

// nlohmann writes NaN and infinity as null, which would read back as a different record.
bool alleZahlenEndlich(const Json& j) {
  switch (j.type()) {
    case Json::value_t::number_float:
      return std::isfinite(j.get<double>());
    case Json::value_t::array:
    case Json::value_t::object:
      for (const auto& e : j)
        if (!alleZahlenEndlich(e)) return false;
      return true;
    default:
      return true;
  }
}

std::optional<std::string> liesGanz(const std::filesystem::path& pfad) {
  std::ifstream ein(pfad, std::ios::binary);
  if (!ein) return std::nullopt;
  std::string inhalt;
  std::error_code fehler;
  if (const auto groesse = std::filesystem::file_size(pfad, fehler); !fehler)
    inhalt.reserve(static_cast<std::size_t>(groesse));
  // In blocks up to the end, whatever size was reported: a file replaced meanwhile is read as it is.
  char block[1 << 16];
  while (ein.read(block, sizeof block) || ein.gcount() > 0)
    inhalt.append(block, static_cast<std::size_t>(ein.gcount()));
  if (ein.bad()) return std::nullopt;
  return inhalt;
}

}  // namespace

std::optional<std::filesystem::path> GemerkteMediathek::ort(
    const model::LibraryID& fuer, const std::optional<std::filesystem::path>& ordner,
    const plattform::Umgebung& umgebung) {
  const auto basis = ordner ? *ordner : plattform::cacheordner(umgebung);
  if (basis.empty()) return std::nullopt;
  return basis / ordnername / (fuer.description() + ".json");
}

GemerkteMediathek GemerkteMediathek::ausJson(const Json& j) {
  model::objekt(j);
  GemerkteMediathek g;
  g.fassung = model::pflicht<std::int64_t>(j, "fassung");
  g.libraryID = model::pflicht<model::LibraryID>(j, "libraryID");
  g.gespeichert = model::pflicht<model::Date>(j, "gespeichert");
  g.overview = model::pflicht<api::LibraryOverview>(j, "overview");
  g.items = Geteilt(model::pflicht<std::vector<model::MediaItem>>(j, "items"));
  g.storedFacts = Geteilt(model::pflicht<model::StoredFacts>(j, "storedFacts"));
  g.genres = model::pflicht<std::vector<model::GenreSummary>>(j, "genres");
  g.boxSets = model::pflicht<std::vector<model::BoxSet>>(j, "boxSets");
  g.continueWatching = Geteilt(model::pflicht<std::vector<model::ContinueEntry>>(j, "continueWatching"));
  g.watchFractions = Geteilt(model::pflicht<Zahlentabelle>(j, "watchFractions"));
  g.watchDates = Geteilt(model::pflicht<Zahlentabelle>(j, "watchDates"));
  g.artworkBase = model::wahlweise<std::string>(j, "artworkBase");
  return g;
}

Json GemerkteMediathek::alsJson() const {
  Json j = Json::object();
  model::setze(j, "fassung", fassung);
  model::setze(j, "libraryID", libraryID);
  model::setze(j, "gespeichert", gespeichert);
  model::setze(j, "overview", overview);
  model::setze(j, "items", *items);
  model::setze(j, "storedFacts", *storedFacts);
  model::setze(j, "genres", genres);
  model::setze(j, "boxSets", boxSets);
  model::setze(j, "continueWatching", *continueWatching);
  model::setze(j, "watchFractions", *watchFractions);
  model::setze(j, "watchDates", *watchDates);
  model::setze(j, "artworkBase", artworkBase);
  return j;
}

std::string GemerkteMediathek::alsText() const {
  model::DatumsformWahl wahl(model::Datumsform::sekunden2001);
  std::string aus;
  aus.reserve(items->size() * 800 + 4096);
  // One writer appending to the text for every part: Json::dump makes a writer (with its locale lookup and
  // indentation buffer) and a string per call, which for 50,000 items cost as much as the writing itself.
  nlohmann::detail::serializer<Json> schreiber(nlohmann::detail::output_adapter<char, std::string>(aus), ' ');
  auto haenge = [&schreiber](const Json& wert) {
    if (!alleZahlenEndlich(wert)) model::datenFehler("Unable to encode a number that is not finite.");
    schreiber.dump(wert, false, false, 0);
  };
  auto feld = [&](const char* name, const Json& wert) {
    aus += aus.empty() ? "{\"" : ",\"";
    aus += name;
    aus += "\":";
    haenge(wert);
  };
  feld("fassung", model::kodiere(fassung));
  feld("libraryID", model::kodiere(libraryID));
  feld("gespeichert", model::kodiere(gespeichert));
  feld("overview", model::kodiere(overview));
  // The items straight as text, without a tree at all: the bulk of the file.
  aus += ",\"items\":";
  model::JsonText text(aus);
  text.beginneListe();
  for (const auto& item : *items) model::schreibe(text, item);
  text.beendeListe();
  feld("storedFacts", model::kodiere(*storedFacts));
  feld("genres", model::kodiere(genres));
  feld("boxSets", model::kodiere(boxSets));
  feld("continueWatching", model::kodiere(*continueWatching));
  feld("watchFractions", model::kodiere(*watchFractions));
  feld("watchDates", model::kodiere(*watchDates));
  if (artworkBase) feld("artworkBase", model::kodiere(*artworkBase));
  aus += '}';
  return aus;
}

void GemerkteMediathek::schreibe(const std::optional<std::filesystem::path>& ordner,
                                 const plattform::Umgebung& umgebung) const {
  const auto ziel = ort(libraryID, ordner, umgebung);
  if (!ziel) return;
  std::string text;
  try {
    text = alsText();
  } catch (...) {
    // Not encodable: the previous file stays.
    return;
  }
  std::error_code fehler;
  std::filesystem::create_directories(ziel->parent_path(), fehler);
  try {
    plattform::schreibeAtomar(*ziel, text);
  } catch (...) {
    // A cache: the previous file, if any, stays as it was.
  }
}

std::optional<GemerkteMediathek> GemerkteMediathek::lies(const model::LibraryID& fuer,
                                                         const std::optional<std::filesystem::path>& ordner,
                                                         const plattform::Umgebung& umgebung) {
  const auto pfad = ort(fuer, ordner, umgebung);
  if (!pfad) return std::nullopt;
  const auto text = liesGanz(*pfad);
  if (!text) return std::nullopt;
  try {
    model::DatumsformWahl wahl(model::Datumsform::sekunden2001);
    // Items are decoded as their text is read, strictly: one that does not decode fails the whole copy.
    std::vector<model::MediaItem> gelesen;
    auto rest = model::parseStrom(*text, "items", [&gelesen](Json&& element, std::size_t position) {
      if (position == 0) gelesen.clear();
      gelesen.push_back(model::MediaItem::ausJson(element));
    });
    auto g = ausJson(rest);
    if (g.fassung != aktuelleFassung || g.libraryID != fuer) return std::nullopt;
    g.items = Geteilt(std::move(gelesen));
    return g;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace mavo::client
