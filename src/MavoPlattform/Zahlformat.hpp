// Numbers as users read them: formatted by ICU for the current locale (anzeigeort()), "7,0" in German.
#pragma once

#include <string>

namespace mavo::plattform {

// The number with exactly `nachkommastellen` fractional digits, rounded half to even, with the locale's
// decimal and grouping separators. Not-a-number and infinities come out as ICU writes them ("NaN", "∞").
std::string dezimalzahl(double wert, int nachkommastellen);

}  // namespace mavo::plattform
