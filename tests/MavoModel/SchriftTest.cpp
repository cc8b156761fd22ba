// Script detection: single characters, the scripts of a language, and whether a text fits a language.
#include <gtest/gtest.h>

#include "MavoModel/Schrift.hpp"

using namespace mavo::model;

// A character is judged by its base letter, so "e" followed by a combining accent is Latin just
// like the single code point U+00E9. U+00D7, the multiplication sign, also counts as Latin
// although it is no letter. Digits, spaces, the empty string and scripts outside the enumeration
// give unbekannt.
TEST(Schrift, Zeichen) {
  struct Fall {
    const char* zeichen;
    Schrift erwartet;
  };
  const Fall faelle[] = {
      {"a", Schrift::lateinisch},       {"Z", Schrift::lateinisch},      {"\u00E9", Schrift::lateinisch},
      {"e\u0301", Schrift::lateinisch}, {"\u00D7", Schrift::lateinisch}, {"\u1EA1", Schrift::lateinisch},
      {"\u03B1", Schrift::griechisch},  {"\u1F00", Schrift::griechisch}, {"\u0416", Schrift::kyrillisch},
      {"\u05D0", Schrift::hebraeisch},  {"\u0628", Schrift::arabisch},   {"\u0750", Schrift::arabisch},
      {"\u0915", Schrift::devanagari},  {"\u0A95", Schrift::gujarati},   {"\u0E01", Schrift::thai},
      {"\u1000", Schrift::birmanisch},  {"\u1100", Schrift::hangul},     {"\uD55C", Schrift::hangul},
      {"\u3042", Schrift::kana},        {"\u30AB", Schrift::kana},       {"\u4E2D", Schrift::han},
      {"\u3400", Schrift::han},         {"\uF900", Schrift::han},        {"1", Schrift::unbekannt},
      {" ", Schrift::unbekannt},        {"\u0561", Schrift::unbekannt},  // Armenian
      {"", Schrift::unbekannt},
  };
  for (const auto& f : faelle) EXPECT_EQ(schrift(f.zeichen), f.erwartet) << f.zeichen;
}

TEST(Schrift, RawValue) {
  EXPECT_EQ(ausRawValue<Schrift>("hebraeisch"), Schrift::hebraeisch);
  EXPECT_EQ(ausRawValue<Schrift>("unbekannt"), Schrift::unbekannt);
  // Raw values are case-sensitive: "han" would be the valid spelling.
  EXPECT_FALSE(ausRawValue<Schrift>("Han"));
  EXPECT_EQ(rawValue(Schrift::birmanisch), "birmanisch");
}

TEST(Schrift, SchriftenEinerSprache) {
  using S = std::set<Schrift>;
  // Empty parts before the language are skipped, so a leading hyphen does no harm. Case is ignored
  // too, as the next line shows, where the script subtag Latn has no influence either.
  EXPECT_EQ(schriften("-ru"), S{Schrift::kyrillisch});
  EXPECT_EQ(schriften("SR-Latn"), S{Schrift::kyrillisch});
  EXPECT_EQ(schriften("sr"), S{Schrift::kyrillisch});
  // The underscore does not separate subtags, so "zh_TW" is not recognised as Chinese and falls
  // back to Latin. With a hyphen, "zh-Hant" gives Han. Empty and unknown tags take the same
  // fallback.
  EXPECT_EQ(schriften("zh_TW"), S{Schrift::lateinisch});
  EXPECT_EQ(schriften("pt-BR"), S{Schrift::lateinisch});
  EXPECT_EQ(schriften("---"), S{Schrift::lateinisch});
  EXPECT_EQ(schriften(""), S{Schrift::lateinisch});
  EXPECT_EQ(schriften("ko"), (S{Schrift::hangul, Schrift::han}));
  EXPECT_EQ(schriften("ja-JP"), (S{Schrift::kana, Schrift::han}));
  EXPECT_EQ(schriften("zh-Hant"), S{Schrift::han});
  EXPECT_EQ(schriften("yi"), S{Schrift::hebraeisch});
}

// The dominant script of the text decides. A text without countable letters fits, and so does a
// Latin text, even for Russian or Japanese. Another script must belong to the language: Han fits
// "ko" because Korean lists both Hangul and Han, while Hangul does not fit "ja".
TEST(Schrift, Passt) {
  struct Fall {
    const char* text;
    const char* sprache;
    bool erwartet;
  };
  // Six Cyrillic letters. With an empty language they are refused, because that falls back to
  // Latin.
  const char* kyrillisch = "\u041F\u0440\u0438\u0432\u0435\u0442";
  const Fall faelle[] = {
      {"", "de", true},
      {"123 ?! ...", "ru", true},
      {kyrillisch, "ru", true},
      {kyrillisch, "ru-RU", true},
      {kyrillisch, "de", false},
      {kyrillisch, "", false},
      {"Hello", "ru", true},
      {"Hello", "ja", true},
      {"Hello", "", true},
      // seven Latin, ten Cyrillic letters
      {"abcdefg \u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u043A", "en", false},
      {"\u4E2D\u6587", "ja", true},
      {"\u4E2D\u6587", "ko", true},
      {"\u4E2D\u6587", "zh", true},
      {"\u4E2D\u6587", "de", false},
      {"\uD55C\uAD6D\uC5B4", "ko", true},
      {"\uD55C\uAD6D\uC5B4", "ja", false},
      {"\u05E9\u05DC\u05D5\u05DD", "he", true},
      {"\u05E9\u05DC\u05D5\u05DD", "yi", true},
      {"\u0645\u0631\u062D\u0628\u0627", "ar", true},
      {"\u0645\u0631\u062D\u0628\u0627", "fa", true},
      {"\u0645\u0631\u062D\u0628\u0627", "ur", true},
      {"\u0928\u092E\u0938\u094D\u0924\u0947", "hi", true},
      {"\u0928\u092E\u0938\u094D\u0924\u0947", "mr", true},
      {"\u0928\u092E\u0938\u094D\u0924\u0947", "ne", true},
      {"\u0928\u092E\u0938\u094D\u0924\u0947", "en", false},
      {"\u0532\u0561\u0580\u0587 \u10D2\u10D0", "ru", true},  // Armenian and Georgian are not counted
  };
  for (const auto& f : faelle)
    EXPECT_EQ(passt(f.text, f.sprache), f.erwartet) << f.text << " / " << f.sprache;
  // A decomposed é counts once: against two Cyrillic letters Cyrillic dominates.
  EXPECT_FALSE(passt("e\u0301\u0430\u0431", "de"));
  // Three Latin letters outweigh two Cyrillic ones. In the check above it is one against two; if
  // the combining accent counted as a letter of its own, that would be a tie at two each.
  EXPECT_TRUE(passt("e\u0301e\u0301e\u0301\u0430\u0431", "de"));
}
