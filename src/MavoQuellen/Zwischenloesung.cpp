// Stand-ins for the container readers' and the packager's rules; see the header.
#include "MavoQuellen/Zwischenloesung.hpp"

#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/Matroska.hpp"

namespace mavo::quellen::zwischen {

using model::AudioCodec;
using model::VideoCodec;

namespace {
// Fixed sets and two track checks decide which endings, audio codecs and picture tracks are
// accepted and how a picture track is named. Both track functions share the id below: a track that
// carries it keeps its real codec as a fourcc in codecPrivate, so they look there. The sets are
// built on the first call and handed out by reference, so no set-up call is needed.
constexpr std::string_view vfwKennung = "V_MS/VFW/FOURCC";
}

const std::set<std::string>& umpackbar() {
  static const std::set<std::string> s{"mkv", "avi", "divx", "wmv", "asf", "mpg", "mpeg"};
  return s;
}

std::shared_ptr<const remux::Medienbehaelter> oeffne(const remux::Datenquelle& quelle,
                                                     std::string_view /*endung*/) {
  // The ending plays no part: the content alone decides whether the file opens.
  return std::make_shared<const remux::MatroskaDatei>(remux::MatroskaDatei::lies(quelle));
}

bool bildAbspielbar(const remux::Spur& spur) {
  // The track's own mapping already reads the fourcc of a Video-for-Windows track.
  const auto codec = spur.bildcodec();
  if (!codec) return false;
  const bool vfw = spur.codecID == vfwKennung;
  if (vfw && !remux::VFW::fourcc(spur.codecPrivate)) return false;
  switch (*codec) {
    case VideoCodec::mpeg2:
    case VideoCodec::mpeg4:
    case VideoCodec::vc1:
    case VideoCodec::msmpeg4v1:
    case VideoCodec::msmpeg4v2:
    case VideoCodec::msmpeg4v3:
    case VideoCodec::wmv1:
    case VideoCodec::wmv2:
      return true;
    // Inside Video for Windows codecPrivate starts with a bitmap header, not the record, so a
    // filled one is not enough there.
    case VideoCodec::h264:
    case VideoCodec::hevc:
      // Passed through: the init segment needs the decoder configuration record.
      return !vfw && !spur.codecPrivate.empty();
    case VideoCodec::av1:
    case VideoCodec::vp9:
    case VideoCodec::other:
      return false;
  }
  // Reached only by a value that matches no case above; with no default label, compilers can warn
  // about a forgotten codec.
  return false;
}

std::string bildname(const remux::Spur& spur) {
  if (spur.codecID == vfwKennung) return remux::VFW::fourcc(spur.codecPrivate).value_or("VFW");
  std::string name;
  const std::string& id = spur.codecID;
  // Drops "V_" wherever it occurs, not just in front: "V_AV1" gives "AV1". At the last character
  // compare sees a single one, finds no match and copies it.
  for (std::size_t i = 0; i < id.size();) {
    if (id.compare(i, 2, "V_") == 0) {
      i += 2;
    } else {
      name.push_back(id[i++]);
    }
  }
  return name;
}

const std::set<AudioCodec>& abspielbar() {
  static const std::set<AudioCodec> s{AudioCodec::aac,    AudioCodec::ac3, AudioCodec::eac3, AudioCodec::flac,
                                      AudioCodec::opus,   AudioCodec::mp3, AudioCodec::mp2,  AudioCodec::dts,
                                      AudioCodec::truehd, AudioCodec::wma, AudioCodec::pcm};
  return s;
}

const std::set<std::string>& untertitelEndungen() {
  static const std::set<std::string> s{"srt", "ass", "ssa", "vtt"};
  return s;
}

}  // namespace mavo::quellen::zwischen
