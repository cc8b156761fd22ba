// UTF-8 helpers of the file-name parser: ICU's character properties, regular-expression anchors and case
// folding for the rare characters beyond ASCII, grapheme clusters through ICU only where code points join.
#include "MavoErfassung/Zeichen.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "MavoModel/Text.hpp"

namespace mavo::erfassung::detail {

// ---- Input -----------------------------------------------------------------------------------------------

namespace {

// U8_NEXT moves i past one whole sequence and sets c negative when that sequence is ill-formed, so
// the first bad one ends the walk. ASCII bytes are stepped over without the macro. An empty text
// counts as valid.
bool gueltigesUtf8(Sicht s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto n = static_cast<int32_t>(s.size());
  for (int32_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (c < 0) return false;
  }
  return true;
}

}  // namespace

// Well-formed input is only referenced, so the caller's bytes must outlive this object. Ill-formed
// input goes to UTF-16 and back, which puts in the replacement characters, and the result is owned
// in ersatz_. Since sicht() builds its view on each call from the flag ersetzt_, a copied object
// looks at its own string and not at that of its source.
Eingabe::Eingabe(Sicht roh) : roh_(roh) {
  if (istAscii(roh) || gueltigesUtf8(roh)) return;
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(roh.data(), static_cast<int32_t>(roh.size())));
  u.toUTF8String(ersatz_);
  ersetzt_ = true;
}

// ---- Code points -----------------------------------------------------------------------------------------

bool istAscii(Sicht s) {
  std::size_t i = 0;
  // Eight bytes at a time.
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    // The bytes may start at any address, so they are copied into w instead of being read through
    // a cast pointer. The mask tests the top bit of each byte, which makes byte order irrelevant.
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

// ---- Character classes -----------------------------------------------------------------------------------

namespace {

// What \b looks through: combining marks and format characters.
bool uebergangen(char32_t c) {
  return c >= 0x80 && (unicode::merkmale(c) & unicode::mUebergangen);
}

bool wort(char32_t c) {
  if (c < 0x80) return istAsciiAlnum(c) || c == '_';
  return unicode::merkmale(c) & unicode::mWort;
}

}  // namespace

// Compares the nearest deciding character on each side of i. In "e", U+0301, space, byte 3 is a
// boundary: the space is no word character, and the backward walk passes over the accent to "e",
// which is one. Byte 1 is none, because the accent itself stands there.
bool istWortgrenzeUnicode(Sicht s, std::size_t i) {
  bool hier = false;
  if (i < s.size()) {
    char32_t c = cpAn(s, i);
    if (uebergangen(c)) return false;
    hier = wort(c);
  }
  bool davor = false;
  // If only skipped characters, or nothing at all, lie before i, davor stays false and the start
  // of the text acts like a non-word character.
  for (std::size_t j = i; j > 0;) {
    j = cpVor(s, j);
    char32_t c = cpAn(s, j);
    if (!uebergangen(c)) {
      davor = wort(c);
      break;
    }
  }
  return hier != davor;
}

// In "ab\r\n" bytes 2 and 4 match but byte 3 does not: the pair counts as one terminator, so the
// position between its halves is no end. In "ab\n" both byte 2 and byte 3 match.
bool istEnde(Sicht s, std::size_t i) {
  if (i >= s.size()) return true;
  std::size_t w;
  char32_t c = cpAn(s, i, w);
  if (w == s.size()) return istZeilenende(c) && !(c == '\n' && i > 0 && s[i - 1] == '\r');
  // Here w is below s.size(), because the case of a last character returned above, so s[w] can be
  // read.
  return c == '\r' && s[w] == '\n' && w + 1 == s.size();
}

// The only characters beyond ASCII whose full case folding begins with an ASCII character (the test suite
// checks this against ICU for every code point).
bool faltetZuAscii(char32_t c) {
  switch (c) {
    case 0x00DF:
    case 0x0130:
    case 0x017F:
    case 0x01F0:
    case 0x1E96:
    case 0x1E97:
    case 0x1E98:
    case 0x1E99:
    case 0x1E9A:
    case 0x1E9E:
    case 0x212A:
      return true;
    default:
      return c >= 0xFB00 && c <= 0xFB06;
  }
}

// One input character can fold to several code points, so foldings are queued in faltung and
// compared one per pattern letter. Against "ßx" the pattern "ss" takes both from the one character
// and returns i + 2. Against a text that ends with "ß" it fails, since pos has reached the end
// when the second "s" is due.
std::size_t passtOhneFall(Sicht s, std::size_t i, Sicht muster) {
  char32_t faltung[8];
  int laenge = 0, naechste = 0;
  std::size_t pos = i;
  for (char m : muster) {
    // As ICU does: the input is used up once its last character was read, even amid that one's folding.
    if (pos >= s.size()) return Sicht::npos;
    char32_t t;
    if (naechste < laenge) {
      t = faltung[naechste++];
    } else {
      char32_t c = cpAn(s, pos, pos);
      if (c < 0x80) {
        t = (c >= 'A' && c <= 'Z') ? c + 32 : c;
      } else {
        // The pattern is ASCII and a new folding is compared from its first code point, so a
        // character whose folding starts beyond ASCII cannot match. This saves the ICU call for
        // nearly all such characters.
        if (!faltetZuAscii(c)) return Sicht::npos;
        UChar quelle[2], ziel[8];
        int32_t n = 0;
        U16_APPEND_UNSAFE(quelle, n, static_cast<UChar32>(c));
        UErrorCode fehler = U_ZERO_ERROR;
        int32_t m2 = u_strFoldCase(ziel, 8, quelle, n, U_FOLD_CASE_DEFAULT, &fehler);
        if (U_FAILURE(fehler) || m2 <= 0) return Sicht::npos;
        laenge = 0;
        for (int32_t k = 0; k < m2 && laenge < 8;) {
          UChar32 f;
          U16_NEXT(ziel, k, m2, f);
          faltung[laenge++] = static_cast<char32_t>(f);
        }
        naechste = 0;
        t = faltung[naechste++];
      }
    }
    if (t != static_cast<unsigned char>(m)) return Sicht::npos;
  }
  // The pattern ended in the middle of a folding, as with "s" against "ß". Half a character is no
  // match, and there would be no byte offset to return for it.
  if (naechste < laenge) return Sicht::npos;
  return pos;
}

// Simple folding maps one code point to one, unlike passtOhneFall: the Kelvin sign U+212A equals
// "k", while U+00DF equals no ASCII letter. klein must already be lower-case, as only c is folded.
bool gleichOhneFall(char32_t c, char klein) {
  if (c < 0x80) return ((c >= 'A' && c <= 'Z') ? c + 32 : c) == static_cast<unsigned char>(klein);
  return u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT) == static_cast<UChar32>(klein);
}

