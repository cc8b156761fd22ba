// The library's settings and keys, online subtitles, intro windows, invitations, the user's row arrangement,
// and marking titles watched or clearing the continue list, which also bring the model's watch state along.
#include <algorithm>
#include <cctype>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/AppModelIntern.hpp"
#include "MavoPlattform/Sprachen.hpp"

namespace mavo::client {

namespace {

using intern::geteiltVerglichen;
using intern::leerBeiFehler;

// A change the user asked for, whose request gives nothing back: true once the service took it. The model's
// end delivers it (Werkbank::zugesagt); the request watches zusageToken().
template <class F>
plattform::Aufgabe<bool> gelungen(plattform::Werkbank& bank, F anfrage) {
  try {
    // Waiting is all that is needed here: the request has no result, so coming back without an
    // exception is what counts as success.
    co_await bank.imPool(std::move(anfrage), plattform::Werkbank::zugesagt);
  } catch (...) {
    // Whatever was thrown ends here. Callers get the same false as without a client and cannot
    // tell the two apart.
    co_return false;
  }
  co_return true;
}

}  // namespace

// The client is copied into the job, so a library selected while the request runs does not
// redirect it. Reads like this one watch stopToken(), since nothing is lost when they are given
// up.
plattform::Aufgabe<std::optional<model::LibrarySettings>> AppModel::librarySettings() {
  auto c = client.get();
  if (!c) co_return std::nullopt;
  co_return co_await leerBeiFehler<std::optional<model::LibrarySettings>>(
      bank_, [c, halt = bank_.stopToken()] { return std::optional(c->settings(halt)); });
}

plattform::Aufgabe<std::vector<model::FreigabeInfo>> AppModel::freigaben() {
  auto c = client.get();
  // An empty list stands both for no client and for a service that has nothing to list.
  if (!c) co_return std::vector<model::FreigabeInfo>{};
  co_return co_await leerBeiFehler<std::vector<model::FreigabeInfo>>(
      bank_, [c, halt = bank_.stopToken()] { return c->freigaben(halt); });
}

plattform::Aufgabe<std::optional<api::Aufnahmeergebnis>> AppModel::fundortAufnehmen(std::string pfad) {
  auto c = client.get();
  if (!c) co_return std::nullopt;
  // A change at the service, hence zusageToken() and zugesagt where the reads above use
  // stopToken(). The fallback is spelled out only because the delivery argument comes after it.
  co_return co_await leerBeiFehler<std::optional<api::Aufnahmeergebnis>>(
      bank_,
      [c, pfad = std::move(pfad), halt = bank_.zusageToken()] {
        return std::optional(c->fundortAufnehmen(pfad, halt));
      },
      std::nullopt, plattform::Werkbank::zugesagt);
}

plattform::Aufgabe<bool> AppModel::fundortEntfernen(std::string name) {
  auto c = client.get();
  if (!c) co_return false;
  co_return co_await gelungen(
      bank_, [c, name = std::move(name), halt = bank_.zusageToken()] { c->fundortEntfernen(name, halt); });
}

plattform::Aufgabe<bool> AppModel::setFolderRole(std::string role, std::string forFolder) {
  auto c = client.get();
  if (!c) co_return false;
  co_return co_await gelungen(bank_, [c, role = std::move(role), ordner = std::move(forFolder),
                                      halt = bank_.zusageToken()] { c->setFolderRole(role, ordner, halt); });
}

plattform::Aufgabe<bool> AppModel::setMetadataLanguage(std::string language) {
  auto c = client.get();
  if (!c) co_return false;
  co_return co_await gelungen(bank_, [c, language = std::move(language), halt = bank_.zusageToken()] {
    c->setMetadataLanguage(language, halt);
  });
}

plattform::Aufgabe<bool> AppModel::setTMDbTravelCopy(bool on) {
  auto c = client.get();
  if (!c) co_return false;
  co_return co_await gelungen(bank_, [c, on, halt = bank_.zusageToken()] { c->setTMDbTravelCopy(on, halt); });
}

// A key travels only as the request's body; it is neither kept nor written anywhere.
plattform::Aufgabe<std::string> AppModel::storeTMDbToken(std::string token) {
  auto c = client.get();
  // The same text as the fallback of the request below, so a missing client and a failed request
  // read alike to the caller. Any other string is the service's own answer.
  if (!c) co_return std::string(schluesselFehlgeschlagen);
  co_return co_await leerBeiFehler<std::string>(
      bank_,
      [c, token = std::move(token), halt = bank_.zusageToken()] { return c->storeTMDbToken(token, halt); },
      schluesselFehlgeschlagen, plattform::Werkbank::zugesagt);
}

plattform::Aufgabe<std::string> AppModel::storeOpenSubtitlesKey(std::string key) {
  auto c = client.get();
  if (!c) co_return std::string(schluesselFehlgeschlagen);
  co_return co_await leerBeiFehler<std::string>(
      bank_,
      [c, key = std::move(key), halt = bank_.zusageToken()] { return c->storeOpenSubtitlesKey(key, halt); },
      schluesselFehlgeschlagen, plattform::Werkbank::zugesagt);
}

plattform::Aufgabe<std::string> AppModel::storeSubDLKey(std::string key) {
  auto c = client.get();
  if (!c) co_return std::string(schluesselFehlgeschlagen);
  co_return co_await leerBeiFehler<std::string>(
      bank_, [c, key = std::move(key), halt = bank_.zusageToken()] { return c->storeSubDLKey(key, halt); },
      schluesselFehlgeschlagen, plattform::Werkbank::zugesagt);
}

// Gives one to three distinct two-letter codes in order of preference, with English last unless it
// was already preferred. For example "de-DE", "en-US", "fr-FR" is cut to the first two and becomes
// "de", "en"; the closing "en" is then a duplicate and is dropped.
std::vector<std::string> AppModel::untertitelsprachen(const plattform::Umgebung& umgebung) {
  auto bevorzugt = plattform::bevorzugteSprachen(umgebung);
  // Cut before duplicates are dropped: "de-DE", "de-AT", "fr-FR" gives "de", "en", and the third
  // language does not move up.
  if (bevorzugt.size() > 2) bevorzugt.resize(2);
  std::vector<std::string> aus;
  // Keeps the first occurrence, so a repeated code does not change the order. A linear search is
  // enough for so few entries.
  auto nimm = [&aus](std::string code) {
    if (std::find(aus.begin(), aus.end(), code) == aus.end()) aus.push_back(std::move(code));
  };
  for (const auto& sprache : bevorzugt) {
    auto code = sprache.substr(0, 2);
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char z) { return static_cast<char>(std::tolower(z)); });
    nimm(std::move(code));
  }
  // Added unconditionally, so the list is not empty even when the system names no preferred
  // language.
  nimm("en");
  return aus;
}

