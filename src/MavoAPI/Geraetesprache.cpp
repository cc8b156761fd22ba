// The device language code from the preferred languages, through ICU's locale parsing.
#include "MavoAPI/Geraetesprache.hpp"

#include <unicode/locid.h>

#include <algorithm>

#include "MavoPlattform/Sprachen.hpp"

namespace mavo::api::Geraetesprache {

// Takes the first preferred language, or ICU's default locale when there is none, and reduces it
// to a language code with an optional two-letter region.
std::string kuerzel(const plattform::Umgebung& umgebung) {
  auto sprachen = plattform::bevorzugteSprachen(umgebung);
  std::string kennung =
      sprachen.empty() ? std::string(icu::Locale::getDefault().getName()) : sprachen.front();
  // ICU names join their parts with underscores, while language tags use hyphens, so "de_DE"
  // becomes "de-DE" before parsing.
  std::replace(kennung.begin(), kennung.end(), '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  auto locale = icu::Locale::forLanguageTag(kennung, status);
  if (U_FAILURE(status)) locale = icu::Locale();
  std::string sprache = locale.isBogus() ? std::string() : locale.getLanguage();
  // With no parsed language the raw tag's first two characters stand in; substr also accepts a
  // shorter tag.
  if (sprache.empty()) sprache = kennung.substr(0, 2);
  for (auto& c : sprache)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string region = locale.isBogus() ? std::string() : locale.getCountry();
  if (region.size() != 2) return sprache;
  for (auto& c : region)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return sprache + "-" + region;
}

}  // namespace mavo::api::Geraetesprache
