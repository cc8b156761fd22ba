// Row kinds with their titles, tile targets, jump buttons, tile faces and progress.
#include "MavoClient/Shelf.hpp"

#include <array>
#include <cmath>

#include "MavoClient/Texte.hpp"

namespace mavo::client {

namespace {

// Supplies the fixed properties of the home rows, wraps what a tile opens, and derives tile faces,
// progress and jump buttons from the finished tiles. Two orders carry the code: a row kind is the
// index into the table below, and a target's case is the index of its variant alternative, so enum
// and table or variant have to change together. Targets hold shared immutable payloads, which
// makes copying a tile cheap, while equality still looks at the contents. The row functions only
// read the entries and depend on their order.
struct Art {
  std::string_view rawValue;
  std::string_view titelSchluessel;
  bool breit;
};

// By case, in case order.
constexpr std::array<Art, 11> arten{{
    {"continueWatching", "shelf.continue", true},
    {"upNext", "shelf.upNext", true},
    {"series", "shelf.series", false},
    {"movies", "shelf.movies", false},
    {"genres", "shelf.genres", true},
    {"epochs", "shelf.epochs", true},
    {"boxsets", "shelf.boxsets", true},
    {"recentSeries", "shelf.recentSeries", false},
    {"recentMovies", "shelf.recentMovies", false},
    {"unwatchedSeries", "shelf.unwatchedSeries", false},
    {"unwatchedMovies", "shelf.unwatchedMovies", false},
}};

}  // namespace

// ---- Shelf::Kind
// -------------------------------------------------------------------------------------------

std::string_view Shelf::Kind::rawValue() const {
  // The case value is the table index, from continueWatching at 0 to unwatchedMovies at 10. A
  // table line in the wrong place would give a kind another's raw value, title and width.
  return arten[fall_].rawValue;
}

std::optional<Shelf::Kind> Shelf::Kind::ausRawValue(std::string_view text) {
  // The position found becomes the case: "genres" stands at 4, the value of genres. The match is
  // exact, and unknown text gives nothing.
  for (std::size_t i = 0; i < arten.size(); ++i)
    if (arten[i].rawValue == text) return Kind(static_cast<Fall>(i));
  return std::nullopt;
}

std::string Shelf::Kind::title() const {
  return texte().text(arten[fall_].titelSchluessel);
}

bool Shelf::Kind::isWide() const {
  return arten[fall_].breit;
}

const std::vector<Shelf::Kind>& Shelf::Kind::defaultOrder() {
  // Built once on first use and shared by reference. allCases returns this list too, so a kind
  // left out here would be missing there as well.
  static const std::vector<Kind> reihenfolge{continueWatching, upNext,          recentSeries, recentMovies,
                                             unwatchedSeries,  unwatchedMovies, series,       movies,
                                             boxsets,          epochs,          genres};
  return reihenfolge;
}

// ---- Targets
// -----------------------------------------------------------------------------------------------

using Target = ShelfEntry::Target;

Target Target::series(std::shared_ptr<const SeriesGrouping::Series> serie) {
  // The pointer type alone selects the variant alternative, which works because all five types
  // differ.
  return Target(Wert(std::move(serie)));
}
Target Target::series(SeriesGrouping::Series serie) {
  return series(std::make_shared<const SeriesGrouping::Series>(std::move(serie)));
}
Target Target::movie(Medium item) {
  return Target(Wert(std::move(item)));
}
Target Target::movie(model::MediaItem item) {
  return movie(std::make_shared<const model::MediaItem>(std::move(item)));
}
Target Target::genre(std::string name) {
  return Target(Wert(std::make_shared<const Genre>(Genre{std::move(name)})));
}
Target Target::epoch(model::Epoch epoch) {
  return Target(Wert(std::make_shared<const model::Epoch>(std::move(epoch))));
}
Target Target::boxSet(model::BoxSet boxSet) {
  return Target(Wert(std::make_shared<const model::BoxSet>(std::move(boxSet))));
}

Target::Art Target::art() const {
  // Valid only while Art lists its cases in the order of the alternatives in Wert: genre is 2 in
  // both.
  return static_cast<Art>(wert_.index());
}

const SeriesGrouping::Series* Target::series() const {
  auto* p = std::get_if<0>(&wert_);
  return p ? p->get() : nullptr;
}
const model::MediaItem* Target::movie() const {
  // A movie target may hold an empty pointer, as the placeholder tiles of the row builder do; the
  // result is then nullptr although art() says movie.
  auto* p = std::get_if<1>(&wert_);
  return p ? p->get() : nullptr;
}
const Medium* Target::geteiltesItem() const {
  // Points into the target itself, so it must not be used after the target is changed or
  // destroyed.
  return std::get_if<1>(&wert_);
}
const std::string* Target::genre() const {
  auto* p = std::get_if<2>(&wert_);
  // The pointer is dereferenced without a test, which holds because the factory always creates a
  // Genre.
  return p ? &(*p)->name : nullptr;
}
const model::Epoch* Target::epoch() const {
  auto* p = std::get_if<3>(&wert_);
  return p ? p->get() : nullptr;
}
const model::BoxSet* Target::boxSet() const {
  auto* p = std::get_if<4>(&wert_);
  return p ? p->get() : nullptr;
}

bool Target::operator==(const Target& o) const {
  // Needed before the visit: std::get throws if the other target holds a different alternative.
  if (wert_.index() != o.wert_.index()) return false;
  // The payloads by content; one shared payload is equal to itself.
  return std::visit(
      [&](const auto& a) {
        const auto& b = std::get<std::decay_t<decltype(a)>>(o.wert_);
        // Two empty pointers are equal by the first test; an empty and a filled one are unequal
        // without being dereferenced.
        return a == b || (a && b && *a == *b);
      },
      wert_);
}

// ---- Tiles
// -------------------------------------------------------------------------------------------------

std::optional<model::TileStyle> ShelfEntry::kachelstil() const {
  if (const auto* g = target.genre()) return model::TileStyles::genre(*g);
  if (const auto* e = target.epoch()) {
    const auto& alle = model::Epoch::all();
    // An epoch that is not in the list keeps position 0, the same as the first one; the third gets
    // 2.
    std::int64_t position = 0;
    for (std::size_t i = 0; i < alle.size(); ++i)
      if (alle[i] == *e) {
        position = static_cast<std::int64_t>(i);
        break;
      }
    return model::TileStyles::epoch(e->id, position, static_cast<std::int64_t>(alle.size()));
  }
  if (const auto* b = target.boxSet()) return model::TileStyles::boxSet(model::rawValue(b->kind), b->name);
  return std::nullopt;
}

std::optional<double> ShelfEntry::fortschritt() const {
  // Presence decides, not size: a progress of 0 is returned as 0, whereas a partial watch state at
  // 0 gives none.
  if (progress) return progress;
  if (watch.fall() == model::WatchState::Fall::partial && watch.fraction() > 0) return watch.fraction();
  return std::nullopt;
}

// ---- Rows
// --------------------------------------------------------------------------------------------------

std::vector<std::string> Shelf::initials() const {
  std::vector<std::string> aus;
  // Rows in title order hold each initial as one run: a tile with the initial of the one before it adds
  // nothing, and needs no search.
  const std::string* vorige = nullptr;
  for (const auto& e : entries) {
    if (vorige && *vorige == e.initial) continue;
    vorige = &e.initial;
    // Catches initials that return after a break: for A, A, B, A the second A ends at the run
    // test, the last one here, and the result is A, B.
    if (std::find(aus.begin(), aus.end(), e.initial) == aus.end()) aus.push_back(e.initial);
  }
  return aus;
}

std::vector<Shelf::Jump> Shelf::jumps() const {
  std::vector<Jump> aus;
  if (kind == Kind::series || kind == Kind::movies) {
    const std::string* vorige = nullptr;
    for (const auto& e : entries) {
      if (vorige && *vorige == e.initial) continue;
      vorige = &e.initial;
      // One button per label keeps Jump::id unique, and the button leads to the first tile with
      // that initial.
      if (std::none_of(aus.begin(), aus.end(), [&](const Jump& j) { return j.label == e.initial; }))
        aus.push_back(Jump{e.initial, e.id});
    }
  } else if (kind == Kind::boxsets) {
    // Repeats are recognised by kind, not by the translated label. Tiles without a box set are
    // passed over, and rows of other kinds get no buttons.
    std::vector<model::BoxSet::Kind> gesehen;
    for (const auto& e : entries) {
      const auto* b = e.target.boxSet();
      if (!b || std::find(gesehen.begin(), gesehen.end(), b->kind) != gesehen.end()) continue;
      gesehen.push_back(b->kind);
      aus.push_back(Jump{label(b->kind), e.id});
    }
  }
  return aus;
}

// Compares the whole initial exactly, so "a" does not find "A". The pointer leads into entries and
// is valid only until that vector changes.
const ShelfEntry* Shelf::firstEntry(std::string_view startingWith) const {
  for (const auto& e : entries)
    if (e.initial == startingWith) return &e;
  return nullptr;
}

std::string label(model::BoxSet::Kind kind) {
  switch (kind) {
    case model::BoxSet::Kind::collection:
      return texte().text("boxset.collections");
    case model::BoxSet::Kind::director:
      return texte().text("boxset.directors");
    case model::BoxSet::Kind::network:
      return texte().text("boxset.networks");
  }
  // Reached only by a value outside the three cases, which gets an empty text.
  return {};
}

}  // namespace mavo::client
