// Side files and text blocks to WebVTT: decoding, SubRip/WebVTT/ASS parsing, clean-up, languages.
#include <gtest/gtest.h>

#include "MavoRemux/Untertitel.hpp"
#include "support/DeutscheSprache.hpp"

using namespace mavo::remux;
using Zeile = Untertitel::Zeile;

namespace {

// Takes int elements so that hex values and character literals can stand in one list; the cast
// keeps the low eight bits of each.
std::vector<std::uint8_t> bytes(std::initializer_list<int> b) {
  std::vector<std::uint8_t> r;
  for (int x : b) r.push_back(static_cast<std::uint8_t>(x));
  return r;
}
// A literal passed here ends at its first zero byte, so the UTF-16 inputs below, which contain
// zeros, have to use the list form.
std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Nanoseconds in a second, the unit of all cue times here: 2500000000 is 2.5 s.
constexpr std::uint64_t s = 1000000000ull;

using UntertitelTest = mavo::test::DeutscheSprache;

}  // namespace

TEST_F(UntertitelTest, DecodingOrder) {
  EXPECT_EQ(Untertitel::text(bytes({0xC4, 0xE4})), "Ää");  // not UTF-8: Windows-1252
  EXPECT_EQ(Untertitel::text(bytes({0x80, 0x41})), "€A");
  // The byte order mark settles on UTF-8, so the stray 0xFF becomes U+FFFD instead of sending the
  // whole text to Windows-1252, where it would read "ÿ".
  EXPECT_EQ(Untertitel::text(bytes({0xEF, 0xBB, 0xBF, 'a', 0xFF})), "a\xEF\xBF\xBD");
  EXPECT_EQ(Untertitel::text(bytes({0xFF, 0xFE, 'H', 0, 0xE4, 0})), "Hä");
  // Big-endian with a surrogate pair: D83D and DE00 join to 0x10000 + (0x3D << 10) + 0x200 =
  // U+1F600, which takes four bytes in UTF-8.
  EXPECT_EQ(Untertitel::text(bytes({0xFE, 0xFF, 0, 'H', 0xD8, 0x3D, 0xDE, 0x00})), "H\xF0\x9F\x98\x80");
  EXPECT_EQ(Untertitel::text(bytes({0xFF, 0xFE, 'H'})), "");  // broken UTF-16 gives nothing
  // Valid UTF-8 has to win over Windows-1252, which would accept these bytes too and give two
  // characters for each umlaut.
  EXPECT_EQ(Untertitel::text(bytes("gr\xC3\xBC\xC3\x9F")), "grüß");
  // 0x81 is undefined in Windows-1252: UTF-8 with replacement characters.
  EXPECT_EQ(Untertitel::text(bytes({'a', 0x81})), "a\xEF\xBF\xBD");
}

TEST_F(UntertitelTest, SubRipWithCrLfAndLfGivesTheSameCues) {
  const std::string lf =
      "1\n00:00:01,000 --> 00:00:02,500\nHallo <I>Welt</I>\nzweite\n\n2\n00:00:03,000 --> "
      "00:00:04,000\nR&B\n";
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  auto a = Untertitel::zeilen(bytes(lf), "srt");
  // The upper-case format name must select the same parser as "srt".
  auto b = Untertitel::zeilen(bytes(crlf), "SRT");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a, b);
  // The cue number is not part of the text, the line break inside the cue stays, and the tag comes
  // out in lower case.
  EXPECT_EQ(a[0], (Zeile{1 * s, 2500000000ull, "Hallo <i>Welt</i>\nzweite", std::nullopt}));
  EXPECT_EQ(a[1].text, "R&amp;B");
}

