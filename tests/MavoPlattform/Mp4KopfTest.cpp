// Reading fragmented MP4 as the player does: the tracks of an init segment with their edit lists and
// defaults, the runs of a fragment, and where a segment's first picture or sound is presented (hand-made
// boxes of every form, and segments that ffmpeg wrote with B-frames, compared with what FFmpeg's reader
// presents).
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
// A track of an init segment: tkhd with its id, mdhd with its time scale, hdlr with its handler, and an edit
// list when given (edts, its entries as pairs of duration and media time).
std::string spur(std::uint32_t id, std::uint32_t skala, const std::string& art, int version = 0,
                 const std::vector<std::pair<std::uint64_t, std::int64_t>>& schnitte = {}) {
  const auto zeiten = version == 1 ? std::string(16, '\0') : std::string(8, '\0');
  const auto tkhd = kasten("tkhd", voll(version, 3) + zeiten + be(id, 4) + std::string(60, '\0'));
  const auto mdhd = kasten("mdhd", voll(version, 0) + zeiten + be(skala, 4) + std::string(8, '\0'));
  const auto hdlr = kasten("hdlr", voll(0, 0) + be(0, 4) + art + std::string(12, '\0') + "x" + '\0');
  std::string edts;
  if (!schnitte.empty()) {
    std::string eintraege = be(schnitte.size(), 4);
    for (const auto& [dauer, zeit] : schnitte)
      eintraege += version == 1 ? be(dauer, 8) + be(static_cast<std::uint64_t>(zeit), 8) + be(0x10000, 4)
                                : be(dauer, 4) + be(static_cast<std::uint32_t>(zeit), 4) + be(0x10000, 4);
    edts = kasten("edts", kasten("elst", voll(version, 0) + eintraege));
  }
  return kasten("trak", tkhd + edts + kasten("mdia", mdhd + hdlr));
}
// A moov with its movie time scale (mvhd) in front of its tracks.
std::string film(std::uint32_t skala, const std::string& spuren) {
  return kasten(
      "moov",
      kasten("mvhd", voll(0, 0) + std::string(8, '\0') + be(skala, 4) + std::string(84, '\0')) + spuren);
}
// A traf whose samples have their durations and composition offsets (trun version 1).
std::string trafMit(std::uint32_t id, std::uint64_t tfdt,
                    const std::vector<std::pair<std::uint32_t, std::int32_t>>& proben) {
  std::string p = be(proben.size(), 4);
  for (const auto& [dauer, versatz] : proben) p += be(dauer, 4) + be(static_cast<std::uint32_t>(versatz), 4);
  return kasten("traf", kasten("tfhd", voll(0, 0x20000) + be(id, 4)) +
                            kasten("tfdt", voll(1, 0) + be(tfdt, 8)) + kasten("trun", voll(1, 0x900) + p));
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
    if (trunFlags & 0x800) proben += be(versatz, 4);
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
        Bildfall{"Leer", "", "", std::nullopt},
        // An open group of pictures: the pictures decoded after the key frame are shown before it.
        Bildfall{"OffeneGruppe", init,
                 moof(trafMit(1, 90000, {{3600, 10800}, {3600, -3600}, {3600, -3600}, {3600, 3600}})), 1.0},
        // ffmpeg's muxer: an empty edit as long as the B-frames' delay, the media beginning after that delay.
        Bildfall{"LeererSchnittUndMedienzeit", film(1000, spur(1, 12800, "vide", 0, {{80, -1}, {0, 1024}})),
                 moof(trafMit(1, 76800, {{512, 1024}, {512, 2048}})), 6.08},
        // Another server's: an empty edit longer than its media time moves the pictures later.
        Bildfall{"LeererSchnittLaengerAlsMedienzeit",
                 film(1000, spur(1, 90000, "vide", 1, {{1000, -1}, {5000, 3600}})),
                 moof(trafMit(1, 540000, {{3600, 3600}})), 7.0},
        Bildfall{"NurMedienzeit", film(600, spur(1, 90000, "vide", 0, {{6000, 7200}})),
                 moof(trafMit(1, 540000, {{3600, 7200}})), 6.0},
        Bildfall{"SchnittOhneFilmzeitskala", kasten("moov", spur(1, 90000, "vide", 0, {{1000, -1}, {0, 0}})),
                 moof(trafMit(1, 540000, {{3600, 0}})), 6.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mp4ErstesBild, ErsterTonMitSeinemSchnitt) {
  const auto mitTon = film(1000, spur(1, 90000, "vide") + spur(2, 48000, "soun", 0, {{56, -1}, {0, 0}}));
  const auto kopf = moof(trafMit(1, 540000, {{3600, 7200}}) + trafMit(2, 288000, {{1024, 0}, {1024, 0}}));
  EXPECT_DOUBLE_EQ(*erstePraesentation(mitTon, kopf, "soun"), 6.056);
  EXPECT_DOUBLE_EQ(*erstePraesentation(mitTon, kopf, "vide"), 6.08);
  EXPECT_DOUBLE_EQ(*verschiebung(mitTon, "soun"), 0.056);
  EXPECT_EQ(verschiebung(mitTon, "text"), std::nullopt);
}

// Runs take their durations, sizes and flags from the sample, else the tfhd, else the init segment's trex;
// a run that claims more samples than it holds is left out.
TEST(Mp4Laeufe, VorgabenUndUnvollstaendigeLaeufe) {
  const auto trex = kasten(
      "mvex", kasten("trex", voll(0, 0) + be(1, 4) + be(1, 4) + be(1000, 4) + be(77, 4) + be(0x10000, 4)));
  const auto kopf = spuren(kasten("moov", spur(1, 90000, "vide") + trex));
  ASSERT_TRUE(kopf);
  ASSERT_EQ(kopf->size(), 1u);
  EXPECT_EQ((*kopf)[0].standardDauer, 1000u);
  // tfhd with a default duration (0x8); trun with first-sample flags (0x4) and sizes (0x200).
  const auto tfhd = kasten("tfhd", voll(0, 0x8) + be(1, 4) + be(2000, 4));
  const auto trun = kasten("trun", voll(0, 0x204) + be(2, 4) + be(0, 4) + be(10, 4) + be(20, 4));
  const auto kaputt = kasten("trun", voll(0, 0x200) + be(5, 4) + be(10, 4));
  const auto l = laeufe(
      kasten("moof", kasten("traf", tfhd + kasten("tfdt", voll(0, 0) + be(500, 4)) + trun + kaputt)), *kopf);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].dekodierzeit, 500u);
  ASSERT_EQ(l[0].proben.size(), 2u);
  EXPECT_EQ(l[0].proben[0].dauer, 2000u);
  EXPECT_EQ(l[0].proben[1].groesse, 20u);
  EXPECT_TRUE(l[0].proben[0].schluessel());
  EXPECT_FALSE(l[0].proben[1].schluessel());
  // Without tfhd defaults the trex's hold.
  const auto ohne = laeufe(kasten("moof", kasten("traf", kasten("tfhd", voll(0, 0) + be(1, 4)) +
                                                             kasten("trun", voll(0, 0) + be(3, 4)))),
                           *kopf);
  ASSERT_EQ(ohne.size(), 1u);
  ASSERT_EQ(ohne[0].proben.size(), 3u);
  EXPECT_EQ(ohne[0].proben[2].dauer, 1000u);
  EXPECT_EQ(ohne[0].proben[2].groesse, 77u);
  EXPECT_FALSE(ohne[0].dekodierzeitBekannt);
  // Runs without fields of their own claim their samples cheaply: all runs of a reading hold at most
  // probenHoechstens together.
  std::string viele;
  for (int i = 0; i < 3; ++i) viele += kasten("trun", voll(0, 0) + be(probenHoechstens / 2, 4));
  const auto begrenzt =
      laeufe(kasten("moof", kasten("traf", kasten("tfhd", voll(0, 0) + be(1, 4)) + viele)), *kopf);
  ASSERT_EQ(begrenzt.size(), 2u);
  // A count beyond any fragment is not believed.
  EXPECT_TRUE(laeufe(kasten("moof", kasten("traf", kasten("tfhd", voll(0, 0) + be(1, 4)) +
                                                       kasten("trun", voll(0, 0) + be(0xffffffff, 4)))))
                  .empty());
}

