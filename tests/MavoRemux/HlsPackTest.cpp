// The hls_pack tool writes what an offer serves, whole: its init segment and segments together decode to
// every picture of the source, for each container, converted or not. It writes every file in its place
// without syncing it to disk, so its figures are the packer's work, not the disk's write-back (watched with
// strace).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Blitzton.hpp"
#include "HlsPackHilfen.hpp"
#include "support/Hilfen.hpp"

#ifdef MAVO_HLS_PACK

namespace mavo::remux {
namespace {

namespace blitzton = test::blitzton;

struct Fall {
  const char* name;
  blitzton::Art art;
};

void PrintTo(const Fall& f, std::ostream* os) {
  *os << f.name;
}

class HlsPackSegmente : public ::testing::TestWithParam<Fall> {};

TEST_P(HlsPackSegmente, TragenJedesBildDerQuelle) {
  const auto quelle = blitzton::datei(GetParam().art);
  const auto ordner = mavo::test::frischerOrdner("hlspack");
  const auto lauf = mavo::test::fuehreAusGemessen({MAVO_HLS_PACK, quelle.string(), ordner.string()});
  ASSERT_EQ(lauf.code, 0) << lauf.fehler;
  const auto g = hlspack::fuegeZusammen(ordner);
  ASSERT_GE(g.segmente.size(), 2u);
  EXPECT_TRUE(g.fehlend.empty()) << g.fehlend.front();
  EXPECT_TRUE(g.leer.empty()) << g.leer.front();
  const auto erwartet = hlspack::rahmen(quelle);
  ASSERT_GT(erwartet.bilder, 0);
  const auto gepackt = hlspack::rahmen(g.zusammen);
  EXPECT_EQ(gepackt.bilder, erwartet.bilder);
  EXPECT_GT(gepackt.toene, 0);
  std::filesystem::remove_all(ordner);
}

// Matroska's H.264 passes through; MPEG-4 Part 2 in AVI, WMV2 and MPEG-2 are converted to H.264.
INSTANTIATE_TEST_SUITE_P(Umpacker, HlsPackSegmente,
                         ::testing::Values(Fall{"mkv_h264_ac3", blitzton::Art::mkvAc3},
                                           Fall{"avi_mpeg4_mp3", blitzton::Art::avi},
                                           Fall{"wmv_wmv2_wma2", blitzton::Art::wmv},
                                           Fall{"mpg_mpeg2_mp2", blitzton::Art::mpg},
                                           Fall{"vob_mpeg2_ac3", blitzton::Art::vob}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HlsPack, SchreibtJedeDateiOhneSync) {
  if (mavo::test::fuehreAus({"strace", "-V"}) != 0) MAVO_OHNE_VORAUSSETZUNG("strace fehlt");
  const auto datei = mavo::test::medienDatei(
      "hlspack-sync-30s.mkv",
      {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=30", "-f", "lavfi", "-i",
       "sine=duration=30", "-c:v", "libx264", "-preset", "ultrafast", "-g", "20", "-c:a", "aac"});
  const auto ordner = mavo::test::frischerOrdner("hlspack-sync");
  const auto protokoll = ordner / "strace.log";
  std::string ausgabe;
  // The leak check of a sanitizer build cannot run under ptrace: the traced tool goes without it.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string ohneLeckpruefung =
      "ASAN_OPTIONS=" + std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  ASSERT_EQ(
      mavo::test::fuehreAus({"env", ohneLeckpruefung, "strace", "-f", "-qq", "-e", "signal=none", "-e",
                             "trace=fsync,fdatasync,syncfs,sync,sync_file_range", "-o", protokoll.string(),
                             MAVO_HLS_PACK, datei.string(), (ordner / "aus").string()},
                            &ausgabe),
      0)
      << ausgabe;
  EXPECT_EQ(mavo::test::liesDatei(protokoll), "");
  // What was written unsynced is what the offer serves: every segment, whole.
  const auto g = hlspack::fuegeZusammen(ordner / "aus");
  EXPECT_GE(g.segmente.size(), 4u);
  EXPECT_EQ(g.geschrieben, g.segmente.size());
  EXPECT_EQ(hlspack::rahmen(g.zusammen).bilder, hlspack::rahmen(datei).bilder);
  std::filesystem::remove_all(ordner);
}

}  // namespace
}  // namespace mavo::remux

#endif
