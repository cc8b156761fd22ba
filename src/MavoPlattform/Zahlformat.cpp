// Locale-aware number formatting on ICU's number formatter, one per thread and locale and form.
#include "MavoPlattform/Zahlformat.hpp"

#include <unicode/numberformatter.h>

#include <algorithm>
#include <map>
#include <utility>

#include "MavoPlattform/Gebietsschema.hpp"

namespace mavo::plattform {

namespace {

// The forms: -1 a count, -2 a percentage, 0 to 15 that many fractional digits.
constexpr int anzahlform = -1;
constexpr int prozentform = -2;

icu::number::LocalizedNumberFormatter baue(const icu::Locale& ort, int form) {
  auto f = icu::number::NumberFormatter::withLocale(ort);
  if (form == anzahlform) return f.precision(icu::number::Precision::integer());
  // The percent unit only adds the sign; the scale by 10² turns the fraction into the number
  // shown, so 0.25 reads as 25 percent.
  if (form == prozentform)
    return f.unit(icu::MeasureUnit::getPercent())
        .scale(icu::number::Scale::powerOfTen(2))
        .precision(icu::number::Precision::integer());
  return f.precision(icu::number::Precision::fixedFraction(form));
}

// The formatter of a form for the locale, made once per thread.
const icu::number::LocalizedNumberFormatter& formatierer(const icu::Locale& ort, int form) {
  // Being per thread, the map needs no lock. Entries are never erased and a std::map does not move
  // them, so the returned reference holds for as long as the thread lives.
  thread_local std::map<std::pair<std::string, int>, icu::number::LocalizedNumberFormatter> formate;
  auto schluessel = std::make_pair(std::string(ort.getName()), form);
  auto it = formate.find(schluessel);
  if (it == formate.end()) it = formate.emplace(std::move(schluessel), baue(ort, form)).first;
  return it->second;
}

std::string utf8(const icu::number::FormattedNumber& zahl, UErrorCode& status) {
  std::string aus;
  // A failure in formatting or in the conversion below gives an empty text, not an exception.
  if (U_FAILURE(status)) return aus;
  icu::UnicodeString u = zahl.toString(status);
  if (U_SUCCESS(status)) u.toUTF8String(aus);
  return aus;
}

}  // namespace

std::string dezimalzahl(double wert, int nachkommastellen) {
  UErrorCode status = U_ZERO_ERROR;
  // The clamp also keeps a negative digit count from being taken for one of the special forms: -2
  // gives 0 decimals, not a percentage.
  return utf8(formatierer(formatort(), std::clamp(nachkommastellen, 0, 15)).formatDouble(wert, status), status);
}

std::string ganzzahl(std::int64_t wert) {
  UErrorCode status = U_ZERO_ERROR;
  // formatInt takes the 64-bit value as it is; through a double, counts above 2^53 could lose
  // their last digits.
  return utf8(formatierer(formatort(), anzahlform).formatInt(wert, status), status);
}

std::string prozent(double anteil) {
  return prozent(anteil, formatort());
}

std::string prozent(double anteil, const icu::Locale& ort) {
  UErrorCode status = U_ZERO_ERROR;
  // The locale's name is part of the cache key, so calls with different locales do not share a
  // formatter.
  return utf8(formatierer(ort, prozentform).formatDouble(anteil, status), status);
}

}  // namespace mavo::plattform
