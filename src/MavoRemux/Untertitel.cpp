// Side-file decoding and parsing, Matroska text blocks, the WebVTT writer and the language rules on ICU.
#include "MavoRemux/Untertitel.hpp"

#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <array>
#include <cstring>

#include "MavoModel/Text.hpp"

namespace mavo::remux {

namespace {

using model::text::klein;

bool beginntMit(std::span<const std::uint8_t> b, std::initializer_list<std::uint8_t> p) {
  // The size test comes first, so std::equal cannot read past the end of a short input.
  return b.size() >= p.size() && std::equal(p.begin(), p.end(), b.begin());
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool gueltigesUtf8(std::span<const std::uint8_t> b) {
  std::size_t i = 0;
  while (i < b.size()) {
    const std::uint8_t c = b[i];
    std::size_t n;
    std::uint32_t cp;
    // n is the number of continuation bytes and cp starts with the payload bits of the lead byte.
    // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // cannot start a character, so these end in the last branch.
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // i + n is the index of the last byte needed; a sequence cut off by the end of the input is
    // invalid.
    if (i + n >= b.size()) return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // The lead byte alone does not rule out everything: E0 and F0 can still start overlong forms,
    // ED can lead to surrogates and F4 can pass U+10FFFF.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string lossyUtf8(std::span<const std::uint8_t> b) {
  return model::text::utf8(
      model::text::codepunkte(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
}

// UTF-16 after its mark; nothing for an odd length or an unpaired surrogate.
std::optional<std::string> utf16(std::span<const std::uint8_t> b, bool kleinEndig) {
  if (b.size() % 2 != 0) return std::nullopt;
  std::u32string cps;
  // Reads the two bytes at i as one unit, so i + 1 must be in range; the even length checked above
  // guarantees that for the loop. The bytes AC 20 give 0x20AC in little-endian order.
  auto einheit = [&](std::size_t i) -> std::uint32_t {
    return kleinEndig ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1]);
  };
  for (std::size_t i = 0; i < b.size(); i += 2) {
    std::uint32_t u = einheit(i);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate needs the two bytes after its own, the last of them at i + 3.
      if (i + 3 >= b.size()) return std::nullopt;
      std::uint32_t v = einheit(i + 2);
      if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
      // Both halves carry ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cps.push_back(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
      // Skips the low surrogate; the loop itself steps over the high one.
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return std::nullopt;
    } else {
      cps.push_back(u);
    }
  }
  return model::text::utf8(cps);
}

// Windows-1252; the five bytes the code page leaves undefined make it fail.
std::optional<std::string> windows1252(std::span<const std::uint8_t> b) {
  // Indexed by byte minus 0x80, so 0x80 gives U+20AC. A 0 marks an undefined byte. Bytes outside
  // 0x80 to 0x9F equal their code point and bypass the table.
  static constexpr std::array<char32_t, 32> oben{
      0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string r;
  for (std::uint8_t c : b) {
    char32_t cp = c;
    if (c >= 0x80 && c < 0xA0) {
      cp = oben[c - 0x80];
      if (cp == 0) return std::nullopt;
    }
    model::text::haengeAn(r, cp);
  }
  return r;
}

// Pieces between every LF (empty ones kept).
std::vector<std::string_view> zeilenVon(std::string_view s) {
  // Empty input gives one empty piece, and a final LF gives an empty last one. The views point
  // into the caller's text, which must outlive them.
  std::vector<std::string_view> r;
  std::size_t i = 0;
  while (true) {
    auto e = s.find('\n', i);
    if (e == std::string_view::npos) {
      r.push_back(s.substr(i));
      return r;
    }
    r.push_back(s.substr(i, e - i));
    i = e + 1;
  }
}

std::string ersetzt(std::string s, std::string_view alt, std::string_view neu) {
  // The search resumes behind the inserted text, so a replacement is never itself replaced. alt
  // must not be empty, as it would match everywhere and the loop would not end.
  for (std::size_t p = 0; (p = s.find(alt, p)) != std::string::npos; p += neu.size())
    s.replace(p, alt.size(), neu);
  return s;
}

bool nurZiffern(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads decimal digits only, after at most one "+" where allowed. Empty input, a lone "+" and a
// value beyond 64 bits all give nothing instead of a wrapped number.
std::optional<std::uint64_t> zahl(std::string_view s, bool plusErlaubt) {
  if (plusErlaubt && !s.empty() && s.front() == '+') s.remove_prefix(1);
  if (!nurZiffern(s)) return std::nullopt;
  std::uint64_t w = 0;
  for (char c : s)
    if (__builtin_mul_overflow(w, 10u, &w) || __builtin_add_overflow(w, static_cast<unsigned>(c - '0'), &w))
      return std::nullopt;
  return w;
}

// ISO 639-1 codes ICU knows, and its ISO 639-2/T forms pointing back at them.
struct Sprachcodes {
  std::set<std::string> zwei;
  std::map<std::string, std::string> dreiZuZwei;
};

const Sprachcodes& sprachcodes() {
  // Built once, on first use; the language makes the initialisation of a local static thread-safe.
  // ICU's list ends with a null pointer, which stops the loop.
  static const Sprachcodes c = [] {
    Sprachcodes r;
    for (const char* const* l = uloc_getISOLanguages(); *l; ++l) {
      std::string code = *l;
      // ICU's list also holds three-letter codes for languages without a two-letter one; these
      // have nothing to map to.
      if (code.size() != 2) continue;
      r.zwei.insert(code);
      std::string drei = uloc_getISO3Language(code.c_str());
      // emplace keeps the first entry if two codes share a three-letter form.
      if (drei.size() == 3) r.dreiZuZwei.emplace(drei, code);
    }
    return r;
  }();
  return c;
}

// The two-letter form from ICU's data; callers fall back to the fixed table of dreiZuZwei().
std::optional<std::string> zweiBuchstaben(const std::string& code) {
  // The lookup is exact, so code must already be in lower case. "deu" gives "de", but "ger" gives
  // nothing because ICU supplies only the 639-2/T form.
  const auto& c = sprachcodes();
  if (code.size() == 2) {
    if (c.zwei.count(code)) return code;
    return std::nullopt;
  }
  if (auto it = c.dreiZuZwei.find(code); it != c.dreiZuZwei.end()) return it->second;
  return std::nullopt;
}

}  // namespace

const std::set<std::string>& Untertitel::endungen() {
  // Lower case and without the dot; zeilen() has a branch for each of these.
  static const std::set<std::string> s{"srt", "ass", "ssa", "vtt"};
  return s;
}

const std::set<std::string>& Untertitel::matroskaCodecs() {
  static const std::set<std::string> s{"S_TEXT/UTF8", "S_TEXT/ASCII", "S_TEXT/ASS", "S_TEXT/SSA",
                                       "S_TEXT/WEBVTT"};
  return s;
}

const std::map<std::string, std::string>& Untertitel::dreiZuZwei() {
  // Lists both forms where a language has two, such as "ger" and "deu". Entries like "ger" matter
  // most, since the map built from ICU does not contain them.
  static const std::map<std::string, std::string> t{
      {"ger", "de"}, {"deu", "de"}, {"eng", "en"}, {"fre", "fr"}, {"fra", "fr"}, {"spa", "es"},
      {"ita", "it"}, {"dut", "nl"}, {"nld", "nl"}, {"por", "pt"}, {"rus", "ru"}, {"jpn", "ja"},
      {"chi", "zh"}, {"zho", "zh"}, {"kor", "ko"}, {"swe", "sv"}, {"dan", "da"}, {"nor", "no"},
      {"fin", "fi"}, {"pol", "pl"}, {"cze", "cs"}, {"ces", "cs"}, {"gre", "el"}, {"ell", "el"},
      {"tur", "tr"}, {"hun", "hu"}, {"heb", "he"}, {"ara", "ar"}, {"rum", "ro"}, {"ron", "ro"},
      {"cat", "ca"}, {"ukr", "uk"}, {"vie", "vi"}, {"tha", "th"}, {"ind", "id"}, {"hrv", "hr"},
      {"srp", "sr"}, {"slv", "sl"}, {"slo", "sk"}, {"slk", "sk"}, {"bul", "bg"}, {"lit", "lt"},
      {"lav", "lv"}, {"est", "et"}, {"ice", "is"}, {"isl", "is"}, {"hin", "hi"}, {"may", "ms"},
      {"msa", "ms"}};
  return t;
}

// Decodes by trying the most telling sign first: a byte order mark, then strict UTF-8, then
// Windows-1252. The order matters because almost any bytes pass as Windows-1252, so UTF-8 must be
// tested before it. A lone FC fails as UTF-8 and becomes U+00FC. Broken UTF-16 after a mark gives
// an empty text and does not fall through to the later attempts.
std::string Untertitel::text(std::span<const std::uint8_t> b) {
  if (beginntMit(b, {0xEF, 0xBB, 0xBF})) return lossyUtf8(b.subspan(3));
  if (beginntMit(b, {0xFF, 0xFE})) return utf16(b.subspan(2), true).value_or("");
  if (beginntMit(b, {0xFE, 0xFF})) return utf16(b.subspan(2), false).value_or("");
  if (gueltigesUtf8(b)) return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  if (auto w = windows1252(b)) return *w;
  return lossyUtf8(b);
}

// The extension decides the parser, whatever its case; an unknown one gives an empty list.
std::vector<Untertitel::Zeile> Untertitel::zeilen(std::span<const std::uint8_t> aus,
                                                  std::string_view endung) {
  const std::string e = klein(endung);
  if (e == "srt") return ausSRT(text(aus));
  if (e == "ass" || e == "ssa") return ausASS(text(aus));
  if (e == "vtt") return ausVTT(text(aus));
  return {};
}

std::vector<Untertitel::Zeile> Untertitel::ausSRT(std::string_view eingabe) {
  // CR LF must be replaced before the lone CR. In the other order it would become two LFs, a blank
  // line that tears a cue apart.
  const std::string t = ersetzt(ersetzt(std::string(eingabe), "\r\n", "\n"), "\r", "\n");
  std::vector<Zeile> r;
  std::size_t i = 0;
  while (i <= t.size()) {
    // A blank line ends a block. With three or more LFs in a row, the next block starts with empty
    // lines, which are dropped below.
    auto e = t.find("\n\n", i);
    if (e == std::string::npos) e = t.size();
    std::vector<std::string_view> zeilen;
    for (auto z : zeilenVon(std::string_view(t).substr(i, e - i)))
      if (!z.empty()) zeilen.push_back(z);
    // For the last block e is t.size(), so i passes the end and the loop stops.
    i = e + 2;
    // Lines before the first one with an arrow, such as the running number, are ignored. A block
    // without an arrow is no cue and is skipped.
    std::size_t k = 0;
    while (k < zeilen.size() && zeilen[k].find("-->") == std::string_view::npos) ++k;
    if (k == zeilen.size()) continue;
    const auto zeitzeile = zeilen[k];
    const auto pfeil = zeitzeile.find("-->");
    // With a second arrow on the line it is unclear what the end time is, so the block is skipped.
    if (zeitzeile.find("-->", pfeil + 3) != std::string_view::npos) continue;
    auto von = zeitwert(zeitzeile.substr(0, pfeil));
    // zeitwert() stops at the first space after the time, so WebVTT cue settings behind the end
    // time do no harm.
    auto bis = zeitwert(zeitzeile.substr(pfeil + 3));
    if (!von || !bis) continue;
    std::string text;
    // Lines are cleaned one at a time and rejoined with LF. A cue with no text lines is kept with
    // an empty text.
    for (std::size_t n = k + 1; n < zeilen.size(); ++n) {
      if (n > k + 1) text.push_back('\n');
      text.append(aufgeraeumt(zeilen[n]));
    }
    r.push_back(Zeile{*von, *bis, std::move(text), std::nullopt});
  }
  return r;
}

std::vector<Untertitel::Zeile> Untertitel::ausVTT(std::string_view text) {
  // The SRT reader copes with WebVTT because it skips cue identifiers like running numbers and
  // zeitwert() accepts times without hours. The file header has no arrow line, so it is already
  // dropped there.
  auto r = ausSRT(text);
  std::erase_if(r, [](const Zeile& z) { return z.text.starts_with("WEBVTT"); });
  return r;
}

std::vector<Untertitel::Zeile> Untertitel::ausASS(std::string_view text) {
  return model::ASSWebVTT::zeilen(text);
}

namespace {
// The dialogue text of a Matroska ASS block: everything after the eighth comma, or the whole block.
std::string_view dialogtext(std::string_view block) {
  // Matroska puts eight fields before the text, so only the first eight commas separate.
  // "0,0,Default,,0,0,0,,Hallo, Welt" gives "Hallo, Welt" with its own comma intact. The result is
  // a view into block.
  std::size_t p = 0;
  for (int n = 0; n < 8; ++n) {
    auto k = block.find(',', p);
    if (k == std::string_view::npos) return block;
    p = k + 1;
  }
  return block.substr(p);
}
}  // namespace

std::string Untertitel::ausMatroskaASS(std::string_view block) {
  return assText(dialogtext(block));
}

model::ASSWebVTT::Gelesen Untertitel::ausMatroskaASS(std::string_view block, std::optional<double> hoehe,
                                                     std::optional<double> breite) {
  // The block names its style but does not hold its definition, and dialogtext() cuts the name
  // off, so a fixed Stil is passed in its place.
  return model::ASSWebVTT::auswerten(dialogtext(block), model::ASSWebVTT::Stil{2, std::nullopt}, hoehe,
                                     breite);
}

// Reduces ASS dialogue to plain lines: "{\i1}Hallo\N{\i0}Welt" gives "Hallo" and "Welt" on two
// lines.
std::string Untertitel::assText(std::string_view eingabe) {
  std::string ohneBloecke;
  // Braces are not counted: the first "}" ends a block however many "{" came before. An unclosed
  // "{" drops the rest of the text, and a stray "}" is left out.
  bool ueberspringen = false;
  for (char c : eingabe) {
    if (c == '{') {
      ueberspringen = true;
    } else if (c == '}') {
      ueberspringen = false;
    } else if (!ueberspringen) {
      ohneBloecke.push_back(c);
    }
  }
  // These are the two-character sequences of backslash and letter, not control characters. They
  // are replaced before the split below, so each resulting line is cleaned separately.
  auto t = ersetzt(ersetzt(ersetzt(std::move(ohneBloecke), "\\N", "\n"), "\\n", "\n"), "\\h", " ");
  std::string r;
  bool erste = true;
  for (auto z : zeilenVon(t)) {
    if (!erste) r.push_back('\n');
    erste = false;
    r.append(aufgeraeumt(z));
  }
  return model::text::getrimmt(r);
}

std::string Untertitel::aufgeraeumt(std::string_view zeile) {
  // The shared cleaner also escapes a lone "<", ">" and "&", so no line can break the cue it lands in.
  return model::ASSWebVTT::geschuetzt(zeile);
}

// Reads minutes and seconds, with optional hours and fraction, as nanoseconds. "00:01:02,5" gives
// 62 seconds and 500 milliseconds, so 62500000000. Minutes and seconds may exceed 59: "90:00" is
// 5400 seconds.
std::optional<std::uint64_t> Untertitel::zeitwert(std::string_view eingabe) {
  std::size_t a = 0, e = eingabe.size();
  while (a < e && (eingabe[a] == ' ' || eingabe[a] == '\t')) ++a;
  while (e > a && (eingabe[e - 1] == ' ' || eingabe[e - 1] == '\t')) --e;
  std::string t(eingabe.substr(a, e - a));
  for (auto& c : t)
    if (c == ',') c = '.';
  // Has to follow the trimming, because a leading space would otherwise leave nothing.
  t = t.substr(0, t.find(' '));

  // The parts are views into t, which must not change from here on. Empty parts are left out, so
  // ":01:02" reads as one minute and two seconds.
  std::vector<std::string_view> teile;
  std::string_view rest = t;
  while (true) {
    auto k = rest.find(':');
    auto stueck = rest.substr(0, k);
    if (!stueck.empty()) teile.push_back(stueck);
    if (k == std::string_view::npos) break;
    rest.remove_prefix(k + 1);
  }
  if (teile.size() < 2 || teile.size() > 3) return std::nullopt;

  const auto letzter = teile.back();
  const auto punkt = letzter.find('.');
  // Only the seconds may carry a "+". Without a point, punkt is npos and substr takes the whole
  // part.
  auto sekunden = zahl(letzter.substr(0, punkt), true);
  if (!sekunden) return std::nullopt;
  std::uint64_t millis = 0;
  if (punkt != std::string_view::npos) {
    auto nach = letzter.substr(punkt + 1);
    // Commas have become points by now, so a second separator of either kind ends the fraction.
    nach = nach.substr(0, nach.find('.'));
    std::string drei(nach.substr(0, 3));
    // Padding on the right makes the digits milliseconds: "5" becomes 500 and "05" becomes 050,
    // while "1234" was already cut to 123. A fraction that is not all digits counts as 0.
    drei.resize(3, '0');
    millis = zahl(drei, false).value_or(0);
  }
  auto minuten = zahl(teile[teile.size() - 2], false);
  if (!minuten) return std::nullopt;
  // Unreadable hours count as 0, whereas unreadable minutes or seconds reject the whole time
  // stamp.
  std::uint64_t stunden = teile.size() == 3 ? zahl(teile[0], false).value_or(0) : 0;
  std::uint64_t s = 0, m = 0;
  // Beyond 64 bits of nanoseconds a time stamp does not read.
  if (__builtin_mul_overflow(stunden, 3600u, &s) || __builtin_mul_overflow(*minuten, 60u, &m) ||
      __builtin_add_overflow(s, m, &s) || __builtin_add_overflow(s, *sekunden, &s) ||
      __builtin_mul_overflow(s, 1000u, &s) || __builtin_add_overflow(s, millis, &s) ||
      __builtin_mul_overflow(s, 1000000u, &s))
    return std::nullopt;
  return s;
}

std::string Untertitel::zeit(std::uint64_t ns) {
  return model::ASSWebVTT::zeit(ns);
}

std::string Untertitel::webVTT(const std::vector<Zeile>& zeilen) {
  return model::ASSWebVTT::webVTT(zeilen, true);
}

std::string Untertitel::endung(std::string_view name) {
  auto p = name.rfind('.');
  // A dot in first place does not start an extension, so ".srt" has none. Otherwise the last dot
  // counts, and "a.de.srt" gives "srt".
  if (p == std::string_view::npos || p == 0) return {};
  return std::string(name.substr(p + 1));
}

std::string Untertitel::ohneEndung(std::string_view name) {
  auto p = name.rfind('.');
  if (p == std::string_view::npos) return std::string(name);
  // Unlike in endung(), a leading dot counts here too: ".srt" leaves an empty name.
  return std::string(name.substr(0, p));
}

// Returns the language word as it stands in the side file's name, only lower-cased, and whether
// the name marks forced subtitles. For "Film.mkv" and "Film.ger.forced.srt" the words are "ger"
// and "forced", so the result is "ger" and true; alpha2() would shorten the code.
std::pair<std::optional<std::string>, bool> Untertitel::sprache(std::string_view ausNebendatei,
                                                                std::string_view film) {
  const std::string neben = ohneEndung(ausNebendatei);
  const std::string filmBasis = ohneEndung(film);
  // If the side file does not start with the film's name, its whole base name is searched for
  // words.
  std::string rest = neben;
  const std::string nebenKlein = klein(neben), filmKlein = klein(filmBasis);
  if (nebenKlein.starts_with(filmKlein)) {
    // As many characters as the film's base name has (code points; lower-casing may change byte lengths).
    auto cps = model::text::codepunkte(neben);
    auto n = model::text::codepunkte(filmBasis).size();
    // substr throws for a start beyond the end, which min rules out should the two names differ in
    // length despite the matching prefix.
    rest = model::text::utf8(std::u32string_view(cps).substr(std::min(n, cps.size())));
  }
  std::vector<std::string> woerter;
  std::string wort;
  // The added dot closes the last word, which would otherwise never be stored.
  for (char c : rest + ".") {
    if (c == '.' || c == '_' || c == '-' || c == ' ') {
      if (!wort.empty()) woerter.push_back(klein(wort));
      wort.clear();
    } else {
      wort.push_back(c);
    }
  }
  bool erzwungen = false;
  // Needs its own pass: the loop below returns at the first language, and a "forced" may come
  // after it.
  for (const auto& w : woerter)
    if (w == "forced" || w == "erzwungen" || w == "forcado" || w == "forzado") erzwungen = true;
  for (const auto& w : woerter) {
    const auto laenge = model::text::codepunkte(w).size();
    if (laenge != 2 && laenge != 3) continue;
    // The first word known to ICU or to the fixed table wins. The table is needed for forms such
    // as "ger".
    if (zweiBuchstaben(w) || dreiZuZwei().count(w)) return {w, erzwungen};
  }
  return {std::nullopt, erzwungen};
}

// Drops a region, so "pt-BR" gives "pt", then shortens "deu" through ICU and "ger" through the
// fixed table. An unknown code comes back in lower case without its region.
std::string Untertitel::alpha2(std::string_view code) {
  std::string teil = klein(code);
  teil = teil.substr(0, teil.find('-'));
  // Two characters are returned without checking that such a language exists.
  if (model::text::codepunkte(teil).size() == 2) return teil;
  if (auto z = zweiBuchstaben(teil)) return *z;
  if (auto it = dreiZuZwei().find(teil); it != dreiZuZwei().end()) return it->second;
  return teil;
}

// Gives the language's name in ICU's default locale, so the wording depends on the system: "eng"
// is "Englisch" under a German one. If ICU has no name, the caller gets its own code back, not the
// shortened form.
std::optional<std::string> Untertitel::sprachname(const std::optional<std::string>& code) {
  if (!code || code->empty() || *code == "und") return std::nullopt;
  const std::string a = alpha2(*code);
  icu::UnicodeString name;
  icu::Locale(a.c_str()).getDisplayLanguage(icu::Locale::getDefault(), name);
  std::string r;
  name.toUTF8String(r);
  // ICU echoes the code when it has no name for it.
  if (r.empty() || r == a) return *code;
  return r;
}

}  // namespace mavo::remux
