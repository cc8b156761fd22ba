// Inner helpers of the file-name parser on UTF-8: code points, the character classes and anchors of ICU's
// regular expressions (\d, \s, \b, $, caseless literals), user-perceived characters (grapheme clusters),
// trimming, words and case mapping. Plain ASCII takes short paths; ICU answers everything else.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::erfassung::detail {

using Sicht = std::string_view;

// ---- Input -----------------------------------------------------------------------------------------------

// Any bytes as valid UTF-8: ill-formed sequences become U+FFFD exactly as ICU's conversion replaces them.
// Everything inside the parser works on valid UTF-8 only.
class Eingabe {
 public:
  explicit Eingabe(Sicht roh);
  Sicht sicht() const { return ersetzt_ ? Sicht(ersatz_) : roh_; }
  operator Sicht() const { return sicht(); }

 private:
  Sicht roh_;
  std::string ersatz_;
  bool ersetzt_ = false;
};

// ---- Code points -----------------------------------------------------------------------------------------

// The code point at byte i of valid UTF-8; `weiter` is the byte after it.
inline char32_t cpAn(Sicht s, std::size_t i, std::size_t& weiter) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    weiter = i + 1;
    return b;
  }
  auto f = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b < 0xE0) {
    weiter = i + 2;
    return (static_cast<char32_t>(b & 0x1F) << 6) | f(1);
  }
  if (b < 0xF0) {
    weiter = i + 3;
    return (static_cast<char32_t>(b & 0x0F) << 12) | (f(1) << 6) | f(2);
  }
  weiter = i + 4;
  return (static_cast<char32_t>(b & 0x07) << 18) | (f(1) << 12) | (f(2) << 6) | f(3);
}
inline char32_t cpAn(Sicht s, std::size_t i) {
  std::size_t w;
  return cpAn(s, i, w);
}
// The byte where the code point ending at byte i begins.
inline std::size_t cpVor(Sicht s, std::size_t i) {
  do --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
  return i;
}
inline std::size_t cpNach(Sicht s, std::size_t i) {
  std::size_t w;
  cpAn(s, i, w);
  return w;
}
void haengeAn(std::string& ziel, char32_t c);
bool istAscii(Sicht s);

// ---- Character classes -----------------------------------------------------------------------------------

namespace unicode {
bool ziffer(char32_t c);
bool leerraum(char32_t c);
bool buchstabe(char32_t c);
bool zahlzeichen(char32_t c);
bool wortzeichen(char32_t c);
bool leerzeichen(char32_t c);
}  // namespace unicode

