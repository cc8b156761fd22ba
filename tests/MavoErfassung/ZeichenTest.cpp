// The parser's character layer against ICU itself, over every code point: the classes and the word boundary
// of ICU's regular expressions, case folding and case mapping, and series keys built character by character.
// The short paths for ASCII and the property table rely on these facts; a new ICU that changes one fails
// here.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <memory>
#include <vector>

#include "MavoErfassung/Zeichen.hpp"
#include "MavoModel/SeriesKey.hpp"

namespace d = mavo::erfassung::detail;

namespace {

bool istSurrogat(UChar32 c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

std::string utf8(const icu::UnicodeString& u) {
  std::string r;
  u.toUTF8String(r);
  return r;
}

std::string utf8(UChar32 c) {
  return utf8(icu::UnicodeString(c));
}

// Matches a whole one-character text against a pattern.
class Klasse {
 public:
  explicit Klasse(const char16_t* muster) {
    UErrorCode fehler = U_ZERO_ERROR;
    UParseError wo;
    pattern_.reset(icu::RegexPattern::compile(muster, 0, wo, fehler));
    EXPECT_TRUE(U_SUCCESS(fehler));
    matcher_.reset(pattern_->matcher(fehler));
  }
  bool passt(UChar32 c) {
    UErrorCode fehler = U_ZERO_ERROR;
    text_ = icu::UnicodeString(c);
    matcher_->reset(text_);
    return matcher_->matches(fehler);
  }

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
  icu::UnicodeString text_;
};

}  // namespace

TEST(Zeichen, KlassenWieIcusRegulaereAusdruecke) {
  Klasse ziffer(u"\\d"), leerraum(u"\\s"), buchstabe(u"\\p{L}"), ohneFall(u"(?i)[\\p{L}\\d]");
  for (UChar32 c = 0; c <= 0x10FFFF; c += (c < 0x10000 ? 1 : 7)) {
    if (istSurrogat(c)) continue;
    auto z = static_cast<char32_t>(c);
    ASSERT_EQ(d::istZiffer(z), ziffer.passt(c)) << c;
    ASSERT_EQ(d::istLeerraum(z), leerraum.passt(c)) << c;
    ASSERT_EQ(d::istBuchstabe(z), buchstabe.passt(c)) << c;
    ASSERT_EQ(d::istBuchstabeOderZifferOhneFall(z), ohneFall.passt(c)) << c;
  }
}

// \b between each character of a three-character text and its neighbours, for every character of the BMP.
TEST(Zeichen, WortgrenzeWieIcu) {
  UErrorCode fehler = U_ZERO_ERROR;
  UParseError wo;
  std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(u"\\b", 0, wo, fehler));
  ASSERT_TRUE(U_SUCCESS(fehler));
  std::unique_ptr<icu::RegexMatcher> m(p->matcher(fehler));
  for (UChar32 c = 0x20; c < 0x10000; ++c) {
    if (istSurrogat(c)) continue;
    for (const icu::UnicodeString& text :
         {icu::UnicodeString(u"a") + icu::UnicodeString(c) + u" ",
          icu::UnicodeString(u" ") + icu::UnicodeString(c) + u"1",
          icu::UnicodeString(u"\u0301") + icu::UnicodeString(c) + u"\u00ad"}) {
      std::string t = utf8(text);
      // UTF-16 offset of each character to its UTF-8 offset.
      std::vector<std::size_t> bytes;
      std::size_t b = 0;
      for (int32_t i = 0; i <= text.length(); i = text.moveIndex32(i, 1)) {
        bytes.push_back(b);
        if (i == text.length()) break;
        b += utf8(text.char32At(i)).size();
      }
      m->reset(text);
      std::vector<std::size_t> icuGrenzen;
      while (m->find(fehler))
        icuGrenzen.push_back(bytes[static_cast<std::size_t>(text.countChar32(0, m->start(fehler)))]);
      std::vector<std::size_t> unsere;
      for (std::size_t i : bytes)
        if (d::istWortgrenze(t, i)) unsere.push_back(i);
      ASSERT_EQ(unsere, icuGrenzen) << c;
    }
  }
}

