// Codec-id tables of the container model and the track filters every container shares.
#include "MavoRemux/Medienbehaelter.hpp"

#include <string_view>

#include "MavoModel/Zahlen.hpp"
#include "MavoRemux/Codeckoepfe.hpp"

namespace mavo::remux {

using model::AudioCodec;
using model::VideoCodec;

// The id decides before `art` does, so a known video id gives its codec whatever kind the track
// declares. `art` matters only for ids not listed.
std::optional<VideoCodec> Spur::bildcodec() const {
  const std::string_view id = codecID;
  if (id == "V_MPEG4/ISO/AVC") return VideoCodec::h264;
  if (id == "V_MPEGH/ISO/HEVC") return VideoCodec::hevc;
  if (id == "V_AV1") return VideoCodec::av1;
  if (id == "V_VP9") return VideoCodec::vp9;
  if (id == "V_MPEG2" || id == "V_MPEG1") return VideoCodec::mpeg2;
  if (id == "V_MPEG4/ISO/ASP" || id == "V_MPEG4/ISO/SP" || id == "V_MPEG4/ISO/AP") return VideoCodec::mpeg4;
  if (id == "V_MS/VFW/FOURCC") {
    // This id names only the wrapper; the codec itself comes from the FourCC in codecPrivate, and
    // without a readable one it stays `other`.
    auto f = VFW::fourcc(codecPrivate);
    return f ? VFW::codec(*f) : VideoCodec::other;
  }
  if (id == "V_MS/VFW/VC1" || id == "V_VC1") return VideoCodec::vc1;
  if (art == Art::bild) return VideoCodec::other;
  return std::nullopt;
}

// Works like bildcodec(): listed ids first, then `other` for an audio track and nothing for the
// rest.
std::optional<AudioCodec> Spur::toncodec() const {
  const std::string_view id = codecID;
  if (id == "A_AAC" || id == "A_AAC/MPEG4/LC" || id == "A_AAC/MPEG4/LC/SBR" || id == "A_AAC/MPEG2/LC") {
    return AudioCodec::aac;
  }
  if (id == "A_AC3") return AudioCodec::ac3;
  if (id == "A_EAC3") return AudioCodec::eac3;
  if (id == "A_DTS") return AudioCodec::dts;
  if (id == "A_TRUEHD" || id == "A_MLP") return AudioCodec::truehd;
  if (id == "A_FLAC") return AudioCodec::flac;
  if (id == "A_MPEG/L3") return AudioCodec::mp3;
  if (id == "A_MPEG/L2" || id == "A_MPEG/L1") return AudioCodec::mp2;
  if (id == "A_OPUS") return AudioCodec::opus;
  if (id == "A_MS/ACM") {
    // The ACM id also names only a wrapper; the format tag in the first two bytes of codecPrivate
    // decides.
    switch (WAVEFORMATEX::u16(codecPrivate, 0)) {
      case 0x0001:
      case 0x0003:
        return AudioCodec::pcm;
      case 0x0055:
        return AudioCodec::mp3;
      case 0x0160:
      case 0x0161:
        return AudioCodec::wma;
      case 0x2000:
        return AudioCodec::ac3;
      default:
        return AudioCodec::other;
    }
  }
  // A prefix test, because the PCM ids differ in their endings for integer and float samples.
  if (id.starts_with("A_PCM")) return AudioCodec::pcm;
  if (art == Art::ton) return AudioCodec::other;
  return std::nullopt;
}

// Keeps the order of `spuren`, so front() is the first declared video track, on which
// schluesselbild() relies.
std::vector<Spur> Medienbehaelter::bildspuren() const {
  std::vector<Spur> r;
  for (const auto& s : spuren)
    if (s.art == Spur::Art::bild) r.push_back(s);
  return r;
}

std::vector<Spur> Medienbehaelter::tonspuren() const {
  std::vector<Spur> r;
  for (const auto& s : spuren)
    if (s.art == Spur::Art::ton) r.push_back(s);
  return r;
}

// The general way through bloecke(), for readers without a cheaper one. The position returned is
// the key frame's own.
std::optional<Sprungmarke> Medienbehaelter::schluesselbild(const Datenquelle& quelle, std::uint64_t ab,
                                                           std::uint64_t hoechstens) const {
  const auto bild = bildspuren();
  if (bild.empty()) return std::nullopt;
  const std::uint64_t nummer = bild.front().nummer;
  std::optional<Sprungmarke> r;
  // Read in steps, so that a key frame near `ab` costs little.
  for (std::uint64_t stueck = std::min<std::uint64_t>(hoechstens, 1 << 20);; stueck *= 4) {
    const std::uint64_t bis = std::min(inhaltEnde, model::plusBegrenzt(ab, stueck));
    bloecke(quelle, ab, bis, Spurnummern{nummer}, [&](MatroskaBlock&& b) {
      // The callback cannot stop the reading, so later key frames in the range must not replace
      // the first.
      if (!r && b.schluesselbild) r = Sprungmarke{b.zeit, b.position};
    });
    if (r || bis >= inhaltEnde || stueck >= hoechstens) return r;
  }
}

}  // namespace mavo::remux
