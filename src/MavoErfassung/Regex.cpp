// ICU regular expressions: one compiled pattern shared by all threads, one matcher per call.
#include "MavoErfassung/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace mavo::erfassung::anbieter {

// Throws logic_error unless a pattern was compiled, so ersetzeAlle can dereference muster_ without
// checking it.
Muster::Muster(std::string_view muster, bool ohneFall) {
  UErrorCode fehler = U_ZERO_ERROR;
  UParseError stelle{};
  muster_.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(muster),
                                           ohneFall ? UREGEX_CASE_INSENSITIVE : 0, stelle, fehler));
  if (U_FAILURE(fehler) || !muster_)
    throw std::logic_error("Regulärer Ausdruck ungültig: " + std::string(muster));
}

// Defined here because the header only forward-declares RegexPattern, and unique_ptr needs the
// complete type to delete it.
Muster::~Muster() = default;

std::string Muster::ersetzeAlle(std::string_view text, std::string_view ersatz) const {
  UErrorCode fehler = U_ZERO_ERROR;
  // The matcher keeps a reference to this string instead of a copy, so it must stay a named
  // variable that outlives m.
  icu::UnicodeString eingabe = icu::UnicodeString::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> m(muster_->matcher(eingabe, fehler));
  if (U_FAILURE(fehler) || !m) throw std::runtime_error("ICU-Regex nicht verfügbar");
  // The replacement is literal: "$" and "\" must not act as references.
  icu::UnicodeString wortlich;
  icu::UnicodeString roh = icu::UnicodeString::fromUTF8(ersatz);
  for (int32_t i = 0; i < roh.length(); ++i) {
    char16_t c = roh.charAt(i);
    // A replacement of "$1" turns into "\$1" and is inserted as those two characters, not as
    // capture group 1.
    if (c == u'$' || c == u'\\') wortlich.append(u'\\');
    wortlich.append(c);
  }
  icu::UnicodeString ergebnis = m->replaceAll(wortlich, fehler);
  if (U_FAILURE(fehler)) throw std::runtime_error("ICU-Regex nicht verfügbar");
  std::string r;
  ergebnis.toUTF8String(r);
  return r;
}

}  // namespace mavo::erfassung::anbieter
