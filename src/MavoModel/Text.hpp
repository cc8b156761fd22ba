// Text rules shared by every record and rule: Unicode default case mapping without locale, diacritic folding,
// canonical equivalence, blanks and newlines, and numbers that must fill the whole text. All on ICU.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::model::text {

std::string klein(std::string_view s);  // Unicode default lower-casing, no locale
std::string gross(std::string_view s);  // Unicode default upper-casing, no locale

// Removes diacritical marks: each letter becomes its base letter; letters without one stay as they are.
std::string ohneDiakritika(std::string_view s);

// Canonical composition (NFC); canonically equivalent texts give the same bytes.
std::string nfc(std::string_view s);
std::string nfd(std::string_view s);
bool gleich(std::string_view a, std::string_view b);  // canonical equivalence

// Blanks: Unicode space separators and tab. Newlines: LF, VT, FF, CR, NEL, LS, PS.
bool istLeerzeichen(char32_t c);
bool istZeilenumbruch(char32_t c);
bool istLeerraum(char32_t c);  // either of the two

// Trims blanks and newlines from both ends.
std::string getrimmt(std::string_view s);
// Trims blanks only (space separators and tab); newlines stay.
std::string ohneRandLeerzeichen(std::string_view s);

// The user-perceived characters (extended grapheme clusters) of a UTF-8 text, as views into it.
std::vector<std::string_view> zeichen(std::string_view s);

// Optional sign then decimal digits, filling the whole text; nothing when it does not read or overflows.
std::optional<std::int64_t> ganzzahl(std::string_view s);
// The C library's number syntax in the C locale (also hexadecimal, inf, nan), whole text, no leading blanks.
std::optional<double> kommazahl(std::string_view s);

// UTF-8 helpers: decode the code points of a text (invalid bytes become U+FFFD) and encode one.
std::u32string codepunkte(std::string_view s);
std::string utf8(std::u32string_view s);
void haengeAn(std::string& ziel, char32_t c);

// SHA-256 of bytes as 64 lower-case hex digits.
std::string sha256Hex(std::string_view daten);

// An identifier read from a file (a codec id, a four-character code) as text to show: printable ASCII as it
// is, every other byte and the backslash as "\xNN" (two upper-case hex digits). Damaged bytes then neither
// break the text's encoding nor hide.
std::string druckbar(std::string_view kennung);

}  // namespace mavo::model::text