std::optional<std::int64_t> wandle(Sicht s) {
  return model::text::ganzzahl(s);
}

// ---- Characters (grapheme clusters) ----------------------------------------------------------------------

namespace {

// Every code point a character of its own: no carriage return (it joins a line feed), and beyond ASCII only
// characters that join nothing (Hangul syllables join only jamo, which are not simple themselves).
bool einfach(Sicht s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b == '\r') return false;
      ++i;
      continue;
    }
    if (!(unicode::merkmale(cpAn(s, i, i)) & unicode::mEinfach)) return false;
  }
  return true;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which gives one per code point in
// valid UTF-8: C3 A9 counts once.
std::int64_t codepunkte(Sicht s) {
  std::int64_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

}  // namespace

// The result ascends and has one entry more than there are characters, so character k spans r[k]
// to r[k + 1]. An empty text gives just {0}. Callers rely on this when they subtract one from the
// size.
std::vector<std::size_t> zeichengrenzen(Sicht s) {
  std::vector<std::size_t> r;
  r.reserve(s.size() + 1);
  if (einfach(s)) {
    for (std::size_t i = 0; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) r.push_back(i);
    r.push_back(s.size());
    return r;
  }
  // The offsets come from pointer differences, which requires that the clusters are views into s
  // itself.
  for (Sicht z : model::text::zeichen(s)) r.push_back(static_cast<std::size_t>(z.data() - s.data()));
  r.push_back(s.size());
  return r;
}

// In ASCII only a carriage return followed by a line feed joins, so without a carriage return the
// byte count is the answer. "a\r\nb" has four bytes but three characters and takes the slow path.
std::int64_t zeichenAnzahl(Sicht s) {
  if (istAscii(s))
    return static_cast<std::int64_t>(s.find('\r') == Sicht::npos ? s.size() : zeichengrenzen(s).size() - 1);
  if (einfach(s)) return codepunkte(s);
  return static_cast<std::int64_t>(model::text::zeichen(s).size());
}

// Counts in the text cut off at i, so a cluster that i splits counts as one already begun. An i
// past the end counts the whole text.
std::int64_t zeichenVor(Sicht s, std::size_t i) {
  return zeichenAnzahl(s.substr(0, i));
}

