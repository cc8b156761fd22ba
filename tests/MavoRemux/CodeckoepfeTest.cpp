// Codec-id tables of the container model and the BITMAPINFOHEADER, WAVEFORMATEX and MPEG-4 header readers.
#include <gtest/gtest.h>

#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux {
namespace {

using model::AudioCodec;
using model::VideoCodec;

// Sets just the fields that the codec lookup depends on here: the kind of track, its id and its
// private data.
Spur spurMit(Spur::Art art, std::string id, Bytes privat = {}) {
  Spur s;
  s.art = art;
  s.codecID = std::move(id);
  s.codecPrivate = std::move(privat);
  return s;
}

// A zeroed BITMAPINFOHEADER with the code at byte 16, its compression field. The bound in the loop
// lets a short record cut the code off: 19 bytes hold only XVI. The header's own size field stays
// 0, so the readers under test have to go by the length of the bytes.
Bytes bih(std::string_view fourcc, std::size_t laenge = 40) {
  std::vector<std::uint8_t> v(laenge, 0);
  for (std::size_t i = 0; i < fourcc.size() && 16 + i < laenge; ++i)
    v[16 + i] = static_cast<std::uint8_t>(fourcc[i]);
  return Bytes(std::move(v));
}

TEST(Spur, Bildcodec) {
  struct Fall {
    const char* id;
    std::optional<VideoCodec> erwartet;
  };
  // MPEG-1 video shares the mpeg2 value, and an unknown id on a picture track gives other rather
  // than nothing.
  for (auto [id, erwartet] : std::vector<Fall>{{"V_MPEG4/ISO/AVC", VideoCodec::h264},
                                               {"V_MPEGH/ISO/HEVC", VideoCodec::hevc},
                                               {"V_AV1", VideoCodec::av1},
                                               {"V_VP9", VideoCodec::vp9},
                                               {"V_MPEG1", VideoCodec::mpeg2},
                                               {"V_MPEG2", VideoCodec::mpeg2},
                                               {"V_MPEG4/ISO/SP", VideoCodec::mpeg4},
                                               {"V_MPEG4/ISO/AP", VideoCodec::mpeg4},
                                               {"V_MS/VFW/VC1", VideoCodec::vc1},
                                               {"V_VC1", VideoCodec::vc1},
                                               {"V_VP8", VideoCodec::other}}) {
    EXPECT_EQ(spurMit(Spur::Art::bild, id).bildcodec(), erwartet) << id;
  }
  // A known id decides by itself, whatever the kind of track: V_VP9 is found even on a sound
  // track. The kind matters for an unknown id, which is other on a picture track and no value
  // elsewhere.
  EXPECT_EQ(spurMit(Spur::Art::ton, "V_VP8").bildcodec(), std::nullopt);
  EXPECT_EQ(spurMit(Spur::Art::ton, "V_VP9").bildcodec(), VideoCodec::vp9);
  // For this id the codec comes from the four-character code in the private data, in any mix of
  // upper and lower case.
  EXPECT_EQ(spurMit(Spur::Art::bild, "V_MS/VFW/FOURCC", bih("XvId")).bildcodec(), VideoCodec::mpeg4);
  // One byte short of a whole code, so the lookup falls back to other and does not guess from XVI.
  EXPECT_EQ(spurMit(Spur::Art::bild, "V_MS/VFW/FOURCC", bih("XVID", 19)).bildcodec(), VideoCodec::other);
}

TEST(Spur, Toncodec) {
  struct Fall {
    const char* id;
    std::optional<AudioCodec> erwartet;
  };
  // The AAC ids are not matched by prefix alone: MPEG4/LC/SBR counts as aac, while MPEG2/LC/SBR
  // and MPEG4/MAIN are other. A_MS/ACM/0x0162 is the form WAVEFORMATEX::spur gives an unknown tag,
  // and it has to read back as other.
  for (auto [id, erwartet] : std::vector<Fall>{{"A_AAC", AudioCodec::aac},
                                               {"A_AAC/MPEG4/LC", AudioCodec::aac},
                                               {"A_AAC/MPEG4/LC/SBR", AudioCodec::aac},
                                               {"A_AAC/MPEG2/LC", AudioCodec::aac},
                                               {"A_AAC/MPEG2/LC/SBR", AudioCodec::other},
                                               {"A_AAC/MPEG4/MAIN", AudioCodec::other},
                                               {"A_AC3", AudioCodec::ac3},
                                               {"A_EAC3", AudioCodec::eac3},
                                               {"A_DTS", AudioCodec::dts},
                                               {"A_TRUEHD", AudioCodec::truehd},
                                               {"A_MLP", AudioCodec::truehd},
                                               {"A_FLAC", AudioCodec::flac},
                                               {"A_MPEG/L3", AudioCodec::mp3},
                                               {"A_MPEG/L2", AudioCodec::mp2},
                                               {"A_MPEG/L1", AudioCodec::mp2},
                                               {"A_OPUS", AudioCodec::opus},
                                               {"A_PCM/INT/BIG", AudioCodec::pcm},
                                               {"A_MS/ACM/0x0162", AudioCodec::other},
                                               {"A_VORBIS", AudioCodec::other}}) {
    EXPECT_EQ(spurMit(Spur::Art::ton, id).toncodec(), erwartet) << id;
  }
  // The first two private bytes are the format tag, low byte first: 0x61, 0x01 is 0x0161.
  EXPECT_EQ(spurMit(Spur::Art::ton, "A_MS/ACM", {0x61, 0x01}).toncodec(), AudioCodec::wma);
  EXPECT_EQ(spurMit(Spur::Art::ton, "A_MS/ACM", {0x55, 0x00}).toncodec(), AudioCodec::mp3);
  EXPECT_EQ(spurMit(Spur::Art::ton, "A_MS/ACM", {0x03, 0x00}).toncodec(), AudioCodec::pcm);
  EXPECT_EQ(spurMit(Spur::Art::ton, "A_MS/ACM", {0x00, 0x20}).toncodec(), AudioCodec::ac3);
  // A single byte holds no whole tag, so 0x61 must not be taken for one.
  EXPECT_EQ(spurMit(Spur::Art::ton, "A_MS/ACM", {0x61}).toncodec(), AudioCodec::other);
  // The same rule as for pictures: an unknown id on a track of another kind gives no value, a
  // known one is found even on a text track.
  EXPECT_EQ(spurMit(Spur::Art::text, "S_TEXT/UTF8").toncodec(), std::nullopt);
  EXPECT_EQ(spurMit(Spur::Art::text, "A_AC3").toncodec(), AudioCodec::ac3);
}

// Medienbehaelter is abstract. The empty override makes it constructible, and the test below fills
// the track list by hand without reading any blocks.
class Beispiel : public Medienbehaelter {
 protected:
  void leseBloecke(const Datenquelle&, std::uint64_t, std::optional<std::uint64_t>,
                   const std::optional<Spurnummern>&, const Blockziel&) const override {}
};

TEST(Medienbehaelter, BildUndTonspurenInDeklarationsreihenfolge) {
  Beispiel b;
  // The numbers are track numbers, not positions: picture tracks 2 and 4 have to come out in this
  // order, and text track 3 in neither list.
  for (auto [n, art] : std::vector<std::pair<int, Spur::Art>>{
           {1, Spur::Art::ton}, {2, Spur::Art::bild}, {3, Spur::Art::text}, {4, Spur::Art::bild}}) {
    Spur s;
    s.nummer = static_cast<std::uint64_t>(n);
    s.art = art;
    b.spuren.push_back(s);
  }
  auto bild = b.bildspuren();
  ASSERT_EQ(bild.size(), 2u);
  EXPECT_EQ(bild[0].nummer, 2u);
  EXPECT_EQ(bild[1].nummer, 4u);
  ASSERT_EQ(b.tonspuren().size(), 1u);
  EXPECT_EQ(b.tonspuren()[0].nummer, 1u);
}

TEST(VFW, FourccUndZusatz) {
  // The code occupies bytes 16 to 19, so 20 bytes are the shortest record that has one.
  EXPECT_EQ(VFW::fourcc(bih("XVID", 19)), std::nullopt);
  EXPECT_EQ(VFW::fourcc(bih("XVID", 20)), "XVID");
  auto kaputt = bih("XVID").vektor();
  // Spoils the third character with a byte outside ASCII; the reader must then report no code at
  // all instead of a damaged one.
  kaputt[18] = 0xFF;
  EXPECT_EQ(VFW::fourcc(kaputt), std::nullopt);
  // Extra data starts behind the 40 header bytes: a record of exactly 40 has none, one of 41 has a
  // single byte.
  EXPECT_TRUE(VFW::zusatz(bih("XVID", 40)).empty());
  auto mit = bih("XVID", 41).vektor();
  mit[40] = 0x42;
  EXPECT_EQ(VFW::zusatz(Bytes(mit)), (Bytes{0x42}));
}

TEST(VFW, Codec) {
  struct Fall {
    const char* fourcc;
    VideoCodec erwartet;
  };
  // Case does not matter. The Microsoft variants must stay apart from mpeg4 and from each other:
  // MPG4 is version 1, MP42 version 2 and div3 version 3, although MPG4 looks like plain MPEG-4.
  for (auto [f, e] : std::vector<Fall>{{"xvid", VideoCodec::mpeg4},
                                       {"XviD", VideoCodec::mpeg4},
                                       {"DX50", VideoCodec::mpeg4},
                                       {"div3", VideoCodec::msmpeg4v3},
                                       {"MP42", VideoCodec::msmpeg4v2},
                                       {"MPG4", VideoCodec::msmpeg4v1},
                                       {"avc1", VideoCodec::h264},
                                       {"hvc1", VideoCodec::hevc},
                                       {"MPEG1", VideoCodec::mpeg2},
                                       {"mpg2", VideoCodec::mpeg2},
                                       {"WVC1", VideoCodec::vc1},
                                       {"WMV1", VideoCodec::wmv1},
                                       {"wmv2", VideoCodec::wmv2},
                                       {"ABCD", VideoCodec::other},
                                       {"", VideoCodec::other}}) {
    EXPECT_EQ(VFW::codec(f), e) << f;
  }
}

TEST(WAVEFORMATEX, FelderUndKurzeRecords) {
  // All fields are little-endian: tag at 0, channels at 2, sample rate at 4, bytes per second at
  // 8, block size at 12, bit depth at 14. So 0x44, 0xAC, 0, 0 is 0xAC44 = 44100.
  Bytes r{0x61, 0x01, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0x27, 0x01, 0x00, 0x00, 0x04, 0x10, 0x00};
  EXPECT_EQ(WAVEFORMATEX::kennung(r), 0x161);
  EXPECT_EQ(WAVEFORMATEX::kanaele(r), 2);
  EXPECT_EQ(WAVEFORMATEX::abtastrate(r), 44100);
  EXPECT_EQ(WAVEFORMATEX::bytesJeSekunde(r), 0x12710);
  EXPECT_EQ(WAVEFORMATEX::blockgroesse(r), 0x400);
  EXPECT_EQ(WAVEFORMATEX::bittiefe(r), 16);
  // The rate needs bytes 4 to 7. With only seven bytes present the reader gives 0, not a number
  // made from part of the field; the two lines below check the same for the other widths and
  // offsets.
  EXPECT_EQ(WAVEFORMATEX::abtastrate(r.teil(0, 7)), 0);
  EXPECT_EQ(WAVEFORMATEX::bytesJeSekunde(r.teil(0, 11)), 0);
  EXPECT_EQ(WAVEFORMATEX::u16(r.teil(0, 13), 12), 0);
  EXPECT_EQ(WAVEFORMATEX::u16(Bytes{}, 0), 0);
}

TEST(WAVEFORMATEX, Zusatz) {
  std::vector<std::uint8_t> v(20, 0);
  // Byte 16 announces the size of the extra data, which starts at byte 18. Four bytes are
  // announced but two are there, so the result is empty rather than cut to two.
  v[16] = 4;
  EXPECT_TRUE(WAVEFORMATEX::zusatz(Bytes(v)).empty());
  v[16] = 2;
  v[18] = 0xAA;
  v[19] = 0xBB;
  EXPECT_EQ(WAVEFORMATEX::zusatz(Bytes(v)), (Bytes{0xAA, 0xBB}));
  // The announced size decides: two bytes still follow, but with 0 announced they are not extra
  // data.
  v[16] = 0;
  EXPECT_TRUE(WAVEFORMATEX::zusatz(Bytes(v)).empty());
}

// A record with 6 channels at 48000 Hz. The bytes from 18 on hold their own index, so a comparison
// shows exactly which part was taken over. The length must be at least 6, and only the low byte of
// zusatz is written, so it has to stay below 256.
Bytes wfx(std::uint16_t tag, std::size_t laenge, std::uint16_t zusatz = 0) {
  std::vector<std::uint8_t> v(laenge, 0);
  v[0] = tag & 0xFF;
  v[1] = tag >> 8;
  v[2] = 6;
  v[4] = 0x80;
  v[5] = 0xBB;  // 48000
  // A 16-byte record ends before the size field, which takes bytes 16 and 17.
  if (laenge >= 18) v[16] = static_cast<std::uint8_t>(zusatz);
  for (std::size_t i = 18; i < laenge; ++i) v[i] = static_cast<std::uint8_t>(i);
  return Bytes(std::move(v));
}

TEST(WAVEFORMATEX, Spur) {
  // The whole record of 18 + 10 bytes becomes the private data, because toncodec reads the tag
  // from its start when the id is A_MS/ACM.
  auto wma = WAVEFORMATEX::spur(3, wfx(0x0161, 28, 10), true);
  EXPECT_EQ(wma.codecID, "A_MS/ACM");
  EXPECT_EQ(wma.codecPrivate.size(), 28u);
  EXPECT_EQ(wma.toncodec(), AudioCodec::wma);
  EXPECT_EQ(wma.nummer, 3u);
  EXPECT_TRUE(wma.standard);
  EXPECT_EQ(wma.art, Spur::Art::ton);
  EXPECT_EQ(wma.kanaele, 6);
  EXPECT_EQ(wma.abtastrate, 48000.0);

  // An unknown tag goes into the id as hexadecimal. Since the id now carries it, the private data
  // keeps just the ten extra bytes.
  auto fremd = WAVEFORMATEX::spur(1, wfx(0x0162, 28, 10), false);
  EXPECT_EQ(fremd.codecID, "A_MS/ACM/0x0162");
  EXPECT_EQ(fremd.codecPrivate, wfx(0x0162, 28, 10).teil(18, 28));
  EXPECT_FALSE(fremd.standard);

  // With 16 bytes there is no size field and no extra data, and the track still gets its id.
  auto ac3 = WAVEFORMATEX::spur(2, wfx(0x2000, 16), false);
  EXPECT_EQ(ac3.codecID, "A_AC3");
  EXPECT_TRUE(ac3.codecPrivate.empty());

  struct Fall {
    std::uint16_t tag;
    const char* id;
    // Whether the private data is the whole 20-byte record or only its 2 extra bytes. PCM and WMA
    // need the whole record, as their ids do not state everything in it.
    bool ganz;
  };
  for (auto [tag, id, ganz] : std::vector<Fall>{{0x0001, "A_PCM/INT/LIT", true},
                                                {0x0003, "A_PCM/FLOAT/IEEE", true},
                                                {0x0050, "A_MPEG/L2", false},
                                                {0x0055, "A_MPEG/L3", false},
                                                {0x00FF, "A_AAC", false},
                                                {0x4143, "A_AAC", false},
                                                {0x706D, "A_AAC", false},
                                                {0x0160, "A_MS/ACM", true},
                                                {0x2001, "A_DTS", false}}) {
    auto s = WAVEFORMATEX::spur(1, wfx(tag, 20, 2), false);
    EXPECT_EQ(s.codecID, id);
    EXPECT_EQ(s.codecPrivate.size(), ganz ? 20u : 2u) << id;
  }
}

TEST(MPEG4Kopf, Konfiguration) {
  // The configuration is what stands in front of the first picture, start code 0xB6. Here a
  // picture comes first, so there is none.
  EXPECT_EQ(MPEG4Kopf::konfiguration(Bytes{0, 0, 1, 0xB6, 0x10, 0, 0, 1, 0xB6}), std::nullopt);
  // Headers with no picture behind them give nothing, as their end is not known.
  EXPECT_EQ(MPEG4Kopf::konfiguration(Bytes{0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 5}), std::nullopt);
  EXPECT_EQ(MPEG4Kopf::konfiguration(Bytes{0, 0, 1, 0xB0}), std::nullopt);
  // 1, 0, 1 is not a start code prefix, so the four bytes before the picture are not a header.
  EXPECT_EQ(MPEG4Kopf::konfiguration(Bytes{1, 0, 1, 0xB0, 0, 0, 1, 0xB6, 0}), std::nullopt);
  Bytes d{0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB5, 9, 0, 0, 1, 0x20, 7, 7, 0, 0, 1, 0xB6, 0x40, 1};
  // The picture's start code begins at byte 16; everything before it is kept, the 0xB5 and 0x20
  // headers included.
  EXPECT_EQ(MPEG4Kopf::konfiguration(d), d.teil(0, 16));
}

TEST(MPEG4Kopf, VopArtenUndVOL) {
  // The kind is the top two bits of the byte behind 0xB6: 0x40 gives 1, a P-picture, and 0x80
  // gives 2, a B-picture.
  EXPECT_EQ(MPEG4Kopf::vopArten(Bytes{0, 0, 1, 0xB6, 0x40, 9, 9, 0, 0, 1, 0xB6, 0x80, 1}),
            (std::vector<std::uint8_t>{1, 2}));
  // The second start code is the end of the data and has no kind byte, so that picture is left
  // out.
  EXPECT_EQ(MPEG4Kopf::vopArten(Bytes{0, 0, 1, 0xB6, 0x40, 0, 0, 1, 0xB6}), (std::vector<std::uint8_t>{1}));
  EXPECT_TRUE(MPEG4Kopf::vopArten(Bytes{0, 0, 1, 0xB6}).empty());
  // The picture a packed unit holds back is its second: headers before a unit's only picture leave none.
  EXPECT_EQ(MPEG4Kopf::zweitesBild(Bytes{0, 0, 1, 0xB6, 0x40, 9, 9, 0, 0, 1, 0xB6, 0x80, 1}), 7u);
  EXPECT_EQ(MPEG4Kopf::zweitesBild(Bytes{0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 7, 0, 0, 1, 0xB6, 0x00, 5}),
            std::nullopt);
  // The offset counts from the start of the unit, headers included: 10 bytes of headers and a
  // picture of 6 put the second picture at 16.
  EXPECT_EQ(MPEG4Kopf::zweitesBild(
                Bytes{0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 7, 0, 0, 1, 0xB6, 0x00, 5, 0, 0, 1, 0xB6, 0x80, 1}),
            16u);
  EXPECT_EQ(MPEG4Kopf::zweitesBild(Bytes{0, 0, 1, 0xB6, 0x40, 0, 0, 1, 0xB6}), std::nullopt);
  // Object layer start codes begin at 0x20; 0x1F is the last one for a video object and must not
  // match.
  EXPECT_TRUE(MPEG4Kopf::hatVOL(Bytes{0, 0, 1, 0x20}));
  EXPECT_FALSE(MPEG4Kopf::hatVOL(Bytes{0, 0, 1, 0x1F}));
  EXPECT_FALSE(MPEG4Kopf::hatVOL(Bytes{0, 0, 1}));
}

TEST(MPEG4Kopf, BBilderUndGepackt) {
  // Video object layers as encoders write them: with vol_control_parameters and low_delay 1 or 0, with an
  // object layer identifier and an extended aspect ratio in front of it, and without control parameters.
  struct Fall {
    Bytes daten;
    // True when low_delay is 1, false when it is 0. No value means that the header does not say,
    // which must not be read as either answer.
    std::optional<bool> ohneB;
  };
  // In 0x00, 0x86, 0xC0 the 15th bit announces control parameters, two bits of chroma format
  // follow, and the 18th bit is low_delay = 1. With 0x80 as the third byte that bit is 0. In 0x00,
  // 0x84 the 15th bit is already 0, so nothing is known.
  for (const auto& [daten, ohneB] : std::vector<Fall>{
           {Bytes{0, 0, 1, 0xB0, 1, 0, 0, 1, 0x20, 0x00, 0x86, 0xC0, 0x00}, true},
           {Bytes{0, 0, 1, 0x20, 0x00, 0x86, 0x80, 0x00}, false},
           {Bytes{0, 0, 1, 0x20, 0x08, 0xBC, 0x04, 0x06, 0x84, 0x00}, false},  // libxvid with B-frames
           {Bytes{0, 0, 1, 0x20, 0x08, 0xD4, 0x8D, 0x08, 0x00}, false},        // FFmpeg with B-frames
           // object layer identifier (verid 1, priority 1), aspect 15 with 8-bit width and height, low delay
           {Bytes{0, 0, 1, 0x21, 0x00, 0xC4, 0xF8, 0x20, 0x1D, 0x80}, true},
           {Bytes{0, 0, 1, 0x20, 0x00, 0x84, 0x00}, std::nullopt},  // no control parameters
           {Bytes{0, 0, 1, 0x20, 0x00}, std::nullopt},              // cut short
           {Bytes{0, 0, 1, 0xB6, 0x00}, std::nullopt}}) {
    EXPECT_EQ(MPEG4Kopf::ohneBBilder(daten.span()), ohneB) << daten.size();
  }
  // Puts the text into a user data unit, start code 0xB2, and a picture behind it, whose start
  // code marks the end of the text.
  auto nutzdaten = [](const std::string& text) {
    std::vector<std::uint8_t> d{0, 0, 1, 0xB2};
    d.insert(d.end(), text.begin(), text.end());
    d.insert(d.end(), {0, 0, 1, 0xB6, 0x00});
    return Bytes(std::move(d));
  };
  // The letter p at the end of a DivX version marks packed pictures, with b or Build in front of
  // the build number. The same text without it must not count.
  EXPECT_TRUE(MPEG4Kopf::gepackt(nutzdaten("DivX503b1393p").span()));
  EXPECT_TRUE(MPEG4Kopf::gepackt(nutzdaten("DivX501Build413p").span()));
  EXPECT_FALSE(MPEG4Kopf::gepackt(nutzdaten("DivX503b1393").span()));
  EXPECT_FALSE(MPEG4Kopf::gepackt(nutzdaten("XviD0069").span()));
  EXPECT_FALSE(MPEG4Kopf::gepackt(nutzdaten("DivX").span()));
  // The letters lie inside a picture, not in user data, so they mean nothing.
  EXPECT_FALSE(MPEG4Kopf::gepackt(Bytes{0, 0, 1, 0xB6, 'D', 'i', 'v', 'X', 'p'}.span()));
}

}  // namespace
}  // namespace mavo::remux
