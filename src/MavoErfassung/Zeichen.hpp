// Inner helpers of the file-name parser on UTF-8: code points, the character classes and anchors of ICU's
// regular expressions (\d, \s, \b, $, caseless literals), user-perceived characters (grapheme clusters),
// trimming, words, case mapping and word tables. Plain ASCII takes short paths; beyond it, ICU's properties come
// from a table filled on first use (Merkmale.cpp), and ICU itself answers what the table does not hold.
#pragma once

#include <atomic>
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
bool istAscii(Sicht s);

// ---- Character classes -----------------------------------------------------------------------------------

// Properties of code points beyond ASCII, from a table filled from ICU on first use (Merkmale.cpp).
namespace unicode {
enum : std::uint16_t {
  mZiffer = 1 << 0,          // \d: decimal digit
  mLeerraum = 1 << 1,        // \s: white space
  mBuchstabe = 1 << 2,       // \p{L}
  mZahl = 1 << 3,            // any numeric type
  mWort = 1 << 4,            // ICU's word set (\b)
  mUebergangen = 1 << 5,     // what \b looks through: grapheme extenders and format characters
  mEinfach = 1 << 6,         // a character of its own unless a joining character stands next to it
  mAendertGross = 1 << 7,    // changes when upper-cased
  mAendertFall = 1 << 8,     // changes when case-mapped at all
  mLeerzeichen = 1 << 9,     // space separator
  mFremdschrift = 1 << 10,   // a script other than Latin, Common and Inherited
  mGross = 1 << 11,          // upper case
  mLangerBeitrag = 1 << 12,  // adds more than three ASCII characters to a series key
};
// A page of 256 code points: their properties, and the ASCII letters and digits each leaves in a series key.
struct Merkmalseite {
  std::uint16_t merkmale[256];
  char beitrag[256][4];
};
extern std::atomic<const Merkmalseite*> merkmalseiten[256];
std::uint16_t merkmaleBerechnet(char32_t c);
inline std::uint16_t merkmale(char32_t c) {
  if (c < 0x10000)
    if (const Merkmalseite* s = merkmalseiten[c >> 8].load(std::memory_order_acquire))
      return s->merkmale[c & 0xFF];
  return merkmaleBerechnet(c);
}
// Appends the ASCII letters and digits that c leaves in a series key (lower-cased, decomposed, marks
// dropped); false when the table cannot say.
bool schluesselbeitrag(char32_t c, std::string& ziel);
inline bool ziffer(char32_t c) {
  return merkmale(c) & mZiffer;
}
inline bool leerraum(char32_t c) {
  return merkmale(c) & mLeerraum;
}
inline bool buchstabe(char32_t c) {
  return merkmale(c) & mBuchstabe;
}
inline bool zahlzeichen(char32_t c) {
  return merkmale(c) & mZahl;
}
inline bool leerzeichen(char32_t c) {
  return merkmale(c) & mLeerzeichen;
}
}  // namespace unicode

constexpr bool istAsciiZiffer(char32_t c) {
  return c >= '0' && c <= '9';
}
constexpr bool istAsciiBuchstabe(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool istAsciiAlnum(char32_t c) {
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
  return c < 0x80 ? istAsciiAlnum(c) : (unicode::merkmale(c) & (unicode::mBuchstabe | unicode::mZahl)) != 0;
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
  return c < 0x80 ? istAsciiAlnum(c)
                  : (unicode::merkmale(c) & (unicode::mBuchstabe | unicode::mZiffer)) || c == 0x345;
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
// A character beyond ASCII whose full case folding begins with an ASCII character.
bool faltetZuAscii(char32_t c);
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
// Unchanged by any case mapping (lower, upper, title case).
bool ohneFall(Sicht s);
// Decomposed, non-spacing marks dropped, composed again.
std::string ohneDiakritika(Sicht s);

// ---- Paths -----------------------------------------------------------------------------------------------

// Components between "/", empty ones dropped.
void komponenten(Sicht pfad, std::vector<Sicht>& ziel);
std::vector<Sicht> komponenten(Sicht pfad);
// The name without its last dot and what follows it.
Sicht ohneEndung(Sicht name);

// ---- Word tables -----------------------------------------------------------------------------------------

// A fixed set of lower-case ASCII words of at most 16 letters, tested by membership of a whole word. A word
// is packed into two integers and looked up in a small open-addressed table.
class Wortliste {
 public:
  Wortliste(std::initializer_list<Sicht> woerter);
  bool enthaelt(Sicht wort) const;
  // Lower-cased first; a word that does not lower-case to ASCII is never in the list.
  bool enthaeltKlein(Sicht wort) const;

 private:
  struct Schluessel {
    std::uint64_t a = 0, b = 0;
    bool operator==(const Schluessel&) const = default;
  };
  static Schluessel gepackt(Sicht wort);
  static std::size_t streuwert(const Schluessel& s, std::size_t laenge);
  bool enthaeltSchluessel(const Schluessel& s, std::size_t laenge) const;
  struct Platz {
    Schluessel schluessel;
    std::size_t laenge = 0;  // 0: free
  };
  std::vector<Platz> plaetze_;
};

}  // namespace mavo::erfassung::detail
