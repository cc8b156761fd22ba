// Numbers as users read them: formatted by ICU in the locale numbers are written in (formatort()), "7,0",
// "50.000" and "125 %" in German.
#pragma once

#include <unicode/locid.h>

#include <cstdint>
#include <string>

namespace mavo::plattform {

// The number with exactly `nachkommastellen` fractional digits, rounded half to even, with the locale's
// decimal and grouping separators. Not-a-number and infinities come out as ICU writes them ("NaN", "∞").
std::string dezimalzahl(double wert, int nachkommastellen);

// A count with the locale's grouping: "50.000" in German, "50,000" in English. The one form of every count
// the windows show (titles, episodes, files).
std::string ganzzahl(std::int64_t wert);

// A share (1.25) as a whole percentage in the locale's form: "125 %" in German (a no-break space before
// the sign), "125%" in English.
std::string prozent(double anteil);
std::string prozent(double anteil, const icu::Locale& ort);

}  // namespace mavo::plattform
