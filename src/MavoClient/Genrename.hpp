// Genre names as users read them: the library's (English) genre name, through its alias, becomes the text
// of the key "genre.<name>" in the client module's catalogue, or stays as it came.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::client::Genrename {

// The 36 genre names the catalogue is prepared for.
const std::vector<std::string>& bekannt();

// "genre." + the normalised, lower-cased name with " & " as "-and-" and blanks as "-".
std::string schluessel(std::string_view name);

// The display name in the current language; the name exactly as passed in when the key has no text.
std::string anzeige(std::string_view name);
std::vector<std::string> anzeige(const std::vector<std::string>& namen);
// The text in one language (a code such as "de" or "pt-BR"), or nothing. A code that could not name a
// localisation folder gives nothing before any file is looked at.
std::optional<std::string> anzeige(std::string_view name, std::string_view sprache);

// The resource folder anzeige(name, sprache) reads: "<code>.lproj/Localizable.json" (key to text) is a
// localisation folder, "Localizable.xcstrings" the catalogue. None (the default): no localisation folders,
// and the catalogue compiled into the module. Setting it forgets the catalogue read so far.
void setzeBuendel(std::optional<std::filesystem::path> ordner);

}  // namespace mavo::client::Genrename