plattform::Aufgabe<std::vector<model::NetzUntertitel>> AppModel::netzUntertitel(model::MediaItem item) {
  auto c = client.get();
  // Unlike the settings calls above, this one throws: without a client here, and through the await
  // below when the request fails. The caller can thus tell a failure from an empty list of hits.
  if (!c) throw PlaybackError(PlaybackError::Fall::notConnected);
  // The languages are worked out while the captures are built, before the job is handed to the
  // pool, so the job itself does not touch the model.
  co_return co_await bank_.imPool(
      [c, id = item.id, sprachen = untertitelsprachen(anschluesse_.umgebung), halt = bank_.stopToken()] {
        return c->netzUntertitel(id, sprachen, halt);
      });
}

plattform::Aufgabe<void> AppModel::ladeNetzUntertitel(model::NetzUntertitel hit, model::MediaItem fuer) {
  auto c = client.get();
  if (!c) throw PlaybackError(PlaybackError::Fall::notConnected);
  // The fetched text stays with the service; only success matters here.
  co_await bank_.imPool(
      [c, id = fuer.id, hit = std::move(hit), halt = bank_.zusageToken()] {
        c->ladeNetzUntertitel(id, hit.id, hit.sprache, hit.anbieter, halt);
      },
      plattform::Werkbank::zugesagt);
}

