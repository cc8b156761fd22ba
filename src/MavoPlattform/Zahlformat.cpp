// Locale-aware number formatting on ICU's number formatter, one per thread and locale and precision.
#include "MavoPlattform/Zahlformat.hpp"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <map>
#include <utility>

#include "MavoPlattform/Gebietsschema.hpp"

namespace mavo::plattform {

std::string dezimalzahl(double wert, int nachkommastellen) {
  struct Formate {
    std::string ort;
    std::map<int, icu::number::LocalizedNumberFormatter> nach;
  };
  thread_local Formate formate;
  icu::Locale ort = anzeigeort();
  if (formate.ort != ort.getName()) {
    formate.nach.clear();
    formate.ort = ort.getName();
  }
  nachkommastellen = std::clamp(nachkommastellen, 0, 15);
  auto it = formate.nach.find(nachkommastellen);
  if (it == formate.nach.end()) {
    auto f = icu::number::NumberFormatter::withLocale(ort).precision(
        icu::number::Precision::fixedFraction(nachkommastellen));
    it = formate.nach.emplace(nachkommastellen, std::move(f)).first;
  }
  UErrorCode status = U_ZERO_ERROR;
  auto text = it->second.formatDouble(wert, status);
  std::string aus;
  if (U_FAILURE(status)) return aus;
  icu::UnicodeString u = text.toString(status);
  if (U_SUCCESS(status)) u.toUTF8String(aus);
  return aus;
}

}  // namespace mavo::plattform
