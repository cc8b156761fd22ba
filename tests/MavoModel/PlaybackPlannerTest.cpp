// The playback decision, case by case.
#include <gtest/gtest.h>

#include "MavoModel/PlaybackStrategy.hpp"

using namespace mavo::model;
using S = PlaybackStrategy;
using R = PlaybackStrategy::RemuxReason;

namespace {
// Sets the dynamic range from the profile, so a track cannot carry a Dolby Vision profile while
// claiming to be SDR.
VideoTrack bild(std::int64_t i, VideoCodec c, std::optional<std::int64_t> dv = std::nullopt) {
  return {i, c, 1920, 1080, std::nullopt, dv ? DynamicRange::dolbyVision : DynamicRange::sdr, dv};
}
// The codec is the only property that varies between these tracks; all have two channels and no
// language or title.
AudioTrack ton(std::int64_t i, AudioCodec c) { return {i, c, 2, std::nullopt, std::nullopt}; }
SubtitleTrack text(std::int64_t i, SubtitleFormat f) { return {i, f, std::nullopt, std::nullopt, false}; }

struct Fall {
  const char* name;
  MediaStreams s;
  // The stream index of the wanted audio track, not its position in the list: 2 selects the second
  // entry when the tracks are numbered 1 and 2.
  std::optional<std::int64_t> bevorzugt;
  // In order: the strategy, the index of the chosen audio track, the audio indexes of a
  // multi-track plan, and the indexes of the PGS and VobSub subtitles. SRT tracks do not appear in
  // the last list.
  PlaybackPlan erwartet;
};
}  // namespace

// Several obstacles can meet in one file, and the cases fix which one decides. A video codec that
// cannot be decoded in hardware leads to transcodeAll, whatever the container. DTS in an MKV asks
// for audio transcoding, not for a remux because of the container. Dolby Vision profile 7 in an
// MKV is reported as the profile reason, not the container reason.
TEST(PlaybackPlanner, Faelle) {
  using C = ContainerFormat;
  using V = VideoCodec;
  using A = AudioCodec;
  using U = SubtitleFormat;
  // A preferred track is used even if it has to be transcoded: FLAC 2 is chosen over the playable
  // AAC 1. An unknown index such as 9 is ignored, and the first playable track is taken, here 2.
  // If none is playable, the first track is transcoded. Without video the MKV container is no
  // obstacle, and the track and subtitle lists stay empty even with two audio tracks and PGS.
  const Fall faelle[] = {
      {"mp4 h264 aac", {C::mp4, {bild(0, V::h264)}, {ton(1, A::aac)}, {}, 60}, {}, {S::directPlay(), 1, {}, {}}},
      {"mkv hevc ac3 vor aac",
       {C::mkv, {bild(0, V::hevc)}, {ton(1, A::ac3), ton(2, A::aac)}, {}, {}},
       {},
       {S::remux(R::containerNotSupported), 1, {1, 2}, {}}},
      {"mkv hevc dts", {C::mkv, {bild(0, V::hevc)}, {ton(1, A::dts)}, {}, {}}, {},
       {S::transcodeAudio(A::dts, A::aac), 1, {}, {}}},
      {"mkv hevc DV7 eac3", {C::mkv, {bild(0, V::hevc, 7)}, {ton(1, A::eac3)}, {}, {}}, {},
       {S::remux(R::dolbyVisionProfileNeedsConversion), 1, {}, {}}},
      {"mp4 hevc DV7", {C::mp4, {bild(0, V::hevc, 7)}, {ton(1, A::eac3)}, {}, {}}, {},
       {S::remux(R::dolbyVisionProfileNeedsConversion), 1, {}, {}}},
      {"mp4 hevc DV8", {C::mp4, {bild(0, V::hevc, 8)}, {ton(1, A::eac3)}, {}, {}}, {}, {S::directPlay(), 1, {}, {}}},
      {"mp4 hevc ohne DV", {C::mp4, {bild(0, V::hevc)}, {ton(1, A::eac3)}, {}, {}}, {}, {S::directPlay(), 1, {}, {}}},
      {"avi mpeg4", {C::avi, {bild(0, V::mpeg4)}, {ton(1, A::mp3)}, {}, {}}, {},
       {S::transcodeAll("Videocodec mpeg4 ohne Hardware-Dekodierung"), 1, {}, {}}},
      {"mkv vp9", {C::mkv, {bild(0, V::vp9)}, {ton(1, A::opus)}, {}, {}}, {},
       {S::transcodeAll("Videocodec vp9 ohne Hardware-Dekodierung"), 1, {}, {}}},
      {"mkv av1", {C::mkv, {bild(0, V::av1)}, {}, {}, {}}, {},
       {S::transcodeAll("Videocodec av1 ohne Hardware-Dekodierung"), {}, {}, {}}},
      {"bevorzugt flac", {C::mp4, {bild(0, V::h264)}, {ton(1, A::aac), ton(2, A::flac)}, {}, {}}, 2,
       {S::transcodeAudio(A::flac, A::aac), 2, {1, 2}, {}}},
      {"bevorzugt unbekannt", {C::mp4, {bild(0, V::h264)}, {ton(1, A::flac), ton(2, A::aac)}, {}, {}}, 9,
       {S::directPlay(), 2, {1, 2}, {}}},
      {"ohne Ton", {C::mp4, {bild(0, V::h264)}, {}, {}, {}}, {}, {S::directPlay(), {}, {}, {}}},
      {"kein Video flac", {C::mkv, {}, {ton(0, A::flac)}, {}, {}}, {}, {S::transcodeAudio(A::flac, A::aac), 0, {}, {}}},
      {"kein Video aac", {C::mkv, {}, {ton(0, A::aac)}, {}, {}}, {}, {S::directPlay(), 0, {}, {}}},
      {"kein Video zwei Spuren pgs", {C::mkv, {}, {ton(0, A::aac), ton(1, A::ac3)}, {text(2, U::pgs)}, {}}, {},
       {S::directPlay(), 0, {}, {}}},
      {"pgs und srt", {C::mp4, {bild(0, V::h264)}, {ton(1, A::aac)}, {text(2, U::pgs), text(3, U::srt),
                                                                     text(4, U::vobsub)}, {}},
       {},
       {S::directPlay(), 1, {}, {2, 4}}},
      {"nur erste Videospur zaehlt", {C::mp4, {bild(0, V::h264), bild(1, V::mpeg2)}, {ton(2, A::aac)}, {}, {}}, {},
       {S::directPlay(), 2, {}, {}}},
      {"kein abspielbarer Ton: erste Spur", {C::mkv, {bild(0, V::h264)}, {ton(3, A::dts), ton(4, A::truehd)}, {}, {}},
       {},
       {S::transcodeAudio(A::dts, A::aac), 3, {3, 4}, {}}},
  };
  for (const auto& f : faelle) {
    // Adds the case name to a failure, as the loop alone would not tell which row broke.
    SCOPED_TRACE(f.name);
    auto p = PlaybackPlanner::plan(f.s, f.bevorzugt);
    EXPECT_EQ(p, f.erwartet);
  }
  // Refers to rows by position: row 1 has two audio tracks, row 0 has one. Inserting a row at the
  // top of the table would move these checks to other cases.
  EXPECT_TRUE(PlaybackPlanner::plan(faelle[1].s).istMehrspurig());
  EXPECT_FALSE(PlaybackPlanner::plan(faelle[0].s).istMehrspurig());
}

