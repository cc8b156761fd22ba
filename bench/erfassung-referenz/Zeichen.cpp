// ICU helpers of the file-name parser: texts, characters, regular expressions with per-thread matchers.
#include "Zeichen.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <atomic>

#include "MavoModel/Text.hpp"

namespace mavo::erfassung::referenz::detail {

// The length is narrowed to 32 bits, so a text must stay below 2 GiB. Invalid UTF-8 turns into
// U+FFFD instead of failing.
U uni(std::string_view s) {
  return U::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const U& u) {
  std::string r;
  u.toUTF8String(r);
  return r;
}

// ---- Regular expressions ---------------------------------------------------------------------------------

namespace {

// Gives each pattern its own index into the matcher stores of all threads. It is atomic because
// patterns are built on first use, which may happen on several threads at once.
std::atomic<std::size_t> naechsteMusternummer{0};

// Idle matchers of this thread, one slot per pattern.
struct Matcherablage {
  // An empty slot means that the matcher is lent out or was not yet made on this thread.
  std::vector<std::unique_ptr<icu::RegexMatcher>> frei;
};
thread_local Matcherablage ablage;

}  // namespace

// The number is used up even when compiling fails. The pattern then stays null, which Suche takes
// as nothing to match.
Muster::Muster(const char16_t* ausdruck, std::uint32_t flags) : nummer_(naechsteMusternummer++) {
  UErrorCode fehler = U_ZERO_ERROR;
  UParseError wo;
  pattern_.reset(icu::RegexPattern::compile(U(ausdruck), flags, wo, fehler));
  if (U_FAILURE(fehler)) pattern_.reset();
}

// Releasing the slot marks the matcher as lent, so a nested search of the same pattern finds the
// slot empty and makes its own.
Suche::Suche(const Muster& muster, const U& text) : muster_(muster) {
  if (!muster.pattern()) return;
  auto& frei = ablage.frei;
  if (muster.nummer() < frei.size() && frei[muster.nummer()]) {
    matcher_ = frei[muster.nummer()].release();
    // The matcher refers to the text instead of copying it. The reset drops the previous positions
    // and moves it from the old text, which may be gone by now, to the new one.
    matcher_->reset(text);
  } else {
    UErrorCode fehler = U_ZERO_ERROR;
    matcher_ = muster.pattern()->matcher(text, fehler);
    if (U_FAILURE(fehler)) {
      delete matcher_;
      matcher_ = nullptr;
    }
  }
}

// Puts the matcher back for the next search. If a nested search has already filled the slot, this
// one is deleted, so at most one idle matcher per pattern remains on a thread. The store grows on
// demand: pattern number 7 needs 8 slots.
Suche::~Suche() {
  if (!matcher_) return;
  auto& frei = ablage.frei;
  if (frei.size() <= muster_.nummer()) frei.resize(muster_.nummer() + 1);
  if (!frei[muster_.nummer()])
    frei[muster_.nummer()].reset(matcher_);
  else
    delete matcher_;
}

// Each call continues behind the previous match. ok_ guards the group accessors, which give -1 or
// an empty text after a failed search.
bool Suche::finde() {
  if (!matcher_) return false;
  UErrorCode fehler = U_ZERO_ERROR;
  ok_ = matcher_->find(fehler) && U_SUCCESS(fehler);
  return ok_;
}

// Starts afresh at ab, whatever was found before, and a following finde() goes on from there. An
// offset outside the text is an ICU error and so counts as no match.
bool Suche::findeAb(std::int32_t ab) {
  if (!matcher_) return false;
  UErrorCode fehler = U_ZERO_ERROR;
  ok_ = matcher_->find(ab, fehler) && U_SUCCESS(fehler);
  return ok_;
}

bool Suche::ganz() {
  if (!matcher_) return false;
  UErrorCode fehler = U_ZERO_ERROR;
  ok_ = matcher_->matches(fehler) && U_SUCCESS(fehler);
  return ok_;
}

std::int32_t Suche::anfang(int gruppe) const {
  if (!ok_) return -1;
  UErrorCode fehler = U_ZERO_ERROR;
  std::int32_t r = matcher_->start(gruppe, fehler);
  return U_SUCCESS(fehler) ? r : -1;
}

std::int32_t Suche::ende(int gruppe) const {
  if (!ok_) return -1;
  UErrorCode fehler = U_ZERO_ERROR;
  std::int32_t r = matcher_->end(gruppe, fehler);
  return U_SUCCESS(fehler) ? r : -1;
}

// An empty result can mean no match, a group that took no part, or a group that matched nothing;
// beteiligt() singles out the last case.
U Suche::gruppe(int gruppe) const {
  if (!ok_) return U();
  UErrorCode fehler = U_ZERO_ERROR;
  U r = matcher_->group(gruppe, fehler);
  return U_SUCCESS(fehler) ? r : U();
}

bool findet(const Muster& muster, const U& text) {
  Suche s(muster, text);
  return s.finde();
}

namespace {

// Expands "$1".."$9" of a replacement template.
void haengeVorlageAn(U& ziel, const U& vorlage, const Suche& s) {
  // Only one digit is read, so "$10" is group 1 followed by "0". A "$" without a digit from 1 to 9
  // behind it is copied as it stands.
  for (int32_t i = 0; i < vorlage.length(); ++i) {
    char16_t c = vorlage[i];
    if (c == u'$' && i + 1 < vorlage.length() && vorlage[i + 1] >= u'1' && vorlage[i + 1] <= u'9') {
      ziel.append(s.gruppe(vorlage[i + 1] - u'0'));
      ++i;
    } else {
      ziel.append(c);
    }
  }
}

// Copies the stretch before each match, then the filled template, then the tail. Replacing digit
// runs in "a1b22c" by "-" builds "a-", then "a-b-", and the tail makes it "a-b-c". bisher is the
// end of the last match in text, not in r.
U ersetze(const Muster& muster, const U& text, const U& vorlage, bool alle) {
  Suche s(muster, text);
  U r;
  int32_t bisher = 0;
  bool gefunden = false;
  while (s.finde()) {
    gefunden = true;
    r.append(text, bisher, s.anfang() - bisher);
    haengeVorlageAn(r, vorlage, s);
    bisher = s.ende();
    if (!alle) break;
  }
  if (!gefunden) return text;
  r.append(text, bisher, text.length() - bisher);
  return r;
}

}  // namespace

U ersetzeAlle(const Muster& muster, const U& text, const U& vorlage) {
  return ersetze(muster, text, vorlage, true);
}
U ersetzeErstes(const Muster& muster, const U& text, const U& vorlage) {
  return ersetze(muster, text, vorlage, false);
}

// ---- Characters ------------------------------------------------------------------------------------------

namespace {

// Below U+0300 every code unit is a character of its own, except CR LF.
bool einfach(const U& s, int32_t bis) {
  // A text without a readable buffer counts as simple.
  const char16_t* p = s.getBuffer();
  if (!p) return true;
  for (int32_t i = 0; i < bis; ++i)
    if (p[i] >= 0x300 || p[i] == u'\r') return false;
  // True lets the callers use UTF-16 offsets directly as character counts and skip the break
  // iterator.
  return true;
}

// Created on the thread's first use and then kept. A failed creation is kept as well, so the
// callers must handle null.
icu::BreakIterator* zeichenIterator() {
  // Break iterators are not thread-safe: one per thread.
  thread_local std::unique_ptr<icu::BreakIterator> it = [] {
    UErrorCode fehler = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> b(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), fehler));
    if (U_FAILURE(fehler)) b.reset();
    return b;
  }();
  return it.get();
}

}  // namespace

