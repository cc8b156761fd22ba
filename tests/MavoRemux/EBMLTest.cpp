// EBML variable-length integers, element headers and content values.
#include <gtest/gtest.h>

#include "MavoRemux/EBML.hpp"

namespace mavo::remux {
namespace {

// Runs one header parse on a fresh in-memory reader. The position is taken after the parse, so a
// test can check how many bytes were consumed; it is not written when the parse throws.
std::optional<EBML::Kopf> kopfAus(Bytes b, std::uint64_t* position = nullptr) {
  SpeicherQuelle q(std::move(b));
  Pufferleser l(q);
  auto k = EBML::kopf(l);
  if (position) *position = l.position();
  return k;
}

// Writes the position only on the throwing path. A parse that succeeds returns "kein Fehler" and
// leaves the variable as the test set it.
std::string fehlerText(Bytes b, std::uint64_t* position = nullptr) {
  SpeicherQuelle q(std::move(b));
  Pufferleser l(q);
  try {
    EBML::kopf(l);
  } catch (const EBML::Fehler& f) {
    if (position) *position = l.position();
    return f.what();
  }
  return "kein Fehler";
}

TEST(EBML, Vint) {
  // With true the length marker stays in the value, as identifiers are written: 0x1A begins 0001,
  // so four bytes. With false it is removed: 0x9F is 1001 1111, which leaves 31.
  auto id = EBML::vint(Bytes{0x1A, 0x45, 0xDF, 0xA3}, 0, true);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->wert, 0x1A45DFA3u);
  EXPECT_EQ(id->laenge, 4);
  EXPECT_EQ(EBML::vint(Bytes{0x9F}, 0, false)->wert, 31u);
  EXPECT_EQ(EBML::vint(Bytes{0x40, 0x02}, 0, false)->wert, 2u);
  EXPECT_EQ(EBML::vint(Bytes{0x40, 0x02}, 0, false)->laenge, 2);
  // Set when every value bit is one, at any width. 0x40FF has 14 value bits and only the low 8 are
  // set, so it is an ordinary 255.
  EXPECT_TRUE(EBML::vint(Bytes{0xFF}, 0, false)->alleEins);
  EXPECT_TRUE(EBML::vint(Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0, false)->alleEins);
  EXPECT_FALSE(EBML::vint(Bytes{0x40, 0xFF}, 0, false)->alleEins);
  // No marker in the byte, a cut-off second byte, an offset at the end and a negative offset give
  // an empty result, not an exception.
  EXPECT_EQ(EBML::vint(Bytes{0x00}, 0, false), std::nullopt);
  EXPECT_EQ(EBML::vint(Bytes{0x40}, 0, false), std::nullopt);
  EXPECT_EQ(EBML::vint(Bytes{0x81}, 1, false), std::nullopt);
  EXPECT_EQ(EBML::vint(Bytes{0x81}, -1, false), std::nullopt);
}

TEST(EBML, KopfLesen) {
  std::uint64_t pos = 0;
  auto k = kopfAus(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x9F}, &pos);
  ASSERT_TRUE(k);
  EXPECT_EQ(*k, (EBML::Kopf{0x1A45DFA3, 31, 5, 5}));
  EXPECT_EQ(pos, 5u);

  // An all-ones size means unknown and comes back empty, which must stay distinct from 0x80, an
  // explicit size of zero.
  EXPECT_EQ(kopfAus(Bytes{0xA3, 0xFF})->laenge, std::nullopt);
  EXPECT_EQ(kopfAus(Bytes{0xA3, 0x80})->laenge, 0u);
  EXPECT_EQ(kopfAus(Bytes{0xA3, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})->laenge, std::nullopt);
  auto acht = kopfAus(Bytes{0xA3, 0x01, 0, 0, 0, 0, 0, 0, 5});
  EXPECT_EQ(acht->laenge, 5u);
  EXPECT_EQ(acht->kopflaenge, 9);
  EXPECT_EQ(kopfAus(Bytes{}), std::nullopt);

