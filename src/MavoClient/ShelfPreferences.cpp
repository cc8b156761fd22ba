// Row preferences: the complete order, moves by a step and by a drag, and the JSON form.
#include "MavoClient/ShelfPreferences.hpp"

#include <algorithm>

namespace mavo::client {

// Keeps the user's arrangement of the home rows and changes it on request. Both moves work on the
// list from fullOrder and store it back unless they return early, so after a move the stored order
// is complete even if it lacked kinds before. Hiding touches the hidden set alone: a hidden row
// keeps its place and still counts in the positions the moves use.
std::vector<Shelf::Kind> ShelfPreferences::fullOrder() const {
  std::vector<Shelf::Kind> liste = order;
  const auto& standard = Shelf::Kind::defaultOrder();
  // With the default A B C D and a stored order C A, B goes behind A (C A B), then D behind B, the
  // furthest back of A, B and C (C A B D).
  for (std::size_t k = 0; k < standard.size(); ++k) {
    if (std::find(liste.begin(), liste.end(), standard[k]) != liste.end()) continue;
    // The furthest-back position of the kinds before k in the default order; each is in the list by now.
    std::optional<std::size_t> hinterste;
    for (std::size_t v = 0; v < k; ++v) {
      auto it = std::find(liste.begin(), liste.end(), standard[v]);
      if (it == liste.end()) continue;
      auto pos = static_cast<std::size_t>(it - liste.begin());
      if (!hinterste || pos > *hinterste) hinterste = pos;
    }
    // Just the first default kind can have no predecessor; when missing, it goes to the end.
    if (hinterste)
      liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(*hinterste + 1), standard[k]);
    else
      liste.push_back(standard[k]);
  }
  return liste;
}

void ShelfPreferences::setHidden(Shelf::Kind kind, bool hide) {
  if (hide)
    hidden.insert(kind);
  else
    hidden.erase(kind);
}

void ShelfPreferences::move(Shelf::Kind kind, std::int64_t by) {
  auto liste = fullOrder();
  auto it = std::find(liste.begin(), liste.end(), kind);
  if (it == liste.end()) return;
  auto i = static_cast<std::int64_t>(it - liste.begin());
  std::int64_t j = 0;
  // A step so large that the sum overflows leaves the list as well.
  if (__builtin_add_overflow(i, by, &j) || j < 0 || j >= static_cast<std::int64_t>(liste.size())) return;
  std::swap(liste[static_cast<std::size_t>(i)], liste[static_cast<std::size_t>(j)]);
  order = std::move(liste);
}

void ShelfPreferences::move(const std::set<std::int64_t>& fromOffsets, std::int64_t toOffset) {
  auto liste = fullOrder();
  const auto laenge = static_cast<std::int64_t>(liste.size());
  std::vector<Shelf::Kind> bewegt;
  for (auto o : fromOffsets)
    if (o >= 0 && o < laenge) bewegt.push_back(liste[static_cast<std::size_t>(o)]);
  if (bewegt.empty()) return;
  // toOffset counts in the list before the removal, so the rows taken from in front of it are
  // subtracted: moving 0 and 2 of a b c d e to 4 leaves b d e, the target becomes 2 and the result
  // is b d a c e.
  auto davor =
      std::count_if(fromOffsets.begin(), fromOffsets.end(), [&](std::int64_t o) { return o < toOffset; });
  // From the back, so the smaller offsets still to be erased keep pointing at their own rows.
  for (auto o = fromOffsets.rbegin(); o != fromOffsets.rend(); ++o)
    if (*o >= 0 && *o < laenge) liste.erase(liste.begin() + *o);
  std::int64_t ziel = toOffset < davor ? 0 : toOffset - davor;
  ziel = std::min<std::int64_t>(static_cast<std::int64_t>(liste.size()), std::max<std::int64_t>(0, ziel));
  liste.insert(liste.begin() + ziel, bewegt.begin(), bewegt.end());
  order = std::move(liste);
}

ShelfPreferences ShelfPreferences::ausJson(const model::Json& j) {
  model::objekt(j);
  ShelfPreferences p;
  // When no order is read, the default one from the member initialiser stays.
  if (auto o = model::wahlweise<std::vector<Shelf::Kind>>(j, "order")) p.order = std::move(*o);
  if (auto h = model::wahlweise<std::vector<Shelf::Kind>>(j, "hidden")) p.hidden = {h->begin(), h->end()};
  p.buehne = model::wahlweise<bool>(j, "buehne", true);
  return p;
}

model::Json ShelfPreferences::alsJson() const {
  model::Json j = model::Json::object();
  model::setze(j, "order", order);
  model::setze(j, "hidden", std::vector<Shelf::Kind>(hidden.begin(), hidden.end()));
  model::setze(j, "buehne", buehne);
  return j;
}

}  // namespace mavo::client
