// The cataloguing run: listing, one item per found file, the series phase against the series provider, the
// film phase against the film provider, the genre tidy-up and the final stamp.
#include "MavoQuellen/Erfassungslauf.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <utility>

#include "MavoErfassung/FilenameParser.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoQuellen/Pfadendung.hpp"

namespace mavo::quellen {

namespace {

// Distinct texts (canonical equivalence), in the order of their scalar values in composed form.
std::vector<std::string> aufgeraeumt(const std::vector<std::string>& liste) {
  // Composing comes first, so that two spellings of the same text become the same bytes for the
  // comparison below.
  std::vector<std::string> r;
  r.reserve(liste.size());
  for (const auto& t : liste) r.push_back(model::text::nfc(t));
  // UTF-8 byte order is scalar-value order.
  std::sort(r.begin(), r.end());
  // unique removes only neighbouring duplicates and therefore relies on the sort.
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

// Adds one member to each of its genres. Duplicates may pile up here; abschluss removes them.
void fuegeHinzu(std::map<std::string, model::GenreMembers>& mitglieder,
                const std::vector<std::string>& genres, const std::string& mitglied, bool serie) {
  for (const auto& g : genres) {
    auto& m = mitglieder[g];
    (serie ? m.series : m.movies).push_back(mitglied);
  }
}

// The first entry of a season and number wins.
template <class E>
std::map<std::pair<std::int64_t, std::int64_t>, const E*> folgentabelle(const std::vector<E>& folgen,
                                                                        std::int64_t E::*nummer) {
  std::map<std::pair<std::int64_t, std::int64_t>, const E*> t;
  // emplace leaves an existing entry alone. The table points into `folgen`, which must outlive it
  // and must not grow meanwhile.
  for (const auto& f : folgen) t.emplace(std::pair{f.season, f.*nummer}, &f);
  return t;
}

}  // namespace

Erfassungslauf::Erfassungslauf(Geraetekatalog& katalog, std::string volumeName,
                               std::optional<std::string> tmdbToken, std::string sprache, Melder fortschritt,
                               std::stop_token halt, const Erfassungsanbieter& anbieter)
    : katalog_(katalog),
      volumeName_(std::move(volumeName)),
      token_(std::move(tmdbToken)),
      sprache_(std::move(sprache)),
      fortschritt_(std::move(fortschritt)),
      halt_(std::move(halt)),
      anbieter_(anbieter) {}

// Without a callback the run stays silent.
void Erfassungslauf::melde(Schritt schritt, std::size_t erledigt, std::size_t gesamt) const {
  if (fortschritt_)
    fortschritt_({schritt, static_cast<std::int64_t>(erledigt), static_cast<std::int64_t>(gesamt)});
}

// Ends the run by exception once a stop is requested. The phases call it after each provider
// request, because their catch blocks swallow the provider's exceptions and a cancelled request
// would otherwise look like a title without a match. As long as ersterGesichert_ is not set, the
// catalogue's content is left as it was.
void Erfassungslauf::pruefeAbbruch() {
  if (!halt_.stop_requested()) return;
  // Work found so far stays; without the stamp the next selection catalogues again.
  if (ersterGesichert_) {
    neu_.erfasstAm.reset();
    letzterSicherungspunkt();
  }
  throw ErfassungsFehler(ErfassungsFehler::Fall::abgebrochen);
}

// Hands the catalogue what changed since the last save point. The three lists of open entries name
// those changes, so that not all content is copied each time; whoever changes an item, series or
// film in neu_ during the phases must enter it there.
void Erfassungslauf::sicherungspunkt() {
  const auto jetzt = std::chrono::steady_clock::now();
  // True only when at least schreibabstand has passed since geschrieben_; the content itself is
  // updated at every save point.
  const bool schreiben = jetzt - geschrieben_ >= schreibabstand;
  katalog_.aendereInhalt(
      [this](Inhalt& i) {
        // Only the run changes the content between its save points; anything else gets the whole copy.
        if (i.items.size() != neu_.items.size()) {
          i = neu_;
          return;
        }
        // The same index means the same item on both sides, since nothing reorders the items after
        // baueItems.
        for (auto index : offeneItems_) i.items[index] = neu_.items[index];
        for (const auto& key : offeneSerien_) {
          i.serien[key] = neu_.serien[key];
          i.serienKennungen[key] = neu_.serienKennungen[key];
          i.facts.series[key] = neu_.facts.series[key];
        }
        for (const auto& id : offeneFilme_) {
          i.filme[id] = neu_.filme[id];
          i.filmKennungen[id] = neu_.filmKennungen[id];
          i.facts.movies[id] = neu_.facts.movies[id];
        }
        // Genre members are not tracked singly, so the whole map is copied.
        i.genreMitglieder = neu_.genreMitglieder;
        i.erfasstAm = neu_.erfasstAm;
      },
      schreiben);
  // Read afresh, so that the time spent in aendereInhalt does not count towards the interval.
  if (schreiben) geschrieben_ = std::chrono::steady_clock::now();
  // Cleared even when `schreiben` was false, because the catalogue's content has already taken the
  // changes over.
  offeneItems_.clear();
  offeneSerien_.clear();
  offeneFilme_.clear();
}

// Moves neu_ into the catalogue. It must not be read afterwards, so this is the last step of a
// run, finished or cancelled.
void Erfassungslauf::letzterSicherungspunkt() {
  katalog_.setzeInhalt(std::move(neu_));
}

// Runs the phases in a fixed order: the items must exist before the series and film phases can
// fill them in, and abschluss gives the content away. One object therefore serves one run.
void Erfassungslauf::fuehreAus(Quelle& quelle) {
  melde(Schritt::auflisten, 0, 0);
  auto funde = quelle.filme(halt_);
  // A listing cut short by a stop must not replace the saved items, so this comes before anything
  // is built.
  pruefeAbbruch();

  {
    // Provider results of earlier runs carry over; items, paths and genres are rebuilt.
    auto alt = katalog_.inhalt();
    neu_.facts = std::move(alt.facts);
    neu_.filme = std::move(alt.filme);
    neu_.serien = std::move(alt.serien);
    neu_.serienKennungen = std::move(alt.serienKennungen);
    neu_.filmKennungen = std::move(alt.filmKennungen);
  }
  baueItems(funde);
  funde.clear();

  // The items go out together with their source paths, so that every saved item can be played.
  katalog_.aendereInhalt([this](Inhalt& i) {
    i.items = neu_.items;
    i.quellenPfade = neu_.quellenPfade;
  });
  geschrieben_ = std::chrono::steady_clock::now();
  // From here on a cancelled run has something to keep, and pruefeAbbruch saves it before
  // throwing.
  ersterGesichert_ = true;

  serienphase();
  filmphase();
  abschluss();
}

// Makes one item per found file, in the order of the listing. serienschluessel_ grows in step with
// neu_.items: entry i holds the series key of item i, or nothing when it is no episode.
// serienItems_ collects the item indexes of each series, which is why the item order must stay
// fixed for the rest of the run.
void Erfassungslauf::baueItems(const std::vector<Fund>& funde) {
  neu_.items.reserve(funde.size());
  serienschluessel_.reserve(funde.size());
  for (const auto& f : funde) {
    model::MediaItem item;
    // The id is made from the source's own path, not from the path prepared for the parser.
    item.id = Geraetekatalog::kennung(katalog_.eintragId(), f.pfad, f.groesse);
    auto pfad = Geraetekatalog::pfadFuerParser(f);
    // Only differing paths are recorded; an item without an entry has its source path in
    // relativePath.
    if (pfad != f.pfad) neu_.quellenPfade[item.id.rawValue] = f.pfad;
    item.kind = erfassung::FilenameParser::kind(pfad, erfassung::FolderRole::unknown);
    item.metadata = erfassung::FilenameParser::metadata(pfad);
    // When the parser finds no title, the file name without its extension serves.
    if (!item.metadata.title) item.metadata.title = std::string(ohnePfadendung(f.name));
    item.volumeName = volumeName_;
    item.relativePath = std::move(pfad);
    // The size is capped at the largest signed value, since a greater one would turn negative in
    // the cast.
    item.fileSize = static_cast<std::int64_t>(
        std::min<std::uint64_t>(f.groesse, std::numeric_limits<std::int64_t>::max()));
    item.modifiedAt = f.geaendert.value_or(std::chrono::system_clock::now());
    item.parts = 1;

    std::optional<std::string> key;
    if (item.kind.isEpisode()) {
      key = model::SeriesKey::make(item.kind.episodeInfo->series);
      // Taken before the push_back below, the size is the index this item is about to get.
      serienItems_[*key].push_back(neu_.items.size());
      // When several spellings lead to one key, the last file's spelling is the name looked up.
      serienNamen_[*key] = item.kind.episodeInfo->series;
    }
    serienschluessel_.push_back(std::move(key));
    neu_.items.push_back(std::move(item));
  }
}

// serienNamen_ has one entry per key, so a series is looked up once however many episodes it has.
// Changes made for a series with carried-over details stay in offeneItems_ until the next save
// point or the final save.
void Erfassungslauf::serienphase() {
  auto anbieter = anbieter_.serien();
  const auto gesamt = serienNamen_.size();
  std::size_t i = 0;
  for (const auto& [key, name] : serienNamen_) {
    // Reports the series already done: the first of 12 is announced as 0 of 12.
    melde(Schritt::serien, i++, gesamt);
    if (serie(key, name, *anbieter)) sicherungspunkt();
  }
}

// Applies details from an earlier run without asking the provider. The items were rebuilt from
// file names, so their episode titles and genre entries have to be set again.
void Erfassungslauf::uebernimmSerie(const std::string& key, const model::SeriesDetails& details) {
  auto tabelle = folgentabelle(details.episodes, &model::EpisodeDetails::number);
  for (auto index : serienItems_[key]) {
    auto& item = neu_.items[index];
    // Present for every index here, because baueItems enters only episodes in serienItems_.
    const auto& e = *item.kind.episodeInfo;
    auto it = tabelle.find({e.season, e.episode});
    if (it != tabelle.end() && it->second->name && !it->second->name->empty()) {
      item.metadata.title = *it->second->name;
      offeneItems_.push_back(index);
    }
  }
  fuegeHinzu(neu_.genreMitglieder, details.genres, key, true);
}

// Returns true only when the provider delivered a new series, which tells serienphase to take a
// save point. A failed lookup counts as no match: nothing is recorded, and a later run asks again.
bool Erfassungslauf::serie(const std::string& key, const std::string& name,
                           erfassung::SeriesMetadataProvider& anbieter) {
  if (auto alt = neu_.serien.find(key); alt != neu_.serien.end()) {
    uebernimmSerie(key, alt->second);
    return false;
  }

  std::optional<erfassung::SeriesMetadata> satz;
  try {
    satz = anbieter.lookup(name, std::nullopt, halt_);
  } catch (const std::exception&) {
  }
  // Comes before the test for a result, so that a stop is not mistaken for a missing series.
  pruefeAbbruch();
  if (!satz) return false;

  std::vector<erfassung::EpisodeMetadata> folgen;
  try {
    folgen = anbieter.episodes(satz->providerID, halt_);
  } catch (const std::exception&) {
  }
  pruefeAbbruch();

  model::SeriesDetails d;
  d.key = key;
  d.name = satz->name;
  d.overview = satz->overview;
  d.genres = satz->genres;
  d.status = satz->status;
  d.network = satz->network;
  d.premiered = satz->premiered;
  d.ended = satz->ended;
  d.rating = satz->rating;
  d.runtime = satz->runtime;
  d.cast = satz->cast;
  d.episodes.reserve(folgen.size());
  for (const auto& f : folgen)
    d.episodes.push_back({f.season, f.number, f.name, f.overview, f.airdate, f.runtime, f.rating, false});
  d.provider = satz->provider;
  // Recorded before any picture is fetched, so a stop during the downloads still saves the series.
  neu_.serien[key] = std::move(d);
  neu_.serienKennungen[key] = satz->providerID;
  neu_.facts.series[key] = {satz->name, satz->premiered, satz->rating, satz->runtime};
  offeneSerien_.push_back(key);

  auto lade = [&anbieter](const std::string& url, std::stop_token halt) {
    return anbieter.fetchImage(url, std::move(halt));
  };
  // Built from the provider's records, since the stored episodes carry no picture address.
  auto tabelle = folgentabelle(folgen, &erfassung::EpisodeMetadata::number);
  for (auto index : serienItems_[key]) {
    auto& item = neu_.items[index];
    const auto& e = *item.kind.episodeInfo;
    auto it = tabelle.find({e.season, e.episode});
    // Files whose season and number the provider does not know keep the title from baueItems.
    if (it == tabelle.end()) continue;
    if (it->second->name && !it->second->name->empty()) {
      item.metadata.title = *it->second->name;
      offeneItems_.push_back(index);
    }
    bild(it->second->stillURL, Geraetekatalog::folgenbild(key, e.season, e.episode), lade);
  }
  fuegeHinzu(neu_.genreMitglieder, satz->genres, key, true);
  bild(satz->posterURL, Geraetekatalog::serienplakat(key), lade);
  bild(satz->backdropURL, Geraetekatalog::serienhintergrund(key), lade);
  return true;
}

// Without a token no provider is built and the phase ends.
void Erfassungslauf::filmphase() {
  std::vector<std::size_t> filme;
  for (std::size_t i = 0; i < neu_.items.size(); ++i)
    if (!neu_.items[i].kind.isEpisode()) filme.push_back(i);
  if (!token_ || token_->empty()) return;

  auto anbieter = anbieter_.filme(*token_, sprache_);
  for (std::size_t i = 0; i < filme.size(); ++i) {
    melde(Schritt::filme, i, filme.size());
    // Save points fall on positions 9, 19, 29 and so on, and only if that film was newly found.
    // Others wait in offeneFilme_ for a later save point or the final save.
    if (film(filme[i], *anbieter) && i % 10 == 9) sicherungspunkt();
  }
}

// Returns true only for a newly found film. One carried over from an earlier run just gets its
// genre entries, because the genre map starts empty in each run.
bool Erfassungslauf::film(std::size_t index, erfassung::MovieMetadataProvider& anbieter) {
  // Both references stay valid because neu_.items does not grow after baueItems.
  const auto& item = neu_.items[index];
  const auto& id = item.id.rawValue;
  if (auto alt = neu_.filme.find(id); alt != neu_.filme.end()) {
    fuegeHinzu(neu_.genreMitglieder, alt->second.genres, id, false);
    return false;
  }

  std::optional<erfassung::MovieMetadata> satz;
  try {
    satz = anbieter.lookup(item.metadata.title.value_or(std::string()), item.metadata.year, halt_);
  } catch (const std::exception&) {
  }
  pruefeAbbruch();
  if (!satz) return false;

  // The values are matched by position, so they must follow the order of the target type's fields.
  neu_.filme[id] = {id,           satz->title,   satz->overview, satz->tagline,  satz->genres,
                    satz->year,   satz->runtime, satz->rating,   satz->director, satz->cast,
                    std::nullopt, satz->provider};
  neu_.filmKennungen[id] = satz->providerID;
  neu_.facts.movies[id] = {satz->title, satz->year, satz->rating, satz->runtime};
  offeneFilme_.push_back(id);
  fuegeHinzu(neu_.genreMitglieder, satz->genres, id, false);

  auto lade = [&anbieter](const std::string& url, std::stop_token halt) {
    return anbieter.fetchImage(url, std::move(halt));
  };
  bild(satz->posterURL, Geraetekatalog::filmplakat(id), lade);
  bild(satz->backdropURL, Geraetekatalog::filmhintergrund(id), lade);
  return true;
}

// Sets the stamp only after both phases have ended, so a run cancelled in either phase does not
// get one.
void Erfassungslauf::abschluss() {
  for (auto& [name, m] : neu_.genreMitglieder) m = {aufgeraeumt(m.series), aufgeraeumt(m.movies)};
  neu_.erfasstAm = std::chrono::system_clock::now();
  // Counted before letzterSicherungspunkt moves neu_ away.
  const auto n = neu_.items.size();
  letzterSicherungspunkt();
  melde(Schritt::fertig, n, n);
}

// Stores one picture unless its target already exists. A failed download or write costs only the
// picture, while a stop ends the run.
void Erfassungslauf::bild(const std::optional<std::string>& url, const std::string& dateiname,
                          const std::function<std::string(const std::string&, std::stop_token)>& lade) {
  if (!url) return;
  const auto ziel = katalog_.artworkOrdner() / dateiname;
  std::error_code fehler;
  // Anything at the target counts, a broken link included.
  if (std::filesystem::symlink_status(ziel, fehler).type() != std::filesystem::file_type::not_found) return;
  std::string daten;
  try {
    daten = lade(*url, halt_);
  } catch (const std::exception&) {
    // Tells a stop from a failed download: the exception thrown here leaves the function, as this
    // handler does not catch its own.
    pruefeAbbruch();
    return;
  }
  pruefeAbbruch();
  // Answers of up to 100 bytes are not stored; 101 bytes are.
  if (daten.size() <= 100) return;
  try {
    plattform::schreibeAtomar(ziel, daten, 0600);
  } catch (const std::exception&) {
    // The next run finds no file and tries again.
  }
}

}  // namespace mavo::quellen

namespace mavo::quellen {

// Performs the whole run before returning. The temporary object lives to the end of the statement,
// and the ErfassungsFehler of a cancelled run passes through to the caller.
void Geraetekatalog::erfasse(Quelle& quelle, const std::optional<std::string>& tmdbToken,
                             const std::string& sprache,
                             const std::function<void(const Fortschritt&)>& fortschritt, std::stop_token halt,
                             const Erfassungsanbieter& anbieter) {
  Erfassungslauf(*this, eintrag().name, tmdbToken, sprache, fortschritt, std::move(halt), anbieter)
      .fuehreAus(quelle);
}

}  // namespace mavo::quellen
