// The epochs row: one tile per epoch that holds titles, its face the best-rated fitting title (a film
// before a series), and the localised epoch names.
#include <array>
#include <cmath>

#include "MavoClient/ShelfBuilderIntern.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoPlattform/Formatierung.hpp"

namespace mavo::client {

std::string title(const model::Epoch& epoch) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> namen{{
      {"classics", "epoch.classics"},
      {"1960s", "epoch.1960s"},
      {"1970s", "epoch.1970s"},
      {"1980s", "epoch.1980s"},
      {"1990s", "epoch.1990s"},
      {"2000s", "epoch.2000s"},
      {"2010s", "epoch.2010s"},
  }};
  for (const auto& [id, schluessel] : namen)
    if (epoch.id == id) return texte().text(schluessel);
  return texte().text("epoch.2020s");
}

namespace ShelfBuilder::intern {

namespace {

bool taugtAlsGesicht(const ShelfEntry& e, const model::Epoch& epoch) {
  if (!e.year || !epoch.contains(*e.year)) return false;
  if (!e.backdropURL || !e.rating || std::isnan(*e.rating)) return false;
  if (!(*e.rating >= 6.0 && *e.rating <= 8.9)) return false;
  return e.runtime && *e.runtime >= 60;
}

// The face among the tiles that pass `auch`: highest rating, then smallest id, then the first met.
const ShelfEntry* auswahl(const std::vector<const ShelfEntry*>& t, const model::Epoch& epoch, bool nurFilme) {
  const ShelfEntry* bestes = nullptr;
  for (const auto* e : t) {
    if (nurFilme && e->target.art() != ShelfEntry::Target::Art::movie) continue;
    if (!taugtAlsGesicht(*e, epoch)) continue;
    if (!bestes || *e->rating > *bestes->rating || (*e->rating == *bestes->rating && e->id < bestes->id))
      bestes = e;
  }
  return bestes;
}

const ShelfEntry* gesichtDerEpoche(const model::Epoch& epoch, const std::vector<const ShelfEntry*>& t) {
  if (const auto* film = auswahl(t, epoch, true)) return film;
  return auswahl(t, epoch, false);
}

}  // namespace

std::optional<Shelf> epochenzeile(const std::vector<const ShelfEntry*>& t, const Bautexte& texte) {
  const auto& alle = model::Epoch::all();
  // epochenzaehlung, by position in Epoch::all().
  std::vector<std::int64_t> anzahl(alle.size(), 0);
  for (const auto* e : t) {
    auto epoch = model::Epoch::containing(e->year);
    if (!epoch) continue;
    for (std::size_t i = 0; i < alle.size(); ++i)
      if (alle[i] == *epoch) {
        ++anzahl[i];
        break;
      }
  }
  std::vector<ShelfEntry> kacheln;
  for (std::size_t i = 0; i < alle.size(); ++i) {
    if (anzahl[i] == 0) continue;
    const auto& epoch = alle[i];
    auto name = title(epoch);
    auto anfang = ShelfBuilder::initial(name);
    ShelfEntry kachel{.id = "epoch-" + epoch.id,
                      .title = std::move(name),
                      .subtitle = plattform::formatiere(texte.titelzahl, {anzahl[i]}),
                      .target = ShelfEntry::Target::epoch(epoch),
                      .initial = std::move(anfang),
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
    if (const auto* gesicht = gesichtDerEpoche(epoch, t)) {
      kachel.artworkURL = gesicht->artworkURL;
      kachel.fallbackArtworkURL = gesicht->artworkURL;
      kachel.backdropURL = gesicht->backdropURL;
    }
    kacheln.push_back(std::move(kachel));
  }
  if (kacheln.empty()) return std::nullopt;
  return Shelf{"epochs", Shelf::Kind::epochs, std::move(kacheln)};
}

}  // namespace ShelfBuilder::intern

}  // namespace mavo::client
