// ICU-backed text rules.
#include "MavoModel/Text.hpp"

#include <locale.h>
#include <openssl/evp.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "MavoPlattform/Zeichenkette.hpp"

namespace mavo::model::text {

namespace {

// Offers text rules on UTF-8 strings in two ways. Case, normalisation and diacritics go through
// ICU: uni converts to UTF-16, ICU does the work, zuUtf8 converts back. Trimming and character
// classes work on code points instead, with codepunkte decoding and utf8 encoding again. On both
// routes malformed bytes turn into U+FFFD, so the result of a round trip can differ from its
// input. Number parsing, escaping and hashing work directly on the bytes.
icu::UnicodeString uni(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

// toUTF8String appends to its target, which is why r starts empty.
std::string zuUtf8(const icu::UnicodeString& u) {
  std::string r;
  u.toUTF8String(r);
  return r;
}

// ICU owns these shared instances; callers get a reference and must not delete it.
const icu::Normalizer2& normalisierer(bool komponiert) {
  UErrorCode fehler = U_ZERO_ERROR;
  const icu::Normalizer2* n =
      komponiert ? icu::Normalizer2::getNFCInstance(fehler) : icu::Normalizer2::getNFDInstance(fehler);
  if (U_FAILURE(fehler) || !n) throw std::runtime_error("ICU-Normalisierung nicht verfügbar");
  return *n;
}

// A failed normalisation returns the input unchanged, while a missing normaliser throws.
std::string normalisiert(std::string_view s, bool komponiert) {
  UErrorCode fehler = U_ZERO_ERROR;
  auto r = normalisierer(komponiert).normalize(uni(s), fehler);
  return U_FAILURE(fehler) ? std::string(s) : zuUtf8(r);
}

}  // namespace

// The root locale keeps the result independent of the user's language; under Turkish rules "I"
// would become a dotless i and keys would differ between machines.
std::string klein(std::string_view s) {
  auto u = uni(s);
  u.toLower(icu::Locale::getRoot());
  return zuUtf8(u);
}

// The length can change: "straße" becomes "STRASSE".
std::string gross(std::string_view s) {
  auto u = uni(s);
  u.toUpper(icu::Locale::getRoot());
  return zuUtf8(u);
}

// "Čeština" becomes "Cestina". Letters without a decomposition, such as "ø", stay as they are.
std::string ohneDiakritika(std::string_view s) {
  // Plain ASCII has nothing to fold.
  bool ascii = true;
  for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return std::string(s);
  // Decompose, drop the nonspacing marks, compose again; the normalisers are immutable and shared.
  UErrorCode fehler = U_ZERO_ERROR;
  auto zerlegt = normalisierer(false).normalize(uni(s), fehler);
  if (U_FAILURE(fehler)) return std::string(s);
  icu::UnicodeString ohne;
  for (int32_t i = 0; i < zerlegt.length();) {
    UChar32 c = zerlegt.char32At(i);
    // Only nonspacing marks are dropped; spacing combining marks, which many Indic vowel signs
    // are, stay.
    if (u_charType(c) != U_NON_SPACING_MARK) ohne.append(c);
    // A code point outside the basic plane takes two UTF-16 units, so the step is 1 or 2.
    i += U16_LENGTH(c);
  }
  auto zusammen = normalisierer(true).normalize(ohne, fehler);
  // If composing fails, the text without its marks is still returned, just in decomposed form.
  return U_FAILURE(fehler) ? zuUtf8(ohne) : zuUtf8(zusammen);
}

std::string nfc(std::string_view s) {
  return normalisiert(s, true);
}
std::string nfd(std::string_view s) {
  return normalisiert(s, false);
}
// Equal bytes settle the common case without ICU. Otherwise a composed "é" equals "e" plus U+0301;
// letter case still matters.
bool gleich(std::string_view a, std::string_view b) {
  return a == b || nfc(a) == nfc(b);
}

// The tab is named separately because Unicode classes it as a control character, not as a space
// separator. The no-break space is included through its category.
bool istLeerzeichen(char32_t c) {
  return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Covers line feed, vertical tab, form feed and carriage return as a range, then next line and the
// line and paragraph separators.
bool istZeilenumbruch(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool istLeerraum(char32_t c) {
  return istLeerzeichen(c) || istZeilenumbruch(c);
}

// Removes line breaks at the ends as well; text made only of whitespace gives an empty string.
std::string getrimmt(std::string_view s) {
  auto cp = codepunkte(s);
  std::size_t a = 0, e = cp.size();
  while (a < e && istLeerraum(cp[a])) ++a;
  while (e > a && istLeerraum(cp[e - 1])) --e;
  return utf8(std::u32string_view(cp).substr(a, e - a));
}

// Stops at a line break: " \n a " becomes "\n a".
std::string ohneRandLeerzeichen(std::string_view s) {
  auto cp = codepunkte(s);
  std::size_t a = 0, e = cp.size();
  while (a < e && istLeerzeichen(cp[a])) ++a;
  while (e > a && istLeerzeichen(cp[e - 1])) --e;
  return utf8(std::u32string_view(cp).substr(a, e - a));
}

// Splits into user-perceived characters, so "e" plus a combining accent is one element. The views
// point into s, which has to outlive them.
std::vector<std::string_view> zeichen(std::string_view s) {
  std::vector<std::string_view> r;
  if (s.empty()) return r;
  // Break iterators are not thread-safe: one per thread.
  thread_local std::unique_ptr<icu::BreakIterator> iter = [] {
    UErrorCode fehler = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), fehler));
    if (U_FAILURE(fehler)) throw std::runtime_error("ICU-Zeichengrenzen nicht verfügbar");
    return b;
  }();
  UErrorCode fehler = U_ZERO_ERROR;
  // The UText reads s in place without copying it, and has to be closed on each way out from here.
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &fehler);
  if (U_FAILURE(fehler)) throw std::runtime_error("ICU-Text nicht lesbar");
  // With UTF-8 text the iterator's boundaries are byte offsets.
  iter->setText(ut, fehler);
  if (U_FAILURE(fehler)) {
    utext_close(ut);
    throw std::runtime_error("ICU-Zeichengrenzen nicht verfügbar");
  }
  int32_t von = iter->first();
  // For "aé", with a two-byte é, the boundaries are 0, 1 and 3, which gives the pieces "a" and
  // "é".
  for (int32_t bis = iter->next(); bis != icu::BreakIterator::DONE; von = bis, bis = iter->next())
    r.push_back(s.substr(static_cast<std::size_t>(von), static_cast<std::size_t>(bis - von)));
  // Detach before the text goes away.
  icu::UnicodeString leer;
  iter->setText(leer);
  utext_close(ut);
  return r;
}

