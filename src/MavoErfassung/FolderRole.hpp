// What a source folder holds, as the file-name parser is told: series, films, or nothing known.
#pragma once

#include <optional>
#include <string_view>

#include "MavoModel/Json.hpp"

namespace mavo::erfassung {

enum class FolderRole { series, movies, unknown };

// Exactly "series", "movies" or "unknown", letter case included.
std::optional<FolderRole> folderRoleAusRawValue(std::string_view rawValue);
std::string_view rawValue(FolderRole role);

}  // namespace mavo::erfassung

namespace mavo::model {
template <>
struct Faelle<erfassung::FolderRole> {
  using E = erfassung::FolderRole;
  static constexpr std::array<std::pair<E, std::string_view>, 3> faelle{
      {{E::series, "series"}, {E::movies, "movies"}, {E::unknown, "unknown"}}};
};
}  // namespace mavo::model
