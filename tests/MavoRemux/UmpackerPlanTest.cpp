// The packager's segment plan on real files: cue points used as they are where they are key frames close
// enough together, and a light scan for key frames otherwise (no Cues, an index of times, sparse probes).
#include <gtest/gtest.h>

#include "Blitzton.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux::test {
namespace {

constexpr double s = 1e9;

// 60 s of H.264 with a key frame every 2 s, written as a live stream: no Cues, no sizes.
std::filesystem::path mkvOhneCues() {
  return mavo::test::medienDatei(
      "plan-ohne-cues.mkv",
      {"-f",    "lavfi",   "-i",      "testsrc2=size=320x240:rate=25:duration=60",
       "-f",    "lavfi",   "-i",      "sine=frequency=440:sample_rate=48000:duration=60",
       "-c:v",  "libx264", "-preset", "ultrafast",
       "-g",    "50",      "-b:v",    "1500k",
       "-c:a",  "ac3",     "-f",      "matroska",
       "-live", "1"});
}

TEST(UmpackerPlan, OhneCuesSegmenteVonSechsSekundenOhneDieGanzeDateiZuLesen) {
  const auto pfad = mkvOhneCues();
  const auto datei = std::make_shared<DateiQuelle>(pfad);
  auto quelle = std::make_shared<Lesezaehler>(*datei);
  const auto d = Behaelter::oeffne(*quelle, "mkv");
  ASSERT_TRUE(d->sprungmarken.empty());
  // The scan reads cluster heads only.
  const auto vorher = quelle->gelesen();
  const auto marken = HLSUmpacker::sprungmarken(*d, *quelle);
  EXPECT_GE(marken.size(), 25u);  // a key frame every 2 s
  EXPECT_LT(static_cast<double>(quelle->gelesen() - vorher), static_cast<double>(quelle->groesse()) / 6)
      << "die Suche liest zu viel";
  HLSUmpacker u(quelle, "mkv");
  const auto& plan = u.segmente();
  ASSERT_GE(plan.size(), 8u);
  for (std::size_t i = 0; i + 1 < plan.size(); ++i) {
    EXPECT_GE(static_cast<double>(plan[i].dauer), 6 * s - 1e6) << i;
    EXPECT_LE(static_cast<double>(plan[i].dauer), 8 * s + 1e6) << i;
  }
  // Each segment reads about its own stretch of the file, not the whole of it.
  for (const auto& seg : plan) {
    const auto a = quelle->gelesen();
    u.segment(seg.nummer);
    const std::uint64_t strecke = seg.clusterBis.value_or(quelle->groesse()) - seg.clusterVon;
    EXPECT_LE(quelle->gelesen() - a, strecke + (2u << 20)) << seg.nummer;
  }
}

// Where the container's cue points cannot be used (an ASF index of times, the sparse probes of a program
// stream), every planned segment still opens at a key frame at the segment's time.
TEST(UmpackerPlan, SegmenteBeginnenMitSchluesselbildernZuIhrerZeit) {
  for (auto art : {blitzton::Art::wmv, blitzton::Art::mpg, blitzton::Art::avi, blitzton::Art::mkvAc3}) {
    const auto pfad = blitzton::datei(art);
    SCOPED_TRACE(pfad.filename().string());
    auto quelle = std::make_shared<DateiQuelle>(pfad);
    HLSUmpacker u(quelle, pfad.extension().string().substr(1));
    const auto& d = u.datei();
    ASSERT_GE(u.segmente().size(), 4u);
    for (const auto& seg : u.segmente()) {
      if (seg.nummer == 0) continue;
      const auto bloecke =
          d.bloecke(*quelle, seg.clusterVon, seg.clusterBis, Spurnummern{u.bildspur().nummer});
      ASSERT_FALSE(bloecke.empty());
      EXPECT_TRUE(bloecke.front().schluesselbild) << seg.nummer;
      // The segment's time is that of its key frame, also in AVI, where the B-frames stored behind the key
      // frame are shown before it and belong to the segment before.
      EXPECT_NEAR(static_cast<double>(seg.start), static_cast<double>(bloecke.front().zeit), 1e6)
          << seg.nummer;
    }
  }
}

}  // namespace
}  // namespace mavo::remux::test
