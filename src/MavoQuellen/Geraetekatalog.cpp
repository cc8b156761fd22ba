// The catalogue store: folders, loading and saving katalog.json and stand.json, the content's JSON form and
// the small read operations.
#include "MavoQuellen/Geraetekatalog.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "MavoPlattform/Orte.hpp"

namespace mavo::quellen {

namespace {

constexpr const char* katalogDatei = "katalog.json";
constexpr const char* standDatei = "stand.json";

// JSON has no form for NaN or infinities; nlohmann would write null, which no reader takes back.
bool nurEndlich(const model::Json& j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_structured())
    for (const auto& e : j)
      if (!nurEndlich(e)) return false;
  return true;
}

// Encodes with the default form (dates as seconds since 2001) and writes atomically into an existing folder.
// Every failure is swallowed: the file keeps its previous content.
void schreibeJson(const std::filesystem::path& ziel, const model::Json& wert) {
  if (!nurEndlich(wert)) return;
  try {
    plattform::schreibeAtomar(ziel, model::alsText(wert), 0600);
  } catch (const std::exception&) {
  }
}

}  // namespace

// ---- JSON forms
// ----------------------------------------------------------------------------------------------

std::vector<model::GenreSummary> Geraetekatalog::Inhalt::genres() const {
  std::vector<model::GenreSummary> r;
  r.reserve(genreMitglieder.size());
  for (const auto& [name, mitglieder] : genreMitglieder)
    r.push_back({name, static_cast<std::int64_t>(mitglieder.series.size() + mitglieder.movies.size())});
  std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  return r;
}

Geraetekatalog::Inhalt Geraetekatalog::Inhalt::ausJson(const model::Json& j) {
  using namespace model;
  objekt(j);
  Inhalt r;
  r.items = pflicht<std::vector<MediaItem>>(j, "items");
  r.facts = pflicht<StoredFacts>(j, "facts");
  r.filme = pflicht<std::map<std::string, MovieDetails>>(j, "filme");
  r.serien = pflicht<std::map<std::string, SeriesDetails>>(j, "serien");
  r.genreMitglieder = pflicht<std::map<std::string, GenreMembers>>(j, "genreMitglieder");
  r.erfasstAm = wahlweise<Date>(j, "erfasstAm");
  r.serienKennungen = pflicht<std::map<std::string, std::string>>(j, "serienKennungen");
  r.filmKennungen = pflicht<std::map<std::string, std::string>>(j, "filmKennungen");
  r.quellenPfade = pflicht<std::map<std::string, std::string>>(j, "quellenPfade");
  return r;
}

model::Json Geraetekatalog::Inhalt::alsJson() const {
  using namespace model;
  Json j = Json::object();
  setze(j, "items", items);
  setze(j, "facts", facts);
  setze(j, "filme", filme);
  setze(j, "serien", serien);
  setze(j, "genreMitglieder", genreMitglieder);
  setze(j, "erfasstAm", erfasstAm);
  setze(j, "serienKennungen", serienKennungen);
  setze(j, "filmKennungen", filmKennungen);
  setze(j, "quellenPfade", quellenPfade);
  return j;
}

Geraetekatalog::Stand Geraetekatalog::Stand::ausJson(const model::Json& j) {
  using namespace model;
  objekt(j);
  Stand r;
  r.position = pflicht<double>(j, "position");
  r.duration = pflicht<double>(j, "duration");
  r.aktualisiert = pflicht<Date>(j, "aktualisiert");
  // A number beyond the double range is read as an infinity; no writer of this file produces one.
  if (!std::isfinite(r.position) || !std::isfinite(r.duration))
    datenFehler("Number is not representable as a finite Double.");
  return r;
}

model::Json Geraetekatalog::Stand::alsJson() const {
  using namespace model;
  Json j = Json::object();
  setze(j, "position", position);
  setze(j, "duration", duration);
  setze(j, "aktualisiert", aktualisiert);
  return j;
}

// ---- Construction and loading
// --------------------------------------------------------------------------------

Geraetekatalog::Geraetekatalog(std::string eintragId, const plattform::Umgebung& umgebung)
    : Geraetekatalog(QuellenEintrag::nurKennung(eintragId), umgebung) {}

