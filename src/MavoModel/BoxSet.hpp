// Box sets: a film series, the films of one director or the series of one network, and their members.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MavoModel/Json.hpp"

namespace mavo::model {

struct BoxSet {
  enum class Kind { collection, director, network };

  Kind kind = Kind::collection;
  std::string name;
  std::int64_t count = 0;

  // Kind text, ":" and the name, e.g. "director:…".
  std::string id() const;

  bool operator==(const BoxSet&) const = default;
  static BoxSet ausJson(const Json& j);
  Json alsJson() const;
};

template <>
struct Faelle<BoxSet::Kind> {
  using E = BoxSet::Kind;
  static constexpr std::array<std::pair<E, std::string_view>, 3> faelle{
      {{E::collection, "collection"}, {E::director, "director"}, {E::network, "network"}}};
};

struct BoxSetMembers {
  std::vector<std::string> series;  // series keys
  std::vector<std::string> movies;  // media ids as text

  bool operator==(const BoxSetMembers&) const = default;
  static BoxSetMembers ausJson(const Json& j);
  Json alsJson() const;
};

}  // namespace mavo::model

template <>
struct std::hash<mavo::model::BoxSet> {
  std::size_t operator()(const mavo::model::BoxSet& b) const noexcept {
    std::size_t h = std::hash<std::string>()(b.name);
    h ^= std::hash<std::int64_t>()(b.count) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h ^ (static_cast<std::size_t>(b.kind) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};
