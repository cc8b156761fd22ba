// The packager's segment plan on real files: cue points used as they are where they are key frames close
// enough together, and a light scan for key frames otherwise (no Cues, an index of times, sparse probes),
// also where key frames lie further apart than the scan's window (films of high rate; the full-size files
// under the label "gross").
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "Blitzton.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "UmpackerHilfen.hpp"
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

// Written as a live stream (no Duration, no Cues) with key frames 30 s apart: the film lasts as long as its
// last blocks say, not to the last key frame plus a segment's length.
TEST(UmpackerPlan, OhneDauerEndetDerFilmMitSeinenLetztenBloecken) {
  const auto pfad = mavo::test::medienDatei(
      "plan-ohne-dauer-150s.mkv",
      {"-f",   "lavfi",    "-i",      "testsrc2=size=160x120:rate=25:duration=150",
       "-f",   "lavfi",    "-i",      "sine=frequency=440:sample_rate=48000:duration=150",
       "-c:v", "libx264",  "-preset", "ultrafast",
       "-g",   "750",      "-c:a",    "aac",
       "-f",   "matroska", "-live",   "1"});
  HLSUmpacker u(std::make_shared<DateiQuelle>(pfad), "mkv");
  ASSERT_FALSE(u.datei().dauer.has_value());
  EXPECT_NEAR(u.dauer(), 150.0, 0.1);
  const auto& plan = u.segmente();
  ASSERT_GE(plan.size(), 2u);
  EXPECT_NEAR(static_cast<double>(plan.back().start), 120 * s, 0.1 * s);
  EXPECT_NEAR(static_cast<double>(plan.back().start + plan.back().dauer), 150 * s, 0.1 * s);
  std::uint64_t summe = 0;
  for (const auto l : HLSUmpacker::angegebeneLaengenMs(plan)) summe += l;
  EXPECT_NEAR(static_cast<double>(summe), 150000.0, 100.0);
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

// A Matroska file of high rate built by hand: a cluster every 1.04 s holding one picture of 1.1 MB, a key
// frame (with its cue point) in every tenth, so cue points lie 10.4 s apart (more than count as close
// enough) and more than the scan's 8 MiB window of bytes between key frames; 26 s in all.
B mkvHoheRate() {
  std::vector<BauCluster> c;
  for (std::uint64_t i = 0; i < 25; ++i) {
    const auto t = static_cast<std::int64_t>(i * 1040);
    const bool schluessel = i % 10 == 0;
    c.push_back({static_cast<std::uint64_t>(t),
                 {BauBlock{1, t, schluessel, B(1100000, static_cast<std::uint8_t>(i + 1)), std::nullopt},
                  BauBlock{2, t, true, {0x21, 0x10}, std::nullopt}},
                 schluessel});
  }
  return mkv(verbinde({bildSpur(1, 40000000), tonSpur()}), c, 26000.0);
}

// The same with a Segment of unknown size followed by zeros up to `groesse` bytes, as a file set aside at
// its full size while it was written.
class MitNullen : public Datenquelle {
 public:
  MitNullen(B vorn, std::uint64_t groesse) : vorn_(std::move(vorn)), groesse_(groesse) {}
  std::uint64_t groesse() const override { return groesse_; }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    const std::uint64_t bis = std::min(groesse_, von + laenge);
    if (von >= bis) return {};
    B r(static_cast<std::size_t>(bis - von), 0);
    if (von < vorn_.size())
      std::copy(vorn_.begin() + static_cast<std::ptrdiff_t>(von),
                vorn_.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(bis, vorn_.size())),
                r.begin());
    return Bytes(std::move(r));
  }

 private:
  B vorn_;
  std::uint64_t groesse_;
};

