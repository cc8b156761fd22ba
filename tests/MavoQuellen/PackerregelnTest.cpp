// The packager's codec rules as the playability check uses them: which video tracks can be delivered, their
// names, the audio that can be delivered, the side-file extensions.
#include <gtest/gtest.h>

#include "MavoRemux/Umpacker.hpp"
#include "MavoRemux/Untertitel.hpp"

namespace mavo::quellen {
namespace {

using remux::Bytes;
using remux::Spur;

using model::AudioCodec;

// Checks the packager's static codec rules on tracks built in memory, so no media file is needed.
// A video track gets only a codec id and private data, and from these two the rules decide whether
// it can be delivered and what it is called. For VfW tracks the codec hides in the private data:
// the helper builds a 40-byte header with the four-character code at bytes 16 to 19.
Bytes bitmapinfo(std::string_view fourcc) {
  std::vector<std::uint8_t> b(40, 0);
  for (std::size_t i = 0; i < fourcc.size(); ++i) b[16 + i] = static_cast<std::uint8_t>(fourcc[i]);
  return Bytes(std::move(b));
}

Spur bildspur(std::string codecID, Bytes privat) {
  Spur s;
  s.art = Spur::Art::bild;
  s.codecID = std::move(codecID);
  s.codecPrivate = std::move(privat);
  return s;
}

// The name is checked for playable and refused tracks alike, since a refusal has to say which
// codec it met.
struct Fall {
  std::string codecID;
  Bytes privat;
  bool abspielbar;
  std::string name;
};

TEST(Packerregeln, BildspurenUndIhreNamen) {
  // Only its presence matters to these rows: the same bytes serve AVC, HEVC and AV1, and AV1 is
  // still refused.
  const Bytes avcC{1, 0x64, 0, 0x1f};
  // Names lose their "V_", repeatedly if need be, so "V_V_X" becomes "X". A VfW track is named by
  // its four-character code, or "VFW" when the private data is too short to hold one.
  const std::vector<Fall> faelle{
      {"V_MPEG4/ISO/AVC", avcC, true, "MPEG4/ISO/AVC"},
      {"V_MPEG4/ISO/AVC", {}, false, "MPEG4/ISO/AVC"},  // no decoder configuration to pass on
      {"V_MPEGH/ISO/HEVC", avcC, true, "MPEGH/ISO/HEVC"},
      {"V_MPEGH/ISO/HEVC", {}, false, "MPEGH/ISO/HEVC"},
      {"V_AV1", avcC, false, "AV1"},
      {"V_VP9", {}, false, "VP9"},
      {"V_MPEG2", {}, true, "MPEG2"},
      {"V_MPEG4/ISO/ASP", {}, true, "MPEG4/ISO/ASP"},
      {"V_MS/VFW/VC1", {}, true, "MS/VFW/VC1"},
      {"V_THEORA", {}, false, "THEORA"},
      {"V_MS/VFW/FOURCC", bitmapinfo("XVID"), true, "XVID"},
      {"V_MS/VFW/FOURCC", bitmapinfo("DIV3"), true, "DIV3"},
      {"V_MS/VFW/FOURCC", bitmapinfo("WMV2"), true, "WMV2"},
      {"V_MS/VFW/FOURCC", bitmapinfo("WMV3"), true, "WMV3"},
      {"V_MS/VFW/FOURCC", bitmapinfo("H264"), false, "H264"},  // H.264 inside VfW carries no avcC
      {"V_MS/VFW/FOURCC", bitmapinfo("VP80"), false, "VP80"},
      {"V_MS/VFW/FOURCC", Bytes{1, 2, 3}, false, "VFW"},
      {"V_V_X", {}, false, "X"},
  };
  for (const auto& f : faelle) {
    const auto s = bildspur(f.codecID, f.privat);
    EXPECT_EQ(remux::HLSUmpacker::bildAbspielbar(s), f.abspielbar) << f.codecID << " " << f.name;
    EXPECT_EQ(remux::HLSUmpacker::bildname(s), f.name) << f.codecID;
  }
}

// An audio track has no picture codec and must be refused, not mistaken for an unknown video
// track.
TEST(Packerregeln, KeinBildcodecKeinBild) {
  Spur s;
  s.art = Spur::Art::ton;
  s.codecID = "A_AAC";
  EXPECT_FALSE(s.bildcodec());
  EXPECT_FALSE(remux::HLSUmpacker::bildAbspielbar(s));
}

TEST(Packerregeln, TonAllesAusserOther) {
  for (auto c : {AudioCodec::aac, AudioCodec::ac3, AudioCodec::eac3, AudioCodec::dts, AudioCodec::truehd,
                 AudioCodec::flac, AudioCodec::mp3, AudioCodec::opus, AudioCodec::pcm, AudioCodec::wma,
                 AudioCodec::mp2})
    EXPECT_TRUE(remux::HLSUmpacker::abspielbar().contains(c));
  EXPECT_FALSE(remux::HLSUmpacker::abspielbar().contains(AudioCodec::other));
}

TEST(Packerregeln, Untertitelendungen) {
  EXPECT_EQ(remux::Untertitel::endungen(), (std::set<std::string>{"srt", "ass", "ssa", "vtt"}));
}

}  // namespace
}  // namespace mavo::quellen
