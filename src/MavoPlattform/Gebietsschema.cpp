// The locale for ordering and formatting, and setting it for tools and tests.
#include "MavoPlattform/Gebietsschema.hpp"

#include <string>

#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::plattform {

icu::Locale anzeigeort() {
  icu::Locale ort = icu::Locale::getDefault();
  std::string_view basis = ort.getBaseName();
  if (basis == "en_US_POSIX" || basis == "c" || basis == "posix" || basis.empty())
    return icu::Locale::getRoot();
  return ort;
}

icu::Locale formatort() {
  icu::Locale ort = anzeigeort();
  if (*ort.getLanguage() != '\0') return ort;
  const auto sprachen = katalog().sprachen();
  const std::string sprache = sprachen.empty() ? std::string(Lokalisierung::grundsprache) : sprachen.front();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale aus = icu::Locale::forLanguageTag(sprache, status);
  if (U_FAILURE(status) || aus.isBogus() || *aus.getLanguage() == '\0')
    return icu::Locale(std::string(Lokalisierung::grundsprache).c_str());
  return aus;
}

void setzeGebietsschema(std::string_view name) {
  std::string text(name);
  // POSIX adds a code set and a modifier that ICU does not want.
  text = text.substr(0, text.find_first_of(".@"));
  icu::Locale ort = icu::Locale::createCanonical(text.c_str());
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(ort, status);
  std::string tag = ort.toLanguageTag<std::string>(status);
  if (U_SUCCESS(status) && !tag.empty() && tag != "und")
    katalog().setzeSprachen({tag});
  else
    katalog().setzeSprachen({});
}

}  // namespace mavo::plattform
