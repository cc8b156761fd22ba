// The container_dump tool: its JSON against the reader, and its exit code on a file that is no container.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "MavoRemux/Matroska.hpp"
#include "support/Hilfen.hpp"

#ifdef MAVO_CONTAINER_DUMP

namespace mavo::remux {
namespace {

TEST(ContainerDump, KopfUndBloecke) {
  auto datei = mavo::test::medienDatei("dump.webm", {"-f",
                                                     "lavfi",
                                                     "-i",
                                                     "testsrc2=size=96x64:rate=10:duration=2",
                                                     "-f",
                                                     "lavfi",
                                                     "-i",
                                                     "sine=duration=2",
                                                     "-c:v",
                                                     "libvpx-vp9",
                                                     "-deadline",
                                                     "realtime",
                                                     "-cpu-used",
                                                     "8",
                                                     "-g",
                                                     "10",
                                                     "-c:a",
                                                     "libopus",
                                                     "-metadata:s:a:0",
                                                     "language=eng"});
  std::string ausgabe;
  ASSERT_EQ(mavo::test::fuehreAus({MAVO_CONTAINER_DUMP, datei.string(), "--blocks"}, &ausgabe), 0);
  std::istringstream zeilen(ausgabe);
  std::string zeile;
  std::getline(zeilen, zeile);
  auto kopf = nlohmann::json::parse(zeile);
  ASSERT_EQ(kopf["tracks"].size(), 2u);
  EXPECT_EQ(kopf["tracks"][0]["kind"], "video");
  EXPECT_EQ(kopf["tracks"][0]["codec"], "V_VP9");
  EXPECT_EQ(kopf["tracks"][0]["width"], 96);
  EXPECT_EQ(kopf["tracks"][1]["kind"], "audio");
  EXPECT_EQ(kopf["tracks"][1]["language"], "eng");
  EXPECT_EQ(kopf["tracks"][1]["sample_rate"], 48000.0);

  DateiQuelle q(datei);
  auto d = MatroskaDatei::lies(q);
  EXPECT_EQ(kopf["duration_ns"], *d.dauer);
  EXPECT_EQ(kopf["content_start"], *d.ersterCluster());
  EXPECT_EQ(kopf["cues"].size(), d.sprungmarken.size());
  std::size_t bloecke = 0;
  std::uint64_t vorige = 0;
  while (std::getline(zeilen, zeile)) {
    auto b = nlohmann::json::parse(zeile);
    EXPECT_TRUE(b.contains("track") && b.contains("time_ns") && b.contains("size") && b.contains("key"));
    // In file-position order.
    EXPECT_GE(b["position"].get<std::uint64_t>(), vorige);
    vorige = b["position"].get<std::uint64_t>();
    ++bloecke;
  }
  EXPECT_EQ(bloecke, d.bloecke(q, *d.ersterCluster()).size());
}

TEST(ContainerDump, FourCCDerWindowsVideos) {
  auto datei = mavo::test::medienDatei(
      "dump.avi", {"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10:duration=1", "-c:v", "mpeg4", "-an"});
  std::string ausgabe;
  ASSERT_EQ(mavo::test::fuehreAus({MAVO_CONTAINER_DUMP, datei.string()}, &ausgabe), 0);
  auto kopf = nlohmann::json::parse(ausgabe.substr(0, ausgabe.find('\n')));
  ASSERT_EQ(kopf["tracks"].size(), 1u);
  EXPECT_EQ(kopf["tracks"][0]["codec"], "V_MS/VFW/FOURCC");
  EXPECT_EQ(kopf["tracks"][0]["fourcc"], "FMP4");
}

TEST(ContainerDump, KeinContainer) {
  auto ordner = mavo::test::frischerOrdner("dump");
  mavo::test::schreibeDatei(ordner / "x.mkv", "kein Container");
  std::string ausgabe;
  EXPECT_EQ(mavo::test::fuehreAus({MAVO_CONTAINER_DUMP, (ordner / "x.mkv").string()}, &ausgabe), 1);
  EXPECT_EQ(ausgabe, "");
  EXPECT_EQ(mavo::test::fuehreAus({MAVO_CONTAINER_DUMP}, &ausgabe), 2);
}

}  // namespace
}  // namespace mavo::remux

#endif
