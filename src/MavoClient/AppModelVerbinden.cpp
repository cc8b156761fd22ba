// The connect sequence: select shows the cached copy of a library at once, reaches the library, fetches its
// overview, loads watch state and catalogue facts beside all items, and publishes what differs. Every step
// after a wait first checks that its attempt is still the newest.
#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <variant>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/AppModelIntern.hpp"

namespace mavo::client {

namespace {

using intern::fehlerAlsWert;
using intern::geteiltVerglichen;
using Seiten = std::map<std::int64_t, api::ItemPage>;

// Requests the pages at `offsets` (ascending), at most `gleichzeitig` at a time and in that order; no offset
// above a page that came back without a next offset is requested. The first failure cancels the requests
// still running and is thrown once all have ended.
Seiten ladeGleichzeitig(const api::LibraryClient& client, const std::vector<std::int64_t>& offsets,
                        std::size_t gleichzeitig, std::stop_token halt) {
  std::mutex sperre;
  std::size_t naechster = 0;
  std::optional<std::int64_t> grenze;
  std::exception_ptr fehler;
  Seiten seiten;
  std::stop_source abbruch;
  std::stop_callback weitergabe(halt, [&abbruch] { abbruch.request_stop(); });

  auto arbeite = [&] {
    for (;;) {
      std::int64_t offset = 0;
      {
        std::lock_guard lock(sperre);
        if (fehler || naechster >= offsets.size()) return;
        offset = offsets[naechster];
        if (grenze && offset > *grenze) return;
        ++naechster;
      }
      try {
        auto seite = client.items(offset, AppModel::seitengroesse, abbruch.get_token());
        std::lock_guard lock(sperre);
        if (!seite.nextOffset) grenze = std::min(grenze.value_or(offset), offset);
        seiten.insert_or_assign(offset, std::move(seite));
      } catch (...) {
        std::lock_guard lock(sperre);
        if (!fehler) fehler = std::current_exception();
        abbruch.request_stop();
        return;
      }
    }
  };
  {
    std::vector<std::jthread> faeden;
    const auto anzahl = std::min(gleichzeitig, offsets.size());
    faeden.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i) faeden.emplace_back(arbeite);
  }
  if (fehler) std::rethrow_exception(fehler);
  return seiten;
}

// The first page, held shared so that showing it early and joining it later copy nothing on the owner thread.
struct ErsteSeite {
  Geteilt<std::vector<model::MediaItem>> items;
  std::optional<std::int64_t> nextOffset;
};

// The first page's items, then the further pages in order, each id once: the first occurrence stays.
Geteilt<std::vector<model::MediaItem>> verbinde(const std::vector<model::MediaItem>& erste,
                                                std::vector<api::ItemPage> weitere) {
  std::size_t gesamt = erste.size();
  for (const auto& s : weitere) gesamt += s.items.size();
  std::vector<model::MediaItem> alle;
  alle.reserve(gesamt);
  alle.insert(alle.end(), erste.begin(), erste.end());
  // Each page is let go as soon as its items have moved, and its pages go back to the system: decoding on
  // four threads left the page lists among the items in the allocator's arenas, where freed they would stay
  // resident beside the joined list, a fifth more of the library's size at its peak.
  for (auto& s : weitere) {
    std::move(s.items.begin(), s.items.end(), std::back_inserter(alle));
    std::vector<model::MediaItem>().swap(s.items);
    ::malloc_trim(0);
  }
  weitere.clear();

  // The set refers to ids of items already kept in place; `alle` is not reallocated meanwhile.
  std::unordered_set<std::string_view> gesehen;
  gesehen.reserve(alle.size());
  std::size_t behalten = 0;
  for (std::size_t i = 0; i < alle.size(); ++i) {
    if (gesehen.count(alle[i].id.rawValue)) continue;
    if (behalten != i) alle[behalten] = std::move(alle[i]);
    gesehen.insert(alle[behalten].id.rawValue);
    ++behalten;
  }
  alle.erase(alle.begin() + static_cast<std::ptrdiff_t>(behalten), alle.end());
  return Geteilt(std::move(alle));
}

}  // namespace