TEST(Mp4ErstesBild, HatMoofErstWennErGanzDaIst) {
  const auto m = moof(traf(1, 0, 0, 0x801, 0, 3600));
  EXPECT_FALSE(hatMoof(kasten("styp", "msdh") + m.substr(0, m.size() - 1)));
  EXPECT_TRUE(hatMoof(kasten("styp", "msdh") + m));
}

// Segments of picture and sound that ffmpeg's HLS muxer wrote with B-frames and edit lists: each segment's
// first picture and first sound are where FFmpeg's MP4 reader, reading init and segment as mpv's timeline
// does, presents them (the edit list applied; without it the sound would come 56 ms early).
TEST(Mp4ErstesBild, WieFfmpegsLeserBeiSegmentenVonFfmpeg) {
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
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440",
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
                             "-c:a",
                             "aac",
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
    for (const auto& [strom, art] : {std::pair{"v:0", "vide"}, std::pair{"a:0", "soun"}}) {
      std::string ausgabe;
      ASSERT_EQ(test::fuehreAus(
                    {"ffprobe", "-v", "error", "-select_streams", strom, "-show_entries", "packet=pts_time",
                     "-of", "csv=p=0", "-read_intervals", "%+#1", (ordner / "zusammen.mp4").string()},
                    &ausgabe),
                0);
      const auto erste = erstePraesentation(initBytes, segment, art);
      ASSERT_TRUE(erste) << n << " " << art;
      EXPECT_NEAR(*erste, std::stod(ausgabe), 1e-6) << n << " " << art;
    }
  }
}

}  // namespace
}  // namespace mavo::plattform::mp4
