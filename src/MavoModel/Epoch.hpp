// Epochs: fixed spans of release years that sort titles into rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/Json.hpp"

namespace mavo::model {

struct Epoch {
  std::string id;
  std::int64_t from = 0;  // first year
  std::int64_t to = 0;    // last year, inclusive

  bool contains(std::int64_t year) const { return from <= year && year <= to; }

  // "classics" 1900–1959, the decades 1960s to 2010s, and "2020s" 2020–2099, in this order.
  static const std::vector<Epoch>& all();
  // The first epoch of `all()` holding the year; nothing for no year, before 1900 or after 2099.
  static std::optional<Epoch> containing(std::optional<std::int64_t> year);

  bool operator==(const Epoch&) const = default;
  static Epoch ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model

template <>
struct std::hash<mavo::model::Epoch> {
  std::size_t operator()(const mavo::model::Epoch& e) const noexcept {
    std::size_t h = std::hash<std::string>()(e.id);
    h ^= std::hash<std::int64_t>()(e.from) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (std::hash<std::int64_t>()(e.to) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
