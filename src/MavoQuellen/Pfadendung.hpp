// File-name extensions as the sources see them: the text after the last dot of the last path component,
// where that dot is not the component's first character.
#pragma once

#include <string>
#include <string_view>

namespace mavo::quellen {

// The extension as written, without the dot; empty when there is none ("Film", ".srt", "Film.").
std::string_view pfadendung(std::string_view pfad);
// The path without its extension and the dot before it; unchanged when there is no extension.
std::string_view ohnePfadendung(std::string_view pfad);
// The extension, lower-cased.
std::string kleineEndung(std::string_view pfad);

}  // namespace mavo::quellen
