// Reading fragmented MP4 as the player does: the tracks of an init segment, the runs of a fragment, and where
// a segment's first picture is presented (hand-made boxes of every form, and segments that ffmpeg wrote with
// B-frames).
#include <gtest/gtest.h>

#include <cstdint>

#include "MavoPlattform/Mp4Kopf.hpp"
#include "support/Hilfen.hpp"

namespace mavo::plattform::mp4 {
namespace {

std::string be(std::uint64_t wert, int bytes) {
  std::string r;
  for (int i = bytes - 1; i >= 0; --i) r += static_cast<char>((wert >> (8 * i)) & 0xff);
  return r;
}
std::string kasten(const std::string& typ, const std::string& inhalt) {
  return be(inhalt.size() + 8, 4) + typ + inhalt;
}
std::string voll(int version, std::uint32_t flags) {
  return be(version, 1) + be(flags, 3);
}
// A track of an init segment: tkhd with its id, mdhd with its time scale, hdlr with its handler.
std::string spur(std::uint32_t id, std::uint32_t skala, const std::string& art, int version = 0) {
  const auto zeiten = version == 1 ? std::string(16, '\0') : std::string(8, '\0');
  const auto tkhd = kasten("tkhd", voll(version, 3) + zeiten + be(id, 4) + std::string(60, '\0'));
  const auto mdhd = kasten("mdhd", voll(version, 0) + zeiten + be(skala, 4) + std::string(8, '\0'));
  const auto hdlr = kasten("hdlr", voll(0, 0) + be(0, 4) + art + std::string(12, '\0') + "x" + '\0');
  return kasten("trak", tkhd + kasten("mdia", mdhd + hdlr));
}
std::string traf(std::uint32_t id, std::uint64_t tfdt, int tfdtVersion, std::uint32_t trunFlags,
                 int trunVersion, std::uint32_t versatz) {
  const auto tfhd = kasten("tfhd", voll(0, 0x20000) + be(id, 4));
  const auto dt = kasten("tfdt", voll(tfdtVersion, 0) + be(tfdt, tfdtVersion == 1 ? 8 : 4));
  std::string proben = be(2, 4);
  if (trunFlags & 0x1) proben += be(0, 4);
  if (trunFlags & 0x4) proben += be(0, 4);
  for (int i = 0; i < 2; ++i) {
    if (trunFlags & 0x100) proben += be(3600, 4);
    if (trunFlags & 0x200) proben += be(1000, 4);
    if (trunFlags & 0x400) proben += be(0, 4);
    if (trunFlags & 0x800) proben += be(i == 0 ? versatz : 0, 4);
  }
  return kasten("traf", tfhd + dt + kasten("trun", voll(trunVersion, trunFlags) + proben));
}

struct Bildfall {
  const char* name;
  std::string init;
  std::string kopf;
  std::optional<double> erwartet;
};
void PrintTo(const Bildfall& f, std::ostream* os) {
  *os << f.name;
}
class Mp4ErstesBild : public ::testing::TestWithParam<Bildfall> {};

TEST_P(Mp4ErstesBild, AusDekodierzeitUndVersatz) {
  const auto bild = erstesBild(GetParam().init, GetParam().kopf);
  ASSERT_EQ(bild.has_value(), GetParam().erwartet.has_value());
  if (bild) EXPECT_DOUBLE_EQ(*bild, *GetParam().erwartet);
}

const std::string init =
    kasten("ftyp", "iso6") + kasten("moov", spur(2, 48000, "soun") + spur(1, 90000, "vide"));
const std::string moofTon = traf(2, 999999, 0, 0x301, 0, 0);
std::string moof(const std::string& trafs) {
  return kasten("moof", kasten("mfhd", voll(0, 0) + be(7, 4)) + trafs);
}
INSTANTIATE_TEST_SUITE_P(
    Faelle, Mp4ErstesBild,
    ::testing::Values(
        Bildfall{"TonVorBild", init,
                 kasten("styp", "msdh") + moof(moofTon + traf(1, 540000, 0, 0xf01, 0, 14400)), 6.16},
        Bildfall{"LangeDekodierzeitUndNegativerVersatz", kasten("moov", spur(1, 1000, "vide", 1)),
                 moof(traf(1, 5000000000ull, 1, 0x805, 1, static_cast<std::uint32_t>(-40))), 4999999.96},
        Bildfall{"OhneVersatz", init, moof(traf(1, 90000, 0, 0x301, 0, 0)), 1.0},
        Bildfall{"MitMdatDahinter", init, moof(traf(1, 0, 0, 0x801, 0, 3600)) + kasten("mdat", "abc"), 0.04},
        Bildfall{"AbgeschnittenerMoof", init, moof(traf(1, 0, 0, 0x801, 0, 3600)).substr(0, 60),
                 std::nullopt},
        Bildfall{"OhneBildspur", kasten("moov", spur(2, 48000, "soun")), moof(moofTon), std::nullopt},
        Bildfall{"FremdeSpurImMoof", init, moof(moofTon), std::nullopt},
        Bildfall{"ZeitskalaNull", kasten("moov", spur(1, 0, "vide")), moof(traf(1, 0, 0, 0x801, 0, 3600)),
                 std::nullopt},
        Bildfall{"KeinMoov", kasten("ftyp", "iso6"), moof(traf(1, 0, 0, 0x801, 0, 3600)), std::nullopt},
        Bildfall{"Leer", "", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp4ErstesBild, HatMoofErstWennErGanzDaIst) {
  const auto m = moof(traf(1, 0, 0, 0x801, 0, 3600));
  EXPECT_FALSE(hatMoof(kasten("styp", "msdh") + m.substr(0, m.size() - 1)));
  EXPECT_TRUE(hatMoof(kasten("styp", "msdh") + m));
}

// Segments that ffmpeg's HLS muxer wrote with B-frames: the first picture of each is where ffprobe, reading
// init and segment without the edit list, presents the first packet.
TEST(Mp4ErstesBild, WieFfprobeBeiSegmentenVonFfmpeg) {
  const auto ordner = test::frischerOrdner("hls-bframes");
  ASSERT_EQ(test::fuehreAus({"ffmpeg",
                             "-nostdin",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=160x120:rate=25",
                             "-t",
                             "12",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-bf",
                             "2",
                             "-g",
                             "50",
                             "-keyint_min",
                             "50",
                             "-sc_threshold",
                             "0",
                             "-f",
                             "hls",
                             "-hls_segment_type",
                             "fmp4",
                             "-hls_time",
                             "4",
                             "-hls_playlist_type",
                             "vod",
                             "-hls_segment_filename",
                             (ordner / "seg%d.m4s").string(),
                             (ordner / "liste.m3u8").string()}),
            0);
  const auto initBytes = test::liesDatei(ordner / "init.mp4");
  for (int n = 0; n < 3; ++n) {
    const auto segment = test::liesDatei(ordner / ("seg" + std::to_string(n) + ".m4s"));
    test::schreibeDatei(ordner / "zusammen.mp4", initBytes + segment);
    std::string ausgabe;
    ASSERT_EQ(test::fuehreAus({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-select_streams", "v:0",
                               "-show_entries", "packet=pts_time", "-of", "csv=p=0", "-read_intervals",
                               "%+#1", (ordner / "zusammen.mp4").string()},
                              &ausgabe),
              0);
    const auto bild = erstesBild(initBytes, segment);
    ASSERT_TRUE(bild) << n;
    EXPECT_NEAR(*bild, std::stod(ausgabe), 1e-6) << n;
  }
}

}  // namespace
}  // namespace mavo::plattform::mp4
