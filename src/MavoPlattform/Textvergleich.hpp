// The locale-aware, case-insensitive order of texts shown to users: one ICU collator at secondary strength
// under the current locale (anzeigeort()), so letter case is ignored and accents count.
#pragma once

#include <unicode/uversion.h>

#include <string>
#include <string_view>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace mavo::plattform {

class Textvergleich {
 public:
  // The collator of this thread for the locale in force now; use the object on this thread only.
  Textvergleich();

  // A sort key: the plain byte order of two keys (std::string's <) is the order of their texts, and two
  // keys are equal exactly when their texts compare equal. Sorting by keys made once per text is much
  // cheaper than comparing texts again and again.
  std::string schluessel(std::string_view text) const;
  // The same key appended to `ziel`, for keys kept side by side in one buffer.
  void haengeSchluesselAn(std::string_view text, std::string& ziel) const;
  // Negative, zero or positive, as `a` orders before, the same as or after `b`.
  int vergleiche(std::string_view a, std::string_view b) const;

 private:
  icu::Collator* sammler_;
};

}  // namespace mavo::plattform