// The result always starts at 0 and ends at the length, so it has one entry more than there are
// characters; an empty text gives just 0. For "e", U+0301, "x" it is 0, 2, 3.
std::vector<std::int32_t> zeichengrenzen(const U& s) {
  std::vector<std::int32_t> r;
  if (einfach(s, s.length())) {
    r.reserve(static_cast<std::size_t>(s.length()) + 1);
    for (int32_t i = 0; i <= s.length(); ++i) r.push_back(i);
    return r;
  }
  auto* it = zeichenIterator();
  if (!it) {
    // Without a break iterator, code points are the next best thing.
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) r.push_back(i);
    r.push_back(s.length());
    return r;
  }
  it->setText(s);
  for (int32_t g = it->first(); g != icu::BreakIterator::DONE; g = it->next()) r.push_back(g);
  // The iterator lives as long as the thread, so it must not go on referring to the caller's text.
  it->setText(U());
  if (r.empty() || r.back() != s.length()) r.push_back(s.length());
  return r;
}

std::int64_t zeichenAnzahl(const U& s) {
  if (einfach(s, s.length())) return s.length();
  return static_cast<std::int64_t>(zeichengrenzen(s).size()) - 1;
}

// An offset inside a character counts the character already begun: in "e", U+0301, "x" the offsets
// 1 and 2 both give 1. Offsets outside the text are clamped.
std::int64_t zeichenVor(const U& s, std::int32_t offset) {
  if (offset <= 0) return 0;
  if (offset > s.length()) offset = s.length();
  if (einfach(s, offset)) return offset;
  return zeichenAnzahl(U(s, 0, offset));
}

