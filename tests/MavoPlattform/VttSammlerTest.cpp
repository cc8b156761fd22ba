// The WebVTT segments of a subtitle rendition joined into one document on the player's time line: time
// stamps, the film's times moved by the lead or a segment's X-TIMESTAMP-MAP taken, cues that span two
// segments kept once, what is no WebVTT left out.
#include <gtest/gtest.h>

#include "MavoPlattform/VttSammler.hpp"

namespace mavo::plattform::vtt {
namespace {

TEST(VttSammler, Zeitstempel) {
  for (const auto& [text, sekunden] :
       std::vector<std::pair<std::string, std::optional<double>>>{{"00:01.022", 1.022},
                                                                  {"01:02:03.500", 3723.5},
                                                                  {"100:00:00.000", 360000.0},
                                                                  {"1:02.000", 62.0},
                                                                  {"00:60.000", std::nullopt},
                                                                  {"00:01,000", std::nullopt},
                                                                  {"00:01.0", std::nullopt},
                                                                  {"01.000", std::nullopt},
                                                                  {"a:01.000", std::nullopt},
                                                                  {"", std::nullopt}}) {
    const auto z = zeit(text);
    ASSERT_EQ(z.has_value(), sekunden.has_value()) << text;
    if (z) EXPECT_NEAR(*z, *sekunden, 1e-9) << text;
  }
  EXPECT_EQ(zeitText(3723.5), "01:02:03.500");
  EXPECT_EQ(zeitText(-2), "00:00:00.000");
  EXPECT_EQ(zeitText(0.0006), "00:00:00.001");
}

TEST(VttSammler, SegmenteAufDerZeitDesSpielers) {
  Sammler s(1.5);
  // The film's times, moved by the lead; an identifier and a note go, settings stay.
  EXPECT_TRUE(
      s.fuegeHinzu("WEBVTT\n\nNOTE Kommentar\n\nerste\n00:01.000 --> 00:04.000 align:start\nHallo\n"
                   "zweite Zeile\n\n00:05.500 --> 00:07.000\nquer\n"));
  // The next segment holds the cue that spans its beginning again, with CR LF line ends.
  EXPECT_TRUE(s.fuegeHinzu(
      "WEBVTT\r\n\r\n00:05.500 --> 00:07.000\r\nquer\r\n\r\n00:08.000 --> 00:09.000\r\nWelt\r\n"));
  // A segment whose cue times the transport stream's clock maps: cue 0 is at 10 s on it.
  EXPECT_TRUE(s.fuegeHinzu(
      "WEBVTT\nX-TIMESTAMP-MAP=LOCAL:00:00:00.000,MPEGTS:900000\n\n00:02.000 --> 00:03.000\nTakt\n"));
  EXPECT_TRUE(s.fuegeHinzu(
      "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:180000,LOCAL:00:00:01.000\n\n00:04.000 --> 00:05.000\nZwei\n"));
  // Empty segments, and one that is no WebVTT.
  EXPECT_TRUE(s.fuegeHinzu("WEBVTT\n"));
  EXPECT_FALSE(s.fuegeHinzu("<tt>ttml</tt>"));
  EXPECT_FALSE(s.fuegeHinzu("WEBVTTX\n\n00:01.000 --> 00:02.000\nnein\n"));
  EXPECT_FALSE(s.fuegeHinzu(std::string("WEBVTT\n\n00:01.000 --> 00:02.000\nn\0ein\n", 38)));
  EXPECT_EQ(s.text(),
            "WEBVTT\n\n"
            "00:00:02.500 --> 00:00:05.500 align:start\nHallo\nzweite Zeile\n\n"
            "00:00:07.000 --> 00:00:08.500\nquer\n\n"
            "00:00:09.500 --> 00:00:10.500\nWelt\n\n"
            "00:00:12.000 --> 00:00:13.000\nTakt\n\n"
            "00:00:05.000 --> 00:00:06.000\nZwei\n\n");
}

// The MPEGTS value of a map counts modulo the clock's 33 bits, as the time stamps it stands for, and is read
// as the player reads the clock: as it comes, or moved back. Every cue time written reads back.
TEST(VttSammler, ZeitkarteAufDerUhrDesSpielers) {
  constexpr std::uint64_t umlauf = std::uint64_t{1} << 33;
  const auto karte = [](const std::string& takte) {
    return "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:" + takte +
           ",LOCAL:00:00:00.000\n\n00:02.000 --> 00:03.000\nTakt\n";
  };
  struct Fall {
    std::string takte;
    std::optional<std::uint64_t> uhrAb;
    std::string zeit;  // of the cue at 2 s
  };
  for (const auto& f : std::vector<Fall>{
           {"900000", std::nullopt, "00:00:12.000"},
           {std::to_string(umlauf + 900000), std::nullopt, "00:00:12.000"},
           {std::to_string(1000 * umlauf + 900000), std::nullopt, "00:00:12.000"},
           {"9223372036854775807", std::nullopt, ""},
           // Moved back by 20 s of ticks, across the wrap.
           {"900000", umlauf - 20 * 90000, "00:00:32.000"},
           {std::to_string(umlauf - 5 * 90000), umlauf - 20 * 90000, "00:00:17.000"},
           {std::to_string(umlauf - 5 * 90000), 1800000, "00:00:00.000"},
       }) {
    Sammler s(0, f.uhrAb);
    ASSERT_TRUE(s.fuegeHinzu(karte(f.takte))) << f.takte;
    const auto& text = s.text();
    const auto pfeil = text.find(" --> ");
    ASSERT_NE(pfeil, std::string::npos) << text;
    const auto von = text.substr(pfeil - 12, 12);
    if (!f.zeit.empty()) EXPECT_EQ(von, f.zeit) << f.takte;
    EXPECT_TRUE(zeit(von)) << f.takte << ": " << text;
    EXPECT_TRUE(zeit(text.substr(pfeil + 5, 12))) << f.takte << ": " << text;
  }
}

}  // namespace
}  // namespace mavo::plattform::vtt
