// The hls_pack tool writes every file in its place without syncing it to disk: its figures are the packer's
// work, not the disk's write-back. Watched with strace.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/Hilfen.hpp"

#ifdef MAVO_HLS_PACK

namespace mavo::remux {
namespace {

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
  std::size_t segmente = 0;
  for (const auto& e : std::filesystem::directory_iterator(ordner / "aus"))
    segmente += e.path().extension() == ".m4s";
  EXPECT_GE(segmente, 4u);
  EXPECT_EQ(mavo::test::liesDatei(protokoll), "");
  std::filesystem::remove_all(ordner);
}

}  // namespace
}  // namespace mavo::remux

#endif
