// Video conversion to H.264 against ffmpeg-made fixtures; ffprobe and ffmpeg's PSNR judge the output.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "MavoRemux/Bildwandler.hpp"
#include "WandlungHilfen.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux {
namespace {

using model::VideoCodec;
using namespace wandlungtest;
namespace fs = std::filesystem;

// The source is an FFmpeg test pattern, by default 50 pictures (2 s at 25 per second). Its input
// options must come before the encoder arguments, which apply to the output. Tests that share a
// file name pass the same arguments, so the fixture is the same whichever runs first.
fs::path bildDatei(const std::string& name, const std::vector<std::string>& argumente,
                   const std::string& quelle = "testsrc2=size=320x240:rate=25:duration=2") {
  std::vector<std::string> a{"-f", "lavfi", "-i", quelle};
  a.insert(a.end(), argumente.begin(), argumente.end());
  return mavo::test::medienDatei(name, a);
}

// Takes the packets from von up to but not including bis; bis is cut to the packet count, so the
// default means all the rest.
std::vector<Bildwandler::Eingabe> eingabenAus(const Strom& s, std::size_t von = 0,
                                              std::size_t bis = SIZE_MAX) {
  std::vector<Bildwandler::Eingabe> e;
  // Times before zero are raised to 0, since the cast to unsigned would turn them into huge
  // values.
  for (std::size_t i = von; i < std::min(bis, s.pakete.size()); ++i)
    e.push_back(
        {s.pakete[i].daten, static_cast<std::uint64_t>(std::max<std::int64_t>(s.pakete[i].zeit90k, 0))});
  return e;
}

// Walks the units by their four-byte length prefixes, the form that avcC announces, and not by
// start codes. The loop condition keeps the prefix and the header byte after it inside the data.
bool hatIdr(const Bildwandler::Bild& b) {
  for (std::size_t i = 0; i + 4 < b.daten.size();) {
    // The first byte is widened before the shift, because shifting a value of 0x80 or more by 24
    // would not fit an int.
    const std::size_t l =
        (std::size_t(b.daten[i]) << 24) | (b.daten[i + 1] << 16) | (b.daten[i + 2] << 8) | b.daten[i + 3];
    // The low five bits of the header byte are the unit type; 5 is a slice of an IDR picture.
    if ((b.daten[i + 4] & 0x1F) == 5) return true;
    i += 4 + l;
  }
  return false;
}

// One source format: how its fixture is made, which codec the track reports, and whether the
// converter is also given the FourCC. MPEG-1 needs the latter, as it runs under VideoCodec::mpeg2.
struct Bildfall {
  std::string name;
  std::string datei;
  std::vector<std::string> argumente;
  VideoCodec codec;
  bool mitFourcc;
};

// GoogleTest finds this by its name and prints the case name in failures instead of the raw bytes
// of the struct.
void PrintTo(const Bildfall& f, std::ostream* os) {
  *os << f.name;
}

class NachH264 : public ::testing::TestWithParam<Bildfall> {};

// Converts a fixture in two calls on one converter, joins the results into one stream and compares
// it with the source. A picture lost or doubled at the seam shows in the count, a shifted one in
// the PSNR.
TEST_P(NachH264, BildzahlSchluesselbildUndPsnr) {
  const auto& f = GetParam();
  const auto quelle = bildDatei(f.datei, f.argumente);
  const auto strom = lies(quelle, true);
  ASSERT_FALSE(strom.pakete.empty());
  Bildwandler w(f.codec, f.mitFourcc ? std::optional(strom.fourccText()) : std::nullopt, strom.breite,
                strom.hoehe, strom.extradata, 40'000'000);
  // 40,000,000 ns per picture at 90,000 ticks per second: 0.04 * 90000 = 3600.
  EXPECT_EQ(w.takt(), 3600u);
  // Two segments, the second starting at the key frame nearest the middle.
  std::size_t mitte = strom.pakete.size() / 2;
  while (mitte > 0 && !strom.pakete[mitte].schluessel) --mitte;
  // At 0 the fixture would have no later key frame in its first half, and the first segment would
  // be empty.
  ASSERT_GT(mitte, 0u);
  std::vector<Bildwandler::Bild> alle;
  for (const auto& [von, bis] :
       {std::pair<std::size_t, std::size_t>{0, mitte}, {mitte, strom.pakete.size()}}) {
    // The decoder lives on between calls, so what it holds from the first segment is dropped
    // before the second begins at its key frame.
    if (von > 0) avcodec_flush_buffers(w.kontext());
    const auto bilder = w.wandle(eingabenAus(strom, von, bis));
    ASSERT_FALSE(bilder.empty());
    EXPECT_TRUE(bilder.front().schluessel);
    // The flag alone is not enough: each segment must really begin with an IDR picture, so that it
    // can be decoded without the one before.
    EXPECT_TRUE(hatIdr(bilder.front()));
    for (std::size_t i = 1; i < bilder.size(); ++i) {
      EXPECT_GT(bilder[i].zeit, bilder[i - 1].zeit);
      EXPECT_EQ(bilder[i].zeit, bilder[i].dekodierzeit) << "no reordering";
    }
    alle.insert(alle.end(), bilder.begin(), bilder.end());
  }
  ASSERT_GE(w.avcC().size(), 8u);
  EXPECT_EQ(w.avcC()[0], 1);
  EXPECT_EQ(w.avcC()[1], 77) << "Main profile";
  // Six reserved one bits and the length size minus one in the last two: 3 means four bytes, which
  // hatIdr() relies on.
  EXPECT_EQ(w.avcC()[4], 0xFF) << "4-byte lengths";
  const auto ziel = mavo::test::frischerOrdner("h264") / (f.name + ".h264");
  schreibeH264(ziel, w.avcC(), alle);
  const int quellbilder = 50;  // 2 s at 25 frames per second
  EXPECT_EQ(strom.pakete.size(), 50u);
  EXPECT_EQ(alle.size(), 50u);
  const auto p = psnr(quelle, ziel);  // compares up to the shorter of the two: ffmpeg decoded all 50
  EXPECT_EQ(p.bilder, quellbilder);
  // The mean over all pictures in dB; pictures out of step with the source would pull it well
  // down.
  EXPECT_GE(p.mittel, 30.0);
}

// The MPEG-2 fixture has B pictures, so its GOPs are closed: the second segment must not refer to
// pictures before its key frame. The huge threshold keeps scene changes from adding key frames.
INSTANTIATE_TEST_SUITE_P(
    Formate, NachH264,
    ::testing::Values(
        Bildfall{"mpeg1", "bild-mpeg1.avi", {"-c:v", "mpeg1video", "-q:v", "4"}, VideoCodec::mpeg2, true},
        Bildfall{
            "mpeg2",
            "bild-mpeg2-cgop.mkv",
            {"-c:v", "mpeg2video", "-q:v", "4", "-bf", "2", "-flags", "+cgop", "-sc_threshold", "1000000000"},
            VideoCodec::mpeg2,
            false},
        Bildfall{"mpeg4",
                 "bild-xvid.avi",
                 {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "4"},
                 VideoCodec::mpeg4,
                 true},
        Bildfall{
            "msmpeg4v2", "bild-mp42.avi", {"-c:v", "msmpeg4v2", "-q:v", "4"}, VideoCodec::msmpeg4v2, true},
        Bildfall{"msmpeg4v3",
                 "bild-div3.avi",
                 {"-c:v", "msmpeg4", "-vtag", "DIV3", "-q:v", "4"},
                 VideoCodec::msmpeg4v3,
                 true},
        Bildfall{"wmv1", "bild-wmv1.wmv", {"-c:v", "wmv1", "-q:v", "4"}, VideoCodec::wmv1, true},
        Bildfall{"wmv2", "bild-wmv2.wmv", {"-c:v", "wmv2", "-q:v", "4"}, VideoCodec::wmv2, true}),
    [](const auto& info) { return info.param.name; });

TEST(Bildwandler, Yuv422WirdAbgelehnt) {
  const auto strom = lies(bildDatei("bild-422.mkv", {"-c:v", "mpeg2video", "-pix_fmt", "yuv422p"}), true);
  // The constructor stands outside the try block: the picture format is refused during conversion,
  // not when the converter is made.
  Bildwandler w(VideoCodec::mpeg2, std::nullopt, strom.breite, strom.hoehe, strom.extradata, 40'000'000);
  try {
    w.wandle(eingabenAus(strom, 0, 5));
    ADD_FAILURE();
  } catch (const Bildwandler::Fehler& e) {
    EXPECT_EQ(e.fall(), Bildwandler::Fehler::Fall::bildformat);
    // The 4 is the number of AV_PIX_FMT_YUV422P in FFmpeg, so the text depends on that enum.
    EXPECT_STREQ(e.what(), "Bildformat 4 wird nicht gewandelt (nur YUV 4:2:0).");
  }
  // The next call starts cleanly and fails the same way.
  EXPECT_THROW(w.wandle(eingabenAus(strom, 0, 5)), Bildwandler::Fehler);
}

TEST(Bildwandler, DekoderWahl) {
  struct Fall {
    VideoCodec codec;
    std::optional<std::string> fourcc;
    std::optional<int> id;
  };
  // The FourCC decides where one codec value covers two decoders: WMV3 or VC-1, MPEG-1 or MPEG-2.
  // Its case does not matter, and without it the second of each pair is used. H.264 and unknown
  // codecs have no decoder here.
  for (const auto& f : std::vector<Fall>{{VideoCodec::vc1, "WMV3", AV_CODEC_ID_WMV3},
                                         {VideoCodec::vc1, "wmv3", AV_CODEC_ID_WMV3},
                                         {VideoCodec::vc1, "WVC1", AV_CODEC_ID_VC1},
                                         {VideoCodec::vc1, std::nullopt, AV_CODEC_ID_VC1},
                                         {VideoCodec::mpeg2, "MPG1", AV_CODEC_ID_MPEG1VIDEO},
                                         {VideoCodec::mpeg2, "mpg1", AV_CODEC_ID_MPEG1VIDEO},
                                         {VideoCodec::mpeg2, "MPG2", AV_CODEC_ID_MPEG2VIDEO},
                                         {VideoCodec::mpeg2, std::nullopt, AV_CODEC_ID_MPEG2VIDEO},
                                         {VideoCodec::mpeg4, "XVID", AV_CODEC_ID_MPEG4},
                                         {VideoCodec::msmpeg4v1, "MPG4", AV_CODEC_ID_MSMPEG4V1},
                                         {VideoCodec::msmpeg4v2, "MP42", AV_CODEC_ID_MSMPEG4V2},
                                         {VideoCodec::msmpeg4v3, "DIV3", AV_CODEC_ID_MSMPEG4V3},
                                         {VideoCodec::wmv1, "WMV1", AV_CODEC_ID_WMV1},
                                         {VideoCodec::wmv2, "WMV2", AV_CODEC_ID_WMV2},
                                         {VideoCodec::h264, std::nullopt, std::nullopt},
                                         {VideoCodec::other, "XYZ1", std::nullopt}}) {
    EXPECT_EQ(Bildwandler::dekoderkennung(f.codec, f.fourcc), f.id) << model::rawValue(f.codec);
  }
  // For these the constructor itself throws, so no converter comes into being that could fail
  // later.
  for (auto c : {VideoCodec::h264, VideoCodec::hevc, VideoCodec::av1, VideoCodec::vp9, VideoCodec::other}) {
    try {
      Bildwandler w(c, std::nullopt, 320, 240, {}, 40'000'000);
      ADD_FAILURE();
    } catch (const Bildwandler::Fehler& e) {
      EXPECT_EQ(e.fall(), Bildwandler::Fehler::Fall::keinDekoder);
      EXPECT_EQ(std::string(e.what()),
                "FFmpeg kennt keinen Dekoder für " + std::string(model::rawValue(c)) + ".");
    }
  }
}

TEST(Bildwandler, TaktUndBitrate) {
  // 41,708,333 ns * 90000 / 1e9 = 3753.7, cut to 3753.
  EXPECT_EQ(Bildwandler::taktAus(41'708'333), 3753u);
  EXPECT_EQ(Bildwandler::taktAus(40'000'000), 3600u);
  // A duration of zero is raised to one tick, as a step of 0 would leave filled-in times standing
  // still.
  EXPECT_EQ(Bildwandler::taktAus(0), 1u);
  // Whole seconds and the rest are converted apart, since the largest value times 90000 would
  // overflow 64 bits.
  EXPECT_EQ(Bildwandler::taktAus(UINT64_MAX),
            UINT64_MAX / 1'000'000'000 * 90000 + UINT64_MAX % 1'000'000'000 * 90000 / 1'000'000'000);
  const double film = 1e9 / 41'708'333;
  // 0.15 bits per pixel: 720 * 576 * 25 * 0.15 = 1,555,200.
  EXPECT_EQ(Bildwandler::bitrate(720, 576, 25), 1'555'200);
  // The formula gives 1,152,000 here, which is raised to the lower limit of 1,500,000.
  EXPECT_EQ(Bildwandler::bitrate(640, 480, 25), 1'500'000);
  EXPECT_EQ(Bildwandler::bitrate(1920, 1080, film), 7'457'502);
  // About 29.8 million by the formula, cut to the upper limit of 8,000,000.
  EXPECT_EQ(Bildwandler::bitrate(3840, 2160, film), 8'000'000);
  // 16 * 16 * 1e9 * 0.15 = 3.84e10 does not fit 32 bits, so the limit has to apply before the
  // result is narrowed.
  EXPECT_EQ(Bildwandler::bitrate(16, 16, 1e9), 8'000'000);
}

TEST(Bildwandler, GroesseWirdVorDemAnlegenGeprueft) {
  // Zero and negative sides, one just past the limit of 16384, and 2^40, whose low 32 bits are all
  // zero: it must be checked at full width, before any narrowing to int.
  for (const auto& [b, h] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 240}, {320, 0}, {-2, 240}, {16386, 240}, {320, 1LL << 40}}) {
    EXPECT_FALSE(Bildwandler::groessePasst(b, h));
    try {
      Bildwandler w(VideoCodec::mpeg4, std::nullopt, b, h, {}, 40'000'000);
      ADD_FAILURE();
    } catch (const Bildwandler::Fehler& e) {
      EXPECT_EQ(e.name(), "Bildgröße");
    }
  }
  // The limit itself is still allowed, on both sides at once.
  EXPECT_TRUE(Bildwandler::groessePasst(16384, 16384));
}