Geraetekatalog::Geraetekatalog(QuellenEintrag eintrag, const plattform::Umgebung& umgebung)
    : eintrag_(std::move(eintrag)),
      ordner_(plattform::cacheordner(umgebung) / "mavo-katalog" / eintrag_.id),
      artworkOrdner_(ordner_ / "artwork"),
      standOrdner_(plattform::datenordner(umgebung) / "mavo-katalog" / eintrag_.id) {
  // "mavo-katalog", the entry's folder and "artwork" are the program's own; what they hold is the user's.
  // Another user's folder there ends the opening (FremderOrdner), before anything is read or written.
  plattform::legePrivatenOrdnerAn(artworkOrdner_, 3);
  plattform::legePrivatenOrdnerAn(standOrdner_, 2);
  // What a save or a cataloguing run killed midway left behind goes now, not only at the next save there.
  for (const auto* o : {&ordner_, &artworkOrdner_, &standOrdner_}) plattform::raeumeAuf(*o);

  if (auto text = plattform::liesGanz(ordner_ / katalogDatei)) {
    try {
      inhalt_ = model::ausJsonText<Inhalt>(*text);
    } catch (const std::exception&) {
      inhalt_ = Inhalt();
    }
  }
  if (auto text = plattform::liesGanz(standOrdner_ / standDatei)) {
    try {
      staende_ = model::ausJsonText<std::map<std::string, Stand>>(*text);
    } catch (const std::exception&) {
      staende_.clear();
    }
  }
}

// ---- Content
// -------------------------------------------------------------------------------------------------

Geraetekatalog::Inhalt Geraetekatalog::inhalt() const {
  std::lock_guard s(sperre_);
  return inhalt_;
}

bool Geraetekatalog::istErfasst() const {
  std::lock_guard s(sperre_);
  return inhalt_.erfasstAm.has_value();
}

std::string Geraetekatalog::quellenpfad(const model::MediaItem& item) const {
  std::lock_guard s(sperre_);
  auto it = inhalt_.quellenPfade.find(item.id.rawValue);
  return it != inhalt_.quellenPfade.end() ? it->second : item.relativePath;
}

void Geraetekatalog::setzeInhalt(Inhalt neu) {
  std::uint64_t aenderung = 0;
  Inhalt kopie;
  {
    std::lock_guard s(sperre_);
    inhalt_ = std::move(neu);
    aenderung = ++inhaltAenderungen_;
    kopie = inhalt_;
  }
  sichere(aenderung, kopie);
}

void Geraetekatalog::aendereInhalt(const std::function<void(Inhalt&)>& aenderung) {
  std::uint64_t nummer = 0;
  Inhalt kopie;
  {
    std::lock_guard s(sperre_);
    aenderung(inhalt_);
    nummer = ++inhaltAenderungen_;
    kopie = inhalt_;
  }
  sichere(nummer, kopie);
}

void Geraetekatalog::aendereInhalt(const std::function<void(Inhalt&)>& aenderung, bool schreiben) {
  if (schreiben) return aendereInhalt(aenderung);
  std::lock_guard s(sperre_);
  aenderung(inhalt_);
  ++inhaltAenderungen_;
}

void Geraetekatalog::kopiere(const std::optional<std::string>& datei, const std::filesystem::path& ordner,
                             const std::string& name) const {
  if (!datei) return;
  auto ziel = artworkOrdner_ / name;
  std::error_code ignoriert;
  std::filesystem::remove(ziel, ignoriert);
  std::filesystem::copy_file(ordner / *datei, ziel, ignoriert);
  // The copy would keep the source's mode.
  std::filesystem::permissions(ziel, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ignoriert);
}

// ---- Saving
// --------------------------------------------------------------------------------------------------

void Geraetekatalog::sichere(std::uint64_t aenderung, const Inhalt& stand) {
  std::lock_guard s(inhaltSchreiber_.sperre);
  if (aenderung <= inhaltSchreiber_.geschrieben) return;
  inhaltSchreiber_.geschrieben = aenderung;
  schreibeJson(ordner_ / katalogDatei, model::alsJsonWert(stand));
}

void Geraetekatalog::sichereStand(std::uint64_t aenderung, const std::map<std::string, Stand>& stand) {
  std::lock_guard s(standSchreiber_.sperre);
  if (aenderung <= standSchreiber_.geschrieben) return;
  standSchreiber_.geschrieben = aenderung;
  schreibeJson(standOrdner_ / standDatei, model::alsJsonWert(stand));
}

std::pair<std::uint64_t, std::map<std::string, Geraetekatalog::Stand>> Geraetekatalog::standAenderung() {
  return {++standAenderungen_, staende_};
}

}  // namespace mavo::quellen
