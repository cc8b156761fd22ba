// The device language code sent as "sprache": language in lower case, "-" and a two-letter region in upper.
#pragma once

#include <string>

#include "MavoPlattform/Umgebung.hpp"

namespace mavo::api::Geraetesprache {

// From the first preferred language, else the current locale: "de-DE", "en", "zh-CN" for zh-Hans-CN, "es"
// for es-419. Read afresh on every call.
std::string kuerzel(const plattform::Umgebung& umgebung = plattform::prozessumgebung());

}  // namespace mavo::api::Geraetesprache