  // 4-byte identifier and 8-byte size: exactly the 12 bytes looked at.
  auto zwoelf = kopfAus(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x01, 0, 0, 0, 0, 0, 0, 7});
  ASSERT_TRUE(zwoelf);
  EXPECT_EQ(zwoelf->laenge, 7u);
  EXPECT_EQ(zwoelf->kopflaenge, 12);
}

TEST(EBML, KopfAmEndeDerQuelle) {
  SpeicherQuelle q(Bytes{0xA3, 0x81, 0x00});
  // Starting exactly at the end of the source is a normal end, not an error, so nothing is thrown.
  Pufferleser l(q, 3);
  EXPECT_EQ(EBML::kopf(l), std::nullopt);
  EXPECT_EQ(l.position(), 3u);
}

TEST(EBML, KopfFehler) {
  std::uint64_t pos = 99;
  EXPECT_EQ(fehlerText(Bytes{0x00, 0x81}, &pos), "Ungültige Kennung an Position 0");
  EXPECT_EQ(pos, 0u);
  // Identifier of 5 bytes plus a size of 8: 13 bytes, more than are looked at.
  EXPECT_EQ(fehlerText(Bytes{0x08, 1, 2, 3, 4, 0x01, 0, 0, 0, 0, 0, 0, 1, 0}),
            "Ungültige Länge an Position 0");
  // Identifier complete, size cut off by the end of the source.
  EXPECT_EQ(fehlerText(Bytes{0x1A, 0x45, 0xDF, 0xA3, 0x40}, &pos), "Ungültige Länge an Position 0");
  // The identifier was complete, yet the reader still stands at 0: a failed header consumes
  // nothing.
  EXPECT_EQ(pos, 0u);
  EXPECT_EQ(fehlerText(Bytes{0x1A, 0x45}), "Ungültige Kennung an Position 0");
  EXPECT_EQ(fehlerText(Bytes{0xA3, 0x00}), "Ungültige Länge an Position 0");

  SpeicherQuelle q(Bytes{0xA3, 0x80, 0x00});
  Pufferleser l(q);
  // This header takes two bytes, so the error below must name 2, the start of the failing header.
  EBML::kopf(l);
  try {
    EBML::kopf(l);
    FAIL();
  } catch (const EBML::Fehler& f) {
    EXPECT_EQ(f, EBML::Fehler("Ungültige Kennung an Position 2"));
  }
}

TEST(EBML, Werte) {
  EXPECT_EQ(EBML::text(Bytes{0x77, 0x65, 0x62, 0x6D, 0, 0}), "webm");
  EXPECT_EQ(EBML::text(Bytes{}), "");
  // Invalid UTF-8 becomes U+FFFD. Below, the lone lead byte 0xC3 is replaced but the 0x41 after it
  // survives as "A".
  EXPECT_EQ(EBML::text(Bytes{0xFF}), "\xEF\xBF\xBD");
  EXPECT_EQ(EBML::text(Bytes{0xC3, 0xBC, 0x41}),
            "\xC3\xBC"
            "A");
  EXPECT_EQ(EBML::text(Bytes{0xC3, 0x41}),
            "\xEF\xBF\xBD"
            "A");
  EXPECT_EQ(EBML::ganzzahl(Bytes{0x00, 0x01}), 1u);
  // Nine bytes: the leading 1 would be worth 2^64 and drops out, leaving 2.
  EXPECT_EQ(EBML::ganzzahl(Bytes{1, 0, 0, 0, 0, 0, 0, 0, 2}), 2u);
  EXPECT_EQ(EBML::ganzzahl(Bytes{}), 0u);
  EXPECT_EQ(EBML::gleitzahl(Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), 1.0);
  EXPECT_EQ(EBML::gleitzahl(Bytes{0x3F, 0x80, 0, 0}), 1.0);
  // Three bytes match neither float width and give 0.0 instead of an error.
  EXPECT_EQ(EBML::gleitzahl(Bytes{0x3F, 0x80, 0}), 0.0);
}

}  // namespace
}  // namespace mavo::remux
