// The ASF reader against ffprobe on WMV files made by ffmpeg: WMV2 video, WMA2 audio and a Simple Index; and
// MPEG-4 Part 2 with B-frames, whose pictures come at the times ffmpeg shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "BehaelterFixturen.hpp"
#include "MavoRemux/ASF.hpp"
#include "MavoRemux/Codeckoepfe.hpp"
#include "Referenz.hpp"

namespace mavo::remux {
namespace {

using namespace test;

nlohmann::json pakete(const std::filesystem::path& pfad, int strom) {
  std::string ausgabe;
  EXPECT_EQ(mavo::test::fuehreAus({"ffprobe", "-v", "error", "-select_streams", std::to_string(strom),
                                   "-show_entries", "packet=pos,pts,flags", "-of", "json", pfad.string()},
                                  &ausgabe),
            0);
  return nlohmann::json::parse(ausgabe)["packets"];
}

// File offsets of the packets ffprobe flags as key frames of one stream.
std::set<std::uint64_t> schluesselPositionen(const std::filesystem::path& pfad, int strom) {
  std::set<std::uint64_t> r;
  for (const auto& p : pakete(pfad, strom))
    if (p.value("flags", "").find('K') != std::string::npos && p.contains("pos"))
      r.insert(std::stoull(p["pos"].get<std::string>()));
  return r;
}

std::uint64_t le(const std::string& b, std::size_t o, int breite) {
  std::uint64_t w = 0;
  for (int i = breite - 1; i >= 0; --i)
    w = w << 8 | static_cast<std::uint8_t>(b[o + static_cast<std::size_t>(i)]);
  return w;
}

TEST(ASFReferenz, Wmv2UndWma2) {
  const auto pfad = fixturen::wmvWmv2Wma2();
  DateiQuelle q(pfad);
  const auto d = ASFDatei::lies(q);
  const auto p = ffprobe(pfad);
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::wmv2);
  EXPECT_EQ(d.spuren[0].breite, 320);
  EXPECT_EQ(d.spuren[0].hoehe, 240);
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::wma);
  EXPECT_EQ(WAVEFORMATEX::kennung(d.spuren[1].codecPrivate), 0x161);

  // Packet size and preroll as the muxer wrote them into the File Properties Object.
  const std::string datei = mavo::test::liesDatei(pfad);
  const std::string dateiGuid("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65", 16);
  const auto fp = datei.find(dateiGuid);
  ASSERT_NE(fp, std::string::npos);
  EXPECT_EQ(d.paketgroesse, le(datei, fp + 96, 4));
  EXPECT_EQ(d.paketgroesse, 3200u);
  EXPECT_EQ(d.vorlaufMs, le(datei, fp + 80, 8));
  EXPECT_NEAR(static_cast<double>(*d.dauer) / 1e9, fixturen::ffprobeDauer(pfad), 0.1);

  // Cue points from the Simple Index: each at a packet where ffprobe sees a video key frame begin.
  ASSERT_GE(d.sprungmarken.size(), 2u);
  const auto schluessel = schluesselPositionen(pfad, 0);
  for (const auto& m : d.sprungmarken)
    EXPECT_TRUE(schluessel.contains(m.clusterPosition)) << m.clusterPosition;

  // Every video object of the file, read in one go, is ffprobe's video packet.
  std::vector<MatroskaBlock> video;
  for (auto& b : d.bloecke(q, *d.inhaltAnfang))
    if (b.spur == d.spuren[0].nummer) video.push_back(b);
  const auto zeiten = pakete(pfad, 0);
  ASSERT_EQ(video.size(), p.pakete[0].size());
  ASSERT_EQ(zeiten.size(), video.size());
  for (std::size_t i = 0; i < video.size(); ++i) {
    EXPECT_EQ(video[i].daten.size(), p.pakete[0][i].groesse) << i;
    EXPECT_EQ(video[i].schluesselbild, p.pakete[0][i].schluessel) << i;
    EXPECT_EQ(video[i].zeit, zeiten[i]["pts"].get<std::uint64_t>() * 1000000) << i;  // time base 1/1000
  }
  // WMA objects come cut into blocks of nBlockAlign bytes.
  const auto block = static_cast<std::size_t>(WAVEFORMATEX::u16(d.spuren[1].codecPrivate, 12));
  ASSERT_GT(block, 0u);
  for (auto& b : d.bloecke(q, *d.inhaltAnfang, std::nullopt, Spurnummern{d.spuren[1].nummer}))
    EXPECT_EQ(b.daten.size(), block);
}

// ffmpeg's times of the pictures as it shows them, in milliseconds (the one it flushes at the end has none).
std::vector<std::uint64_t> bildzeiten(const std::filesystem::path& pfad) {
  std::string ausgabe;
  EXPECT_EQ(mavo::test::fuehreAus({"ffprobe", "-v", "error", "-select_streams", "0", "-show_entries",
                                   "frame=best_effort_timestamp", "-of", "json", pfad.string()},
                                  &ausgabe),
            0);
  const auto bilder = nlohmann::json::parse(ausgabe)["frames"];
  std::vector<std::uint64_t> r;
  for (const auto& f : bilder)
    if (f.contains("best_effort_timestamp")) r.push_back(f["best_effort_timestamp"].get<std::uint64_t>());
  return r;
}

TEST(ASFReferenz, Mpeg4MitBBildernZurZeitIhrerDarstellung) {
  const auto pfad = fixturen::wmvMpeg4Wma2();
  DateiQuelle q(pfad);
  const auto d = ASFDatei::lies(q);
  ASSERT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::mpeg4);
  const Spurnummern bild{d.spuren[0].nummer};
  const auto alle = d.bloecke(q, *d.inhaltAnfang, std::nullopt, bild);
  auto millisekunden = [](const std::vector<MatroskaBlock>& bloecke) {
    std::vector<std::uint64_t> r;
    for (const auto& b : bloecke) r.push_back(b.zeit / 1000000);
    return r;
  };
  auto sortiert = millisekunden(alle);
  std::sort(sortiert.begin(), sortiert.end());
  const auto gezeigt = bildzeiten(pfad);
  ASSERT_EQ(sortiert.size(), gezeigt.size() + 1);
  sortiert.pop_back();
  EXPECT_EQ(sortiert, gezeigt);

  // Read from key picture to key picture as the scan finds them, the same times; each key picture found at
  // its block's time.
  std::vector<MatroskaBlock> stueckweise;
  auto marke = d.schluesselbild(q, *d.inhaltAnfang, 1 << 20);
  int marken = 0;
  while (marke) {
    const auto naechste = d.schluesselbild(q, marke->clusterPosition + 1, 1 << 20);
    auto teil = d.bloecke(q, marke->clusterPosition,
                          naechste ? std::optional(naechste->clusterPosition) : std::nullopt, bild);
    ASSERT_FALSE(teil.empty());
    EXPECT_EQ(teil.front().position, marke->clusterPosition);
    EXPECT_EQ(teil.front().zeit, marke->zeit);
    stueckweise.insert(stueckweise.end(), teil.begin(), teil.end());
    marke = naechste;
    ++marken;
  }
  EXPECT_GE(marken, 4);
  EXPECT_EQ(millisekunden(stueckweise), millisekunden(alle));
}

}  // namespace
}  // namespace mavo::remux
