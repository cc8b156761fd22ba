// The naive reference of the home rows.
#include "Referenz.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "MavoClient/Genrename.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Textvergleich.hpp"
#include "MavoPlattform/Zahlformat.hpp"

namespace mavo::test::referenz {

using namespace client;
namespace SG = client::SeriesGrouping;

namespace {

// Titles compare by collation and equal titles fall back to the id, so entries with distinct ids
// get the same order whatever order they arrive in.
bool vorTitel(const plattform::Textvergleich& v, const ShelfEntry& a, const ShelfEntry& b) {
  int c = v.vergleiche(a.title, b.title);
  if (c != 0) return c < 0;
  return a.id < b.id;
}

// NaN is treated as no rating at all, because it is unequal even to itself and would spoil
// comparisons between entries; every other number passes unchanged.
std::optional<double> zahlOderNichts(std::optional<double> r) {
  if (r && std::isnan(*r)) return std::nullopt;
  return r;
}

// Builds the bare tile: optional fields empty, state unwatched. Callers fill in what their row
// knows, so a field they leave alone keeps these defaults.
ShelfEntry kachel(std::string id, std::string titel, std::string unterzeile, ShelfEntry::Target ziel) {
  ShelfEntry e{.id = std::move(id),
               .title = std::move(titel),
               .subtitle = std::move(unterzeile),
               .target = std::move(ziel),
               .initial = "",
               .artworkURL = std::nullopt,
               .fallbackArtworkURL = std::nullopt,
               .backdropURL = std::nullopt,
               .progress = std::nullopt,
               .year = std::nullopt,
               .rating = std::nullopt,
               .runtime = std::nullopt,
               .watch = model::WatchState::unwatched(),
               .watchedEpisodes = std::nullopt,
               .addedAt = std::nullopt};
  // Read from e.title because titel has already been moved from at this point.
  e.initial = ShelfBuilder::initial(e.title);
  return e;
}

// An unknown id gives nullopt rather than 0, so callers can tell a missing entry from a stored
// zero.
std::optional<double> wert(const Anteile& a, const std::string& id) {
  auto it = a.find(id);
  if (it == a.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Episodes are collected under their normalised series key, so different spellings of one series
// meet in one group. The most frequent spelling names the group, and films are ignored.
std::vector<SG::Series> group(const std::vector<model::MediaItem>& items) {
  std::map<std::string, std::vector<model::MediaItem>> folgen;
  std::map<std::string, std::map<std::string, std::int64_t>> namen;
  std::map<std::string, std::vector<std::string>> namenReihe;  // in order of first sight
  for (const auto& i : items) {
    if (!i.kind.isEpisode()) continue;
    auto key = model::SeriesKey::make(i.kind.episodeInfo->series);
    // Episodes whose series name normalises to nothing are dropped; otherwise they would all land
    // in one nameless series.
    if (key.empty()) continue;
    folgen[key].push_back(i);
    // The post-increment yields 0 only at the first sight of a spelling, so each enters namenReihe
    // once while its count goes on. The names A, B, A give the counts 2 and 1 and the order A, B.
    if (namen[key][i.kind.episodeInfo->series]++ == 0) namenReihe[key].push_back(i.kind.episodeInfo->series);
  }
  std::vector<SG::Series> serien;
  for (auto& [key, liste] : folgen) {
    std::string bester;
    // Counts start at 1, so -1 lets the first spelling replace the empty start value without
    // reaching the tie rule.
    std::int64_t meiste = -1;
    for (const auto& n : namenReihe[key]) {
      auto anzahl = namen[key][n];
      // On equal counts the smaller NFC form wins. If the NFC forms are equal too, the strict
      // comparison keeps the spelling seen first.
      if (anzahl > meiste || (anzahl == meiste && model::text::nfc(n) < model::text::nfc(bester))) {
        bester = n;
        meiste = anzahl;
      }
    }
    std::stable_sort(liste.begin(), liste.end(), SG::byEpisode);
    // The name is tidied only after the choice, so the counting above works on the raw spellings.
    SG::Series s{key, SG::aufraeumen(bester), {}};
    for (const auto& e : liste) s.episodes.push_back(std::make_shared<const model::MediaItem>(e));
    serien.push_back(std::move(s));
  }
  plattform::Textvergleich v;
  // Keys are unique among the groups, so the id settles every tie between equal names.
  std::stable_sort(serien.begin(), serien.end(), [&](const SG::Series& a, const SG::Series& b) {
    int c = v.vergleiche(a.name, b.name);
    return c != 0 ? c < 0 : a.id < b.id;
  });
  return serien;
}

// Equal titles have no further tie rule here: the stable sort leaves them in library order, unlike
// the film row in shelves, which goes on to compare ids.
std::vector<model::MediaItem> movies(const std::vector<model::MediaItem>& items) {
  std::vector<model::MediaItem> filme;
  for (const auto& i : items)
    if (!i.kind.isEpisode()) filme.push_back(i);
  plattform::Textvergleich v;
  auto titel = [](const model::MediaItem& i) { return i.metadata.title ? *i.metadata.title : i.fileName(); };
  std::stable_sort(filme.begin(), filme.end(), [&](const model::MediaItem& a, const model::MediaItem& b) {
    return v.vergleiche(titel(a), titel(b)) < 0;
  });
  return filme;
}

// Gives at most one episode per series: the one right after the last watched in episode order.
// Earlier gaps don't matter: with watched, unwatched, watched, unwatched, letzte is 2 and the
// fourth episode is chosen.
std::vector<model::MediaItem> naechsteFolgen(const std::vector<model::MediaItem>& items, const Anteile& watch,
                                             const Anteile& watchDates) {
  struct Kandidat {
    model::MediaItem folge;
    double zuletzt;
    std::string serie;
  };
  std::vector<Kandidat> kandidaten;
  for (const auto& s : group(items)) {
    std::vector<model::MediaItem> e;
    // Season 0 is removed before any state is looked at, so a half-watched episode there neither
    // blocks the series nor counts as its last watched one.
    for (const auto& f : s.episodes)
      if (f->kind.episodeInfo->season != 0) e.push_back(*f);
    std::stable_sort(e.begin(), e.end(), SG::byEpisode);
    // Runs parallel to e: stand[i] belongs to e[i], so e must not be reordered after this.
    std::vector<model::WatchState> stand;
    for (const auto& f : e) stand.push_back(model::WatchState(wert(watch, f.id.rawValue)));
    // One partly watched episode anywhere in the regular seasons takes the whole series out of the
    // result.
    if (std::any_of(stand.begin(), stand.end(),
                    [](const model::WatchState& w) { return w.fall() == model::WatchState::Fall::partial; }))
      continue;
    int letzte = -1;
    for (std::size_t i = 0; i < stand.size(); ++i)
      if (stand[i].isWatched()) letzte = static_cast<int>(i);
    // Skips series with nothing watched, and those whose final episode is watched, where letzte +
    // 1 would index past the end.
    if (letzte < 0 || letzte + 1 == static_cast<int>(e.size())) continue;
    std::vector<double> daten;
    for (std::size_t i = 0; i < e.size(); ++i)
      if (auto d = wert(watchDates, e[i].id.rawValue); stand[i].isWatched() && d && !std::isnan(*d))
        daten.push_back(*d);
    // Without a usable date the series gets 0 and so ranks behind those with a positive date.
    double zuletzt = daten.empty() ? 0 : *std::max_element(daten.begin(), daten.end());
    kandidaten.push_back({e[static_cast<std::size_t>(letzte) + 1], zuletzt, s.name});
  }
  plattform::Textvergleich v;
  // Latest date first, then series name; candidates equal in both keep the order group gave them.
  std::stable_sort(kandidaten.begin(), kandidaten.end(), [&](const Kandidat& a, const Kandidat& b) {
    if (a.zuletzt != b.zuletzt) return a.zuletzt > b.zuletzt;
    return v.vergleiche(a.serie, b.serie) < 0;
  });
  std::vector<model::MediaItem> aus;
  for (const auto& k : kandidaten) aus.push_back(k.folge);
  return aus;
}

// The direction applies to the title only; equal titles run by ascending id both ways. Titles
// A(2), A(1), B(3) become 1, 2, 3 ascending and 3, 1, 2 descending.
std::vector<ShelfEntry> nachTitel(std::vector<ShelfEntry> kacheln, bool aufsteigend) {
  plattform::Textvergleich v;
  std::stable_sort(kacheln.begin(), kacheln.end(), [&](const ShelfEntry& a, const ShelfEntry& b) {
    int c = v.vergleiche(a.title, b.title);
    if (c != 0) return aufsteigend ? c < 0 : c > 0;
    return a.id < b.id;
  });
  return kacheln;
}

// Builds the rows one after another in a fixed order, then removes the hidden kinds and sorts the
// rest by preference. Series and film tiles are built once and reused for the title, recent,
// unwatched and epoch rows.
std::vector<Shelf> shelves(const std::vector<model::MediaItem>& items, const Adresse& basis,
                           const std::vector<model::ContinueEntry>& continueWatching, std::int64_t version,
                           const model::StoredFacts& facts, const std::vector<model::GenreSummary>& genres,
                           const std::vector<model::BoxSet>& boxSets, const ShelfPreferences& preferences,
                           const Anteile& watch, const Anteile& watchDates) {
  using K = Shelf::Kind;
  namespace B = Bildadressen;
  auto v = [&](const Adresse& a) { return mitStand(a, version); };
  // The pointer refers into facts, and nullptr means there are no facts, in which case callers use
  // the data of the file itself.
  auto faktenSerie = [&](const std::string& key) -> const model::TitleFacts* {
    auto it = facts.series.find(key);
    return it == facts.series.end() ? nullptr : &it->second;
  };
  auto faktenFilm = [&](const std::string& id) -> const model::TitleFacts* {
    auto it = facts.movies.find(id);
    return it == facts.movies.end() ? nullptr : &it->second;
  };
  std::vector<Shelf> zeilen;
  auto zeile = [&](K art, std::vector<ShelfEntry> k) {
    // An empty row is never added, so every shelf in the result has at least one entry.
    if (!k.empty()) zeilen.push_back(Shelf{std::string(art.rawValue()), art, std::move(k)});
  };

  std::vector<ShelfEntry> weiter;
  for (const auto& c : continueWatching) {
    const auto& i = c.item;
    // Only a placeholder: both branches assign a whole new tile, so anything set here would be
    // lost.
    ShelfEntry e = kachel("", "", "", ShelfEntry::Target::movie(i));
    if (i.kind.isEpisode()) {
      const auto& f = *i.kind.episodeInfo;
      auto key = model::SeriesKey::make(f.series);
      const auto* t = faktenSerie(key);
      e = kachel(
          "weiter-" + i.id.rawValue, t ? t->title : f.series,
          texte().formatiert("continue.episode.remaining", {f.season, f.episode, c.remainingMinutes()}),
          ShelfEntry::Target::movie(i));
      e.artworkURL = v(B::folge(key, f.season, f.episode, basis));
      e.backdropURL = v(B::folge(key, f.season, f.episode, basis));
      e.fallbackArtworkURL = v(B::serieBreitbild(key, basis));
    } else {
      const auto* t = faktenFilm(i.id.rawValue);
      e = kachel("weiter-" + i.id.rawValue, t ? t->title : i.metadata.title.value_or(i.fileName()),
                 texte().formatiert("continue.remaining", {c.remainingMinutes()}),
                 ShelfEntry::Target::movie(i));
      e.artworkURL = v(B::filmBreitbild(i.id, basis));
      e.backdropURL = v(B::filmBreitbild(i.id, basis));
      e.fallbackArtworkURL = v(B::film(i.id, basis));
    }
    e.progress = c.fraction();
    // State and progress both come from the continue entry, not from the watch map, so the two
    // agree on this tile.
    e.watch = model::WatchState(c.fraction());
    weiter.push_back(e);
  }
  zeile(K::continueWatching, weiter);

  std::vector<ShelfEntry> naechste;
  for (const auto& i : naechsteFolgen(items, watch, watchDates)) {
    const auto& f = *i.kind.episodeInfo;
    auto key = model::SeriesKey::make(f.series);
    const auto* t = faktenSerie(key);
    // The state stays at the unwatched default, which fits: naechsteFolgen never returns an
    // episode that is watched or partly watched.
    auto e =
        kachel("naechste-" + i.id.rawValue, t ? t->title : f.series,
               texte().formatiert("upnext.episode", {f.season, f.episode}), ShelfEntry::Target::movie(i));
    e.artworkURL = v(B::folge(key, f.season, f.episode, basis));
    e.backdropURL = v(B::folge(key, f.season, f.episode, basis));
    e.fallbackArtworkURL = v(B::serieBreitbild(key, basis));
    naechste.push_back(e);
  }
  zeile(K::upNext, naechste);

  std::vector<ShelfEntry> serien;
  for (const auto& s : group(items)) {
    const auto* t = faktenSerie(s.id);
    // The subtitle counts regular episodes only, while the tally further down includes season 0.
    // Ten episodes plus two specials read as 10 in the subtitle but as a total of 12 in the tally.
    std::int64_t regulaer = 0;
    for (const auto& f : s.episodes)
      if (f->kind.episodeInfo->season != 0) ++regulaer;
    auto e = kachel("serie-" + s.id, t ? t->title : s.name, texte().formatiert("episode.count", {plattform::ganzzahl(regulaer)}),
                    ShelfEntry::Target::series(s));
    if (t) {
      e.year = t->year;
      e.rating = zahlOderNichts(t->rating);
      e.runtime = t->runtime;
    }
    e.artworkURL = v(B::serie(s.id, basis));
    e.backdropURL = v(B::serieBreitbild(s.id, basis));
    std::int64_t gesehen = 0;
    bool angefangen = false;
    for (const auto& f : s.episodes) {
      auto a = wert(watch, f->id.rawValue);
      if (a && *a >= 0.97) ++gesehen;
      // A finished episode also counts as begun. One finished of four gives partial(0.25); one
      // merely started gives partial(0), which is still not unwatched.
      if (a && *a > 0) angefangen = true;
      // The series takes the newest date among its episodes; episodes without a date are passed
      // over.
      if (f->addedAt && (!e.addedAt || *f->addedAt > *e.addedAt)) e.addedAt = f->addedAt;
    }
    auto gesamt = static_cast<std::int64_t>(s.episodes.size());
    e.watchedEpisodes = ShelfEntry::EpisodeTally{gesehen, gesamt};
    // Must come before the next test, since 0 == 0 would otherwise make an empty series watched.
    if (gesamt == 0)
      e.watch = model::WatchState::unwatched();
    else if (gesehen == gesamt)
      e.watch = model::WatchState::watched();
    else if (angefangen)
      e.watch = model::WatchState::partial(double(gesehen) / double(gesamt));
    serien.push_back(e);
  }

  std::vector<ShelfEntry> filme;
  for (const auto& i : movies(items)) {
    const auto* t = faktenFilm(i.id.rawValue);
    // The year from the facts goes first, but facts without a year still fall back to the file's
    // metadata.
    auto jahr = t && t->year ? t->year : i.metadata.year;
    auto e = kachel("film-" + i.id.rawValue, t ? t->title : i.metadata.title.value_or(i.fileName()),
                    jahr ? std::to_string(*jahr) : "", ShelfEntry::Target::movie(i));
    e.year = jahr;
    if (t) {
      e.rating = zahlOderNichts(t->rating);
      e.runtime = t->runtime;
    }
    e.artworkURL = v(B::film(i.id, basis));
    e.backdropURL = v(B::filmBreitbild(i.id, basis));
    e.watch = model::WatchState(wert(watch, i.id.rawValue));
    e.addedAt = i.addedAt;
    filme.push_back(e);
  }

  plattform::Textvergleich vergleich;
  // Takes its list by value, as zugang does, so serien and filme keep their own order for the rows
  // that follow.
  auto titelordnung = [&](std::vector<ShelfEntry> k) {
    std::stable_sort(k.begin(), k.end(),
                     [&](const ShelfEntry& a, const ShelfEntry& b) { return vorTitel(vergleich, a, b); });
    return k;
  };
  auto zugang = [](std::vector<ShelfEntry> k) {
    std::stable_sort(k.begin(), k.end(), [](const ShelfEntry& a, const ShelfEntry& b) {
      if (a.addedAt && b.addedAt) return *a.addedAt != *b.addedAt ? *a.addedAt > *b.addedAt : a.id < b.id;
      // Exactly one of the two has a date here, and that one goes first; undated entries end up
      // last, ordered by id.
      if (a.addedAt || b.addedAt) return a.addedAt.has_value();
      return a.id < b.id;
    });
    // The cut comes after sorting, so the 40 newest remain rather than the first 40 met.
    if (k.size() > 40) k.erase(k.begin() + 40, k.end());
    return k;
  };
  auto ungesehen = [&](const std::vector<ShelfEntry>& k) {
    std::vector<ShelfEntry> u;
    for (const auto& e : k)
      if (e.watch.isUnwatched()) u.push_back(e);
    // Sorting before the cut makes this the first 40 unwatched entries by title.
    u = titelordnung(u);
    if (u.size() > 40) u.erase(u.begin() + 40, u.end());
    return u;
  };
  zeile(K::series, titelordnung(serien));
  zeile(K::movies, titelordnung(filme));
  zeile(K::recentSeries, zugang(serien));
  zeile(K::recentMovies, zugang(filme));
  zeile(K::unwatchedSeries, ungesehen(serien));
  zeile(K::unwatchedMovies, ungesehen(filme));

  std::vector<ShelfEntry> sammlungen;
  for (const auto& b : boxSets)
    sammlungen.push_back(kachel("boxset-" + b.id(), b.name, texte().formatiert("genre.count", {plattform::ganzzahl(b.count)}),
                                ShelfEntry::Target::boxSet(b)));
  zeile(K::boxsets, sammlungen);

  std::vector<ShelfEntry> alle = filme;
  alle.insert(alle.end(), serien.begin(), serien.end());
  std::vector<ShelfEntry> epochen;
  for (const auto& epoch : model::Epoch::all()) {
    std::int64_t anzahl = 0;
    // Every film and series of the epoch counts; the conditions in passt only decide which one
    // lends its pictures.
    for (const auto& e : alle)
      if (model::Epoch::containing(e.year) == epoch) ++anzahl;
    if (anzahl == 0) continue;
    auto passt = [&](const ShelfEntry& e) {
      // Both rating bounds are inclusive: 6.0 and 8.9 qualify, 9.0 does not. A missing year,
      // backdrop, rating or runtime rules the entry out.
      return e.year && epoch.contains(*e.year) && e.backdropURL && e.rating && *e.rating >= 6.0 &&
             *e.rating <= 8.9 && e.runtime && *e.runtime >= 60;
    };
    std::optional<ShelfEntry> gesicht;
    // Films have precedence whatever their rating. The second pass admits everything, but it is
    // reached only when no film qualified, so it can find only series.
    for (bool nurFilme : {true, false}) {
      std::vector<ShelfEntry> kandidaten;
      for (const auto& e : alle)
        if ((!nurFilme || e.target.movie()) && passt(e)) kandidaten.push_back(e);
      std::stable_sort(kandidaten.begin(), kandidaten.end(), [](const ShelfEntry& a, const ShelfEntry& b) {
        return *a.rating != *b.rating ? *a.rating > *b.rating : a.id < b.id;
      });
      if (!kandidaten.empty()) {
        gesicht = kandidaten.front();
        break;
      }
    }
    auto e = kachel("epoch-" + epoch.id, title(epoch), texte().formatiert("genre.count", {plattform::ganzzahl(anzahl)}),
                    ShelfEntry::Target::epoch(epoch));
    if (gesicht) {
      e.artworkURL = gesicht->artworkURL;
      // The fallback repeats the chosen entry's main picture, because film and series tiles carry
      // no fallback of their own.
      e.fallbackArtworkURL = gesicht->artworkURL;
      e.backdropURL = gesicht->backdropURL;
    }
    epochen.push_back(e);
  }
  zeile(K::epochs, epochen);

  std::vector<ShelfEntry> genreKacheln;
  for (const auto& g : genres)
    genreKacheln.push_back(kachel("genre-" + g.name, Genrename::anzeige(g.name),
                                  texte().formatiert("genre.count", {plattform::ganzzahl(g.count)}),
                                  ShelfEntry::Target::genre(g.name)));
  zeile(K::genres, genreKacheln);

  std::vector<Shelf> sichtbar;
  for (auto& z : zeilen)
    if (!preferences.hidden.contains(z.kind)) sichtbar.push_back(z);
  auto ordnung = preferences.fullOrder();
  // A kind absent from ordnung is found at end() and therefore sorts last; several such rows keep
  // the order they were built in.
  std::stable_sort(sichtbar.begin(), sichtbar.end(), [&](const Shelf& a, const Shelf& b) {
    return std::find(ordnung.begin(), ordnung.end(), a.kind) <
           std::find(ordnung.begin(), ordnung.end(), b.kind);
  });
  return sichtbar;
}

}  // namespace mavo::test::referenz