plattform::Aufgabe<std::optional<model::IntroFenster>> AppModel::introFenster(model::MediaItem item) {
  auto c = client.get();
  // Only episodes are asked about. For other kinds the answer is nullopt without a request, the
  // same as without a client.
  if (!c || !item.kind.isEpisode()) co_return std::nullopt;
  co_return co_await leerBeiFehler<std::optional<model::IntroFenster>>(
      bank_, [c, id = item.id, halt = bank_.stopToken()] { return c->intro(id, halt); });
}

plattform::Aufgabe<std::optional<model::Invitation>> AppModel::invite(model::KnownLibrary other) {
  auto c = client.get();
  // Named by its first stored address, whatever order connecting would try.
  if (!c || other.addresses.empty()) co_return std::nullopt;
  // front() is valid because an empty address list has already returned above.
  co_return co_await leerBeiFehler<std::optional<model::Invitation>>(
      bank_, [c, adresse = other.addresses.front(), halt = bank_.stopToken()] {
        return std::optional(c->invite(adresse.host, adresse.port, halt));
      });
}

plattform::Aufgabe<std::optional<model::Invitation>> AppModel::invitationStatus(model::KnownLibrary other,
                                                                                std::string code) {
  auto c = client.get();
  // Takes the first address just as invite does, so the code is looked up under the same host and
  // port as long as the stored order has not changed.
  if (!c || other.addresses.empty()) co_return std::nullopt;
  co_return co_await leerBeiFehler<std::optional<model::Invitation>>(
      bank_, [c, adresse = other.addresses.front(), code = std::move(code), halt = bank_.stopToken()] {
        return std::optional(c->invitationStatus(adresse.host, adresse.port, code, halt));
      });
}

plattform::Aufgabe<bool> AppModel::setWatched(bool watched, std::vector<model::MediaID> ids) {
  const auto betrieb = geraet.get();
  auto c = client.get();
  // Device mode goes first: the mark is then written to the source's own catalogue, and no request
  // is sent even if a client is set.
  if (betrieb) {
    auto k = betrieb->katalog;
    // Marking and reading back share one job, so the fractions already contain the mark. The job
    // holds its own pointer to the catalogue, which stays alive if device mode is left meanwhile.
    auto anteile = co_await bank_.imPool(
        [k, watched, ids] {
          k->setzeGesehen(watched, ids);
          return k->watchFractions();
        },
        plattform::Werkbank::zugesagt);
    watchFractions.set(Geteilt(std::move(anteile)));
    watchDates.set(Geteilt(co_await bank_.imPool([k] { return k->watchDates(); })));
    continueWatching.set(Geteilt(co_await bank_.imPool([k] { return k->weiterschauen(); })));
    co_return true;
  }
  if (!c) co_return false;

  // Shown at once, as one change for all ids: the map is copied once, on the pool. The answer confirms or
  // takes it back.
  const bool aendert = watched ? !ids.empty() : std::any_of(ids.begin(), ids.end(), [&](const auto& id) {
    return watchFractions.get()->contains(id.rawValue);
  });
  // Take the current map, change a copy on the pool, and publish it only if the map is still the
  // one copied; otherwise start over, so values that arrived meanwhile are not overwritten.
  while (aendert) {
    const auto bisher = watchFractions.get();
    // Part of the mark: the request below must not be left behind should the program end meanwhile.
    auto markiert = co_await bank_.imPool(
        [bisher, watched, ids] {
          auto neu = *bisher;
          for (const auto& id : ids) {
            // Watched is stored as 1.0, unwatched as no entry at all. From {a: 0.4, b: 1.0},
            // marking a gives {a: 1.0, b: 1.0} and unmarking it gives {b: 1.0}.
            if (watched)
              neu[id.rawValue] = 1.0;
            else
              neu.erase(id.rawValue);
          }
          return Geteilt(std::move(neu));
        },
        plattform::Werkbank::zugesagt);
    // The map changed while it was copied (an answer arrived): marked again on the new one.
    if (!watchFractions.get().selbes(bisher)) continue;
    // Nothing is awaited between the comparison and this line, so the coroutine does not give way
    // to another change in between.
    watchFractions.aendere([&](auto& anteile) { anteile = std::move(markiert); });
    break;
  }

  const bool ok = co_await gelungen(
      bank_, [c, watched, ids, halt = bank_.zusageToken()] { c->setWatched(watched, ids, halt); });
  const auto halt = bank_.stopToken();
  // The fractions already show the mark, so only the continue row is fetched again. If that fails
  // the result is still true, because the service has taken the change.
  if (ok) {
    try {
      continueWatching.set(co_await bank_.imPool(
          geteiltVerglichen([c, halt] { return c->continueWatching(halt); }, continueWatching.get())));
    } catch (...) {
      // The row stays as it was.
    }
    co_return true;
  }
  // The mark was shown but not confirmed: the service's own fractions replace it.
  try {
    watchFractions.set(co_await bank_.imPool(
        geteiltVerglichen([c, halt] { return c->watchFractions(halt); }, watchFractions.get())));
  } catch (...) {
    // The optimistic values stay.
  }
  co_return false;
}