plattform::Aufgabe<void> AppModel::select(model::LibraryID id) {
  const auto& bekannt = libraries.get();
  const auto eintrag =
      std::find_if(bekannt.begin(), bekannt.end(), [&](const model::KnownLibrary& l) { return l.id == id; });
  if (eintrag == bekannt.end()) co_return;
  const model::KnownLibrary bibliothek = *eintrag;
  // Choosing a library ends device mode, also a source still being entered, and forgets the remembered one.
  verlasseGeraetebetrieb();
  const auto versuch = neuerVersuch();
  // Decided before anything changes: the library shown and ready is reloaded without leaving ready.
  const bool abkuerzung =
      selected.get() == id && !geraet.get() && !items.get()->empty() && status.get() == Status::ready();
  selected.set(id);

  if (!abkuerzung) {
    auto gemerkt = co_await ladeGemerkte(id);
    if (gemerkt && istAktuell(versuch) && !geraet.get()) {
      uebernimm(*gemerkt);
      status.set(Status::ready());
    } else {
      gemerkt.reset();
      if (!istAktuell(versuch)) co_return;
      status.set(Status::connecting(bibliothek.displayName));
    }
  }
  const bool bereitAmAnfang = status.get() == Status::ready();

  auto verbindung = std::make_shared<transport::LibraryConnection>(
      bibliothek, transport::TransportConfiguration{},
      transport::NetworkFingerprint::current(anschluesse_.adressquelle));
  auto neu = std::make_shared<api::LibraryClient>(verbindung);
  connection.setzeImmer(verbindung);
  client.setzeImmer(neu);
  const auto halt = bank_.stopToken();

  std::exception_ptr fehler;
  auto scheitere = [this, versuch](std::exception_ptr f) {
    // What was shown stays shown.
    if (istAktuell(versuch)) zeigeFehler(f);
  };

  std::optional<model::ServerAddress> adresse;
  try {
    adresse = co_await bank_.imPool([verbindung, halt] { return verbindung->resolve(halt); });
  } catch (...) {
    fehler = std::current_exception();
  }
  if (fehler) {
    scheitere(fehler);
    co_return;
  }
  if (!istAktuell(versuch)) co_return;
  artworkBase.set(adresse->baseURL());

  std::optional<api::LibraryOverview> uebersicht;
  try {
    uebersicht = co_await bank_.imPool([neu, halt] { return neu->overview(halt); });
  } catch (...) {
    fehler = std::current_exception();
  }
  if (fehler) {
    scheitere(fehler);
    co_return;
  }
  if (!istAktuell(versuch)) co_return;
  overview.set(*uebersicht);

  // The six loads run beside the items; they are cancelled when the items fail or the attempt is overtaken.
  std::stop_source nebenHalt;
  std::stop_callback nebenWeitergabe(halt, [&nebenHalt] { nebenHalt.request_stop(); });
  const auto nh = nebenHalt.get_token();
  auto weiterLaden = fehlerAlsWert<Geteilt<std::vector<model::ContinueEntry>>>(
      bank_, geteiltVerglichen([neu, nh] { return neu->continueWatching(nh); }, continueWatching.get()));
  auto faktenLaden = fehlerAlsWert<Geteilt<model::StoredFacts>>(
      bank_, geteiltVerglichen([neu, nh] { return neu->storedFacts(nh); }, storedFacts.get()));
  auto genresLaden =
      fehlerAlsWert<std::vector<model::GenreSummary>>(bank_, [neu, nh] { return neu->genres(nh); });
  auto boxSetsLaden =
      fehlerAlsWert<std::vector<model::BoxSet>>(bank_, [neu, nh] { return neu->boxSets(nh); });
  auto anteileLaden = fehlerAlsWert<Geteilt<Zahlentabelle>>(
      bank_, geteiltVerglichen([neu, nh] { return neu->watchFractions(nh); }, watchFractions.get()));
  auto datenLaden = fehlerAlsWert<Geteilt<Zahlentabelle>>(
      bank_, geteiltVerglichen([neu, nh] { return neu->watchDates(nh); }, watchDates.get()));

  try {
    co_await ladeAlleTitel(neu, uebersicht->itemCount, versuch, !bereitAmAnfang);
  } catch (...) {
    fehler = std::current_exception();
  }
  if (fehler || !istAktuell(versuch)) {
    nebenHalt.request_stop();
    co_await weiterLaden;
    co_await faktenLaden;
    co_await genresLaden;
    co_await boxSetsLaden;
    co_await anteileLaden;
    co_await datenLaden;
    if (fehler) scheitere(fehler);
    co_return;
  }

  auto weiter = co_await weiterLaden;
  auto fakten = co_await faktenLaden;
  auto neueGenres = co_await genresLaden;
  auto neueBoxSets = co_await boxSetsLaden;
  auto anteile = co_await anteileLaden;
  auto daten = co_await datenLaden;
  if (!istAktuell(versuch)) co_return;

  // Large values were compared on the pool: an equal one shares the field's storage and costs nothing here.
  // A load that failed keeps what is shown when that is this library's (its cached copy or its last load),
  // and the failure is logged; over another library's values it shows the empty value.
  uebernimmOderMelde(continueWatching, std::move(weiter), "api/continue", !bereitAmAnfang);
  uebernimmOderMelde(storedFacts, std::move(fakten), "api/facts", !bereitAmAnfang);
  uebernimmOderMelde(genres, std::move(neueGenres), "api/genres", !bereitAmAnfang);
  uebernimmOderMelde(boxSets, std::move(neueBoxSets), "api/boxsets", !bereitAmAnfang);
  uebernimmOderMelde(watchFractions, std::move(anteile), "api/progress", !bereitAmAnfang);
  uebernimmOderMelde(watchDates, std::move(daten), "api/progress-dates", !bereitAmAnfang);
  status.set(Status::ready());
  merkeMediathek(id, *uebersicht, adresse->baseURL());

  // No further check of the token: what the connection learned about addresses is kept either way.
  merkeVerbindung(id, verbindung->snapshot());
}