TEST(Zeichen, FallfaltungUndKleinschreibungWieIcu) {
  for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
    if (istSurrogat(c)) continue;
    UChar quelle[2], ziel[8];
    int32_t n = 0;
    U16_APPEND_UNSAFE(quelle, n, c);
    UErrorCode fehler = U_ZERO_ERROR;
    int32_t laenge = u_strFoldCase(ziel, 8, quelle, n, U_FOLD_CASE_DEFAULT, &fehler);
    ASSERT_EQ(d::faltetZuAscii(static_cast<char32_t>(c)), laenge > 0 && ziel[0] < 0x80) << c;

    // Only the Kelvin sign lower-cases to ASCII: the word tables need no other.
    icu::UnicodeString klein(c);
    klein.toLower(icu::Locale::getRoot());
    bool ascii = true;
    for (int32_t i = 0; i < klein.length(); ++i) ascii = ascii && klein[i] < 0x80;
    ASSERT_EQ(ascii, c == 0x212A) << c;

    // Upper-casing and any case mapping, as the table says.
    icu::UnicodeString gross(c);
    gross.toUpper(icu::Locale::getRoot());
    auto m = d::unicode::merkmale(static_cast<char32_t>(c));
    ASSERT_EQ((m & d::unicode::mAendertGross) != 0, gross != icu::UnicodeString(c)) << c;
    if (!(m & d::unicode::mAendertFall)) ASSERT_TRUE(klein == icu::UnicodeString(c) && gross == klein) << c;
  }
}

// A series key built character by character is the model's key of the whole text.
TEST(Zeichen, SchluesselbeitragWieModell) {
  auto schluessel = [](const std::string& text) -> std::optional<std::string> {
    std::string key;
    for (std::size_t i = 0; i < text.size();) {
      char32_t c = d::cpAn(text, i, i);
      if (c < 0x80) {
        if (c >= 'A' && c <= 'Z') c += 32;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(static_cast<char>(c));
      } else if (!d::unicode::schluesselbeitrag(c, key)) {
        return std::nullopt;
      }
    }
    return key;
  };
  for (UChar32 c = 0x80; c < 0x10000; ++c) {
    if (istSurrogat(c)) continue;
    std::string text = "x" + utf8(c) + "1";
    auto key = schluessel(text);
    if (key) ASSERT_EQ(*key, mavo::model::SeriesKey::make(text)) << c;
  }
  // Sequences whose characters may interact: marks, joined letters, final sigma, dotted capital I.
  const std::vector<std::string> teile{"a",      "E",      "\u0301", "\u0308", "\u0327", "e\u0301",
                                       "\u00e9", "\u00c5", "\u212b", "\u212a", "\u0130", "\u01c4",
                                       "\u01c5", "\u1e9a", "\u03a3", "\u0391", "\u00df", "\ufb01",
                                       "\u0345", "\u093c", "\u0915", " ",      "-",      "7"};
  std::uint64_t zustand = 0x2545F4914F6CDD1Dull;
  for (int runde = 0; runde < 20000; ++runde) {
    std::string text;
    for (int k = 0; k < 6; ++k) {
      zustand ^= zustand << 13;
      zustand ^= zustand >> 7;
      zustand ^= zustand << 17;
      text += teile[zustand % teile.size()];
    }
    auto key = schluessel(text);
    if (key && !key->empty()) ASSERT_EQ(*key, mavo::model::SeriesKey::make(text)) << text;
  }
}

TEST(Zeichen, Wortliste) {
  d::Wortliste liste{"max", "web-dl", "1080p", "featurettes", "a"};
  EXPECT_TRUE(liste.enthaelt("max"));
  EXPECT_FALSE(liste.enthaelt("Max"));
  EXPECT_TRUE(liste.enthaeltKlein("MAX"));
  EXPECT_TRUE(liste.enthaeltKlein("Web-DL"));
  EXPECT_TRUE(liste.enthaeltKlein("FeaturetteS"));
  EXPECT_TRUE(liste.enthaeltKlein("A"));
  EXPECT_FALSE(liste.enthaeltKlein("ma"));
  EXPECT_FALSE(liste.enthaeltKlein("maxi"));
  EXPECT_FALSE(liste.enthaeltKlein(""));
  EXPECT_FALSE(liste.enthaeltKlein("m\u00e1x"));
  EXPECT_FALSE(liste.enthaeltKlein("featurettesfeaturettes"));
  d::Wortliste kelvin{"4k", "dvd"};
  EXPECT_TRUE(kelvin.enthaeltKlein("4\u212a"));  // the Kelvin sign lower-cases to k
  EXPECT_FALSE(kelvin.enthaeltKlein("4\u212b"));
}
