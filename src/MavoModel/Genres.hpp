// Genres of a library, their members, and the normalisation that merges different names of one genre.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Json.hpp"

namespace mavo::model {

struct GenreSummary {
  std::string name;
  std::int64_t count = 0;

  const std::string& id() const { return name; }

  bool operator==(const GenreSummary&) const = default;
  static GenreSummary ausJson(const Json& j);
  Json alsJson() const;
};

struct GenreMembers {
  std::vector<std::string> series;  // series keys
  std::vector<std::string> movies;  // media ids as text

  bool operator==(const GenreMembers&) const = default;
  static GenreMembers ausJson(const Json& j);
  Json alsJson() const;
};

namespace GenreName {

// Trimmed; a known alias (German and variant spellings, any letter case) becomes its canonical name, any
// other name keeps its case. Nothing for a name of blanks only.
std::optional<std::string> normalize(std::string_view name);
// A comma-separated list, each piece normalised, empty pieces dropped, exact repeats (case-sensitive)
// dropped.
std::vector<std::string> liste(const std::optional<std::string>& namen);

}  // namespace GenreName

}  // namespace mavo::model
