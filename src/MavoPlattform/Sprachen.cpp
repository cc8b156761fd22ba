// Preferred languages from the environment, parsed with ICU; names of languages from ICU's display names.
#include "MavoPlattform/Sprachen.hpp"

#include <unicode/locdspnm.h>
#include <unicode/locid.h>

#include <algorithm>
#include <map>
#include <memory>

#include "MavoPlattform/Gebietsschema.hpp"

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

// ICU's display names in the locale, made once per thread and locale. Without substitutes: an unknown
// code gives no name rather than the code itself.
const icu::LocaleDisplayNames* namen(const icu::Locale& ort) {
  thread_local std::map<std::string, std::unique_ptr<icu::LocaleDisplayNames>> tafeln;
  auto& tafel = tafeln[ort.getName()];
  if (!tafel) {
    UDisplayContext kontext[] = {UDISPCTX_CAPITALIZATION_FOR_STANDALONE, UDISPCTX_NO_SUBSTITUTE,
                                 UDISPCTX_DIALECT_NAMES};
    tafel.reset(icu::LocaleDisplayNames::createInstance(ort, kontext, 3));
  }
  return tafel.get();
}

}  // namespace

std::optional<std::string> sprachname(std::string_view sprache) {
  while (!sprache.empty() && (sprache.front() == ' ' || sprache.front() == '\t')) sprache.remove_prefix(1);
  while (!sprache.empty() && (sprache.back() == ' ' || sprache.back() == '\t')) sprache.remove_suffix(1);
  // A code or a tag: letters and digits between "-" or "_", nothing ICU would read as keywords.
  if (sprache.empty() || sprache.size() > 35) return std::nullopt;
  for (char c : sprache)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return std::nullopt;
  std::string code(sprache);
  std::replace(code.begin(), code.end(), '-', '_');
  // Canonical: "ger" and "deu" become "de", as CLDR's aliases say.
  const icu::Locale ort = icu::Locale::createCanonical(code.c_str());
  if (ort.isBogus() || *ort.getLanguage() == '\0') return std::nullopt;
  const icu::LocaleDisplayNames* tafel = namen(formatort());
  if (!tafel) return std::nullopt;
  icu::UnicodeString name;
  tafel->localeDisplayName(ort, name);
  if (name.isBogus() || name.isEmpty()) return std::nullopt;
  std::string aus;
  name.toUTF8String(aus);
  return aus;
}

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
