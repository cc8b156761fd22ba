// The AVI reader against ffprobe on files made by ffmpeg: MPEG-4 Part 2 with B-frames and MP3, MS-MPEG4 v3
// with AC-3, and (labelled "gross") a raw file past 1 GiB that ffmpeg indexes the OpenDML way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "BehaelterFixturen.hpp"
#include "MavoRemux/AVI.hpp"
#include "Referenz.hpp"

namespace mavo::remux {
namespace {

using namespace test;

std::vector<std::pair<std::size_t, bool>> groessenUndSchluessel(const std::vector<MatroskaBlock>& b) {
  std::vector<std::pair<std::size_t, bool>> r;
  for (const auto& x : b) r.emplace_back(x.daten.size(), x.schluesselbild);
  return r;
}
std::vector<std::pair<std::size_t, bool>> groessenUndSchluessel(const std::vector<Paket>& p) {
  std::vector<std::pair<std::size_t, bool>> r;
  for (const auto& x : p) r.emplace_back(x.groesse, x.schluessel);
  return r;
}

TEST(AVIReferenz, Mpeg4MitBBildernUndMP3) {
  const auto pfad = fixturen::aviXvidMp3();
  DateiQuelle q(pfad);
  const auto d = AVIDatei::lies(q);
  const auto p = ffprobe(pfad);
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].nummer, 0u);
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::mpeg4);
  EXPECT_EQ(d.spuren[0].breite, 320);
  EXPECT_EQ(d.spuren[0].hoehe, 240);
  EXPECT_EQ(d.spuren[0].standarddauer, 40000000u);
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::mp3);
  EXPECT_EQ(d.spuren[1].abtastrate, 44100.0);
  EXPECT_EQ(d.dauer, 4000000000u);
  ASSERT_GE(d.sprungmarken.size(), 4u);

  auto bloecke = alleBloecke(d, q);
  // Stored order and key flags as ffprobe sees the packets; presentation times exactly on the frame grid.
  EXPECT_EQ(groessenUndSchluessel(bloecke[0]), groessenUndSchluessel(p.pakete[0]));
  std::vector<std::uint64_t> zeiten;
  for (const auto& b : bloecke[0]) zeiten.push_back(b.zeit);
  EXPECT_FALSE(std::is_sorted(zeiten.begin(), zeiten.end()));  // B-frames were stored after their anchors
  std::sort(zeiten.begin(), zeiten.end());
  ASSERT_EQ(zeiten.size(), p.pakete[0].size());
  for (std::size_t i = 0; i < zeiten.size(); ++i) ASSERT_EQ(zeiten[i], i * 40000000u) << i;
  // One MP3 frame per chunk: the frames are ffprobe's packets.
  std::vector<std::size_t> ton, referenz;
  for (const auto& b : bloecke[1]) ton.push_back(b.daten.size());
  for (const auto& k : p.pakete[1]) referenz.push_back(k.groesse);
  EXPECT_EQ(ton, referenz);
}

TEST(AVIReferenz, MSMpeg4v3MitAC3) {
  const auto pfad = fixturen::aviDiv3Ac3();
  DateiQuelle q(pfad);
  const auto d = AVIDatei::lies(q);
  const auto p = ffprobe(pfad);
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::msmpeg4v3);
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::ac3);
  EXPECT_EQ(d.spuren[1].abtastrate, 48000.0);
  auto bloecke = alleBloecke(d, q);
  EXPECT_EQ(groessenUndSchluessel(bloecke[0]), groessenUndSchluessel(p.pakete[0]));
  // No B-frames to reorder: decode times are the presentation times.
  for (std::size_t i = 0; i < bloecke[0].size(); ++i) EXPECT_EQ(bloecke[0][i].zeit, i * 40000000u);
  std::vector<std::size_t> ton, referenz;
  for (const auto& b : bloecke[1]) ton.push_back(b.daten.size());
  for (const auto& k : p.pakete[1]) referenz.push_back(k.groesse);
  EXPECT_EQ(ton, referenz);
  for (const auto& m : d.sprungmarken) {
    const auto erste = d.bloecke(q, m.clusterPosition, std::nullopt, Spurnummern{0});
    ASSERT_FALSE(erste.empty());
    EXPECT_TRUE(erste.front().schluesselbild);
    EXPECT_EQ(erste.front().zeit, m.zeit);
  }
}

// About 1.1 GB of raw video and PCM, so that ffmpeg writes OpenDML indexes and a second RIFF chunk. Runs only
// under its own CTest entry (label "gross"), which sets MAVO_GROSSE_DATEIEN; the file is removed afterwards.
TEST(AVIGross, OpenDMLIndexUeberDieErsteRIFFHinaus) {
  if (!std::getenv("MAVO_GROSSE_DATEIEN")) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  const auto ordner = mavo::test::frischerOrdner("opendml");
  const auto pfad = ordner / "gross.avi";
  ASSERT_EQ(mavo::test::fuehreAus({"ffmpeg",       "-nostdin",
                                   "-hide_banner", "-loglevel",
                                   "error",        "-y",
                                   "-f",           "lavfi",
                                   "-i",           "color=c=blue:size=1280x720:rate=25:duration=16",
                                   "-f",           "lavfi",
                                   "-i",           "anullsrc=r=48000:cl=stereo",
                                   "-t",           "16",
                                   "-c:v",         "rawvideo",
                                   "-pix_fmt",     "bgr24",
                                   "-c:a",         "pcm_s16le",
                                   pfad.string()}),
            0);
  struct Aufraeumen {
    std::filesystem::path o;
    ~Aufraeumen() { std::filesystem::remove_all(o); }
  } aufraeumen{ordner};

  DateiQuelle q(pfad);
  const auto d = AVIDatei::lies(q);
  const auto p = ffprobe(pfad);
  ASSERT_GT(q.groesse(), 1ull << 30);
  // The idx1 covers the first RIFF chunk only; every packet in the index means the OpenDML indexes were read.
  EXPECT_EQ(d.eintraege.size(), p.pakete[0].size() + p.pakete[1].size());
  EXPECT_EQ(d.inhaltEnde, q.groesse());
  EXPECT_EQ(d.sprungmarken.size(), p.pakete[0].size());
  EXPECT_EQ(d.dauer, 16000000000u);
  const auto letzte = d.bloecke(q, d.sprungmarken.back().clusterPosition);
  ASSERT_FALSE(letzte.empty());
  EXPECT_EQ(letzte.front().zeit, 15960000000u);
  EXPECT_EQ(letzte.front().daten.size(), 1280u * 720 * 3);
}

}  // namespace
}  // namespace mavo::remux