TEST(Bildwandler, ZeitenOhneFortschrittWerdenAufgefuellt) {
  const auto strom = lies(bildDatei("bild-xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "4"}), true);
  Bildwandler w(VideoCodec::mpeg4, "XVID", strom.breite, strom.hoehe, strom.extradata, 40'000'000);
  auto eingaben = eingabenAus(strom, 0, 10);
  for (auto& e : eingaben) e.zeit = 7200;  // all the same time
  const auto bilder = w.wandle(eingaben);
  ASSERT_EQ(bilder.size(), 10u);
  // The first picture keeps its time and each later one is put one picture duration after the one
  // before: 7200, 10800, 14400 and so on. Times therefore rise strictly even when the container's
  // do not.
  for (std::size_t i = 0; i < bilder.size(); ++i) EXPECT_EQ(bilder[i].zeit, 7200 + i * 3600);
}

TEST(Bildwandler, LeereEingabeUndAndereBildgroesse) {
  const auto quelle = bildDatei("bild-xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "4"});
  const auto strom = lies(quelle, true);
  // The track claims a larger picture than the stream has: pictures go into the top left corner.
  Bildwandler w(VideoCodec::mpeg4, "XVID", 352, 288, strom.extradata, 40'000'000);
  // No packets is no error: the call returns no pictures, and the converter stays usable for the
  // calls below.
  EXPECT_TRUE(w.wandle({}).empty());
  // The parameter sets come from the encoder before any frame: the packager needs nothing converted for them.
  const Bytes vorher = w.avcC();
  ASSERT_GE(vorher.size(), 8u);
  const auto bilder = w.wandle(eingabenAus(strom, 0, 12));
  // Converting must not change the parameter sets, or a header written from the earlier ones would
  // no longer fit the pictures.
  EXPECT_EQ(w.avcC(), vorher);
  ASSERT_EQ(bilder.size(), 12u);
  const auto ziel = mavo::test::frischerOrdner("groesse") / "gross.h264";
  schreibeH264(ziel, w.avcC(), bilder);
  std::string aus;
  mavo::test::fuehreAus(
      {"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of", "csv=p=0", ziel.string()},
      &aus);
  // The output has the size given to the constructor, not the 320x240 of the stream.
  EXPECT_EQ(aus, "352,288\n");
}

TEST(Bildwandler, NalEinheitenUndAvcC) {
  // Three units behind start codes of four, three and three bytes: an SPS (0x67), a PPS (0x68) and
  // an IDR slice (0x65).
  const std::vector<std::uint8_t> strom{0,    0,    0, 1, 0x67, 0x4D, 0x40, 0x1E, 0xAA, 0,    0,    1,
                                        0x68, 0xEE, 0, 0, 0,    0,    1,    0x65, 0x88, 0x00, 0x03, 0x01};
  const auto nal = Bildwandler::nalEinheiten(strom);
  ASSERT_EQ(nal.size(), 3u);
  EXPECT_EQ(nal[0].size(), 5u);
  EXPECT_EQ(nal[1].size(), 2u);  // the zeros before the next start code belong to no unit
  // The single zero inside the slice is payload, not the beginning of a start code, so all five
  // bytes stay.
  EXPECT_EQ(nal[2].size(), 5u);
  // Version 1, then profile, compatibility and level copied from bytes 1 to 3 of the SPS, 0xFF for
  // four-byte lengths, and 0xE1 for one SPS. Each set follows its two-byte length (5 and 2), and
  // the slice is left out.
  EXPECT_EQ(Bildwandler::avcC(nal), (Bytes{1, 0x4D, 0x40, 0x1E, 0xFF, 0xE1, 0, 5, 0x67, 0x4D, 0x40, 0x1E,
                                           0xAA, 1, 0, 2, 0x68, 0xEE}));
  EXPECT_TRUE(Bildwandler::avcC({nal[1], nal[2]}).empty());  // no SPS
  EXPECT_TRUE(Bildwandler::avcC({nal[0]}).empty());          // no PPS
  // An SPS type byte with two more bytes: the level at index 3 is missing, so no record can be
  // built from it.
  const std::vector<std::uint8_t> kurz{0x67, 0x4D, 0x40};
  EXPECT_TRUE(Bildwandler::avcC({kurz, nal[1]}).empty());
}

// Hundreds of segment calls, each with its own encoder (the sanitizer build shows leaks).
TEST(Bildwandler, VieleAufrufe) {
  const auto strom = lies(bildDatei("klein-xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-g", "2"},
                                    "testsrc2=size=64x48:rate=25:duration=1"),
                          true);
  Bildwandler w(VideoCodec::mpeg4, "XVID", strom.breite, strom.hoehe, strom.extradata, 40'000'000);
  std::size_t summe = 0;
  for (int i = 0; i < 200; ++i) {
    // Starts run through 0, 2, up to 22, so von + 2 is at most 24 and stays within the 25 packets.
    const std::size_t von = static_cast<std::size_t>(i % 12) * 2;  // key frames every second picture
    avcodec_flush_buffers(w.kontext());
    summe += w.wandle(eingabenAus(strom, von, von + 2)).size();
  }
  // Two pictures from each of the 200 calls: none may stay behind in decoder or encoder when a
  // call returns.
  EXPECT_EQ(summe, 400u);
}

// A call stopped before its next packet ends with Abgebrochen and leaves nothing behind: the call after it
// gives what a converter of its own gives for the same packets, whether the stopped call had begun a segment
// or followed a finished one.
TEST(Bildwandler, AStoppedCallLeavesTheNextOneAsAFreshConverterMakesIt) {
  const auto strom =
      lies(bildDatei("abbruch-xvid.avi", {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "25"}), true);
  ASSERT_EQ(strom.pakete.size(), 50u);
  // Keeps times and key flags and leaves the picture data out, so the comparison below is of the
  // schedule, not of the encoded bytes.
  auto zeitplan = [](const std::vector<Bildwandler::Bild>& bilder) {
    std::vector<std::tuple<std::uint64_t, std::uint64_t, bool>> r;
    for (const auto& b : bilder) r.emplace_back(b.zeit, b.dekodierzeit, b.schluessel);
    return r;
  };
  auto neu = [&] {
    return std::make_unique<Bildwandler>(VideoCodec::mpeg4, "XVID", strom.breite, strom.hoehe,
                                         strom.extradata, 40'000'000);
  };
  // The yardstick: packets 25 to 49 from a converter that has done nothing else.
  const auto erwartet = zeitplan(neu()->wandle(eingabenAus(strom, 25, 50)));
  ASSERT_FALSE(erwartet.empty());
  std::stop_source halt;
  // The stop is requested before the call, so the call meets it at its first packet and the test
  // needs no second thread.
  halt.request_stop();
  // False stops the converter's very first call; true stops one that follows a finished segment,
  // when decoder and times already carry state.
  for (const bool vorherFertig : {false, true}) {
    auto w = neu();
    if (vorherFertig) EXPECT_FALSE(w->wandle(eingabenAus(strom, 0, 25)).empty());
    EXPECT_THROW(w->wandle(eingabenAus(strom, 0, 25), std::nullopt, std::nullopt, halt.get_token()),
                 wandlung::Abgebrochen);
    // The next packets begin at 25 and do not follow on from where the stopped call stood, so the
    // converter is told of the jump first.
    w->springe();
    EXPECT_EQ(zeitplan(w->wandle(eingabenAus(strom, 25, 50))), erwartet) << vorherFertig;
  }
}

}  // namespace
}  // namespace mavo::remux
