// Audio frame lengths and splitting.
#include <gtest/gtest.h>

#include "MavoRemux/Tonrahmen.hpp"

namespace mavo::remux {
namespace {

using model::AudioCodec;
using Tonrahmen::Bereich;
using V = std::vector<std::uint8_t>;

TEST(Tonrahmen, MpegLaengen) {
  struct Fall {
    V kopf;
    std::optional<std::int64_t> laenge;
  };
  for (const auto& [kopf, laenge] : std::vector<Fall>{
           {{0xFF, 0xFB, 0x90, 0x00}, 417},  // MPEG-1 L3 128k 44.1k
           {{0xFF, 0xFB, 0x92, 0x00}, 418},  // with padding
           {{0xFF, 0xFD, 0xA4, 0x00}, 576},  // MPEG-1 L2 192k 48k
           {{0xFF, 0xF3, 0x80, 0x00}, 208},  // MPEG-2 L3 64k 22.05k
           {{0xFF, 0xFF, 0x10, 0x00}, 32},   // MPEG-1 L1 32k 44.1k
           {{0xFF, 0xFF, 0x12, 0x00}, 36},
           {{0xFF, 0xFB, 0x00, 0x00}, std::nullopt},  // free format
           {{0xFF, 0xFB, 0xF0, 0x00}, std::nullopt},
           {{0xFF, 0xFB, 0x9C, 0x00}, std::nullopt},  // sampling index 3
           {{0xFF, 0xEB, 0x90, 0x00}, std::nullopt},  // version bits 01
           {{0xFF, 0xF9, 0x90, 0x00}, std::nullopt},  // layer bits 00
           {{0xFF, 0xD0, 0x90, 0x00}, std::nullopt},
           {{0xFF, 0xFB, 0x90}, std::nullopt},
       }) {
    EXPECT_EQ(Tonrahmen::mpegRahmenlaenge(kopf, 0), laenge);
  }
  // The offset picks the header inside a larger buffer; one past the end gives no length instead
  // of reading on.
  EXPECT_EQ(Tonrahmen::mpegRahmenlaenge(V{0, 0xFF, 0xFB, 0x90, 0}, 1), 417);
  EXPECT_EQ(Tonrahmen::mpegRahmenlaenge(V{0xFF, 0xFB, 0x90, 0}, 9), std::nullopt);
}

TEST(Tonrahmen, Ac3Laengen) {
  struct Fall {
    V kopf;
    std::optional<std::int64_t> laenge;
  };
  // Byte 4 holds the sampling index in its top two bits and the size code in the lower six; the
  // top five bits of byte 5 tell AC-3 (0x40 gives 8) from E-AC-3 (0x80 gives 16). E-AC-3 states
  // its size in bytes 2 and 3: 0x2FF + 1 = 768 words, 1536 bytes. Size code 38 (0x26) and sampling
  // index 3 (0xC0) have no length.
  for (const auto& [kopf, laenge] : std::vector<Fall>{
           {{0x0B, 0x77, 0, 0, 0x00, 0x40}, 128},
           {{0x0B, 0x77, 0, 0, 0x40, 0x40}, 138},
           {{0x0B, 0x77, 0, 0, 0x41, 0x40}, 140},
           {{0x0B, 0x77, 0, 0, 0xA5, 0x40}, 3840},
           {{0x0B, 0x77, 0, 0, 0x26, 0x40}, std::nullopt},
           {{0x0B, 0x77, 0, 0, 0xC0, 0x40}, std::nullopt},
           {{0x0B, 0x77, 0x02, 0xFF, 0x00, 0x80}, 1536},
           {{0x0B, 0x78, 0, 0, 0x00, 0x40}, std::nullopt},
           {{0x0B, 0x77, 0, 0, 0x00}, std::nullopt},
       }) {
    EXPECT_EQ(Tonrahmen::ac3Rahmenlaenge(kopf, 0), laenge);
  }
}

// The default length is what this header announces, so frames laid end to end meet exactly; the
// filler 0x11 can't be taken for a sync byte. `laenge` must be at least 4.
V mpegRahmen(std::size_t laenge = 417) {
  V v(laenge, 0x11);
  v[0] = 0xFF;
  v[1] = 0xFB;
  v[2] = 0x90;
  v[3] = 0x00;
  return v;
}

V verbinde(std::initializer_list<V> teile) {
  V r;
  for (const auto& t : teile) r.insert(r.end(), t.begin(), t.end());
  return r;
}

TEST(Tonrahmen, Mp3) {
  auto halb = mpegRahmen();
  // Cut to 200 of its 417 bytes, the last frame has a valid header but gets no range.
  halb.resize(200);
  EXPECT_EQ(Tonrahmen::mp3(verbinde({mpegRahmen(), mpegRahmen(), halb})),
            (std::vector<Bereich>{{0, 417}, {417, 834}}));
  // A frame that ends exactly with the data needs no following header to confirm it.
  EXPECT_EQ(Tonrahmen::mp3(mpegRahmen()), (std::vector<Bereich>{{0, 417}}));
  // A header whose frame is followed by no other header while one would fit: false sync, skipped.
  auto falsch = verbinde({mpegRahmen(), V(10, 0x00)});
  EXPECT_TRUE(Tonrahmen::mp3(falsch).empty());
  // Three stray bytes shift both ranges; ends are exclusive, so each frame starts at the end of
  // the one before.
  EXPECT_EQ(Tonrahmen::mp3(verbinde({V{1, 2, 3}, mpegRahmen(), mpegRahmen()})),
            (std::vector<Bereich>{{3, 420}, {420, 837}}));
  EXPECT_TRUE(Tonrahmen::mp3(V{0xFF, 0xFB, 0x90}).empty());
}

V ac3Rahmen() {
  V v(128, 0x22);
  v[0] = 0x0B;
  v[1] = 0x77;
  v[4] = 0x00;
  v[5] = 0x40;
  return v;
}

TEST(Tonrahmen, Ac3) {
  EXPECT_TRUE(Tonrahmen::ac3(V{0x0B, 0x77, 0, 0, 0}).empty());
  // The trailing header announces 128 bytes but only six are there, so the result stops at 259.
  EXPECT_EQ(Tonrahmen::ac3(verbinde({V{9, 9, 9}, ac3Rahmen(), ac3Rahmen(), V{0x0B, 0x77, 0, 0, 0, 0x40}})),
            (std::vector<Bereich>{{3, 131}, {131, 259}}));
}

TEST(Tonrahmen, Zerlege) {
  V zehn(10, 1);
  // Ten bytes in blocks of four give two ranges, and the two bytes left over are dropped. A block
  // size of 0 keeps the packet whole; one larger than the packet yields nothing.
  EXPECT_EQ(Tonrahmen::zerlege(zehn, AudioCodec::wma, 4), (std::vector<Bereich>{{0, 4}, {4, 8}}));
  EXPECT_EQ(Tonrahmen::zerlege(zehn, AudioCodec::wma, 0), (std::vector<Bereich>{{0, 10}}));
  EXPECT_EQ(Tonrahmen::zerlege(zehn, AudioCodec::wma, 11), (std::vector<Bereich>{}));
  // For AAC the block size has no effect: the packet stays one range, even when empty.
  EXPECT_EQ(Tonrahmen::zerlege(zehn, AudioCodec::aac, 4), (std::vector<Bereich>{{0, 10}}));
  EXPECT_EQ(Tonrahmen::zerlege(V{}, AudioCodec::aac, 4), (std::vector<Bereich>{{0, 0}}));
  EXPECT_EQ(Tonrahmen::zerlege(ac3Rahmen(), AudioCodec::eac3, 0), (std::vector<Bereich>{{0, 128}}));
  EXPECT_EQ(Tonrahmen::zerlege(mpegRahmen(), AudioCodec::mp2, 0), (std::vector<Bereich>{{0, 417}}));
}

}  // namespace
}  // namespace mavo::remux
