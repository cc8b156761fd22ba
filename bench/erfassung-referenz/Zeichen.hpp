// Inner helpers of the file-name parser on ICU: UTF-16 texts, user-perceived characters (grapheme clusters),
// trimming and words, and regular expressions compiled once and matched with one reused matcher per thread.
#pragma once

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::erfassung::referenz::detail {

using U = icu::UnicodeString;

U uni(std::string_view s);
std::string utf8(const U& u);
inline U u(const char16_t* s) {
  return U(s);
}

// ---- Regular expressions ---------------------------------------------------------------------------------

// A pattern compiled once (a function-local static, so the first use from several threads is safe).
// A pattern that fails to compile matches nothing.
class Muster {
 public:
  explicit Muster(const char16_t* ausdruck, std::uint32_t flags = 0);
  const icu::RegexPattern* pattern() const { return pattern_.get(); }
  std::size_t nummer() const { return nummer_; }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::size_t nummer_;
};

// One search of a pattern over one text. Borrows this thread's matcher of the pattern (a second search of
// the same pattern while the first is alive gets a matcher of its own). The text must outlive the search.
// Any ICU failure counts as no match.
class Suche {
 public:
  Suche(const Muster& muster, const U& text);
  ~Suche();
  Suche(const Suche&) = delete;
  Suche& operator=(const Suche&) = delete;

  bool finde();                               // the next match, left to right, without overlap
  bool findeAb(std::int32_t ab);              // the first match at or after a UTF-16 offset
  bool ganz();                                // the whole text matches
  std::int32_t anfang(int gruppe = 0) const;  // -1 when the group took no part
  std::int32_t ende(int gruppe = 0) const;
  bool beteiligt(int gruppe) const { return anfang(gruppe) >= 0; }
  U gruppe(int gruppe) const;

 private:
  const Muster& muster_;
  icu::RegexMatcher* matcher_ = nullptr;
  bool ok_ = false;
};

bool findet(const Muster& muster, const U& text);
U ersetzeAlle(const Muster& muster, const U& text, const U& vorlage);
U ersetzeErstes(const Muster& muster, const U& text, const U& vorlage);

// ---- Characters ------------------------------------------------------------------------------------------

// UTF-16 offsets of the character boundaries, 0 and length included.
std::vector<std::int32_t> zeichengrenzen(const U& s);
std::int64_t zeichenAnzahl(const U& s);
// Characters in s before a UTF-16 offset.
std::int64_t zeichenVor(const U& s, std::int32_t offset);
// The first n characters.
U ersteZeichen(const U& s, std::int64_t n);

bool istBuchstabe(UChar32 c);    // general category L
bool istZahlzeichen(UChar32 c);  // any Unicode numeric type
bool istBuchstabeOderZahl(UChar32 c);
// A character (grapheme) that is upper case: one upper-case code point, or cased text that upper-casing keeps
// and lower-casing changes.
bool istGrossbuchstabe(const U& zeichen);
bool istLeerzeichen(UChar32 c);    // Unicode space separator or tab
bool istRegexLeerraum(UChar32 c);  // what \s matches
bool hatZiffer(const U& s);        // any decimal digit, as \d

// ---- Texts -----------------------------------------------------------------------------------------------

U getrimmt(const U& s);  // space separators and tab
U getrimmt(const U& s, std::u16string_view menge);
// Pieces between single spaces (U+0020), empty pieces dropped.
std::vector<U> woerter(const U& s);
U verbunden(const std::vector<U>& teile, std::size_t von, std::size_t bis);
U verbundenMit(const std::vector<U>& teile, char16_t trenner);
// Pieces between characters that are neither letters nor numeric characters.
std::vector<U> alphanumerischeTeile(const U& s);
// Reads as an integer: optional sign then ASCII digits only.
std::optional<std::int64_t> wandle(const U& s);
U klein(const U& s);
U gross(const U& s);
U ohneDiakritika(const U& s);
bool beginntMit(const U& s, const U& anfang);
bool enthaelt(const U& s, char16_t c);
// Replaces every occurrence of a plain text.
U ersetzeText(const U& s, const U& alt, const U& neu);

// ---- Paths -----------------------------------------------------------------------------------------------

// Components between "/", empty ones dropped.
std::vector<U> komponenten(const U& pfad);
// The name without its last dot and what follows it.
U ohneEndung(const U& name);

}  // namespace mavo::erfassung::referenz::detail

namespace mavo::erfassung::referenz::detail {

// Remembers the last few results of a pure function on this thread: the entry points ask the same questions
// of the same names several times (kind, then metadata, of one path).
template <class Wert, std::size_t N = 4>
class Merker {
 public:
  template <class F>
  const Wert& hole(const U& schluessel, F&& berechne) {
    for (std::size_t i = 0; i < N; ++i)
      if (belegt_[i] && schluessel_[i] == schluessel) return wert_[i];
    std::size_t i = naechster_;
    naechster_ = (naechster_ + 1) % N;
    wert_[i] = berechne(schluessel);
    schluessel_[i] = schluessel;
    belegt_[i] = true;
    return wert_[i];
  }

 private:
  U schluessel_[N];
  Wert wert_[N]{};
  bool belegt_[N]{};
  std::size_t naechster_ = 0;
};

}  // namespace mavo::erfassung::referenz::detail
