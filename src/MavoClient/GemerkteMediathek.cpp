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

namespace {

// Fields of the copy written one after another with one writer: Json::dump makes a writer (with its locale
// lookup and indentation buffer) and a string per call.
class Felder {
 public:
  explicit Felder(std::string& aus)
      : aus_(aus), schreiber_(nlohmann::detail::output_adapter<char, std::string>(aus), ' ') {}
  void feld(const char* name, const Json& wert) {
    if (!alleZahlenEndlich(wert)) model::datenFehler("Unable to encode a number that is not finite.");
    aus_ += aus_.empty() ? "{\"" : ",\"";
    aus_ += name;
    aus_ += "\":";
    schreiber_.dump(wert, false, false, 0);
  }

 private:
  std::string& aus_;
  nlohmann::detail::serializer<Json> schreiber_;
};

// Items written into one piece of the streamed file.
constexpr std::size_t titelJeStueck = 512;

}  // namespace

void GemerkteMediathek::kopfText(std::string& aus) const {
  Felder f(aus);
  f.feld("fassung", model::kodiere(fassung));
  f.feld("libraryID", model::kodiere(libraryID));
  f.feld("gespeichert", model::kodiere(gespeichert));
  f.feld("overview", model::kodiere(overview));
  aus += ",\"items\":";
}

void GemerkteMediathek::schlussText(std::string& aus) const {
  // The facts straight as text: as a tree, the facts of a large library took several times the room of
  // their text, on top of everything the model holds.
  aus += aus.empty() ? "{\"storedFacts\":" : ",\"storedFacts\":";
  {
    model::JsonText text(aus);
    model::schreibe(text, *storedFacts);
  }
  Felder f(aus);
  f.feld("genres", model::kodiere(genres));
  f.feld("boxSets", model::kodiere(boxSets));
  f.feld("continueWatching", model::kodiere(*continueWatching));
  f.feld("watchFractions", model::kodiere(*watchFractions));
  f.feld("watchDates", model::kodiere(*watchDates));
  if (artworkBase) f.feld("artworkBase", model::kodiere(*artworkBase));
  aus += '}';
}

std::string GemerkteMediathek::alsText() const {
  model::DatumsformWahl wahl(model::Datumsform::sekunden2001);
  std::string aus;
  aus.reserve(items->size() * 800 + 4096);
  kopfText(aus);
  // The items straight as text, without a tree at all: the bulk of the file.
  model::JsonText text(aus);
  text.beginneListe();
  for (const auto& item : *items) model::schreibe(text, item);
  text.beendeListe();
  schlussText(aus);
  return aus;
}

void GemerkteMediathek::schreibe(const std::optional<std::filesystem::path>& ordner,
                                 const plattform::Umgebung& umgebung) const {
  const auto ziel = ort(libraryID, ordner, umgebung);
  if (!ziel) return;
  // The viewing history is the user's alone; in another user's folder nothing of it is written.
  try {
    plattform::legePrivatenOrdnerAn(ziel->parent_path(), 1);
  } catch (const plattform::FremderOrdner&) {
    return;
  }
  // Handed to the file in pieces of some hundred items: the whole text, as large as the library's JSON,
  // never stands in memory beside the records it is made from.
  model::DatumsformWahl wahl(model::Datumsform::sekunden2001);
  std::string stueck;
  model::JsonText text(stueck);
  std::size_t naechster = 0;
  enum class Teil { kopf, titel, fertig } teil = Teil::kopf;
  const auto naechstes = [&]() -> std::string_view {
    stueck.clear();
    switch (teil) {
      case Teil::kopf:
        kopfText(stueck);
        text.beginneListe();
        teil = Teil::titel;
        break;
      case Teil::titel: {
        const auto bis = std::min(items->size(), naechster + titelJeStueck);
        for (; naechster < bis; ++naechster) model::schreibe(text, (*items)[naechster]);
        if (naechster == items->size()) {
          text.beendeListe();
          schlussText(stueck);
          teil = Teil::fertig;
        }
        break;
      }
      case Teil::fertig:
        break;
    }
    return stueck;
  };
  try {
    plattform::schreibeAtomar(*ziel, naechstes, 0600);
  } catch (...) {
    // A cache: not encodable or not written, the previous file, if any, stays as it was.
  }
}

std::optional<GemerkteMediathek> GemerkteMediathek::lies(const model::LibraryID& fuer,
                                                         const std::optional<std::filesystem::path>& ordner,
                                                         const plattform::Umgebung& umgebung) {
  const auto pfad = ort(fuer, ordner, umgebung);
  if (!pfad) return std::nullopt;
  // What another user's folder holds is not the user's copy.
  try {
    plattform::pruefeEigeneOrdner(pfad->parent_path(), 1);
  } catch (const plattform::FremderOrdner&) {
    return std::nullopt;
  }
  // A save killed midway leaves its temporary file: it goes when the cache is next read.
  plattform::raeumeAuf(pfad->parent_path());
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