// Accepts an optional sign and then decimal digits only; spaces, an empty text or a lone sign give
// nothing.
std::optional<std::int64_t> ganzzahl(std::string_view s) {
  std::size_t i = 0;
  bool negativ = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativ = s[i++] == '-';
  if (i == s.size()) return std::nullopt;
  // Accumulate as a negative number: its range is one larger than the positive one.
  std::int64_t wert = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
    int ziffer = s[i] - '0';
    // Checks before multiplying, since signed overflow is undefined. With wert at
    // -922337203685477580 the digit 8 still fits and reaches INT64_MIN exactly; for 9 the limit is
    // -922337203685477579, so the number is refused.
    if (wert < (INT64_MIN + ziffer) / 10) return std::nullopt;
    wert = wert * 10 - ziffer;
  }
  if (!negativ) {
    // INT64_MIN has no positive counterpart: "9223372036854775808" is refused, the same digits
    // with a minus are accepted.
    if (wert == INT64_MIN) return std::nullopt;
    return -wert;
  }
  return wert;
}

std::optional<double> kommazahl(std::string_view s) {
  // strtod would skip leading whitespace, so it is refused up front.
  if (s.empty() || istLeerraum(static_cast<unsigned char>(s[0]))) return std::nullopt;
  // Fixes the decimal point whatever locale the process uses. Created once and kept for the whole
  // run.
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  // strtod needs a terminating zero, which a string_view does not guarantee.
  std::string kopie(s);
  if (kopie.find('\0') != std::string::npos) return std::nullopt;
  char* ende = nullptr;
  errno = 0;
  double d = strtod_l(kopie.c_str(), &ende, c);
  // The whole text has to be consumed, so "1.5x" and "1,5" give nothing. Forms such as "inf" and
  // "nan" are accepted by strtod, so the result need not be finite.
  if (ende != kopie.c_str() + kopie.size()) return std::nullopt;
  return d;
}

// Does not fail on malformed input: an offending byte yields one U+FFFD and decoding resumes at
// the next byte.
std::u32string codepunkte(std::string_view s) {
  std::u32string r;
  r.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    // Number of continuation bytes that follow the lead byte.
    int n;
    if (b < 0x80) {
      c = b;
      n = 0;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      n = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      n = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      n = 3;
    } else {
      r.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The last byte needed is at i + n and has to lie inside s; a sequence cut off at the end is
    // handled here.
    if (i + static_cast<std::size_t>(n) >= s.size()) {
      r.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool gut = true;
    for (int k = 1; k <= n; ++k) {
      unsigned char f = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((f & 0xC0) != 0x80) {
        gut = false;
        break;
      }
      // Each continuation byte adds six bits: for C3 A9, 0x03 shifted by six plus 0x29 gives 0xE9,
      // "é".
      c = (c << 6) | (f & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF. C0 80 would decode to 0 and
    // becomes two U+FFFD, one for each byte.
    if (!gut || (n == 1 && c < 0x80) || (n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      r.push_back(0xFFFD);
      ++i;
      continue;
    }
    r.push_back(c);
    i += static_cast<std::size_t>(n) + 1;
  }
  return r;
}

// Appends one code point in one to four bytes; U+20AC gives E2 82 AC. The value is not checked, so
// it has to be a valid code point, as codepunkte delivers.
void haengeAn(std::string& z, char32_t c) {
  if (c < 0x80)
    z.push_back(static_cast<char>(c));
  else if (c < 0x800) {
    z.push_back(static_cast<char>(0xC0 | (c >> 6)));
    z.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    z.push_back(static_cast<char>(0xE0 | (c >> 12)));
    z.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    z.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    z.push_back(static_cast<char>(0xF0 | (c >> 18)));
    z.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    z.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    z.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8(std::u32string_view s) {
  std::string r;
  r.reserve(s.size());
  for (char32_t c : s) haengeAn(r, c);
  return r;
}

// The backslash is escaped too, so an escape in the result cannot be confused with literal text.
// The two bytes of "é" become "\xC3\xA9".
std::string druckbar(std::string_view kennung) {
  static constexpr char ziffern[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(kennung.size());
  for (const char c : kennung) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      r.push_back(c);
    } else {
      r += "\\x";
      r.push_back(ziffern[b >> 4]);
      r.push_back(ziffern[b & 0xF]);
    }
  }
  return r;
}

std::string sha256Hex(std::string_view daten) {
  // A SHA-256 digest is exactly 32 bytes long; another algorithm might need a larger buffer.
  unsigned char digest[32];
  unsigned int laenge = 0;
  if (EVP_Digest(daten.data(), daten.size(), digest, &laenge, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 nicht verfügbar");
  return plattform::hexKlein(std::span<const std::uint8_t>(digest, laenge));
}

}  // namespace mavo::model::text
