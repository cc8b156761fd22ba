// The user's preferred languages, read from the locale variables as BCP 47 tags ("fr-CA", "de"), and the
// names of languages as users read them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MavoPlattform/Umgebung.hpp"

namespace mavo::plattform {

// LANGUAGE (a colon-separated list) when it names any language, otherwise the first of LC_ALL,
// LC_MESSAGES and LANG that is set. POSIX forms are accepted ("fr_CA.UTF-8@euro" gives fr-CA); "C",
// "POSIX" and unreadable entries are skipped, duplicates dropped. Empty when nothing names a language.
std::vector<std::string> bevorzugteSprachen(const Umgebung& umgebung = prozessumgebung());

// The name of a language given by its code, in the language numbers and names are written in (formatort()):
// "Deutsch" for "de", "deu" and "ger" in German, "Portugiesisch (Brasilien)" for "pt-BR" or "pt_BR". Codes of
// two or three letters (ISO 639, also its bibliographic forms) and tags with script and region; case and
// blanks around do not matter. None for "und" and for a text that names no language ICU knows ("German",
// "xx"): the caller shows such a text as it is.
std::optional<std::string> sprachname(std::string_view sprache);

}  // namespace mavo::plattform