Sicht ersteZeichen(Sicht s, std::int64_t n) {
  if (n <= 0) return s.substr(0, 0);
  if (einfach(s)) {
    // n is decremented at lead bytes only, because && skips the right side on continuation bytes.
    // For "äbc" and n = 2, the leads at bytes 0 and 2 bring n to 0 and the lead at byte 3 ends the
    // result, "äb". If the text has no more than n characters, it is returned whole.
    for (std::size_t i = 0; i < s.size(); ++i)
      if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && n-- == 0) return s.substr(0, i);
    return s;
  }
  auto g = zeichengrenzen(s);
  if (n >= static_cast<std::int64_t>(g.size()) - 1) return s;
  return s.substr(0, g[static_cast<std::size_t>(n)]);
}

Sicht erstesZeichen(Sicht s) {
  return ersteZeichen(s, 1);
}

// ---- Texts -----------------------------------------------------------------------------------------------

Sicht getrimmt(Sicht s) {
  if (s.empty()) return s;
  auto vorn = static_cast<unsigned char>(s.front()), hinten = static_cast<unsigned char>(s.back());
  // A text with a plain ASCII character at both ends has nothing to trim. A byte of 0x80 or above
  // may belong to a Unicode space, so it has to be decoded below.
  if (vorn < 0x80 && vorn != ' ' && vorn != '\t' && hinten < 0x80 && hinten != ' ' && hinten != '\t')
    return s;
  std::size_t a = 0, e = s.size();
  while (a < e) {
    std::size_t w;
    if (!istLeerzeichen(cpAn(s, a, w))) break;
    a = w;
  }
  // The limit is a and not 0, so a text of blanks only ends with e == a and gives an empty view.
  while (e > a) {
    std::size_t v = cpVor(s, e);
    if (!istLeerzeichen(cpAn(s, v))) break;
    e = v;
  }
  return s.substr(a, e - a);
}

Sicht getrimmt(Sicht s, std::u32string_view menge) {
  std::size_t a = 0, e = s.size();
  while (a < e) {
    std::size_t w;
    if (menge.find(cpAn(s, a, w)) == std::u32string_view::npos) break;
    a = w;
  }
  while (e > a) {
    std::size_t v = cpVor(s, e);
    if (menge.find(cpAn(s, v)) == std::u32string_view::npos) break;
    e = v;
  }
  return s.substr(a, e - a);
}

// The pieces are views into s and live only as long as its bytes. "a  b" gives "a" and "b"; the
// empty piece between the two spaces is dropped. ziel is emptied first, so a caller can reuse one
// vector.
void woerter(Sicht s, std::vector<Sicht>& ziel) {
  ziel.clear();
  for (std::size_t anfang = 0; anfang <= s.size();) {
    std::size_t ende = s.find(' ', anfang);
    if (ende == Sicht::npos) ende = s.size();
    if (ende > anfang) ziel.push_back(s.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
}

std::vector<Sicht> woerter(Sicht s) {
  std::vector<Sicht> r;
  woerter(s, r);
  return r;
}

// Gives the same number as woerter(s).size() without building the list. Only U+0020 separates; a
// tab is part of a word.
std::size_t wortAnzahl(Sicht s) {
  std::size_t n = 0;
  bool drin = false;
  for (char c : s) {
    if (c == ' ') {
      drin = false;
    } else if (!drin) {
      drin = true;
      ++n;
    }
  }
  return n;
}

std::string verbunden(const std::vector<Sicht>& teile, std::size_t von, std::size_t bis) {
  std::string r;
  for (std::size_t i = von; i < bis && i < teile.size(); ++i) {
    if (i > von) r.push_back(' ');
    r.append(teile[i]);
  }
  return r;
}

// The view returned points either into the original text or into puffer, so it is valid only while
// both stay unchanged. Pieces of "a b" come back as a view; those of "a  b" start two bytes apart
// and are joined in puffer. bis is cut to the list's size, and an empty range gives an empty view.
Sicht verbunden(const std::vector<Sicht>& teile, std::size_t von, std::size_t bis, std::string& puffer) {
  bis = std::min(bis, teile.size());
  if (von >= bis) return {};
  const char* anfang = teile[von].data();
  const char* ende = teile[bis - 1].data() + teile[bis - 1].size();
  bool einfach = true;
  // The address test comes first: the byte after a piece is read only once the next piece is known
  // to start right behind it.
  for (std::size_t i = von; i + 1 < bis && einfach; ++i)
    einfach = teile[i + 1].data() == teile[i].data() + teile[i].size() + 1 &&
              teile[i].data()[teile[i].size()] == ' ';
  if (einfach) return Sicht(anfang, static_cast<std::size_t>(ende - anfang));
  puffer = verbunden(teile, von, bis);
  return puffer;
}

std::vector<Sicht> alphanumerischeTeile(Sicht s) {
  std::vector<Sicht> r;
  auto g = zeichengrenzen(s);
  std::size_t anfang = Sicht::npos;
  // A cluster is judged by its first code point, so a letter keeps its combining marks and pieces
  // are cut only at cluster boundaries.
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    bool drin = istBuchstabeOderZahl(cpAn(s, g[i]));
    if (drin && anfang == Sicht::npos) anfang = g[i];
    if (!drin && anfang != Sicht::npos) {
      r.push_back(s.substr(anfang, g[i] - anfang));
      anfang = Sicht::npos;
    }
  }
  if (anfang != Sicht::npos) r.push_back(s.substr(anfang));
  return r;
}

bool endetMitZiffer(Sicht s) {
  for (std::size_t e = s.size(); e > 0;) {
    e = cpVor(s, e);
    char32_t c = cpAn(s, e);
    if (!istLeerraum(c)) return istZiffer(c);
  }
  return false;
}

std::string klein(Sicht s) {
  if (!istAscii(s)) return model::text::klein(s);
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return r;
}

std::string gross(Sicht s) {
  if (!istAscii(s)) return model::text::gross(s);
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return r;
}

// A single code point is answered from the table. A longer cluster needs both comparisons: "1"
// with a combining mark survives upper-casing too, but lower-casing leaves it alone as well, so it
// is not upper case.
bool istGrossbuchstabe(Sicht zeichen) {
  if (zeichen.empty()) return false;
  std::size_t w;
  char32_t c = cpAn(zeichen, 0, w);
  if (w == zeichen.size())
    return c < 0x80 ? (c >= 'A' && c <= 'Z') : (unicode::merkmale(c) & unicode::mGross) != 0;
  return gross(zeichen) == zeichen && klein(zeichen) != zeichen;
}

bool ohneKleinbuchstaben(Sicht s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b >= 'a' && b <= 'z') return false;
      ++i;
      continue;
    }
    if (unicode::merkmale(cpAn(s, i, i)) & unicode::mAendertGross) return false;
  }
  return true;
}