inline bool istAsciiZiffer(char32_t c) {
  return c >= '0' && c <= '9';
}
inline bool istAsciiBuchstabe(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool istAsciiAlnum(char32_t c) {
  return istAsciiZiffer(c) || istAsciiBuchstabe(c);
}
// \d: a decimal digit of any script.
inline bool istZiffer(char32_t c) {
  return c < 0x80 ? istAsciiZiffer(c) : unicode::ziffer(c);
}
// \s: what ICU's regular expressions take for white space.
inline bool istLeerraum(char32_t c) {
  return c < 0x80 ? (c == ' ' || (c >= 0x09 && c <= 0x0D)) : unicode::leerraum(c);
}
// \p{L}
inline bool istBuchstabe(char32_t c) {
  return c < 0x80 ? istAsciiBuchstabe(c) : unicode::buchstabe(c);
}
// Any Unicode numeric type (digits of every script, numerals, fractions).
inline bool istZahlzeichen(char32_t c) {
  return c < 0x80 ? istAsciiZiffer(c) : unicode::zahlzeichen(c);
}
inline bool istBuchstabeOderZahl(char32_t c) {
  return c < 0x80 ? istAsciiAlnum(c) : unicode::buchstabe(c) || unicode::zahlzeichen(c);
}
// Blanks for trimming: Unicode space separators and the tab.
inline bool istLeerzeichen(char32_t c) {
  return c < 0x80 ? (c == ' ' || c == '\t') : unicode::leerzeichen(c);
}
// Line terminators of ICU's regular expressions.
inline bool istZeilenende(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}
// [\p{L}\d] matched without regard to case (its case closure adds U+0345).
inline bool istBuchstabeOderZifferOhneFall(char32_t c) {
  return c < 0x80 ? istAsciiAlnum(c) : unicode::buchstabe(c) || unicode::ziffer(c) || c == 0x345;
}

// \b at byte i, as ICU decides it: a word character on one side only, combining marks and format characters
// skipped, none at i itself.
bool istWortgrenzeUnicode(Sicht s, std::size_t i);
inline bool istWortgrenze(Sicht s, std::size_t i) {
  auto hier = i < s.size() ? static_cast<unsigned char>(s[i]) : 0;
  auto davor = i > 0 ? static_cast<unsigned char>(s[i - 1]) : 0;
  if (hier >= 0x80 || davor >= 0x80) return istWortgrenzeUnicode(s, i);
  auto wort = [](unsigned char c) { return istAsciiAlnum(c) || c == '_'; };
  return wort(hier) != wort(davor);
}
// $ without multi-line mode: the end, or before a line terminator that ends the text.
bool istEnde(Sicht s, std::size_t i);

// A literal of lower-case ASCII letters matched at byte i without regard to case, with full case folding as
// ICU's regular expressions match strings; the byte after the match, or npos.
std::size_t passtOhneFall(Sicht s, std::size_t i, Sicht klein);
// One pattern character matched without regard to case (simple folding).
bool gleichOhneFall(char32_t c, char klein);

// Reads as an integer: optional sign then ASCII digits only.
std::optional<std::int64_t> wandle(Sicht s);

// ---- Characters (grapheme clusters) ----------------------------------------------------------------------

// Byte offsets of the character boundaries, 0 and the size included.
std::vector<std::size_t> zeichengrenzen(Sicht s);
std::int64_t zeichenAnzahl(Sicht s);
// Characters before byte i.
std::int64_t zeichenVor(Sicht s, std::size_t i);
// The first n characters.
Sicht ersteZeichen(Sicht s, std::int64_t n);
// The first character.
Sicht erstesZeichen(Sicht s);

// ---- Texts -----------------------------------------------------------------------------------------------

Sicht getrimmt(Sicht s);                             // space separators and tab
Sicht getrimmt(Sicht s, std::u32string_view menge);  // the given characters
// Pieces between single spaces (U+0020), empty pieces dropped.
void woerter(Sicht s, std::vector<Sicht>& ziel);
std::vector<Sicht> woerter(Sicht s);
std::size_t wortAnzahl(Sicht s);
std::string verbunden(const std::vector<Sicht>& teile, std::size_t von, std::size_t bis);
// The same as a view when the pieces lie in one text with single spaces between them, else in `puffer`.
Sicht verbunden(const std::vector<Sicht>& teile, std::size_t von, std::size_t bis, std::string& puffer);
// Pieces between characters that are neither letters nor numeric characters.
std::vector<Sicht> alphanumerischeTeile(Sicht s);
bool hatZiffer(Sicht s);  // any \d
// The last character that is not white space (\s) is a digit (\d).
bool endetMitZiffer(Sicht s);
// Unicode default lower- and upper-casing, no locale.
std::string klein(Sicht s);
std::string gross(Sicht s);
// A character (grapheme) that is upper case: one upper-case code point, or cased text that upper-casing keeps
// and lower-casing changes.
bool istGrossbuchstabe(Sicht zeichen);
// Unchanged by upper-casing.
bool ohneKleinbuchstaben(Sicht s);
// Decomposed, non-spacing marks dropped, composed again.
std::string ohneDiakritika(Sicht s);
// Every occurrence of a plain ASCII text replaced.
std::string ersetzeText(Sicht s, Sicht alt, Sicht neu);

// ---- Paths -----------------------------------------------------------------------------------------------

// Components between "/", empty ones dropped.
void komponenten(Sicht pfad, std::vector<Sicht>& ziel);
std::vector<Sicht> komponenten(Sicht pfad);
// The name without its last dot and what follows it.
Sicht ohneEndung(Sicht name);

// ---- Word tables -----------------------------------------------------------------------------------------

// A fixed set of lower-case ASCII words, tested by membership of a whole word.
class Wortliste {
 public:
  Wortliste(std::initializer_list<Sicht> woerter);
  bool enthaelt(Sicht wort) const;
  // Lower-cased first; a word that does not lower-case to ASCII is never in the list.
  bool enthaeltKlein(Sicht wort) const;

 private:
  std::vector<Sicht> eintraege_[32];
  std::size_t laengste_ = 0;
};

}  // namespace mavo::erfassung::detail
