// The Matroska reader against ffprobe on files made by ffmpeg and mkvmerge, and on hand-built lacing and
// header-stripping files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "EBMLBau.hpp"
#include "MavoRemux/Matroska.hpp"
#include "Referenz.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux {
namespace {

using mavo::test::medienDatei;
using namespace test;

// Builds the main fixture from generated sources: 4 s of video at 25 frames per second, a sine
// tone as AC-3 and two subtitles. The subtitle text is an input file of its own, so it has to
// exist before ffmpeg is called.
std::filesystem::path mkvH264Ac3Srt() {
  auto srt = mavo::test::arbeitsordner() / "medien" / "zwei.srt";
  if (!std::filesystem::exists(srt))
    mavo::test::schreibeDatei(
        srt, "1\n00:00:00,500 --> 00:00:01,500\nHallo\n\n2\n00:00:02,000 --> 00:00:03,000\nWelt\n");
  // A group length of 25 as both maximum and minimum, with scene cut detection off, puts a key
  // frame at exactly every 25th picture. At 25 pictures per second that is one per second, which
  // gives the cue point comparison a regular pattern.
  return medienDatei("h264-ac3-srt.mkv", {"-f",
                                          "lavfi",
                                          "-i",
                                          "testsrc2=size=160x120:rate=25:duration=4",
                                          "-f",
                                          "lavfi",
                                          "-i",
                                          "sine=frequency=440:duration=4",
                                          "-i",
                                          srt.string(),
                                          "-map",
                                          "0",
                                          "-map",
                                          "1",
                                          "-map",
                                          "2",
                                          "-c:v",
                                          "libx264",
                                          "-preset",
                                          "ultrafast",
                                          "-g",
                                          "25",
                                          "-keyint_min",
                                          "25",
                                          "-sc_threshold",
                                          "0",
                                          "-c:a",
                                          "ac3",
                                          "-b:a",
                                          "96k",
                                          "-c:s",
                                          "srt",
                                          "-metadata:s:a:0",
                                          "language=ger"});
}

// Opus is chosen for its codec delay: the encoder's lead-in is stored with the track, which lets
// the comparison with ffprobe exercise its delay correction. The tone has one channel, as the test
// expects.
std::filesystem::path webmVp9Opus() {
  return medienDatei("vp9-opus.webm",
                     {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=3", "-f", "lavfi", "-i",
                      "sine=frequency=440:duration=3", "-c:v", "libvpx-vp9", "-deadline", "realtime",
                      "-cpu-used", "8", "-g", "25", "-c:a", "libopus"});
}

// Takes two steps, because the lacing has to come from mkvmerge: ffmpeg encodes the Ogg file,
// mkvmerge wraps it. An existing result is returned at once, so a change to the commands has no
// effect until the old file is gone.
std::filesystem::path mkvmergeVorbis() {
  auto ordner = mavo::test::arbeitsordner() / "medien";
  auto ziel = ordner / "vorbis-laced.mkv";
  if (std::filesystem::exists(ziel)) return ziel;
  auto ogg =
      medienDatei("vorbis.ogg", {"-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a", "libvorbis"});
  auto tmp = ordner / ("tmp-" + mavo::test::eigeneKennung() + "-vorbis-laced.mkv");
  // mkvmerge exits with 1 when it only has warnings and with 2 on an error, so 1 still counts as
  // success here.
  if (mavo::test::fuehreAus({"mkvmerge", "-q", "-o", tmp.string(), ogg.string()}) > 1)
    throw std::runtime_error("mkvmerge scheiterte");
  mavo::test::legeErstesAb(tmp, ziel);
  return ziel;
}

// A file with PCM audio in Xiph, fixed and EBML lacing, and a text track whose frames lose a stripped prefix.
std::filesystem::path handgebaut() {
  auto ziel = mavo::test::arbeitsordner() / "medien" / "handgebaut-lacing.mkv";
  auto ebml = el(0x1A45DFA3, verbinde({uint(0x4286, 1), uint(0x42F7, 1), uint(0x42F2, 4), uint(0x42F3, 8),
                                       str(0x4282, "matroska"), uint(0x4287, 4), uint(0x4285, 2)}));
  // One tick is 1,000,000 ns, or 1 ms. The duration of 3000 ticks is therefore 3 s, and the
  // cluster and block times below can be read as milliseconds.
  auto info =
      el(0x1549A966,
         verbinde({uint(0x2AD7B1, 1000000), dbl(0x4489, 3000.0), str(0x4D80, "hand"), str(0x5741, "hand")}));
  // 8000 Hz, one channel, 16 bits: 160 bytes are 80 samples or 10 ms. The frame sizes in the laces
  // below are even so that they hold whole samples.
  auto pcm = spurEintrag(
      1, 2, "A_PCM/INT/LIT",
      verbinde({uint(0x73C5, 1), el(0xE1, verbinde({dbl(0xB5, 8000.0), uint(0x9F, 1), uint(0x6264, 16)}))}));
  // Compression method 3 is header stripping: the bytes "Hal" are missing from the stored frames
  // and have to be put back in front of them on reading.
  auto text = spurEintrag(
      2, 17, "S_TEXT/UTF8",
      verbinde({uint(0x73C5, 2),
                el(0x6D80, el(0x6240, el(0x5034, verbinde({uint(0x4254, 3), str(0x4255, "Hal")}))))}));
  auto block = [](std::uint8_t spur, std::int16_t rel, std::uint8_t flags, const B& rest) {
    return el(0xA3, blockInhalt(spur, rel, flags, rest));
  };
  // The first lace byte is the number of frames less one. Xiph: 2 means three frames, 255 + 45 =
  // 300, then 100, and the remaining 160. Fixed: 3 means four equal frames of 160. EBML: 0x40A0 is
  // a two-byte 160, 0xBF is 63 less the bias of 63, so a difference of 0 and again 160, and the
  // remaining 200.
  auto cl1 = el(
      0x1F43B675,
      verbinde({uint(0xE7, 0),
                block(1, 0, 0x82, verbinde({B{2, 255, 45, 100}, B(300 + 100 + 160, 0x10)})),  // Xiph
                block(2, 0, 0x80, B{'l', 'o'}),
                block(1, 500, 0x84 | 0x80, verbinde({B{3}, B(4 * 160, 0x20)})),  // fixed
                block(1, 1000, 0x86 | 0x80, verbinde({B{2, 0x40, 0xA0, 0xBF}, B(160 + 160 + 200, 0x30)}))}));
  // Times count from this cluster's 2000, so the text frame lies at 2100 ms. The EBML lace has two
  // frames and thus a single stored size: 0x4040 is 64, and the last frame takes the remaining 96.
  auto cl2 =
      el(0x1F43B675, verbinde({uint(0xE7, 2000), block(1, 0, 0x80, B(320, 0x40)), block(2, 100, 0x80, B{'!'}),
                               block(1, 500, 0x86 | 0x80, verbinde({B{1, 0x40, 0x40}, B(64 + 96, 0x50)}))}));
  auto datei =
      verbinde({ebml, el(0x18538067, verbinde({info, el(0x1654AE6B, verbinde({pcm, text})), cl1, cl2}))});
  // Rewritten on every run (it is cheap), under a temporary name so a reader never sees half a file.
  auto tmp = ziel;
  tmp += "." + mavo::test::eigeneKennung();
  // The stream is a temporary that is destroyed at the end of this statement. That flushes and
  // closes the file before the rename below makes it visible under its final name.
  std::ofstream(tmp, std::ios::binary)
      .write(reinterpret_cast<const char*>(datei.data()), static_cast<std::streamsize>(datei.size()));
  std::filesystem::rename(tmp, ziel);
  return ziel;
}

// Compares track by track and frame by frame. The reader's tracks and ffprobe's streams are
// matched by their place in the list, the blocks by track number, so both sides must list the
// tracks in the same order.
void vergleicheMitFfprobe(const std::filesystem::path& datei, std::size_t erwarteteSpuren) {
  SCOPED_TRACE(datei.filename().string());
  DateiQuelle q(datei);
  auto d = MatroskaDatei::lies(q);
  auto probe = ffprobe(datei);
  ASSERT_EQ(d.spuren.size(), erwarteteSpuren);
  ASSERT_EQ(probe.pakete.size(), d.spuren.size());
  auto bloecke = alleBloecke(d, q);
  for (std::size_t i = 0; i < d.spuren.size(); ++i) {
    SCOPED_TRACE("Spur " + std::to_string(d.spuren[i].nummer));
    const auto& erwartet = probe.pakete[i];
    const auto& ist = bloecke[d.spuren[i].nummer];
    // Equal counts are required before the loop indexes both lists with the same k. The check for
    // an empty list keeps a track without frames from passing unnoticed.
    ASSERT_EQ(ist.size(), erwartet.size());
    ASSERT_FALSE(ist.empty());
    // ffprobe moves times back by the codec delay, rounded to its time base; the reader leaves them as
    // stored.
    const auto [num, den] = probe.zeitbasen[i];
    // The length of one ffprobe tick in nanoseconds: a time base of 1/1000 gives 1,000,000.
    const auto einheit = static_cast<std::int64_t>(num * 1000000000ull / den);
    // Adding half a unit before the division rounds to the nearest tick. A delay of 6,500,000 ns
    // at 1,000,000 ns per tick gives 7,000,000 / 1,000,000 = 7 ticks.
    const auto verzoegerung =
        (static_cast<std::int64_t>(d.spuren[i].codecVerzoegerung) + einheit / 2) / einheit;
    for (std::size_t k = 0; k < ist.size(); ++k) {
      // Sizes are compared for laced frames without a time as well, so a wrong cut inside a lace
      // shows up here.
      EXPECT_EQ(ist[k].daten.size(), erwartet[k].groesse) << k;
      if (erwartet[k].pts) {
        EXPECT_EQ(ist[k].schluesselbild, erwartet[k].schluessel) << k;
        // The delay is added back in ticks, before the conversion to nanoseconds, because ffprobe
        // subtracted it after rounding. Adding the exact nanoseconds would miss by the rounding
        // difference.
        EXPECT_EQ(static_cast<std::int64_t>(ist[k].zeit), (*erwartet[k].pts + verzoegerung) * einheit) << k;
      } else {
        // ffprobe gives later frames of a lace neither a time nor always the key flag: they share their
        // block's.
        ASSERT_GT(k, 0u);
        EXPECT_EQ(ist[k].zeit, ist[k - 1].zeit) << k;
        EXPECT_EQ(ist[k].schluesselbild, ist[k - 1].schluesselbild) << k;
      }
    }
  }
  if (probe.dauer) {
    ASSERT_TRUE(d.dauer);
    EXPECT_NEAR(static_cast<double>(*d.dauer) / 1e9, *probe.dauer, 1e-6);
  }
}

TEST(MatroskaReferenz, H264Ac3Srt) {
  auto datei = mkvH264Ac3Srt();
  DateiQuelle q(datei);
  auto d = MatroskaDatei::lies(q);
  ASSERT_EQ(d.spuren.size(), 3u);
  EXPECT_EQ(d.spuren[0].codecID, "V_MPEG4/ISO/AVC");
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::h264);
  EXPECT_EQ(d.spuren[0].breite, 160);
  EXPECT_EQ(d.spuren[0].hoehe, 120);
  EXPECT_EQ(d.spuren[1].codecID, "A_AC3");
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::ac3);
  EXPECT_EQ(d.spuren[1].sprache, "ger");
  // 44,100 Hz is the default rate of ffmpeg's sine source; the command sets no other.
  EXPECT_EQ(d.spuren[1].abtastrate, 44100.0);
  EXPECT_EQ(d.spuren[2].codecID, "S_TEXT/UTF8");
  EXPECT_EQ(d.spuren[2].art, Spur::Art::text);
  EXPECT_EQ(d.bildspuren().size(), 1u);
  EXPECT_EQ(d.tonspuren().size(), 1u);

  auto probe = ffprobe(datei);
  // Both durations are dereferenced in the next line, so a missing one has to end the test here.
  ASSERT_TRUE(probe.dauer && d.dauer);
  EXPECT_NEAR(static_cast<double>(*d.dauer) / 1e9, *probe.dauer, 1e-6);

  // One cue point per video key frame, each at a Cluster.
  std::vector<std::uint64_t> schluesselzeiten;
  for (const auto& p : probe.pakete[0])
    if (p.schluessel) schluesselzeiten.push_back(*p.zeit);
  ASSERT_EQ(d.sprungmarken.size(), schluesselzeiten.size());
  for (std::size_t i = 0; i < d.sprungmarken.size(); ++i) {
    EXPECT_EQ(d.sprungmarken[i].zeit, schluesselzeiten[i]);
    // These four bytes are the Cluster's element ID. Finding them at the position proves that it
    // counts from the start of the file and hits the element's first byte, not its content.
    EXPECT_EQ(q.lies(d.sprungmarken[i].clusterPosition, 4), (Bytes{0x1F, 0x43, 0xB6, 0x75}));
    EXPECT_GE(d.sprungmarken[i].clusterPosition, *d.ersterCluster());
  }
  vergleicheMitFfprobe(datei, 3);
}