// Cuts only at character boundaries, so an accent stays with its letter: one character of "e",
// U+0301, "x" is two units long. An n of zero or less gives an empty text, a large n the whole
// one.
U ersteZeichen(const U& s, std::int64_t n) {
  if (n <= 0) return U();
  if (einfach(s, s.length())) return n >= s.length() ? s : U(s, 0, static_cast<int32_t>(n));
  auto g = zeichengrenzen(s);
  if (n >= static_cast<std::int64_t>(g.size()) - 1) return s;
  return U(s, 0, g[static_cast<std::size_t>(n)]);
}

bool istBuchstabe(UChar32 c) {
  return U_GET_GC_MASK(c) & U_GC_L_MASK;
}
// Wider than hatZiffer(): characters such as "½" or "Ⅳ" count here but are no decimal digits.
bool istZahlzeichen(UChar32 c) {
  return u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool istBuchstabeOderZahl(UChar32 c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return istBuchstabe(c) || istZahlzeichen(c);
}

bool istGrossbuchstabe(const U& zeichen) {
  if (zeichen.isEmpty()) return false;
  if (zeichen.countChar32() == 1) return u_isUUppercase(zeichen.char32At(0));
  // For several code points, such as "E" with U+0301. The second comparison keeps out caseless
  // text, which upper-casing leaves unchanged as well.
  return gross(zeichen) == zeichen && klein(zeichen) != zeichen;
}

// Line breaks are not included, unlike in istRegexLeerraum(); the no-break space U+00A0 is.
bool istLeerzeichen(UChar32 c) {
  return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}
bool istRegexLeerraum(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(c);
}

bool hatZiffer(const U& s) {
  for (int32_t i = 0; i < s.length(); ++i) {
    char16_t c = s[i];
    // ASCII is decided without ICU. For a surrogate the whole code point is read, so digits beyond
    // U+FFFF are found too.
    if (c < 0x80 ? (c >= u'0' && c <= u'9') : u_isdigit(s.char32At(i))) return true;
  }
  return false;
}

// ---- Texts -----------------------------------------------------------------------------------------------

U getrimmt(const U& s) {
  int32_t a = 0, e = s.length();
  while (a < e && istLeerzeichen(s.char32At(a))) a = s.moveIndex32(a, 1);
  while (e > a) {
    // Steps back by whole code points, so a surrogate pair at the end is not split.
    int32_t v = s.moveIndex32(e, -1);
    if (!istLeerzeichen(s.char32At(v))) break;
    e = v;
  }
  return U(s, a, e - a);
}

// Compares single UTF-16 units, so menge can name only characters up to U+FFFF.
U getrimmt(const U& s, std::u16string_view menge) {
  int32_t a = 0, e = s.length();
  while (a < e && menge.find(s[a]) != std::u16string_view::npos) ++a;
  while (e > a && menge.find(s[e - 1]) != std::u16string_view::npos) --e;
  return U(s, a, e - a);
}

std::vector<U> woerter(const U& s) {
  std::vector<U> r;
  int32_t anfang = 0;
  // Runs one step past the end so that the last word is closed like the others; the length test
  // comes first and keeps s[i] within the text. A tab does not separate words.
  for (int32_t i = 0; i <= s.length(); ++i) {
    if (i == s.length() || s[i] == u' ') {
      if (i > anfang) r.emplace_back(s, anfang, i - anfang);
      anfang = i + 1;
    }
  }
  return r;
}

// Joins the half-open range from von to bis: "a", "b", "c" with 0 and 2 give "a b". A bis beyond
// the end is cut to the size.
U verbunden(const std::vector<U>& teile, std::size_t von, std::size_t bis) {
  U r;
  for (std::size_t i = von; i < bis && i < teile.size(); ++i) {
    if (i > von) r.append(u' ');
    r.append(teile[i]);
  }
  return r;
}

U verbundenMit(const std::vector<U>& teile, char16_t trenner) {
  U r;
  for (std::size_t i = 0; i < teile.size(); ++i) {
    if (i > 0) r.append(trenner);
    r.append(teile[i]);
  }
  return r;
}

std::vector<U> alphanumerischeTeile(const U& s) {
  std::vector<U> r;
  auto g = zeichengrenzen(s);
  int32_t anfang = -1;
  for (std::size_t i = 0; i + 1 < g.size(); ++i) {
    // A character is judged by its first code point, so a letter keeps its combining marks.
    // "S.W.A.T. 2" gives S, W, A, T and 2.
    bool drin = istBuchstabeOderZahl(s.char32At(g[i]));
    if (drin && anfang < 0) anfang = g[i];
    if (!drin && anfang >= 0) {
      r.emplace_back(s, anfang, g[i] - anfang);
      anfang = -1;
    }
  }
  if (anfang >= 0) r.emplace_back(s, anfang, s.length() - anfang);
  return r;
}

// Digits outside ASCII, which \d in the patterns accepts, are refused here, and so is an empty
// text. What remains is left to the model's ganzzahl().
std::optional<std::int64_t> wandle(const U& s) {
  if (s.isEmpty()) return std::nullopt;
  std::string a;
  for (int32_t i = 0; i < s.length(); ++i) {
    char16_t c = s[i];
    if (c >= 0x80) return std::nullopt;
    a.push_back(static_cast<char>(c));
  }
  return model::text::ganzzahl(a);
}

namespace {
bool ascii(const U& s) {
  for (int32_t i = 0; i < s.length(); ++i)
    if (s[i] >= 0x80) return false;
  return true;
}
}  // namespace

// Plain ASCII is shifted by 32 without ICU. Other texts use the root locale, so the result does
// not depend on the system's language, as it would for the Turkish i.
U klein(const U& s) {
  U r(s);
  if (ascii(s)) {
    for (int32_t i = 0; i < r.length(); ++i)
      if (r[i] >= u'A' && r[i] <= u'Z') r.setCharAt(i, static_cast<char16_t>(r[i] + 32));
    return r;
  }
  return r.toLower(icu::Locale::getRoot());
}

// The result can be longer than the input, as "ß" becomes "SS", so offsets into one text do not
// hold for the other.
U gross(const U& s) {
  U r(s);
  if (ascii(s)) {
    for (int32_t i = 0; i < r.length(); ++i)
      if (r[i] >= u'a' && r[i] <= u'z') r.setCharAt(i, static_cast<char16_t>(r[i] - 32));
    return r;
  }
  return r.toUpper(icu::Locale::getRoot());
}

U ohneDiakritika(const U& s) {
  if (ascii(s)) return s;
  // The same as the model's folding (decompose, drop non-spacing marks, compose), without a transliterator.
  UErrorCode fehler = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(fehler);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(fehler);
  if (U_FAILURE(fehler)) return uni(model::text::ohneDiakritika(utf8(s)));
  // ICU calls do nothing once the error code is set, so the single check at the end covers both
  // normalizations.
  U zerlegt = nfd->normalize(s, fehler);
  U ohne;
  for (int32_t i = 0; i < zerlegt.length(); i = zerlegt.moveIndex32(i, 1)) {
    UChar32 c = zerlegt.char32At(i);
    // "é" decomposes to "e" and U+0301 and loses the mark. "ø" has no decomposition and stays.
    if (u_charType(c) != U_NON_SPACING_MARK) ohne.append(c);
  }
  U r = nfc->normalize(ohne, fehler);
  return U_FAILURE(fehler) ? uni(model::text::ohneDiakritika(utf8(s))) : r;
}

bool beginntMit(const U& s, const U& anfang) {
  return s.startsWith(anfang);
}
bool enthaelt(const U& s, char16_t c) {
  return s.indexOf(c) >= 0;
}

U ersetzeText(const U& s, const U& alt, const U& neu) {
  // An empty alt would be found at every position without moving forward, so the loop must not see
  // it.
  if (alt.isEmpty() || s.indexOf(alt) < 0) return s;
  U r;
  int32_t bisher = 0;
  // Searches s and not the result, so a neu that contains alt is not replaced again. Matches do
  // not overlap: "aa" by "b" turns "aaa" into "ba".
  for (int32_t i = s.indexOf(alt); i >= 0; i = s.indexOf(alt, bisher)) {
    r.append(s, bisher, i - bisher);
    r.append(neu);
    bisher = i + alt.length();
  }
  r.append(s, bisher, s.length() - bisher);
  return r;
}

// ---- Paths -----------------------------------------------------------------------------------------------

std::vector<U> komponenten(const U& pfad) {
  // "/Serien//Dark/" gives "Serien" and "Dark". Only "/" separates; a backslash stays part of the
  // name.
  std::vector<U> r;
  int32_t anfang = 0;
  for (int32_t i = 0; i <= pfad.length(); ++i) {
    if (i == pfad.length() || pfad[i] == u'/') {
      if (i > anfang) r.emplace_back(pfad, anfang, i - anfang);
      anfang = i + 1;
    }
  }
  return r;
}

// Meant for file names: a folder "Mr. Robot" would shrink to "Mr", which is why
// pfadteileBerechnet() applies it to the last component only. "a.b.mkv" gives "a.b", and ".nfo"
// gives an empty text.
U ohneEndung(const U& name) {
  int32_t punkt = name.lastIndexOf(u'.');
  return punkt < 0 ? name : U(name, 0, punkt);
}

}  // namespace mavo::erfassung::referenz::detail
