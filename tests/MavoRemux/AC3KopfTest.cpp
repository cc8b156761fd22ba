// AC-3 and E-AC-3 header readers and the bit reader; the codec boxes compared with those ffmpeg writes.
#include <gtest/gtest.h>

#include "MavoRemux/AC3Kopf.hpp"
#include "MavoRemux/Bitleser.hpp"
#include "support/Hilfen.hpp"

using namespace mavo::remux;

namespace {

// Writes bit fields most significant first.
struct Bitschreiber {
  std::vector<std::uint8_t> daten;
  // Unused low bits in the last byte; at 0 the next bit opens a new byte.
  int frei = 0;
  // Appends the low `bits` bits of wert and returns itself for chaining. On an empty writer
  // feld(5, 3) puts 101 at the top of the first byte, giving 0xA0 with 5 bits free.
  Bitschreiber& feld(std::uint32_t wert, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (frei == 0) {
        daten.push_back(0);
        frei = 8;
      }
      --frei;
      daten.back() = static_cast<std::uint8_t>(daten.back() | ((wert >> i) & 1) << frei);
    }
    return *this;
  }
  // Pads with zero bytes up to the minimum length, so that a reader does not fail for want of data
  // after a short header.
  Bytes bytes(std::size_t mindestens = 0) {
    auto d = daten;
    if (d.size() < mindestens) d.resize(mindestens, 0);
    return Bytes(d);
  }
};

// Writes the start of an AC-3 frame with a zero checksum. The mix and surround fields exist only
// for certain acmod values and shift lfeon: acmod 7 puts 4 bits before it, acmod 2 puts 2, acmod 0
// none.
Bytes ac3Rahmen(std::uint32_t fscod, std::uint32_t frmsizecod, std::uint32_t bsid, std::uint32_t bsmod,
                std::uint32_t acmod, std::uint32_t lfeon) {
  Bitschreiber w;
  w.feld(0x0B77, 16).feld(0, 16).feld(fscod, 2).feld(frmsizecod, 6).feld(bsid, 5).feld(bsmod, 3).feld(acmod, 3);
  if ((acmod & 1) && acmod != 1) w.feld(0, 2);
  if (acmod & 4) w.feld(0, 2);
  if (acmod == 2) w.feld(0, 2);
  w.feld(lfeon, 1);
  return w.bytes(16);
}

// The field x has two meanings: with fscod 3 it selects a halved sample rate, otherwise the number
// of blocks. frmsiz is the frame length in 16-bit words, less one.
Bytes eac3Rahmen(std::uint32_t fscod, std::uint32_t x, std::uint32_t frmsiz, std::uint32_t acmod, std::uint32_t lfeon,
                 std::uint32_t bsid = 16) {
  Bitschreiber w;
  w.feld(0x0B77, 16).feld(0, 2).feld(0, 3).feld(frmsiz, 11).feld(fscod, 2).feld(x, 2);
  w.feld(acmod, 3).feld(lfeon, 1).feld(bsid, 5);
  return w.bytes(16);
}

std::vector<std::uint8_t> v(std::initializer_list<std::uint8_t> l) { return l; }

// The content of the first box of this type in a file.
std::optional<std::vector<std::uint8_t>> boxInhalt(const std::string& datei, const std::string& typ) {
  // Searches for the type's bytes instead of walking the boxes. The big-endian size stands in the
  // four bytes before the type, so a hit nearer the start than that cannot be a box.
  auto p = datei.find(typ);
  if (p == std::string::npos || p < 4) return std::nullopt;
  auto b = reinterpret_cast<const std::uint8_t*>(datei.data()) + p - 4;
  std::uint32_t groesse = static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
  // The size includes the 8 bytes of header: a box of 11 bytes has 3 bytes of content.
  return std::vector<std::uint8_t>(b + 8, b + groesse);
}

}  // namespace

TEST(Bitleser, ReadsMostSignificantFirst) {
  Bitleser b{Bytes{0xA5}};
  EXPECT_EQ(b.lies(0), 0u);
  EXPECT_EQ(b.position, 0);
  EXPECT_EQ(b.lies(8), 0xA5u);
  EXPECT_EQ(b.lies(1), std::nullopt);

  Bitleser c{Bytes{0xA5, 0x0F}};
  EXPECT_EQ(c.lies(3), 5u);
  // The bits are 10100101 00001111. After 101 the next seven are 0010100, which is 0x14 and
  // crosses the byte boundary.
  EXPECT_EQ(c.lies(7), 0x14u);
  // The position counts bits and may be set directly; 12 is the lower half of the second byte.
  c.position = 12;
  EXPECT_EQ(c.lies(4), 0xFu);

  Bitleser leer{Bytes{}};
  EXPECT_EQ(leer.lies(1), std::nullopt);
  // Reading zero bits succeeds even without data, while a single bit already fails.
  EXPECT_EQ(leer.lies(0), 0u);

  // More than 32 bits keep the last 32.
  Bitleser lang{Bytes{0xFF, 0x12, 0x34, 0x56, 0x78}};
  EXPECT_EQ(lang.lies(40), 0x12345678u);
}

