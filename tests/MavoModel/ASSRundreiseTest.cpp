// ASS to WebVTT against a real reader: ffmpeg makes the ASS script and reads our WebVTT back.
#include <gtest/gtest.h>

#include <sstream>

#include "MavoModel/ASSWebVTT.hpp"
#include "support/Hilfen.hpp"

using namespace mavo::model;
namespace fs = std::filesystem;

namespace {

// Both times are kept as the text of the SRT time line, so the defaulted equality is exact to the
// character: "00:00:01,000" equals only itself. Line breaks and tags in the text count too.
struct Cue {
  std::string von, bis, text;
  bool operator==(const Cue&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and prints readable cues when a
// comparison of vectors fails.
std::ostream& operator<<(std::ostream& o, const Cue& c) {
  return o << c.von << " --> " << c.bis << " [" << c.text << "]";
}

// SRT blocks: counter, time line, text lines up to a blank line.
std::vector<Cue> srtCues(const std::string& srt) {
  std::vector<Cue> r;
  std::istringstream ein(srt);
  std::string zeile;
  // Dropping one trailing "\r" lets CRLF files give the same cues; a line of "\r" alone then
  // counts as the blank line that ends a cue.
  auto naechste = [&](std::string& z) {
    if (!std::getline(ein, z)) return false;
    if (!z.empty() && z.back() == '\r') z.pop_back();
    return true;
  };
  while (naechste(zeile)) {
    // Surplus blank lines are skipped, and the first line with text is taken as the counter. Its
    // value is never looked at, so renumbered cues still compare equal.
    if (zeile.empty()) continue;
    std::string zeit;
    if (!naechste(zeit)) break;
    auto pfeil = zeit.find(" --> ");
    // Without an arrow, pfeil is npos: the whole line lands in von and bis stays empty, so a
    // malformed time line shows up as a mismatch. The 5 is the length of " --> ".
    Cue c{zeit.substr(0, pfeil), pfeil == std::string::npos ? "" : zeit.substr(pfeil + 5), ""};
    while (naechste(zeile) && !zeile.empty()) c.text += (c.text.empty() ? "" : "\n") + zeile;
    r.push_back(c);
  }
  return r;
}

// Our WebVTT for an ASS script, read back by ffmpeg's WebVTT reader as SRT.
std::string zurueckAlsSrt(const fs::path& ordner, const std::string& ass) {
  auto vtt = ordner / "out.vtt";
  mavo::test::schreibeDatei(vtt, ASSWebVTT::webVTT(ASSWebVTT::zeilen(ass), false));
  std::string srt;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
  // return a string. The "-" sends the SRT to standard output, which ends up in srt.
  EXPECT_EQ(mavo::test::fuehreAus({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                                   vtt.string(), "-f", "srt", "-"},
                                  &srt),
            0);
  return srt;
}

}  // namespace

TEST(ASSRundreise, SrtUeberAssUndWebVTT) {
  auto ordner = mavo::test::frischerOrdner("ass-rundreise");
  // The times are whole hundredths of a second because ASS stores two decimals: 00:00:03,120
  // survives as 0:00:03.12, while 3,125 could not.
  const std::string srt =
      "1\n00:00:01,000 --> 00:00:02,500\nHello, <i>world</i>\n\n"
      "2\n00:00:03,120 --> 00:00:04,000\nTom & Jerry\nzweite Zeile\n\n"
      "3\n00:00:05,000 --> 00:00:06,990\n<b>fett</b> und normal\n\n"
      "4\n01:02:03,450 --> 01:02:05,000\nÜmläute, 日本語\n\n";
  mavo::test::schreibeDatei(ordner / "s.srt", srt);
  ASSERT_EQ(mavo::test::fuehreAus({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-i",
                                   (ordner / "s.srt").string(), (ordner / "s.ass").string()}),
            0);
  auto ass = mavo::test::liesDatei(ordner / "s.ass");
  // Checked before the way back, so a cue lost while reading the ASS script is told apart from one
  // lost in the WebVTT.
  ASSERT_EQ(ASSWebVTT::zeilen(ass).size(), 4u);

  auto zurueck = srtCues(zurueckAlsSrt(ordner, ass));
  EXPECT_EQ(zurueck, srtCues(srt));
}

TEST(ASSRundreise, NichtsGehtVerloren) {
  auto ordner = mavo::test::frischerOrdner("ass-gueltig");
  // Each line holds something that could end or cut a WebVTT cue: a bare "<", an arrow, a blank
  // line from a doubled \N, an ampersand, and text that already looks like an entity.
  const std::string ass =
      "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a < b\n"
      "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,x --> y\n"
      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,A\\N\\NB\n"
      "Dialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,1 < 2 & 3 > 2\n"
      "Dialogue: 0,0:00:09.00,0:00:10.00,Default,,0,0,0,,{\\i1}zuletzt{\\i0} &lt;\n";
  auto zurueck = srtCues(zurueckAlsSrt(ordner, ass));
  // ffmpeg undoes the escapes, so plain characters are expected. A literal "&lt;" must return as
  // those four characters, which works only if its "&" was escaped as well. The doubled \N shrinks
  // to one line break.
  std::vector<Cue> erwartet{{"00:00:01,000", "00:00:02,000", "a < b"},
                            {"00:00:03,000", "00:00:04,000", "x --> y"},
                            {"00:00:05,000", "00:00:06,000", "A\nB"},
                            {"00:00:07,000", "00:00:08,000", "1 < 2 & 3 > 2"},
                            {"00:00:09,000", "00:00:10,000", "<i>zuletzt</i> &lt;"}};
  EXPECT_EQ(zurueck, erwartet);
}
