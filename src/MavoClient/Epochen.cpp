// The epochs row: one tile per epoch that holds titles, its face the best-rated fitting title (a film
// before a series), and the localised epoch names.
#include <array>
#include <cmath>

#include "MavoClient/ShelfBuilderIntern.hpp"
#include "MavoClient/Texte.hpp"
#include "MavoPlattform/Formatierung.hpp"
#include "MavoPlattform/Zahlformat.hpp"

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

// Whether a tile may be the face of an epoch that holds its year.
bool taugtAlsGesicht(const ShelfEntry& e) {
  if (!e.year || !e.backdropURL || !e.rating || std::isnan(*e.rating)) return false;
  if (!(*e.rating >= 6.0 && *e.rating <= 8.9)) return false;
  return e.runtime && *e.runtime >= 60;
}

// Whether e beats the face found so far: higher rating, then smaller id; the first met stays on a tie.
bool besser(const ShelfEntry& e, const ShelfEntry* bestes) {
  return !bestes || *e.rating > *bestes->rating || (*e.rating == *bestes->rating && e.id < bestes->id);
}

}  // namespace

std::optional<Shelf> epochenzeile(const std::vector<const ShelfEntry*>& t, const Bautexte& texte) {
  const auto& alle = model::Epoch::all();
  // epochenzaehlung, by position in Epoch::all(); and per epoch its face, the best film, else the best of
  // all tiles: one walk over the tiles for every epoch at once.
  std::vector<std::int64_t> anzahl(alle.size(), 0);
  std::vector<const ShelfEntry*> besterFilm(alle.size(), nullptr), bester(alle.size(), nullptr);
  for (const auto* e : t) {
    if (!e->year) continue;
    // The epoch Epoch::containing gives: the first that holds the year, none before 1900.
    if (*e->year >= 1900) {
      for (std::size_t i = 0; i < alle.size(); ++i)
        if (alle[i].contains(*e->year)) {
          ++anzahl[i];
          break;
        }
    }
    if (!taugtAlsGesicht(*e)) continue;
    const bool film = e->target.art() == ShelfEntry::Target::Art::movie;
    for (std::size_t i = 0; i < alle.size(); ++i) {
      if (!alle[i].contains(*e->year)) continue;
      if (film && besser(*e, besterFilm[i])) besterFilm[i] = e;
      if (besser(*e, bester[i])) bester[i] = e;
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
                      .subtitle = texte.titel(anzahl[i]),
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
    if (const auto* gesicht = besterFilm[i] ? besterFilm[i] : bester[i]) {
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
