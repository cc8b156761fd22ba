// Seasons and extras of a series: regular seasons ascending, the extras (season 0) last.
#include <algorithm>

#include "MavoClient/SeriesGrouping.hpp"
#include "MavoClient/Texte.hpp"

namespace mavo::client::SeriesGrouping {

namespace {

// Splits a flat list of items into seasons with their episodes in order, and counts the items that
// are not extras. The overloads of item and geteilt let one template serve both shared and plain
// items: item gives the data to read, geteilt the shared pointer a season keeps.
const model::MediaItem& item(const Medium& m) {
  return *m;
}
const model::MediaItem& item(const model::MediaItem& m) {
  return m;
}
Medium geteilt(const Medium& m) {
  return m;
}
// Copies the item, so the season does not depend on the caller's list.
Medium geteilt(const model::MediaItem& m) {
  return std::make_shared<const model::MediaItem>(m);
}

template <class T>
std::vector<Staffel> staffelnAus(std::span<const T> items) {
  std::vector<Staffel> aus;
  for (const auto& m : items) {
    const auto& i = item(m);
    if (!i.kind.isEpisode()) continue;
    auto nummer = i.kind.episodeInfo->season;
    auto it = std::find_if(aus.begin(), aus.end(), [&](const Staffel& s) { return s.nummer == nummer; });
    // The first episode of a season opens its entry; insert returns the new place, so the push
    // below works for both cases.
    if (it == aus.end()) it = aus.insert(aus.end(), Staffel{nummer, {}});
    it->folgen.push_back(geteilt(m));
  }
  // Stable, so episodes that byEpisode does not tell apart keep their order from the input.
  for (auto& s : aus)
    std::stable_sort(s.folgen.begin(), s.folgen.end(),
                     [](const Medium& a, const Medium& b) { return byEpisode(*a, *b); });
  std::stable_sort(aus.begin(), aus.end(), [](const Staffel& a, const Staffel& b) {
    // When exactly one of the two is season 0, the other goes first: 0, 2, 1 becomes 1, 2, 0.
    if ((a.nummer == 0) != (b.nummer == 0)) return b.nummer == 0;
    return a.nummer < b.nummer;
  });
  return aus;
}

template <class T>
std::int64_t zaehle(std::span<const T> items) {
  return std::count_if(items.begin(), items.end(), [](const T& m) { return !istZusatzmaterial(item(m)); });
}

}  // namespace

std::vector<Staffel> staffeln(std::span<const Medium> items) {
  return staffelnAus(items);
}
std::vector<Staffel> staffeln(std::span<const model::MediaItem> items) {
  return staffelnAus(items);
}
std::int64_t folgenzahl(std::span<const Medium> items) {
  return zaehle(items);
}
std::int64_t folgenzahl(std::span<const model::MediaItem> items) {
  return zaehle(items);
}

bool istZusatzmaterial(const model::MediaItem& item) {
  // The kind is checked first, as episodeInfo is read only for episodes.
  return item.kind.isEpisode() && item.kind.episodeInfo->season == 0;
}

std::string zusatzmaterialTitel() {
  return texte().text("season.extras");
}

}  // namespace mavo::client::SeriesGrouping