TEST(MatroskaReferenz, WebmVp9Opus) {
  auto datei = webmVp9Opus();
  DateiQuelle q(datei);
  auto d = MatroskaDatei::lies(q);
  ASSERT_EQ(d.spuren.size(), 2u);
  EXPECT_EQ(d.spuren[0].bildcodec(), model::VideoCodec::vp9);
  EXPECT_EQ(d.spuren[1].toncodec(), model::AudioCodec::opus);
  // Without a delay above zero the comparison below would pass even if the delay were ignored.
  EXPECT_GT(d.spuren[1].codecVerzoegerung, 0u);
  EXPECT_EQ(d.spuren[1].kanaele, 1);
  vergleicheMitFfprobe(datei, 2);
}

TEST(MatroskaReferenz, MkvmergeVorbisMitLacing) {
  auto datei = mkvmergeVorbis();
  vergleicheMitFfprobe(datei, 1);
  auto probe = ffprobe(datei);
  // The point of this fixture: mkvmerge really laced the audio.
  EXPECT_TRUE(
      std::any_of(probe.pakete[0].begin(), probe.pakete[0].end(), [](const Paket& p) { return !p.zeit; }));
}

TEST(MatroskaReferenz, HandgebautesLacingUndKopfabzug) {
  auto datei = handgebaut();
  vergleicheMitFfprobe(datei, 2);
  DateiQuelle q(datei);
  auto d = MatroskaDatei::lies(q);
  // Starts at the first Cluster with no upper bound and asks for track 2 alone. The two frames
  // come from different Clusters, so this also covers the step from one to the next.
  auto text = d.bloecke(q, *d.ersterCluster(), std::nullopt, Spurnummern{2});
  ASSERT_EQ(text.size(), 2u);
  // Stored are "lo" and "!"; the stripped "Hal" is back in front of both.
  EXPECT_EQ(text[0].daten.alsText(), "Hallo");
  EXPECT_EQ(text[1].daten.alsText(), "Hal!");
}

