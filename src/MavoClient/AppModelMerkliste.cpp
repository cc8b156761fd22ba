// The client model's cached library copy: read off the owner thread, taken over into the shown state, and
// captured and written in the background after a library has loaded.
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "MavoClient/AppModel.hpp"

namespace mavo::client {

namespace {

// Writes of one file run one after another, and a copy taken before the one last written there is dropped,
// so an attempt that finished earlier but wrote later cannot put older content over newer.
struct Schreibstelle {
  std::mutex schreiben;
  std::uint64_t zuletzt = 0;
};

std::shared_ptr<Schreibstelle> stelleFuer(const std::filesystem::path& datei) {
  static std::mutex sperre;
  // Never destroyed: pool threads may still write while the process ends.
  static auto* stellen = new std::map<std::filesystem::path, std::shared_ptr<Schreibstelle>>();
  std::lock_guard lock(sperre);
  auto& stelle = (*stellen)[datei];
  if (!stelle) stelle = std::make_shared<Schreibstelle>();
  return stelle;
}

std::atomic<std::uint64_t> aufnahmen{0};

}  // namespace

plattform::Aufgabe<std::optional<GemerkteMediathek>> AppModel::ladeGemerkte(model::LibraryID id) {
  // What the model shows now: parts of the copy equal to it come back sharing its storage, so taking the
  // copy over compares nothing on this thread.
  auto bisherItems = items.get();
  auto bisherFakten = storedFacts.get();
  auto bisherWeiter = continueWatching.get();
  auto bisherAnteile = watchFractions.get();
  auto bisherDaten = watchDates.get();
  auto umgebung = anschluesse_.umgebung;
  co_return co_await bank_.imPool([=]() -> std::optional<GemerkteMediathek> {
    auto gemerkt = GemerkteMediathek::lies(id, std::nullopt, umgebung);
    if (gemerkt) {
      gemerkt->items.gleicheAb(bisherItems);
      gemerkt->storedFacts.gleicheAb(bisherFakten);
      gemerkt->continueWatching.gleicheAb(bisherWeiter);
      gemerkt->watchFractions.gleicheAb(bisherAnteile);
      gemerkt->watchDates.gleicheAb(bisherDaten);
    }
    return gemerkt;
  });
}

void AppModel::uebernimm(const GemerkteMediathek& gemerkt) {
  overview.set(gemerkt.overview);
  items.set(gemerkt.items);
  storedFacts.set(gemerkt.storedFacts);
  genres.set(gemerkt.genres);
  boxSets.set(gemerkt.boxSets);
  continueWatching.set(gemerkt.continueWatching);
  watchFractions.set(gemerkt.watchFractions);
  watchDates.set(gemerkt.watchDates);
  // An artwork base the model already has (the address that answered) stays.
  if (!artworkBase.get() && gemerkt.artworkBase) artworkBase.set(gemerkt.artworkBase);
}

void AppModel::merkeMediathek(const model::LibraryID& id, const api::LibraryOverview& uebersicht,
                              const std::optional<std::string>& basis) {
  // A source read on the device never goes into this cache.
  if (geraet.get()) return;
  const auto datei = GemerkteMediathek::ort(id, std::nullopt, anschluesse_.umgebung);
  if (!datei) return;

  // Only shared pointers and two short lists are copied here; encoding and writing run on the pool.
  GemerkteMediathek kopie;
  kopie.libraryID = id;
  kopie.gespeichert = std::chrono::system_clock::now();
  // The attempt's own overview and address: nothing another mode or attempt wrote into the fields.
  kopie.overview = uebersicht;
  kopie.items = items.get();
  kopie.storedFacts = storedFacts.get();
  kopie.genres = genres.get();
  kopie.boxSets = boxSets.get();
  kopie.continueWatching = continueWatching.get();
  kopie.watchFractions = watchFractions.get();
  kopie.watchDates = watchDates.get();
  kopie.artworkBase = basis;

  const auto nummer = ++aufnahmen;
  // The user's copy of the library: if the model ends before a worker took it up, the model's end writes it.
  bank_.imHintergrundGewiss(
      [kopie = std::move(kopie), datei = *datei, nummer, umgebung = anschluesse_.umgebung] {
        auto stelle = stelleFuer(datei);
        std::lock_guard lock(stelle->schreiben);
        if (nummer < stelle->zuletzt) return;
        kopie.schreibe(std::nullopt, umgebung);
        stelle->zuletzt = nummer;
      });
}

}  // namespace mavo::client
