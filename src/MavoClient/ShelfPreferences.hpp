// The user's arrangement of the home rows: order, hidden rows and whether the stage shows; its JSON form
// is what the client model stores under "shelfPreferences".
#pragma once

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "MavoClient/Shelf.hpp"
#include "MavoModel/Json.hpp"

namespace mavo::client {

struct ShelfPreferences {
  std::vector<Shelf::Kind> order = Shelf::Kind::defaultOrder();  // may lack kinds; see fullOrder
  std::set<Shelf::Kind> hidden;
  bool buehne = true;

  // `order` completed with every missing kind, each after the furthest-back kind that precedes it in
  // the default order; kinds in `order` keep their places, repeated ones included.
  std::vector<Shelf::Kind> fullOrder() const;
  bool isHidden(Shelf::Kind kind) const { return hidden.contains(kind); }
  void setHidden(Shelf::Kind kind, bool hide);
  // Swaps the kind with the one `by` places away in the full order; nothing when either is missing.
  void move(Shelf::Kind kind, std::int64_t by);
  // The list move of a drag in the settings list, offsets counted in the full order.
  void move(const std::set<std::int64_t>& fromOffsets, std::int64_t toOffset);

  bool operator==(const ShelfPreferences&) const = default;

  // All three keys always written; decoding is all or nothing (model::DecodingError).
  static ShelfPreferences ausJson(const model::Json& j);
  model::Json alsJson() const;
};

}  // namespace mavo::client

namespace mavo::model {

// Shelf kinds in JSON: their raw value; any other text fails to decode.
template <>
inline client::Shelf::Kind decodiere<client::Shelf::Kind>(const Json& j) {
  if (!j.is_string()) typFehler("String", j);
  const auto& s = j.get_ref<const std::string&>();
  if (auto k = client::Shelf::Kind::ausRawValue(s)) return *k;
  datenFehler("Cannot initialize Kind from invalid String value " + s);
}

template <>
inline Json kodiere<client::Shelf::Kind>(const client::Shelf::Kind& k) {
  return Json(std::string(k.rawValue()));
}

}  // namespace mavo::model