TEST(Vokabular, Uebersetzungen) {
  EXPECT_EQ(videoCodecAusProbe("HEVC"), VideoCodec::hevc);
  EXPECT_EQ(videoCodecAusProbe("hevc"), VideoCodec::hevc);
  EXPECT_EQ(videoCodecAusProbe("wmv3"), VideoCodec::other);
  // Some names are folded into a near relative: MPEG-1 video counts as mpeg2, and msmpeg4 as
  // msmpeg4v3. Names with no mapping, such as wmv3, become other instead of failing.
  EXPECT_EQ(videoCodecAusProbe("mpeg1video"), VideoCodec::mpeg2);
  EXPECT_EQ(videoCodecAusProbe("msmpeg4"), VideoCodec::msmpeg4v3);
  EXPECT_EQ(audioCodecAusProbe("pcm_f32le"), AudioCodec::other);
  EXPECT_EQ(audioCodecAusProbe("pcm_s32le"), AudioCodec::other);
  EXPECT_EQ(audioCodecAusProbe("DCA"), AudioCodec::dts);
  EXPECT_EQ(subtitleFormatAusProbe("mov_text"), SubtitleFormat::other);
  EXPECT_EQ(subtitleFormatAusProbe("hdmv_pgs_subtitle"), SubtitleFormat::pgs);
  EXPECT_EQ(containerFormatAusEndung("MKV"), ContainerFormat::mkv);
  // The extension is expected without its dot. With the dot it is not recognised, and unknown does
  // not count as natively supported.
  EXPECT_EQ(containerFormatAusEndung(".mkv"), ContainerFormat::unknown);
  EXPECT_EQ(containerFormatAusEndung("m2ts"), ContainerFormat::ts);
  EXPECT_FALSE(isNativelySupported(ContainerFormat::unknown));
  EXPECT_TRUE(isNativelySupported(ContainerFormat::mov));
  // Stored values are matched exactly, unlike the probe names above, which ignore case. The next
  // check differs only in spelling hdr10 in lower case, which shows that the case alone causes the
  // failure.
  EXPECT_THROW(ausJsonText<VideoTrack>(R"({"index":0,"codec":"h264","width":1,"height":1,"dynamicRange":"HDR10"})"),
               DecodingError);
  EXPECT_NO_THROW(
      ausJsonText<VideoTrack>(R"({"index":0,"codec":"h264","width":1,"height":1,"dynamicRange":"hdr10"})"));
  EXPECT_THROW(ausJsonText<SubtitleTrack>(R"({"index":0,"format":"srt"})"), DecodingError);
}
