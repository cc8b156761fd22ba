// Preferred languages from the environment, parsed with ICU.
#include "MavoPlattform/Sprachen.hpp"

#include <unicode/locid.h>

#include <algorithm>

namespace mavo::plattform {

namespace {

std::optional<std::string> sprachkennung(std::string eintrag) {
  // POSIX adds a code set and a modifier that are no part of a language tag.
  eintrag = eintrag.substr(0, eintrag.find_first_of(".@"));
  if (eintrag.empty() || eintrag == "C" || eintrag == "POSIX") return std::nullopt;
  std::replace(eintrag.begin(), eintrag.end(), '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  auto locale = icu::Locale::forLanguageTag(eintrag, status);
  if (U_FAILURE(status) || locale.isBogus() || std::string_view(locale.getLanguage()).empty())
    return std::nullopt;
  status = U_ZERO_ERROR;
  auto tag = locale.toLanguageTag<std::string>(status);
  if (U_FAILURE(status) || tag.empty() || tag == "und") return std::nullopt;
  return tag;
}

std::vector<std::string> liste(const std::string& wert, char trenner) {
  std::vector<std::string> aus;
  std::size_t anfang = 0;
  while (anfang <= wert.size()) {
    auto ende = wert.find(trenner, anfang);
    if (ende == std::string::npos) ende = wert.size();
    if (auto tag = sprachkennung(wert.substr(anfang, ende - anfang));
        tag && std::find(aus.begin(), aus.end(), *tag) == aus.end())
      aus.push_back(*tag);
    anfang = ende + 1;
  }
  return aus;
}

}  // namespace

std::vector<std::string> bevorzugteSprachen(const Umgebung& umgebung) {
  if (auto wert = umgebung("LANGUAGE"); wert && !wert->empty()) {
    auto aus = liste(*wert, ':');
    if (!aus.empty()) return aus;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    auto wert = umgebung(name);
    // The first variable that is set decides, as for the C library; "C" there means no language.
    if (wert && !wert->empty()) return liste(*wert, '\0');
  }
  return {};
}

}  // namespace mavo::plattform