TEST_F(UntertitelTest, SubRipBlocksThatAreSkipped) {
  auto z = Untertitel::ausSRT(
      "00:00:01,000 --> 00:00:02,000 --> x\nA\n\naa:bb --> 00:00:02,000\nB\n\nnur Text\n\n"
      "00:00:05,000 --> 00:00:06,000\n\n00:00:07,000 --> 00:00:08,000\nC\n \n00:00:09,000 --> "
      "00:00:10,000\nD\n");
  // The line holding only a space does not end the block: D's timing line is plain text of C.
  ASSERT_EQ(z.size(), 2u);
  // A timing line without text still yields a cue, the one from 5 s to 6 s; webVTT() is what
  // leaves empty cues out.
  EXPECT_EQ(z[0].text, "");
  // The ">" is escaped, so the swallowed timing line cannot be taken for a real one in the WebVTT
  // output.
  EXPECT_EQ(z[1].text, "C\n\n00:00:09,000 --&gt; 00:00:10,000\nD");
}

TEST_F(UntertitelTest, TimeStamps) {
  struct Fall {
    std::string text;
    std::optional<std::uint64_t> ns;
  };
  // A fraction is read by its digits, so ",5" is 500 ms, and is cut after milliseconds. Two or
  // three fields are accepted, one or four are not. Unreadable hours count as zero, unreadable
  // minutes reject the value. Minutes may exceed 59 (75 min = 4500 s), and text after the time is
  // ignored. Hours too large for 64-bit nanoseconds give nothing instead of wrapping.
  for (const auto& f : std::vector<Fall>{{"00:01:02,5", 62500000000ull},
                                         {"1:02.250", 62250000000ull},
                                         {"00:00:01.123456", 1123000000ull},
                                         {"01:02:03:04", std::nullopt},
                                         {"42", std::nullopt},
                                         {"xx:00:05.000", 5 * s},
                                         {" 00:75:00,000 line:10%", 4500 * s},
                                         {"00:00:+3,000", 3 * s},
                                         {"00:aa:03", std::nullopt},
                                         {"99999999999999:00:00", std::nullopt}})
    EXPECT_EQ(Untertitel::zeitwert(f.text), f.ns) << f.text;
  EXPECT_EQ(Untertitel::zeit(62500000000ull), "00:01:02.500");
  // Hours grow past two digits and do not wrap at a day.
  EXPECT_EQ(Untertitel::zeit(100 * 3600 * s), "100:00:00.000");
}

TEST_F(UntertitelTest, CleanUpEscapesAndKeepsSimpleTags) {
  EXPECT_EQ(Untertitel::aufgeraeumt("R&B <I>live</I> <font color=red>heute</font>"),
            "R&amp;B <i>live</i> heute");
  // A lone "<" would open a tag in the reader: escaped.
  EXPECT_EQ(Untertitel::aufgeraeumt("a < b"), "a &lt; b");
  EXPECT_EQ(Untertitel::aufgeraeumt("x <y"), "x &lt;y");
  EXPECT_EQ(Untertitel::aufgeraeumt("  \tText\t "), "Text");
  // Override blocks in braces drop out whole, so the italics are lost, while \N becomes a line
  // break.
  EXPECT_EQ(Untertitel::assText("{\\an8}Hallo\\N{\\i1}Welt{\\i0}"), "Hallo\nWelt");
  // \h becomes a space; a brace that is never closed takes the rest of the text with it.
  EXPECT_EQ(Untertitel::assText("a\\hb {offen"), "a b");
  // The text begins after the eighth comma, so a comma inside the spoken line survives.
  EXPECT_EQ(Untertitel::ausMatroskaASS("0,0,Default,,0,0,0,,Hallo, Welt"), "Hallo, Welt");
  // With fewer than eight commas there is no field to cut off, and the input comes back whole.
  EXPECT_EQ(Untertitel::ausMatroskaASS("0,0,Default,Hallo"), "0,0,Default,Hallo");
  auto g = Untertitel::ausMatroskaASS("0,0,Default,,0,0,0,,{\\an8}Oben", 288.0, 384.0);
  EXPECT_EQ(g.text, "Oben");
  EXPECT_TRUE(g.einstellungen.has_value());
}

