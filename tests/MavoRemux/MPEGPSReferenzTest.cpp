// The MPEG program stream reader against ffprobe on files made by ffmpeg: MPEG-2 video with 5.1 AC-3 in a
// VOB, and MPEG-1 video with MPEG audio layer II.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BehaelterFixturen.hpp"
#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/MPEGPS.hpp"
#include "Referenz.hpp"

namespace mavo::remux {
namespace {

using namespace test;

void pruefeBilder(const MPEGPSDatei& d, const Datenquelle& q, const Probe& p) {
  // Read in one go, every picture is there: count and key flags as ffprobe's video packets.
  std::vector<MatroskaBlock> bilder;
  for (auto& b : d.bloecke(q, *d.inhaltAnfang))
    if (b.spur == 0xE0) bilder.push_back(b);
  ASSERT_EQ(bilder.size(), p.pakete[0].size());
  for (std::size_t i = 0; i < bilder.size(); ++i)
    EXPECT_EQ(bilder[i].schluesselbild, p.pakete[0][i].schluessel) << i;
  // Segment by segment, each range keeps back only its last picture.
  auto segmente = alleBloecke(d, q);
  EXPECT_GE(segmente[0xE0].size() + d.sprungmarken.size(), bilder.size());
  EXPECT_TRUE(segmente[0xE0].front().schluesselbild);
}

TEST(MPEGPSReferenz, Mpeg2MitAC3In51) {
  const auto pfad = fixturen::vobMpeg2Ac3();
  DateiQuelle q(pfad);
  const auto d = MPEGPSDatei::lies(q);
  const auto p = ffprobe(pfad);
  ASSERT_EQ(p.codecs[0], "mpeg2video");
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].nummer, 224u);
  EXPECT_EQ(VFW::fourcc(d.spuren[0].codecPrivate), "MPG2");
  EXPECT_EQ(d.spuren[0].breite, 352);
  EXPECT_EQ(d.spuren[0].hoehe, 288);
  EXPECT_EQ(d.spuren[1].nummer, 0x180u);
  EXPECT_EQ(d.spuren[1].codecID, "A_AC3");
  EXPECT_EQ(d.spuren[1].abtastrate, 48000.0);
  EXPECT_EQ(d.spuren[1].kanaele, 6);
  EXPECT_NEAR(static_cast<double>(*d.dauer) / 1e9, fixturen::ffprobeDauer(pfad), 0.04);

  // Probes found key pictures past the head; every cue position holds a pack header.
  ASSERT_GE(d.sprungmarken.size(), 2u);
  for (const auto& m : d.sprungmarken) {
    const Bytes b = q.lies(m.clusterPosition, 4);
    EXPECT_EQ(b, Bytes({0, 0, 1, 0xBA})) << m.clusterPosition;
    const auto erste = d.bloecke(q, m.clusterPosition, std::nullopt, Spurnummern{224});
    ASSERT_FALSE(erste.empty());
    EXPECT_TRUE(erste.front().schluesselbild);
    EXPECT_EQ(erste.front().zeit, m.zeit);
  }
  pruefeBilder(d, q, p);
  // AC-3 frames are 32 ms apart once timed.
  const auto ton = d.bloecke(q, *d.inhaltAnfang, std::nullopt, Spurnummern{0x180});
  ASSERT_GT(ton.size(), 10u);
  EXPECT_EQ(ton[5].zeit - ton[4].zeit, 32000000u);
}

TEST(MPEGPSReferenz, Mpeg1MitMP2) {
  const auto pfad = fixturen::mpgMpeg1Mp2();
  DateiQuelle q(pfad);
  const auto d = MPEGPSDatei::lies(q);
  const auto p = ffprobe(pfad);
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(VFW::fourcc(d.spuren[0].codecPrivate), "MPG1");
  EXPECT_EQ(d.spuren[0].breite, 320);
  EXPECT_EQ(d.spuren[0].standarddauer, 40000000u);
  EXPECT_EQ(d.spuren[1].nummer, 0xC0u);
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::mp2);
  EXPECT_EQ(d.spuren[1].abtastrate, 44100.0);
  EXPECT_EQ(d.spuren[1].kanaele, 1);
  EXPECT_NEAR(static_cast<double>(*d.dauer) / 1e9, fixturen::ffprobeDauer(pfad), 0.04);
  pruefeBilder(d, q, p);
}

}  // namespace
}  // namespace mavo::remux