TEST(AC3Kopf, Dac3AndChannels) {
  // The fields pack as 00 01000 000 010 0 01110 00000. The rate code 14 is frmsizecod 28 without
  // its lowest bit.
  EXPECT_EQ(AC3Kopf::dac3(ac3Rahmen(0, 28, 8, 0, 2, 0))->vektor(), v({0x10, 0x11, 0xC0}));
  EXPECT_EQ(AC3Kopf::kanaele(ac3Rahmen(0, 28, 8, 0, 2, 0)), 2);
  EXPECT_EQ(AC3Kopf::kanaele(ac3Rahmen(0, 28, 8, 0, 7, 1)), 6);
  // acmod 0 stands for two independent mono channels, so the count is 2 and not 0.
  EXPECT_EQ(AC3Kopf::kanaele(ac3Rahmen(0, 28, 8, 0, 0, 0)), 2);
  EXPECT_EQ(AC3Kopf::dac3(Bytes{0x0B, 0x77, 0, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(AC3Kopf::dac3(Bytes{0x0B, 0x78, 0, 0, 0, 0, 0, 0}), std::nullopt);
  EXPECT_EQ(AC3Kopf::kanaele(Bytes{0x0B, 0x77}), std::nullopt);
}

TEST(AC3Kopf, Takt) {
  // A frame holds six blocks of 256 samples, 1536 together.
  EXPECT_EQ(AC3Kopf::takt(ac3Rahmen(1, 28, 8, 0, 2, 0), false), (AC3Kopf::Takt{44100, 1536}));
  EXPECT_EQ(AC3Kopf::takt(ac3Rahmen(3, 28, 8, 0, 2, 0), false), std::nullopt);
  // fscod 3 with x = 1 halves 44100 and implies six blocks. In the next two cases x counts the
  // blocks: 0 means one (256 samples), 2 means three (768).
  EXPECT_EQ(AC3Kopf::takt(eac3Rahmen(3, 1, 100, 2, 0), true), (AC3Kopf::Takt{22050, 1536}));
  EXPECT_EQ(AC3Kopf::takt(eac3Rahmen(0, 0, 100, 2, 0), true), (AC3Kopf::Takt{48000, 256}));
  EXPECT_EQ(AC3Kopf::takt(eac3Rahmen(2, 2, 100, 2, 0), true), (AC3Kopf::Takt{32000, 768}));
  EXPECT_EQ(AC3Kopf::takt(Bytes{0x0B, 0x77, 0}, true), std::nullopt);
  EXPECT_EQ(AC3Kopf::takt(Bytes{0x77, 0x0B, 0, 0, 0, 0}, false), std::nullopt);
}

TEST(AC3Kopf, Dec3) {
  auto d = AC3Kopf::dec3(eac3Rahmen(0, 3, 767, 7, 1));
  // frmsiz 767 means 768 words or 1536 bytes per 1536 samples. At 48000 Hz that is 32 ms, hence
  // 384 kbit/s.
  ASSERT_TRUE(d);
  // data_rate 384 = 0x180: 13 bits then num_ind_sub 0.
  EXPECT_EQ(d->vektor(), v({0x0C, 0x00, 0x20, 0x0F, 0x00}));
  auto reduziert = AC3Kopf::dec3(eac3Rahmen(3, 1, 100, 2, 0));
  ASSERT_TRUE(reduziert);
  // The top two bits of the third byte are fscod, which stays 3 for a reduced rate.
  EXPECT_EQ((*reduziert)[2] >> 6, 3);
  EXPECT_EQ(AC3Kopf::dec3(Bytes{0x0B, 0x77, 0, 0}), std::nullopt);
}

// ffmpeg writes the same boxes into an MP4 of the same 5.1 stream.
TEST(AC3Kopf, BoxesEqualWhatFfmpegWrites) {
  struct Fall {
    std::string codec, box;
  };
  for (const Fall& f : {Fall{"ac3", "dac3"}, Fall{"eac3", "dec3"}}) {
    SCOPED_TRACE(f.codec);
    std::vector<std::string> quelle{"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=1",
                                    "-af", "aformat=channel_layouts=5.1", "-c:a", f.codec, "-b:a", "384k"};
    auto mp4 = mavo::test::medienDatei("ac3kopf-51-" + f.codec + ".mp4", quelle);
    auto roh = mavo::test::arbeitsordner() / "medien" / ("ac3kopf-51-" + f.codec + "." + f.codec);
    // The raw stream is copied out of the MP4 without encoding again, so the header read here
    // belongs to the same frames ffmpeg described in its box. An existing file is reused.
    if (!std::filesystem::exists(roh)) {
      ASSERT_EQ(mavo::test::fuehreAus({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", mp4.string(), "-c",
                                       "copy", "-f", f.codec, roh.string()}),
                0);
    }
    auto rahmen = Bytes::aus(mavo::test::liesDatei(roh));
    auto erwartet = boxInhalt(mavo::test::liesDatei(mp4), f.box);
    ASSERT_TRUE(erwartet);
    auto ist = f.box == "dac3" ? AC3Kopf::dac3(rahmen) : AC3Kopf::dec3(rahmen);
    ASSERT_TRUE(ist);
    EXPECT_EQ(ist->vektor(), *erwartet);
    if (f.box == "dac3") {
      EXPECT_EQ(AC3Kopf::kanaele(rahmen), 6);
    }
    EXPECT_EQ(AC3Kopf::takt(rahmen, f.box == "dec3")->rate, 48000u);
  }
}