TEST_F(UntertitelTest, WebVTTAndOtherFormats) {
  EXPECT_EQ(Untertitel::webVTT({}), "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n");
  // The second cue has no duration and the third no text, so both are left out. The blank line
  // inside the fourth is removed because it would end the cue in WebVTT.
  EXPECT_EQ(Untertitel::webVTT({{1 * s, 2 * s, "A", std::nullopt},
                                {2 * s, 2 * s, "leer", std::nullopt},
                                {3 * s, 4 * s, "", std::nullopt},
                                {5 * s, 6 * s, "B\n\nC", std::string("line:0")}}),
            "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n00:00:01.000 --> 00:00:02.000\nA\n\n"
            "00:00:05.000 --> 00:00:06.000 line:0\nB\nC\n\n");
  auto vtt =
      Untertitel::zeilen(bytes("WEBVTT\n\nNOTE x\n\nid1\n00:01.000 --> 00:02.000 align:start\nHi\n"), "vtt");
  ASSERT_EQ(vtt.size(), 1u);
  // The NOTE block and the identifier give no text, hours may be missing, and the align setting is
  // not carried over.
  EXPECT_EQ(vtt[0], (Zeile{1 * s, 2 * s, "Hi", std::nullopt}));
  auto ass =
      Untertitel::zeilen(bytes("[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
                               "Effect, Text\nDialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Zwei\n"
                               "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Eins\n"),
                         "ass");
  ASSERT_EQ(ass.size(), 2u);
  // The cues come back sorted by start time, not in file order.
  EXPECT_EQ(ass[0].text, "Eins");
  EXPECT_TRUE(Untertitel::zeilen(bytes("1\n00:00:01,000 --> 00:00:02,000\nA\n"), "sub").empty());
}

TEST_F(UntertitelTest, LanguageFromSideFileNames) {
  using P = std::pair<std::optional<std::string>, bool>;
  const std::string film = "Der Film (2020).mkv";
  EXPECT_EQ(Untertitel::sprache("Der Film (2020).de.srt", film), (P{"de", false}));
  EXPECT_EQ(Untertitel::sprache("Der Film (2020).en.forced.srt", film), (P{"en", true}));
  // The code is returned as the name has it; turning "ger" into "de" is left to alpha2().
  EXPECT_EQ(Untertitel::sprache("Der Film (2020)_ger_erzwungen.ass", film), (P{"ger", true}));
  // The name does not begin with the film's, so "English" is not taken as a language.
  EXPECT_EQ(Untertitel::sprache("Untertitel English.srt", film), (P{std::nullopt, false}));
  EXPECT_EQ(Untertitel::sprache("Der Film (2020).srt", film), (P{std::nullopt, false}));
  EXPECT_EQ(Untertitel::sprache("Film.DE.SRT", "Film.mkv"), (P{"de", false}));
}

TEST_F(UntertitelTest, LanguageCodesAndNames) {
  // Region and case are dropped, and both "ger" and "fra" styles of three-letter code are mapped;
  // an unknown code passes through.
  for (auto [ein, aus] : std::vector<std::pair<std::string, std::string>>{
           {"de-DE", "de"}, {"ENG", "en"}, {"ger", "de"}, {"pt-BR", "pt"}, {"xyz", "xyz"}, {"fra", "fr"}})
    EXPECT_EQ(Untertitel::alpha2(ein), aus) << ein;
  EXPECT_EQ(Untertitel::sprachname("de"), "Deutsch");
  EXPECT_EQ(Untertitel::sprachname("ger"), "Deutsch");
  EXPECT_EQ(Untertitel::sprachname("xyz"), "xyz");
  // "und" is the ISO 639 code for undetermined, so it gives no name, whereas an unknown code is
  // shown as it stands.
  EXPECT_EQ(Untertitel::sprachname("und"), std::nullopt);
  EXPECT_EQ(Untertitel::sprachname(""), std::nullopt);
  EXPECT_EQ(Untertitel::sprachname(std::nullopt), std::nullopt);
  EXPECT_EQ(Untertitel::dreiZuZwei().size(), 49u);
}