TEST(MatroskaReferenz, BeiSechzigProzentAbgeschnitten) {
  auto ganz = mkvH264Ac3Srt();
  auto inhalt = mavo::test::liesDatei(ganz);
  auto ordner = mavo::test::frischerOrdner("abgeschnitten");
  auto teil = ordner / "teil.mkv";
  // The cut falls at a byte count, with no regard for element borders, so it may well split a
  // block or a Cluster.
  mavo::test::schreibeDatei(teil, inhalt.substr(0, inhalt.size() * 6 / 10));

  DateiQuelle qGanz(ganz), qTeil(teil);
  auto dGanz = MatroskaDatei::lies(qGanz);
  auto d = MatroskaDatei::lies(qTeil);
  // The tracks must come out the same, which requires that the part of the file before the cut
  // holds the whole track list.
  EXPECT_EQ(d.spuren, dGanz.spuren);
  // The Segment still declares its full length; its end has to be drawn back to what the file
  // holds.
  EXPECT_EQ(d.segmentEnde(), qTeil.groesse());
  auto alle = alleBloecke(dGanz, qGanz);
  auto teilweise = alleBloecke(d, qTeil);
  std::size_t gesamt = 0;
  for (auto& [spur, bloecke] : teilweise) {
    const auto& voll = alle[spur];
    ASSERT_LE(bloecke.size(), voll.size());
    // The shortened file must give a prefix of the full block list, track by track: no altered
    // block and no partial one at the cut.
    for (std::size_t i = 0; i < bloecke.size(); ++i) EXPECT_EQ(bloecke[i], voll[i]) << spur << " " << i;
    gesamt += bloecke.size();
  }
  // Guards the loop above, which would also pass with no blocks read.
  EXPECT_GT(gesamt, 50u);
  // Cue points beyond the cut still lead to no block past the end, and no error.
  for (const auto& m : d.sprungmarken) EXPECT_NO_THROW(d.bloecke(qTeil, m.clusterPosition));
}

}  // namespace
}  // namespace mavo::remux