plattform::Aufgabe<void> AppModel::ladeAlleTitel(std::shared_ptr<api::LibraryClient> from,
                                                 std::int64_t erwartet, std::uint64_t versuch,
                                                 bool zwischendurchZeigen) {
  const auto halt = bank_.stopToken();
  auto hole = [this, from, halt](std::int64_t offset) {
    return bank_.imPool([from, halt, offset] { return from->items(offset, seitengroesse, halt); });
  };

  auto erste = co_await bank_.imPool([from, halt, bisher = items.get()] {
    auto seite = from->items(0, seitengroesse, halt);
    ErsteSeite aus{Geteilt(std::move(seite.items)), seite.nextOffset};
    aus.items.gleicheAb(bisher);
    return aus;
  });
  if (!istAktuell(versuch)) co_return;
  if (zwischendurchZeigen) items.set(erste.items);
  if (!erste.nextOffset || erste.items->empty()) {
    items.set(erste.items);
    co_return;
  }

  const auto offsets = api::ItemPage::parallelOffsets(*erste.nextOffset, erwartet, seitengroesse);
  Seiten seiten;
  if (!offsets.empty()) {
    seiten = co_await bank_.imPool([from, offsets, halt] {
      return ladeGleichzeitig(*from, offsets, hoechstensSeitenGleichzeitig, halt);
    });
    if (!istAktuell(versuch)) co_return;
  }

  // The pages in the order they are joined; the continuation follows the largest next offset, and a page
  // without one ends it unless a later page names one again.
  std::vector<api::ItemPage> folge;
  std::optional<std::int64_t> weiter = erste.nextOffset;
  auto fortschreiben = [&weiter](const api::ItemPage& s) {
    weiter =
        s.nextOffset ? std::optional(std::max(weiter.value_or(*s.nextOffset), *s.nextOffset)) : std::nullopt;
  };
  for (auto it = seiten.begin(); it != seiten.end(); ++it) {
    const auto naechste = std::next(it);
    const auto ziel = naechste == seiten.end() ? std::optional<std::int64_t>() : naechste->first;
    auto offset = it->first;
    auto seite = std::move(it->second);
    fortschreiben(seite);
    auto luecke = seite.nextOffset;
    bool leer = seite.items.empty();
    folge.push_back(std::move(seite));
    // A page shorter than asked for leaves a gap below the next page: filled one page at a time.
    while (ziel && luecke && *luecke > offset && *luecke < *ziel && !leer) {
      offset = *luecke;
      auto fueller = co_await hole(offset);
      if (!istAktuell(versuch)) co_return;
      fortschreiben(fueller);
      luecke = fueller.nextOffset;
      leer = fueller.items.empty();
      folge.push_back(std::move(fueller));
    }
  }
  // Pages beyond the announced count, one after another.
  while (weiter) {
    const auto offset = *weiter;
    auto seite = co_await hole(offset);
    if (!istAktuell(versuch)) co_return;
    weiter = seite.nextOffset && *seite.nextOffset > offset && !seite.items.empty() ? seite.nextOffset
                                                                                    : std::nullopt;
    folge.push_back(std::move(seite));
  }

  auto alle =
      co_await bank_.imPool([erste = erste.items, folge = std::move(folge), bisher = items.get()]() mutable {
        auto verbunden = verbinde(*erste, std::move(folge));
        verbunden.gleicheAb(bisher);
        return verbunden;
      });
  if (!istAktuell(versuch)) co_return;
  items.set(std::move(alle));
}

void AppModel::merkeVerbindung(const model::LibraryID& id, const model::KnownLibrary& gelernt) {
  auto liste = libraries.get();
  auto eintrag =
      std::find_if(liste.begin(), liste.end(), [&](const model::KnownLibrary& l) { return l.id == id; });
  if (eintrag == liste.end()) return;
  // Into the entry as it is now, so addresses and names that came in meanwhile stay.
  for (const auto& a : gelernt.addresses) eintrag->remember(a);
  if (gelernt.lastSeenAt && (!eintrag->lastSeenAt || *gelernt.lastSeenAt > *eintrag->lastSeenAt))
    eintrag->lastSeenAt = gelernt.lastSeenAt;
  libraries.set(std::move(liste));
  persist();
}

}  // namespace mavo::client
