// Working on titles: match candidates and applying a match, hiding and deleting, the pages of a genre, box
// set or epoch and the search, all built as neutral rows over the model's titles.
#include <string_view>
#include <unordered_set>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/AppModelIntern.hpp"
#include "MavoClient/ShelfBuilder.hpp"
#include "MavoModel/SeriesKey.hpp"

namespace mavo::client {

namespace {

using intern::leerBeiFehler;

// Characters (code points) of UTF-8 text.
std::size_t zeichen(std::string_view text) {
  // UTF-8 continuation bytes have the bit pattern 10xxxxxx and are skipped, so a letter stored as
  // 0xC3 0xBC counts once: 0xC3 is counted, while 0xBC & 0xC0 gives 0x80.
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

// The neutral rows over all titles and the folded title of each series and films entry, in row order.
struct AppModel::Suchbestand {
  // Owns the entries that `titel` points into. Once `titel` is filled this must not change, and a
  // copied Suchbestand would still point into the rows of the one it was copied from; hence it is
  // built in place and passed on by shared pointer.
  std::vector<Shelf> zeilen;
  struct Titel {
    const ShelfEntry* eintrag;
    std::string schluessel;
  };
  std::vector<Titel> titel;
};

// The model's fields that row building reads besides the titles, taken together so that work on
// the pool uses one snapshot and does not touch the fields.
struct AppModel::Zeilenbasis {
  Adresse artworkBase;
  std::int64_t artworkVersion = 0;
  Geteilt<model::StoredFacts> facts;
  Geteilt<Zahlentabelle> watch;
};

AppModel::Zeilenbasis AppModel::zeilenbasis() const {
  return {artworkBase.get(), artworkVersion.get(), storedFacts.get(), watchFractions.get()};
}

// Works from its arguments alone, which lets pool lambdas call it without capturing the model. The
// empty arguments and default preferences are what make the rows neutral.
std::vector<Shelf> AppModel::abgeleiteteZeilen(const Bestand& titel, const Zeilenbasis& basis) {
  const Anteile watch(basis.watch->begin(), basis.watch->end());
  return ShelfBuilder::shelves(titel, basis.artworkBase, {}, basis.artworkVersion, *basis.facts, {}, {},
                               ShelfPreferences{}, watch, {});
}

void AppModel::beobachteSuchbestand() {
  // The observers are registered once, on first use; a filled list means they are in place.
  if (!suchbestandWaechter_.empty()) return;
  // Any change of an input drops what was built; the next use builds afresh.
  auto verwirf = [this] {
    suchbestand_.reset();
    // Counted up even when nothing is built yet, because a build may be running on the pool from
    // the inputs as they were. bereiteSucheVor sees from the number that its result is out of
    // date.
    ++suchstand_;
  };
  // The five observed fields are the ones baueSuchbestand is fed from: the titles and the four in
  // zeilenbasis. A further input there needs an observer here too, or search and epoch pages would
  // keep showing rows built from its earlier value.
  suchbestandWaechter_.push_back(items.beobachte(verwirf));
  suchbestandWaechter_.push_back(artworkBase.beobachte(verwirf));
  suchbestandWaechter_.push_back(artworkVersion.beobachte(verwirf));
  suchbestandWaechter_.push_back(storedFacts.beobachte(verwirf));
  suchbestandWaechter_.push_back(watchFractions.beobachte(verwirf));
}

std::shared_ptr<const AppModel::Suchbestand> AppModel::baueSuchbestand(const Bestand& items,
                                                                       const Zeilenbasis& basis) {
  auto neu = std::make_shared<Suchbestand>();
  // The rows have to be complete before the loop below takes addresses of their entries.
  neu->zeilen = abgeleiteteZeilen(items, basis);
  for (const auto& zeile : neu->zeilen) {
    // Rows of other kinds stay in `zeilen`, where the epoch pages can use them, but are not
    // searched.
    if (zeile.kind != Shelf::Kind::series && zeile.kind != Shelf::Kind::movies) continue;
    // The key is made the same way as the query's in search, so the two can be compared as plain
    // strings.
    for (const auto& e : zeile.entries) neu->titel.push_back({&e, model::SeriesKey::make(e.title)});
  }
  return neu;
}

// Builds on the calling thread if bereiteSucheVor has not done so beforehand. The reference holds
// until the next change of an observed field, so callers copy out what they need and do not keep
// it across a wait.
const AppModel::Suchbestand& AppModel::suchbestand() {
  beobachteSuchbestand();
  if (!suchbestand_) suchbestand_ = baueSuchbestand(items.get().zeiger(), zeilenbasis());
  return *suchbestand_;
}

plattform::Aufgabe<void> AppModel::bereiteSucheVor() {
  beobachteSuchbestand();
  if (suchbestand_) co_return;
  // Read after the observers are in place and before the wait, so a change during the build is
  // noticed.
  const auto stand = suchstand_;
  auto neu = co_await bank_.imPool(
      [titel = items.get().zeiger(), basis = zeilenbasis()] { return baueSuchbestand(titel, basis); });
  // If the number was 4 at the start and the titles changed meanwhile, it is now 5 and the result
  // is dropped; the next use builds afresh. If suchbestand() built one during the wait, that one
  // stays, so references to it are not cut off.
  if (stand == suchstand_ && !suchbestand_) suchbestand_ = std::move(neu);
}

Bestand AppModel::mitglieder(const std::vector<model::MediaItem>& titel, const std::vector<std::string>& serien,
                             const std::vector<std::string>& filme) {
  // Views into the caller's strings, which must outlive this call. The series are compared as they
  // come, so they must already be in the form SeriesKey::make gives.
  const std::unordered_set<std::string_view> serienSchluessel(serien.begin(), serien.end());
  const std::unordered_set<std::string_view> filmIDs(filme.begin(), filme.end());
  std::vector<model::MediaItem> aus;
  for (const auto& item : titel) {
    // An episode belongs through its series' key, anything else through its own id. The order of
    // `titel` is kept.
    const bool gehoert =
        item.kind.isEpisode()
            ? serienSchluessel.contains(model::SeriesKey::make(item.kind.episodeInfo->series))
            : filmIDs.contains(item.id.rawValue);
    if (gehoert) aus.push_back(item);
  }
  return teile(std::move(aus));
}

plattform::Aufgabe<std::vector<model::MatchCandidate>> AppModel::seriesCandidates(std::string query) {
  // The local copy keeps the client alive for the request even if another library is selected
  // meanwhile.
  auto c = client.get();
  // No client and a failed request both give an empty list; the caller cannot tell them from a
  // search without hits.
  if (!c) co_return std::vector<model::MatchCandidate>{};
  co_return co_await leerBeiFehler<std::vector<model::MatchCandidate>>(
      bank_,
      [c, query = std::move(query), halt = bank_.stopToken()] { return c->seriesCandidates(query, halt); });
}

plattform::Aufgabe<std::vector<model::MatchCandidate>> AppModel::movieCandidates(std::string query) {
  auto c = client.get();
  if (!c) co_return std::vector<model::MatchCandidate>{};
  co_return co_await leerBeiFehler<std::vector<model::MatchCandidate>>(
      bank_,
      [c, query = std::move(query), halt = bank_.stopToken()] { return c->movieCandidates(query, halt); });
}

plattform::Aufgabe<bool> AppModel::applyMatch(model::MatchCandidate candidate, std::string toSeries) {
  auto c = client.get();
  if (!c) co_return false;
  try {
    // A change the user asked for goes out as `zugesagt` with the matching zusageToken, unlike the
    // lookups above, which use the ordinary stop token.
    co_await bank_.imPool(
        [c, key = std::move(toSeries), id = candidate.id, halt = bank_.zusageToken()] {
          c->applySeriesMatch(key, id, halt);
        },
        plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return false;
  }
  // Awaited before answering, so the attempt to fetch new facts is over when the caller sees true.
  // Its failure does not turn the result into false: the match itself was applied.
  co_await uebernehmen(c);
  co_return true;
}

plattform::Aufgabe<bool> AppModel::applyMatch(model::MatchCandidate candidate, model::MediaItem toMovie) {
  auto c = client.get();
  if (!c) co_return false;
  try {
    co_await bank_.imPool(
        [c, film = toMovie.id, id = candidate.id, halt = bank_.zusageToken()] {
          c->applyMovieMatch(film, id, halt);
        },
        plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return false;
  }
  co_await uebernehmen(c);
  co_return true;
}

plattform::Aufgabe<void> AppModel::uebernehmen(std::shared_ptr<api::LibraryClient> ueber) {
  if (!ueber) co_return;
  // Raised before the facts come, so every artwork address from now on asks for the new picture.
  artworkVersion.aendere([](std::int64_t& v) { ++v; });
  try {
    storedFacts.set(co_await bank_.imPool(intern::geteiltVerglichen(
        [ueber, halt = bank_.stopToken()] { return ueber->storedFacts(halt); }, storedFacts.get())));
  } catch (...) {
    // The facts stay as they were until the next load.
  }
}

plattform::Aufgabe<bool> AppModel::hide(model::MediaItem item) {
  auto c = client.get();
  if (!c) co_return false;
  try {
    co_await bank_.imPool([c, id = item.id, halt = bank_.zusageToken()] { c->hideItem(id, halt); },
                          plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return false;
  }
  // Taken out of the shown lists only after the request succeeded; on failure the title stays
  // visible.
  entferneAusAnzeige({item.id});
  co_return true;
}

plattform::Aufgabe<bool> AppModel::hide(std::vector<model::MediaID> ids) {
  auto c = client.get();
  if (!c || ids.empty()) co_return false;
  try {
    // `ids` is copied into the request because it is needed again below to update the display.
    co_await bank_.imPool([c, ids, halt = bank_.zusageToken()] { c->hideItems(ids, halt); },
                          plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return false;
  }
  entferneAusAnzeige(ids);
  co_return true;
}

plattform::Aufgabe<bool> AppModel::deleteItem(model::MediaItem item) {
  auto c = client.get();
  if (!c) co_return false;
  try {
    co_await bank_.imPool([c, id = item.id, halt = bank_.zusageToken()] { c->deleteItem(id, halt); },
                          plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return false;
  }
  entferneAusAnzeige({item.id});
  co_return true;
}

// Gives nullopt when nothing was sent or the request failed, 0 when everything was deleted,
// otherwise the number that failed. With 5 ids of which 2 fail, the library is reloaded and the
// result is 2.
plattform::Aufgabe<std::optional<std::int64_t>> AppModel::deleteItems(std::vector<model::MediaID> ids) {
  auto c = client.get();
  if (!c || ids.empty()) co_return std::nullopt;
  std::optional<model::DeleteReport> bericht;
  try {
    bericht = co_await bank_.imPool(
        [c, ids, halt = bank_.zusageToken()] { return c->deleteItems(ids, halt); },
        plattform::Werkbank::zugesagt);
  } catch (...) {
    co_return std::nullopt;
  }
  if (bericht->failed == 0) {
    entferneAusAnzeige(ids);
    co_return std::int64_t{0};
  }
  // Some stayed: the library's own state comes back with a full load.
  co_await reload();
  co_return bericht->failed;
}

void AppModel::entferneAusAnzeige(const std::vector<model::MediaID>& ids) {
  // Views into `ids`, which stays unchanged for the whole call.
  std::unordered_set<std::string_view> weg;
  for (const auto& id : ids) weg.insert(id.rawValue);
  // New lists are built instead of erasing in place, since pool work may still be reading the
  // current one through a shared pointer.
  std::vector<model::MediaItem> bleiben;
  bleiben.reserve(items.get()->size());
  for (const auto& item : *items.get())
    if (!weg.contains(item.id.rawValue)) bleiben.push_back(item);
  std::vector<model::ContinueEntry> weiter;
  for (const auto& e : *continueWatching.get())
    if (!weg.contains(e.item.id.rawValue)) weiter.push_back(e);
  // Setting the titles also drops the search rows through the observer, so removed titles do not
  // turn up in later searches.
  items.set(Geteilt(std::move(bleiben)));
  continueWatching.set(Geteilt(std::move(weiter)));
}

plattform::Aufgabe<std::vector<Shelf>> AppModel::shelves(std::string forGenre) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  std::optional<model::GenreMembers> mitgliedschaft;
  // Device mode takes precedence over a client. An unknown genre, a failed request or having
  // neither source leaves this empty, and the result is then no rows.
  if (betrieb) {
    mitgliedschaft = co_await bank_.imPool(
        [k = betrieb->katalog, name = std::move(forGenre)]() -> std::optional<model::GenreMembers> {
          auto inhalt = k->inhalt();
          auto it = inhalt.genreMitglieder.find(name);
          if (it == inhalt.genreMitglieder.end()) return std::nullopt;
          return std::move(it->second);
        });
  } else if (c) {
    mitgliedschaft = co_await leerBeiFehler<std::optional<model::GenreMembers>>(
        bank_, [c, name = std::move(forGenre), halt = bank_.stopToken()] {
          return std::optional(c->genreMembers(name, halt));
        });
  }
  if (!mitgliedschaft) co_return std::vector<Shelf>{};
  // Built from the titles as they are now that the members are here, on the pool.
  co_return co_await bank_.imPool([titel = items.get().zeiger(), basis = zeilenbasis(),
                                   m = std::move(*mitgliedschaft)] {
    return abgeleiteteZeilen(mitglieder(*titel, m.series, m.movies), basis);
  });
}

plattform::Aufgabe<std::vector<ShelfEntry>> AppModel::entries(std::string forGenre) {
  co_return ShelfBuilder::alleEintraege(co_await shelves(std::move(forGenre)));
}

plattform::Aufgabe<std::vector<ShelfEntry>> AppModel::entries(model::BoxSet forBoxSet) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  // The on-device catalogue has no box sets.
  if (betrieb || !c) co_return std::vector<ShelfEntry>{};
  auto mitgliedschaft = co_await leerBeiFehler<std::optional<model::BoxSetMembers>>(
      bank_, [c, kasten = std::move(forBoxSet), halt = bank_.stopToken()] {
        return std::optional(c->boxSetMembers(kasten, halt));
      });
  if (!mitgliedschaft) co_return std::vector<ShelfEntry>{};
  co_return co_await bank_.imPool([titel = items.get().zeiger(), basis = zeilenbasis(),
                                   m = std::move(*mitgliedschaft)] {
    return ShelfBuilder::alleEintraege(abgeleiteteZeilen(mitglieder(*titel, m.series, m.movies), basis));
  });
}

std::vector<ShelfEntry> AppModel::entries(const model::Epoch& forEpoch) {
  // Uses the cached rows, so the first call after a change may have to build them here.
  return ShelfBuilder::entries(forEpoch, suchbestand().zeilen);
}

std::vector<ShelfEntry> AppModel::search(std::string_view text) {
  const auto q = model::SeriesKey::make(text);
  // Measured on the folded query and in characters, not bytes: a key of one two-byte letter still
  // gives no results.
  if (zeichen(q) < 2) return {};
  // Matches are gathered as pointers first, so each hit is copied once into a list of its final size.
  std::vector<const ShelfEntry*> vorn;
  std::vector<const ShelfEntry*> drin;
  for (const auto& t : suchbestand().titel) {
    // The `else` keeps an entry from landing in both lists. For the key "star", "star trek" goes
    // to `vorn` and "dark star" to `drin`.
    if (t.schluessel.starts_with(q))
      vorn.push_back(t.eintrag);
    else if (t.schluessel.find(q) != std::string::npos)
      drin.push_back(t.eintrag);
  }
  std::vector<ShelfEntry> aus;
  aus.reserve(vorn.size() + drin.size());
  // Titles beginning with the query come first, then those containing it further in, each group in
  // row order. The pointers are still good because nothing since the loop has set an observed
  // field.
  for (const auto* e : vorn) aus.push_back(*e);
  for (const auto* e : drin) aus.push_back(*e);
  return aus;
}

}  // namespace mavo::client
