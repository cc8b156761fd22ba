// Library and media identities, series keys.
#include <gtest/gtest.h>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/SeriesKey.hpp"
#include "support/Hilfen.hpp"

using namespace mavo::model;

// Checks the identities other records refer to: library UUIDs, media ids hashed from size and
// sampled bytes, and series keys made from titles. UUIDs are read in either case and written in
// capitals, while a media id is kept exactly as read. The hash test compares with the sha256sum
// tool, which must be installed.
TEST(LibraryID, TextformUndJson) {
  auto id = LibraryID::ausText("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  ASSERT_TRUE(id);
  EXPECT_EQ(alsJsonText(*id), "\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\"");
  EXPECT_EQ(ausJsonText<LibraryID>("\"6ba7b810-9dad-11d1-80b4-00c04fd430c8\""), *id);
  try {
    ausJsonText<LibraryID>("\"abc\"");
    FAIL();
  } catch (const DecodingError& e) {
    EXPECT_STREQ(e.what(), "Keine gültige UUID: abc");
    EXPECT_EQ(e.art(), DecodingError::Art::dataCorrupted);
  }
  EXPECT_THROW(ausJsonText<LibraryID>("12"), DecodingError);
  EXPECT_FALSE(LibraryID::ausText("6ba7b810-9dad-11d1-80b4-00c04fd430c"));
  EXPECT_FALSE(LibraryID::ausText("6ba7b810x9dad-11d1-80b4-00c04fd430c8"));
  LibraryID frisch;
  // Index 14 is the first digit of the third group (8 digits, a dash, 4 digits, a dash), where a
  // UUID carries its version.
  EXPECT_EQ(frisch.description()[14], '4');  // version 4
  EXPECT_NE(frisch, LibraryID());
}

TEST(MediaID, TextUnveraendert) {
  EXPECT_EQ(ausJsonText<MediaID>("\"ABC\"").rawValue, "ABC");
  EXPECT_NE(ausJsonText<MediaID>("\"ABC\""), ausJsonText<MediaID>("\"abc\""));
  EXPECT_THROW(ausJsonText<MediaID>("5"), DecodingError);
}

TEST(MediaID, Probebereiche) {
  using B = std::vector<std::pair<std::int64_t, std::int64_t>>;
  // Ranges are half-open, start to end. An empty file still yields one empty range.
  EXPECT_EQ(MediaID::sampleRanges(0), (B{{0, 0}}));
  EXPECT_EQ(MediaID::sampleRanges(12582912), (B{{0, 12582912}}));
  // Up to 3 * 4194304 = 12582912 bytes the file is covered whole. One byte more gives three
  // samples of 4194304: start, middle and end. The middle starts at (12582913 - 4194304) / 2,
  // rounded down to 4194304, so byte 8388608 is in no sample.
  EXPECT_EQ(MediaID::sampleRanges(12582913), (B{{0, 4194304}, {4194304, 8388608}, {8388609, 12582913}}));
}

TEST(MediaID, MakeWieSha256sum) {
  auto ordner = mavo::test::frischerOrdner("mediaid");
  // The hashed header is the tag, a 0x1f byte, the size in decimal and another 0x1f. The literals
  // are split so that the digits do not run into the hex escape.
  std::string kopf = std::string(MediaID::versionTag) + "\x1f" "0" "\x1f";
  mavo::test::schreibeDatei(ordner / "k", kopf);
  std::string ausgabe;
  ASSERT_EQ(mavo::test::fuehreAus({"sha256sum", (ordner / "k").string()}, &ausgabe), 0);
  auto id = MediaID::make(0, {});
  // sha256sum prints 64 hex digits and then the file name, hence the cut.
  EXPECT_EQ(id.rawValue, ausgabe.substr(0, 64));
  EXPECT_EQ(MediaID::versionTag.size(), 7u);
  // The sample follows the header directly; a negative size carries its sign.
  mavo::test::schreibeDatei(ordner / "k2", std::string(MediaID::versionTag) + "\x1f" "-5" "\x1f" "daten");
  ASSERT_EQ(mavo::test::fuehreAus({"sha256sum", (ordner / "k2").string()}, &ausgabe), 0);
  EXPECT_EQ(MediaID::make(-5, "daten").rawValue, ausgabe.substr(0, 64));
}

TEST(SeriesKey, Make) {
  EXPECT_EQ(SeriesKey::make("Die Brücke (2011)"), "diebrucke2011");
  EXPECT_EQ(SeriesKey::make("Die Bru\xcc\x88" "cke (2011)"), "diebrucke2011");
  EXPECT_EQ(SeriesKey::make(""), "");
  EXPECT_EQ(SeriesKey::make(" \n\t\u3000"), "");
  for (const char* name : {"!!!", "進撃の巨人", "Ωμέγα"}) {
    SCOPED_TRACE(name);
    auto k = SeriesKey::make(name);
    // Titles without a usable letter or digit get u plus 16 hex digits of a hash, 17 characters,
    // so they stay distinguishable. A blank title gives an empty key instead.
    ASSERT_EQ(k.size(), 17u);
    EXPECT_EQ(k[0], 'u');
    EXPECT_EQ(k.find_first_not_of("0123456789abcdef", 1), std::string::npos);
  }
  EXPECT_EQ(SeriesKey::make("進撃の巨人"), SeriesKey::make("  進撃の巨人\n"));
  EXPECT_NE(SeriesKey::make("!!!"), SeriesKey::make("???"));
  EXPECT_EQ(SeriesKey::make("ΩΜΈΓΑ"), SeriesKey::make("ωμέγα"));  // lower-cased before hashing
}

TEST(SeriesKey, SicherAlsDateiname) {
  struct {
    // Accepted are 1 to 120 characters, lower-case ASCII letters and digits: 120 passes, 121 does
    // not. The empty key of a blank title is refused too.
    std::string k;
    bool sicher;
  } faelle[] = {{"", false},           {std::string(121, 'a'), false}, {"a-b", false}, {"Abc", false},
                {"caf\xc3\xa9", false}, {"abc123", true},               {std::string(120, 'z'), true}};
  for (auto& f : faelle) EXPECT_EQ(SeriesKey::isSafeForFilename(f.k), f.sicher) << f.k;
}