bool ohneFall(Sicht s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (istAsciiBuchstabe(b)) return false;
      ++i;
      continue;
    }
    if (unicode::merkmale(cpAn(s, i, i)) & unicode::mAendertFall) return false;
  }
  return true;
}

// Decomposition splits "é" into "e" and U+0301, and the mark is dropped. Composing again matters
// for what was split but not dropped, such as Hangul syllables. ICU calls do nothing once fehler
// holds a failure, so one check after the last call covers both normalizations.
std::string ohneDiakritika(Sicht s) {
  if (istAscii(s)) return std::string(s);
  UErrorCode fehler = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(fehler);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(fehler);
  if (U_FAILURE(fehler)) return model::text::ohneDiakritika(s);
  icu::UnicodeString zerlegt = nfd->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size()))), fehler);
  icu::UnicodeString ohne;
  for (int32_t i = 0; i < zerlegt.length(); i = zerlegt.moveIndex32(i, 1)) {
    UChar32 c = zerlegt.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) ohne.append(c);
  }
  icu::UnicodeString r = nfc->normalize(ohne, fehler);
  if (U_FAILURE(fehler)) return model::text::ohneDiakritika(s);
  std::string aus;
  r.toUTF8String(aus);
  return aus;
}

// ---- Paths -----------------------------------------------------------------------------------------------

