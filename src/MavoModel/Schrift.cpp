// Script detection by code-point ranges, letters found by grapheme walk and the Unicode Alphabetic property.
#include "MavoModel/Schrift.hpp"

#include <unicode/uchar.h>

#include <array>
#include <string>

#include "MavoModel/Text.hpp"

namespace mavo::model {

namespace {

// Judges which script a character belongs to and whether a text fits a language. schrift looks up
// a character's first code point in the range table, and schriften maps a language code to its
// scripts. passt joins the two: it counts the letters of each script in the text and asks whether
// the leading one belongs to the language.
struct Bereich {
  char32_t von;
  char32_t bis;
  Schrift schrift;
};

// Tested in order; the first hit decides. Only the ASCII letters of the first block count as Latin.
constexpr std::array<Bereich, 20> bereiche{{
    {0x0041, 0x005A, Schrift::lateinisch}, {0x0061, 0x007A, Schrift::lateinisch},
    {0x00C0, 0x024F, Schrift::lateinisch}, {0x1E00, 0x1EFF, Schrift::lateinisch},
    {0x0370, 0x03FF, Schrift::griechisch}, {0x1F00, 0x1FFF, Schrift::griechisch},
    {0x0400, 0x052F, Schrift::kyrillisch}, {0x0590, 0x05FF, Schrift::hebraeisch},
    {0x0600, 0x06FF, Schrift::arabisch},   {0x0750, 0x077F, Schrift::arabisch},
    {0x0900, 0x097F, Schrift::devanagari}, {0x0A80, 0x0AFF, Schrift::gujarati},
    {0x0E00, 0x0E7F, Schrift::thai},       {0x1000, 0x109F, Schrift::birmanisch},
    {0x1100, 0x11FF, Schrift::hangul},     {0xAC00, 0xD7AF, Schrift::hangul},
    {0x3040, 0x30FF, Schrift::kana},       {0x3400, 0x4DBF, Schrift::han},
    {0x4E00, 0x9FFF, Schrift::han},        {0xF900, 0xFAFF, Schrift::han},
}};

// Four bytes hold the longest UTF-8 code point, so a long cluster need not be decoded whole. The
// fallback value lies above every range in the table and therefore ends as unbekannt.
char32_t ersterCodepunkt(std::string_view zeichen) {
  auto cp = text::codepunkte(zeichen.substr(0, 4));
  return cp.empty() ? char32_t(0xFFFFFFFF) : cp.front();
}

}  // namespace

Schrift schrift(std::string_view zeichen) {
  if (zeichen.empty()) return Schrift::unbekannt;
  char32_t c = ersterCodepunkt(zeichen);
  for (const auto& b : bereiche)
    if (c >= b.von && c <= b.bis) return b.schrift;
  return Schrift::unbekannt;
}

// Only the language part of the code counts: "sr-Latn" gives Cyrillic, and passt still accepts
// Latin text for it by its own rule. "zh_TW" stays in one piece, matches no list and gives Latin.
std::set<Schrift> schriften(std::string_view fuer) {
  // The first non-empty piece between hyphens; an underscore does not separate.
  std::string_view erstes;
  std::size_t i = 0;
  while (i < fuer.size()) {
    std::size_t e = fuer.find('-', i);
    if (e == std::string_view::npos) e = fuer.size();
    if (e > i) {
      erstes = fuer.substr(i, e - i);
      break;
    }
    // Steps over an empty piece: for "-ru" the first hyphen is at 0, so the search goes on at 1
    // and finds "ru". A code made only of hyphens leaves erstes empty and ends as Latin.
    i = e + 1;
  }
  const std::string s = text::klein(erstes);
  auto ist = [&](std::initializer_list<std::string_view> l) {
    for (auto x : l)
      if (s == x) return true;
    return false;
  };
  if (ist({"ru", "uk", "bg", "sr", "mk", "be"})) return {Schrift::kyrillisch};
  if (ist({"el"})) return {Schrift::griechisch};
  if (ist({"he", "yi"})) return {Schrift::hebraeisch};
  if (ist({"ar", "fa", "ur"})) return {Schrift::arabisch};
  if (ist({"hi", "mr", "ne"})) return {Schrift::devanagari};
  if (ist({"gu"})) return {Schrift::gujarati};
  if (ist({"th"})) return {Schrift::thai};
  if (ist({"my"})) return {Schrift::birmanisch};
  // Han is shared by Korean, Japanese and Chinese, so a text mostly in Han passes for each of
  // them.
  if (ist({"ko"})) return {Schrift::hangul, Schrift::han};
  if (ist({"ja"})) return {Schrift::kana, Schrift::han};
  if (ist({"zh"})) return {Schrift::han};
  return {Schrift::lateinisch};
}

bool passt(std::string_view text, std::string_view zu) {
  // One counter for each case of Schrift, indexed by its value. A new case needs a larger array
  // here, or the count below writes past its end.
  std::array<std::size_t, 13> anzahl{};
  bool gezaehlt = false;
  for (auto z : text::zeichen(text)) {
    // Digits, punctuation and spaces have no vote, so a line such as "1984: ..." is not judged by
    // them.
    if (!u_hasBinaryProperty(static_cast<UChar32>(ersterCodepunkt(z)), UCHAR_ALPHABETIC)) continue;
    Schrift s = schrift(z);
    // Letters outside the table are skipped as well, which keeps the counter of unbekannt at zero
    // and stops it from becoming the dominant script.
    if (s == Schrift::unbekannt) continue;
    ++anzahl[static_cast<std::size_t>(s)];
    gezaehlt = true;
  }
  // Without a counted letter nothing speaks against the language.
  if (!gezaehlt) return true;
  // On a tie the script earlier in declaration order wins (Latin first).
  std::size_t best = 0;
  for (std::size_t i = 1; i < anzahl.size(); ++i)
    if (anzahl[i] > anzahl[best]) best = i;
  auto dominant = static_cast<Schrift>(best);
  // Latin text passes for every language, so "Privet" is accepted for "ru". "Привет мир" has nine
  // Cyrillic letters and fails for "de", whose only script here is Latin.
  if (dominant == Schrift::lateinisch) return true;
  return schriften(zu).contains(dominant);
}

}  // namespace mavo::model
