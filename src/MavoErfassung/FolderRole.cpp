// Folder roles by their raw values; the JSON form comes from the shared enumeration coding.
#include "MavoErfassung/FolderRole.hpp"

namespace mavo::erfassung {

std::optional<FolderRole> folderRoleAusRawValue(std::string_view rawValue) {
  return model::ausRawValue<FolderRole>(rawValue);
}

std::string_view rawValue(FolderRole role) {
  return model::rawValue(role);
}

}  // namespace mavo::erfassung
