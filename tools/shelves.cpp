// shelves: the home rows of a library file, as the library window would show them.
//   shelves LIBRARY.json [--locale de_DE] [--ohne-buehne]
// LIBRARY.json holds "items", "continueWatching", "facts", "genres", "boxSets", "watch", "watchDates" in the
// model's JSON forms (dates as ISO 8601), and optionally "preferences", "artworkBase", "artworkVersion".
// Prints
// {"buehne": tile or null, "zeilen": [rows]} after the stage split, each tile with all fifteen fields.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "MavoClient/ShelfBuilder.hpp"
#include "MavoModel/Json.hpp"
#include "MavoPlattform/Gebietsschema.hpp"

using namespace mavo;
using namespace mavo::client;
using model::Json;

namespace {

// Returns the exit status as well, so main can write "return gebrauch()"; 2 marks a wrong call,
// while 1 is kept for a file that cannot be opened or decoded.
int gebrauch() {
  std::cerr << "usage: shelves LIBRARY.json [--locale de_DE] [--ohne-buehne]\n";
  return 2;
}

// An empty optional becomes an explicit null instead of a missing key, so each tile has the same
// fields whatever the entry holds.
template <class T>
Json oderNull(const std::optional<T>& wert) {
  return wert ? model::kodiere(*wert) : Json(nullptr);
}

// The accessors are dereferenced unchecked, so each case may only call the one that belongs to its
// kind. A genre has no separate id here: the value from genre() is written as the id.
Json ziel(const ShelfEntry::Target& t) {
  using A = ShelfEntry::Target::Art;
  Json j = Json::object();
  switch (t.art()) {
    case A::series:
      j["kind"] = "series";
      j["id"] = t.series()->id;
      break;
    case A::movie:
      j["kind"] = "movie";
      j["id"] = t.movie()->id.rawValue;
      break;
    case A::genre:
      j["kind"] = "genre";
      j["id"] = *t.genre();
      break;
    case A::epoch:
      j["kind"] = "epoch";
      j["id"] = t.epoch()->id;
      break;
    case A::boxSet:
      j["kind"] = "boxSet";
      j["id"] = t.boxSet()->id();
      break;
  }
  return j;
}

// The shape depends on the case: a partly watched entry gives an object such as {"partial": 0.4},
// the other two a plain string. Consumers have to test the type first.
Json stand(const model::WatchState& w) {
  switch (w.fall()) {
    case model::WatchState::Fall::partial:
      return Json{{"partial", w.fraction()}};
    case model::WatchState::Fall::unwatched:
      return "unwatched";
    case model::WatchState::Fall::watched:
      return "watched";
  }
  return nullptr;
}

Json kachel(const ShelfEntry& e) {
  Json j = Json::object();
  j["id"] = e.id;
  j["title"] = e.title;
  j["subtitle"] = e.subtitle;
  j["target"] = ziel(e.target);
  j["initial"] = e.initial;
  j["artworkURL"] = oderNull(e.artworkURL);
  j["fallbackArtworkURL"] = oderNull(e.fallbackArtworkURL);
  j["backdropURL"] = oderNull(e.backdropURL);
  j["progress"] = oderNull(e.progress);
  j["year"] = oderNull(e.year);
  j["rating"] = oderNull(e.rating);
  j["runtime"] = oderNull(e.runtime);
  j["watch"] = stand(e.watch);
  // Both arms must be of type Json, hence the wrapped nullptr. Three of ten episodes give {"seen":
  // 3, "total": 10}.
  j["watchedEpisodes"] = e.watchedEpisodes
                             ? Json{{"seen", e.watchedEpisodes->seen}, {"total", e.watchedEpisodes->total}}
                             : Json(nullptr);
  j["addedAt"] = oderNull(e.addedAt);
  return j;
}

Json zeile(const Shelf& s) {
  Json j = Json::object();
  j["id"] = s.id;
  j["kind"] = std::string(s.kind.rawValue());
  j["title"] = s.title();
  Json spruenge = Json::array();
  // The loop variable hides the shelf only inside the body: s.jumps() is still evaluated on the
  // shelf, and s.entries below means the shelf again.
  for (const auto& s : s.jumps()) spruenge.push_back(Json{{"label", s.label}, {"entryID", s.entryID}});
  j["jumps"] = std::move(spruenge);
  Json kacheln = Json::array();
  for (const auto& e : s.entries) kacheln.push_back(kachel(e));
  j["entries"] = std::move(kacheln);
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  std::string datei;
  std::optional<std::string> ort;
  bool ohneBuehne = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // A trailing --locale without a value matches no branch, since it begins with "-", and ends in
    // the usage text, as does a second file name. If the locale is given twice, the last one
    // counts.
    if (a == "--locale" && i + 1 < argc)
      ort = argv[++i];
    else if (a.starts_with("--locale="))
      ort = std::string(a.substr(9));
    else if (a == "--ohne-buehne")
      ohneBuehne = true;
    else if (!a.starts_with("-") && datei.empty())
      datei = a;
    else
      return gebrauch();
  }
  if (datei.empty()) return gebrauch();
  // Set before the rows are built and their titles read, so that text depending on the locale
  // already sees it.
  if (ort) plattform::setzeGebietsschema(*ort);