TEST(UmpackerPlan, SchluesselbilderWeiterAuseinanderAlsDasSuchfenster) {
  const B datei = mkvHoheRate();
  // The Segment's 8-byte size, right after its identifier, made unknown.
  const auto segment = static_cast<std::ptrdiff_t>(kopfEBML().size());
  ASSERT_EQ(B(datei.begin() + segment, datei.begin() + segment + 5),
            verbinde({kennung(0x18538067), B{0x01}}));
  B offen = datei;
  const B unbekannt{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(unbekannt.begin(), unbekannt.end(), offen.begin() + segment + 4);
  struct Fall {
    const char* name;
    std::shared_ptr<const Datenquelle> quelle;
    std::int64_t segmenteGemacht;  // the last one of the file with zeros would read them all
  };
  const std::vector<Fall> faelle{
      {"ganz", speicher(datei), 3},
      {"mit 3 GiB Nullen dahinter", std::make_shared<MitNullen>(offen, 3ull << 30), 2},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const auto d = Behaelter::oeffne(*f.quelle, "mkv");
    ASSERT_EQ(d->sprungmarken.size(), 3u);
    // The scan steps over cluster heads past its window and, at a hole, stops after a window of zeros.
    Lesezaehler zaehler(*f.quelle);
    const auto marken = HLSUmpacker::sprungmarken(*d, zaehler);
    EXPECT_EQ(marken.size(), 3u);
    EXPECT_LT(zaehler.gelesen(), 24u << 20) << "die Suche liest zu viel";
    HLSUmpacker u(f.quelle, "mkv");
    const auto& plan = u.segmente();
    ASSERT_EQ(plan.size(), 3u);
    const std::uint64_t ms = 1000000;
    EXPECT_EQ(plan[0].dauer, 10400 * ms);
    EXPECT_EQ(plan[1].start, 10400 * ms);
    EXPECT_EQ(plan[1].dauer, 10400 * ms);
    EXPECT_EQ(plan[2].start, 20800 * ms);
    EXPECT_EQ(plan[1].clusterVon, d->sprungmarken[1].clusterPosition);
    EXPECT_EQ(plan[2].clusterVon, d->sprungmarken[2].clusterPosition);
    // Each segment holds its ten pictures.
    for (const auto& seg : plan) {
      if (seg.nummer >= f.segmenteGemacht) break;
      std::size_t bilder = 0;
      d->bloecke(*f.quelle, seg.clusterVon, seg.clusterBis, Spurnummern{1},
                 [&](MatroskaBlock&&) { ++bilder; });
      EXPECT_EQ(bilder, seg.nummer < 2 ? 10u : 5u) << seg.nummer;
      EXPECT_FALSE(u.segment(seg.nummer).empty()) << seg.nummer;
    }
  }
}

// ---- Full size (label "gross") ----

bool grosseDateien() {
  return std::getenv("MAVO_GROSSE_DATEIEN") != nullptr;
}

struct HoheRate {
  const char* name;
  std::vector<std::string> kodierung;
  std::string endung;
};

// 30 s of noisy pictures (about 1.5 MB a second) with a key frame every 15 s: more than the scan's window
// between key frames, in every container.
std::filesystem::path hoheRate(const HoheRate& h) {
  std::vector<std::string> a{"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=24,noise=alls=30:allf=t",
                             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
                             "-t", "30",    "-g", "360"};
  a.insert(a.end(), h.kodierung.begin(), h.kodierung.end());
  return mavo::test::medienDatei(std::string("plan-hohe-rate-") + h.name + "." + h.endung, a);
}

void PrintTo(const HoheRate& h, std::ostream* os) {
  *os << h.name;
}

class HoheRateTest : public ::testing::TestWithParam<HoheRate> {};

TEST_P(HoheRateTest, EinSegmentJeSchluesselbild) {
  if (!grosseDateien()) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  const auto pfad = hoheRate(GetParam());
  auto quelle = std::make_shared<DateiQuelle>(pfad);
  HLSUmpacker u(quelle, GetParam().endung);
  const auto& plan = u.segmente();
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_NEAR(static_cast<double>(plan[0].dauer), 15 * s, 0.1 * s);
  // A file written live states no duration: its last segment ends where its last blocks do.
  EXPECT_NEAR(static_cast<double>(plan[1].dauer), 15 * s, 0.1 * s);
  const auto bloecke =
      u.datei().bloecke(*quelle, plan[1].clusterVon, plan[1].clusterBis, Spurnummern{u.bildspur().nummer});
  ASSERT_FALSE(bloecke.empty());
  EXPECT_TRUE(bloecke.front().schluesselbild);
  EXPECT_NEAR(static_cast<double>(plan[1].start), static_cast<double>(bloecke.front().zeit), 1e6);
  for (const auto& seg : plan) EXPECT_FALSE(u.segment(seg.nummer).empty()) << seg.nummer;
}

INSTANTIATE_TEST_SUITE_P(
    UmpackerPlanGross, HoheRateTest,
    ::testing::Values(
        HoheRate{"mkv",
                 {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-x264-params", "scenecut=0",
                  "-c:a", "aac"},
                 "mkv"},
        HoheRate{"mkv_live",
                 {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-x264-params", "scenecut=0",
                  "-c:a", "aac", "-f", "matroska", "-live", "1"},
                 "mkv"},
        HoheRate{"avi",
                 {"-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "3", "-sc_threshold", "1000000000", "-c:a",
                  "libmp3lame"},
                 "avi"},
        HoheRate{"wmv", {"-c:v", "wmv2", "-q:v", "3", "-sc_threshold", "1000000000", "-c:a", "wmav2"}, "wmv"},
        HoheRate{
            "mpg",
            {"-c:v", "mpeg2video", "-q:v", "3", "-sc_threshold", "1000000000", "-c:a", "mp2", "-f", "mpeg"},
            "mpg"}),
    [](const auto& info) { return std::string(info.param.name); });

// A film of high rate made as users make them: 120 s of 1080p H.264 at 25 Mbit/s with a key frame every 250
// pictures (10.4 s), 376 MB; and its first 50 s copied into a file of their own.
TEST(UmpackerPlanGross, FilmHoherRateInSegmentenUmDieZiellaenge) {
  if (!grosseDateien()) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  const auto film = mavo::test::medienDatei(
      "plan-1080p-25M.mkv",
      {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=24", "-f", "lavfi", "-i", "sine=f=440:sample_rate=48000",
       "-t", "120", "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "25M", "-c:a", "aac"});
  const auto anfang =
      mavo::test::medienDatei("plan-1080p-25M-50s.mkv", {"-i", film.string(), "-t", "50", "-c", "copy"});
  for (const auto& [pfad, anzahl] : {std::pair{film, 12u}, std::pair{anfang, 5u}}) {
    SCOPED_TRACE(pfad.filename().string());
    auto quelle = std::make_shared<DateiQuelle>(pfad);
    HLSUmpacker u(quelle, "mkv");
    const auto& plan = u.segmente();
    ASSERT_EQ(plan.size(), anzahl);
    for (const auto& seg : plan) {
      if (seg.nummer + 1 < static_cast<std::int64_t>(plan.size())) {
        EXPECT_NEAR(static_cast<double>(seg.dauer), 10.417 * s, 0.01 * s) << seg.nummer;
      } else {
        EXPECT_LE(static_cast<double>(seg.dauer), 10.417 * s) << seg.nummer;
      }
      EXPECT_FALSE(u.segment(seg.nummer).empty()) << seg.nummer;
    }
  }
}

}  // namespace
}  // namespace mavo::remux::test