plattform::Aufgabe<std::optional<std::int64_t>> AppModel::clearContinueWatching() {
  const auto betrieb = geraet.get();
  auto c = client.get();
  if (betrieb) {
    auto k = betrieb->katalog;
    // Clearing and reading the fractions happen in one job, so the number returned and the
    // fractions shown belong to the same state.
    auto [n, anteile] = co_await bank_.imPool(
        [k] {
          auto entfernt = k->leereWeiterschauen();
          return std::pair(entfernt, k->watchFractions());
        },
        plattform::Werkbank::zugesagt);
    watchFractions.set(Geteilt(std::move(anteile)));
    watchDates.set(Geteilt(co_await bank_.imPool([k] { return k->watchDates(); })));
    continueWatching.set(Geteilt(co_await bank_.imPool([k] { return k->weiterschauen(); })));
    co_return n;
  }
  if (!c) co_return std::nullopt;
  std::optional<std::int64_t> n;
  try {
    n = co_await bank_.imPool([c, halt = bank_.zusageToken()] { return c->clearContinueWatching(halt); },
                              plattform::Werkbank::zugesagt);
  } catch (...) {
    // nullopt means that clearing was not confirmed, and the row and the fractions stay untouched.
    co_return std::nullopt;
  }
  const auto halt = bank_.stopToken();
  // Emptied without asking again, since the service has just confirmed it. Only the fractions are
  // fetched, and a failure there leaves the old ones in place and still returns the number.
  continueWatching.set(Geteilt<std::vector<model::ContinueEntry>>());
  try {
    watchFractions.set(co_await bank_.imPool(
        geteiltVerglichen([c, halt] { return c->watchFractions(halt); }, watchFractions.get())));
  } catch (...) {
  }
  co_return n;
}

void AppModel::setShelfPreferences(ShelfPreferences preferences) {
  // Set before anything is stored, so the new arrangement applies even if it cannot be turned into
  // text.
  shelfPreferences.set(preferences);
  std::string daten;
  try {
    daten = model::alsText(preferences.alsJson());
  } catch (...) {
    // Kept for this run only.
    return;
  }
  speichereDaten(shelfPreferencesSchluessel, daten);
}

// A movie gives one id, a series those of all its episodes in their stored order, and any other
// target an empty list.
std::vector<model::MediaID> AppModel::mediaIDs(const ShelfEntry& of) {
  if (const auto* film = of.target.movie()) return {film->id};
  std::vector<model::MediaID> aus;
  if (const auto* serie = of.target.series())
    for (const auto& folge : serie->episodes) aus.push_back(folge->id);
  return aus;
}

std::vector<model::KnownLibrary> AppModel::otherLibraries() const {
  std::vector<model::KnownLibrary> aus;
  // Without a selection every known library counts as another one. The order of the known
  // libraries is kept.
  for (const auto& l : libraries.get())
    if (!selected.get() || l.id != *selected.get()) aus.push_back(l);
  return aus;
}

}  // namespace mavo::client