void komponenten(Sicht pfad, std::vector<Sicht>& ziel) {
  ziel.clear();
  for (std::size_t anfang = 0; anfang <= pfad.size();) {
    std::size_t ende = pfad.find('/', anfang);
    if (ende == Sicht::npos) ende = pfad.size();
    if (ende > anfang) ziel.push_back(pfad.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
}

std::vector<Sicht> komponenten(Sicht pfad) {
  std::vector<Sicht> r;
  komponenten(pfad, r);
  return r;
}

// Expects a single component, not a path: "a.b.mkv" becomes "a.b", but "a.b/c" would become "a". A
// name whose only dot comes first becomes empty.
Sicht ohneEndung(Sicht name) {
  std::size_t punkt = name.rfind('.');
  return punkt == Sicht::npos ? name : name.substr(0, punkt);
}

// ---- Word tables -----------------------------------------------------------------------------------------

namespace {

// Upper-case ASCII letters of eight bytes below 0x80 made lower-case at once.
std::uint64_t kleinAcht(std::uint64_t x) {
  // Each byte is tested in its own lane by whether an addition sets its top bit. "A" (0x41) + 0x3F
  // = 0x80 sets it and 0x41 + 0x25 = 0x66 does not, so 0x80 >> 2 = 0x20 is put in, giving "a". "["
  // (0x5B) + 0x25 = 0x80 is excluded. Bytes below 0x80 reach at most 0xBE, so nothing carries into
  // the next lane; zero padding stays zero.
  constexpr std::uint64_t eins = 0x0101010101010101ull;
  std::uint64_t abA = x + (0x80 - 'A') * eins;
  std::uint64_t nachZ = x + (0x80 - 'Z' - 1) * eins;
  return x | (((abA & ~nachZ) & (0x80 * eins)) >> 2);
}

}  // namespace

// The word must have at most 16 bytes, or the second copy would write past s.b. Unused bytes stay
// zero through the member initialisers, so equal words give equal keys.
Wortliste::Schluessel Wortliste::gepackt(Sicht wort) {
  Schluessel s;
  std::memcpy(&s.a, wort.data(), std::min<std::size_t>(wort.size(), 8));
  if (wort.size() > 8) std::memcpy(&s.b, wort.data() + 8, wort.size() - 8);
  return s;
}

std::size_t Wortliste::streuwert(const Schluessel& s, std::size_t laenge) {
  std::uint64_t h = (s.a ^ (s.b * 0x9E3779B97F4A7C15ull) ^ laenge) * 0xBF58476D1CE4E5B9ull;
  return static_cast<std::size_t>(h >> 32);
}

// Words must be given in lower case: they are stored as they are, while enthaeltKlein lower-cases
// what it looks up. Five words need 20 places and so get 32. The places left free are what ends
// the probing loops here and in enthaeltSchluessel.
Wortliste::Wortliste(std::initializer_list<Sicht> woerter) {
  // At most a quarter full, a power of two in size.
  std::size_t groesse = 16;
  while (groesse < 4 * woerter.size()) groesse *= 2;
  plaetze_.resize(groesse);
  for (Sicht w : woerter) {
    // Length 0 marks a free place and a key holds 16 bytes, so neither an empty nor a longer word
    // can be stored.
    if (w.empty() || w.size() > 16) throw std::logic_error("Wortliste: Wort zu lang");
    Schluessel s = gepackt(w);
    if (enthaeltSchluessel(s, w.size())) continue;
    std::size_t i = streuwert(s, w.size()) & (groesse - 1);
    while (plaetze_[i].laenge != 0) i = (i + 1) & (groesse - 1);
    plaetze_[i] = {s, w.size()};
  }
}

// Probes from the same start and in the same direction as the constructor, so a free place proves
// the word absent. The mask works as a remainder only because the table size is a power of two.
bool Wortliste::enthaeltSchluessel(const Schluessel& s, std::size_t laenge) const {
  std::size_t maske = plaetze_.size() - 1;
  for (std::size_t i = streuwert(s, laenge) & maske;; i = (i + 1) & maske) {
    const Platz& p = plaetze_[i];
    if (p.laenge == 0) return false;
    if (p.laenge == laenge && p.schluessel == s) return true;
  }
}

bool Wortliste::enthaelt(Sicht wort) const {
  if (wort.empty() || wort.size() > 16) return false;
  return enthaeltSchluessel(gepackt(wort), wort.size());
}

bool Wortliste::enthaeltKlein(Sicht wort) const {
  if (wort.empty()) return false;
  if (wort.size() <= 16 && istAscii(wort)) {
    Schluessel s = gepackt(wort);
    s.a = kleinAcht(s.a);
    s.b = kleinAcht(s.b);
    return enthaeltSchluessel(s, wort.size());
  }
  // A Kelvin sign takes three bytes and lower-cases to one.
  if (wort.size() > 3 * 16) return false;
  char puffer[16];
  std::size_t n = 0;
  for (std::size_t i = 0; i < wort.size();) {
    auto b = static_cast<unsigned char>(wort[i]);
    if (b < 0x80) {
      ++i;
    } else {
      // Only the Kelvin sign lower-cases to ASCII (the test suite checks this against ICU).
      if (cpAn(wort, i, i) != 0x212A) return false;
      // Stored as a capital like any other; kleinAcht lower-cases the whole buffer afterwards.
      b = 'K';
    }
    if (n == 16) return false;
    puffer[n++] = static_cast<char>(b);
  }
  // From here the length is n and not wort.size(): a Kelvin sign followed by "g" has four bytes
  // but is looked up as "kg" with length 2.
  Schluessel s = gepackt(Sicht(puffer, n));
  s.a = kleinAcht(s.a);
  s.b = kleinAcht(s.b);
  return enthaeltSchluessel(s, n);
}

}  // namespace mavo::erfassung::detail
