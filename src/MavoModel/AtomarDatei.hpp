// Writing a whole file so that a reader sees the old or the new content, never a part of either.
#pragma once

#include <filesystem>
#include <string_view>

namespace mavo::model {

// Writes into a fresh temporary file beside `ziel`, syncs it, and renames it over `ziel`. Does not create
// folders. On failure the temporary file is removed, `ziel` stays as it was, and the result is false.
bool schreibeAtomar(const std::filesystem::path& ziel, std::string_view inhalt);

}  // namespace mavo::model
