// The natural order of texts that file browsers show: runs of digits by their numeric value, letter case
// ignored, the rules of the user's locale; texts that differ only in case or form still get a fixed order.
#pragma once

#include <string>
#include <string_view>

namespace mavo::model::text {

// A byte string whose plain comparison (std::string's operator<) is the natural order of the texts. Equal
// keys only for identical texts. Building keys once is much cheaper than comparing texts over and over.
std::string natuerlicherSchluessel(std::string_view text);

// Negative, zero or positive, as `a` comes before, equal to or after `b` in the natural order.
int vergleicheNatuerlich(std::string_view a, std::string_view b);

}  // namespace mavo::model::text
