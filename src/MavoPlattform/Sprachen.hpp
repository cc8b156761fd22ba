// The user's preferred languages, read from the locale variables as BCP 47 tags ("fr-CA", "de").
#pragma once

#include <string>
#include <vector>

#include "MavoPlattform/Umgebung.hpp"

namespace mavo::plattform {

// LANGUAGE (a colon-separated list) when it names any language, otherwise the first of LC_ALL,
// LC_MESSAGES and LANG that is set. POSIX forms are accepted ("fr_CA.UTF-8@euro" gives fr-CA); "C",
// "POSIX" and unreadable entries are skipped, duplicates dropped. Empty when nothing names a language.
std::vector<std::string> bevorzugteSprachen(const Umgebung& umgebung = prozessumgebung());

}  // namespace mavo::plattform
