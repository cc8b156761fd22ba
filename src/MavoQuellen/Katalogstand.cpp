// The catalogue's watch state: positions, watched marks, fractions, dates and the continue-watching row.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

#include "MavoQuellen/Geraetekatalog.hpp"

namespace mavo::quellen {

namespace {

// Smallest stored position that puts a title in the continue-watching row: exactly 60 qualifies,
// 59.9 does not.
constexpr double abWeiterschauen = 60;

// Checking the duration first keeps a zero length out of the division, so an entry without a
// length never counts as unfinished. A fraction equal to the threshold counts as watched.
bool unfertig(const Geraetekatalog::Stand& s) {
  return s.duration > 0 && s.position / s.duration < model::watchedThreshold;
}

}  // namespace

std::map<std::string, Geraetekatalog::Stand> Geraetekatalog::staende() const {
  std::lock_guard s(sperre_);
  return staende_;
}

// The map is changed and the snapshot taken under one lock, while sichereStand runs after its
// release. The other writers here follow the same order.
void Geraetekatalog::merke(const model::MediaID& item, double position, double duration) {
  // The file has no form for these; one stored would keep every later save from being written.
  if (!std::isfinite(position) || !std::isfinite(duration)) return;
  std::pair<std::uint64_t, std::map<std::string, Stand>> schreiben;
  {
    std::lock_guard s(sperre_);
    staende_[item.rawValue] = Stand{position, duration, std::chrono::system_clock::now()};
    schreiben = standAenderung();
  }
  sichereStand(schreiben.first, schreiben.second);
}

void Geraetekatalog::setzeGesehen(bool gesehen, const std::vector<model::MediaID>& ids) {
  std::pair<std::uint64_t, std::map<std::string, Stand>> schreiben;
  {
    std::lock_guard s(sperre_);
    for (const auto& id : ids) {
      // Marking as unwatched drops the whole entry, so the resume position and its date go too.
      if (!gesehen) {
        staende_.erase(id.rawValue);
        continue;
      }
      // Position and duration get the same value, which makes the fraction exactly 1. A stored
      // 1200 of 5400 becomes 5400 of 5400; an id without a usable length becomes 1 of 1.
      double d = 1.0;
      auto it = staende_.find(id.rawValue);
      // A stored duration of 0 would give 0 of 0, which has no fraction and so would not count as watched.
      if (it != staende_.end() && std::isfinite(it->second.duration) && it->second.duration > 0)
        d = it->second.duration;
      staende_[id.rawValue] = Stand{d, d, std::chrono::system_clock::now()};
    }
    schreiben = standAenderung();
  }
  sichereStand(schreiben.first, schreiben.second);
}

void Geraetekatalog::vergiss(const model::MediaID& item) {
  std::pair<std::uint64_t, std::map<std::string, Stand>> schreiben;
  {
    std::lock_guard s(sperre_);
    staende_.erase(item.rawValue);
    schreiben = standAenderung();
  }
  sichereStand(schreiben.first, schreiben.second);
}

// Reaches further than the row shown by weiterschauen(): unfinished entries below 60 and those
// whose item is not in the catalogue go as well. Watched entries stay.
std::int64_t Geraetekatalog::leereWeiterschauen() {
  std::int64_t entfernt = 0;
  std::pair<std::uint64_t, std::map<std::string, Stand>> schreiben;
  {
    std::lock_guard s(sperre_);
    entfernt =
        static_cast<std::int64_t>(std::erase_if(staende_, [](const auto& e) { return unfertig(e.second); }));
    schreiben = standAenderung();
  }
  sichereStand(schreiben.first, schreiben.second);
  return entfernt;
}

std::map<std::string, double> Geraetekatalog::watchFractions() const {
  std::lock_guard s(sperre_);
  std::map<std::string, double> r;
  for (const auto& [id, stand] : staende_) {
    // Written as a negation so that a NaN duration is skipped along with zero and negative ones.
    if (!(stand.duration > 0)) continue;
    double anteil = stand.position / stand.duration;
    // Infinity divided by infinity gives NaN and is reported as watched; a position past the end,
    // such as 130 of 120, is capped at 1.
    r[id] = std::isnan(anteil) ? 1.0 : std::min(anteil, 1.0);
  }
  return r;
}

std::optional<Geraetekatalog::Stand> Geraetekatalog::stand(const model::MediaID& fuer) const {
  std::lock_guard s(sperre_);
  auto it = staende_.find(fuer.rawValue);
  if (it == staende_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, double> Geraetekatalog::watchDates() const {
  std::lock_guard s(sperre_);
  std::map<std::string, double> r;
  for (const auto& [id, stand] : staende_) r[id] = model::sekundenZwischen(model::Date{}, stand.aktualisiert);
  return r;
}

std::vector<model::ContinueEntry> Geraetekatalog::weiterschauen() const {
  std::lock_guard s(sperre_);
  std::unordered_map<std::string, const model::MediaItem*> items;
  items.reserve(inhalt_.items.size());
  // The pointers refer into inhalt_.items, so the lock must be held until the entries have been
  // copied below. For a repeated id the first item stands.
  for (const auto& item : inhalt_.items) items.emplace(item.id.rawValue, &item);

  std::vector<std::pair<model::Date, model::ContinueEntry>> gesammelt;
  for (const auto& [id, stand] : staende_) {
    auto it = items.find(id);
    if (it == items.end()) continue;
    if (!(stand.duration > 0 && stand.position >= abWeiterschauen &&
          stand.position / stand.duration < model::watchedThreshold))
      continue;
    gesammelt.push_back(
        {stand.aktualisiert, model::ContinueEntry{*it->second, stand.position, stand.duration}});
  }
  // Newest first; entries with equal times keep the id order of the map.
  std::stable_sort(gesammelt.begin(), gesammelt.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<model::ContinueEntry> r;
  r.reserve(gesammelt.size());
  for (auto& [zeit, eintrag] : gesammelt) r.push_back(std::move(eintrag));
  return r;
}

}  // namespace mavo::quellen