  std::ifstream ein(datei, std::ios::binary);
  if (!ein) {
    std::cerr << "shelves: " << datei << " lässt sich nicht lesen\n";
    return 1;
  }
  std::stringstream inhalt;
  // An empty file inserts nothing and sets only the stream's fail bit; str() is then empty, and it
  // is left to parse to judge it.
  inhalt << ein.rdbuf();

  try {
    // Never used by name: it lives until the try block ends, and so spans the decoding as well as
    // the kodiere calls made for the tiles.
    model::DatumsformWahl iso(model::Datumsform::iso8601);
    const Json j = model::parse(inhalt.str());
    model::objekt(j);
    auto items = model::pflicht<std::vector<model::MediaItem>>(j, "items");
    auto weiter = model::pflicht<std::vector<model::ContinueEntry>>(j, "continueWatching");
    auto facts = model::pflicht<model::StoredFacts>(j, "facts");
    auto genres = model::pflicht<std::vector<model::GenreSummary>>(j, "genres");
    auto boxSets = model::pflicht<std::vector<model::BoxSet>>(j, "boxSets");
    auto watchTabelle = model::pflicht<std::map<std::string, double>>(j, "watch");
    auto datenTabelle = model::pflicht<std::map<std::string, double>>(j, "watchDates");
    auto preferences = model::wahlweise<ShelfPreferences>(j, "preferences", ShelfPreferences{});
    auto basis = model::wahlweise<std::string>(j, "artworkBase");
    auto version = model::wahlweise<std::int64_t>(j, "artworkVersion", 0);

    Anteile watch(watchTabelle.begin(), watchTabelle.end());
    Anteile watchDates(datenTabelle.begin(), datenTabelle.end());
    auto zeilen = ShelfBuilder::shelves(items, basis, weiter, version, facts, genres, boxSets, preferences,
                                        watch, watchDates);
    // zeilen is moved from and must not be used afterwards; rest holds the rows to print. The
    // preference and the command line must both allow the stage: a true preference with
    // --ohne-buehne passes false.
    auto [buehne, rest] = ShelfBuilder::buehneUndZeilen(std::move(zeilen), preferences.buehne && !ohneBuehne);

    Json aus = Json::object();
    aus["buehne"] = buehne ? kachel(*buehne) : Json(nullptr);
    aus["zeilen"] = Json::array();
    for (const auto& z : rest) aus["zeilen"].push_back(zeile(z));
    // Written only once everything is decoded and built, so a decoding error leaves standard
    // output empty.
    std::cout << model::alsText(aus, {.datum = model::Datumsform::iso8601, .huebsch = true}) << "\n";
  } catch (const model::DecodingError& e) {
    std::cerr << "shelves: " << datei << ": " << (e.pfad().empty() ? "" : e.pfad() + ": ") << e.what()
              << "\n";
    return 1;
  }
  return 0;
}
