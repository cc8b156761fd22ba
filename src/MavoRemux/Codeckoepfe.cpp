// BITMAPINFOHEADER, WAVEFORMATEX and MPEG-4 Part 2 header readers.
#include "MavoRemux/Codeckoepfe.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "MavoRemux/Bitleser.hpp"
#include "MavoRemux/Bytes.hpp"

namespace mavo::remux {

using model::VideoCodec;

namespace VFW {

// Takes the four bytes at offset 16 as they stand, so a result always has four characters. A byte
// of 0x80 or above rejects the code, but zero and control bytes pass: a field holding the number 0
// gives a string of four NUL characters, not nothing.
std::optional<std::string> fourcc(std::span<const std::uint8_t> kopf) {
  if (kopf.size() < 20) return std::nullopt;
  std::string f;
  for (std::size_t i = 16; i < 20; ++i) {
    if (kopf[i] >= 0x80) return std::nullopt;
    f.push_back(static_cast<char>(kopf[i]));
  }
  return f;
}

// Whatever follows the fixed 40-byte header. The result shares the storage of `kopf` and keeps
// that buffer alive; a caller that holds it for long needs eigen().
Bytes zusatz(const Bytes& kopf) {
  return kopf.size() <= 40 ? Bytes() : kopf.ab(40);
}

VideoCodec codec(std::string_view fourcc) {
  std::string g(fourcc);
  // Upper-cases ASCII letters by hand, independent of the locale, so "xvid" finds "XVID"; the
  // names in the table must therefore be written in capitals.
  for (auto& c : g)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The size has to grow with the entries: a size too large would leave pairs with an empty name,
  // which only the check for empty input keeps from matching.
  static const std::array<std::pair<std::string_view, VideoCodec>, 48> tabelle{{
      {"XVID", VideoCodec::mpeg4},     {"DIVX", VideoCodec::mpeg4},     {"DX50", VideoCodec::mpeg4},
      {"MP4V", VideoCodec::mpeg4},     {"FMP4", VideoCodec::mpeg4},     {"3IV2", VideoCodec::mpeg4},
      {"3IVX", VideoCodec::mpeg4},     {"M4S2", VideoCodec::mpeg4},     {"MP4S", VideoCodec::mpeg4},
      {"DIV6", VideoCodec::mpeg4},     {"GEOV", VideoCodec::mpeg4},     {"SEDG", VideoCodec::mpeg4},
      {"UMP4", VideoCodec::mpeg4},     {"DIV3", VideoCodec::msmpeg4v3}, {"DIV4", VideoCodec::msmpeg4v3},
      {"DIV5", VideoCodec::msmpeg4v3}, {"MP43", VideoCodec::msmpeg4v3}, {"COL1", VideoCodec::msmpeg4v3},
      {"COL0", VideoCodec::msmpeg4v3}, {"AP41", VideoCodec::msmpeg4v3}, {"3IVD", VideoCodec::msmpeg4v3},
      {"DVX3", VideoCodec::msmpeg4v3}, {"MP42", VideoCodec::msmpeg4v2}, {"DIV2", VideoCodec::msmpeg4v2},
      {"MPG4", VideoCodec::msmpeg4v1}, {"MP41", VideoCodec::msmpeg4v1}, {"DIV1", VideoCodec::msmpeg4v1},
      {"H264", VideoCodec::h264},      {"X264", VideoCodec::h264},      {"AVC1", VideoCodec::h264},
      {"DAVC", VideoCodec::h264},      {"VSSH", VideoCodec::h264},      {"HEVC", VideoCodec::hevc},
      {"HEV1", VideoCodec::hevc},      {"HVC1", VideoCodec::hevc},      {"H265", VideoCodec::hevc},
      {"X265", VideoCodec::hevc},      {"MPG2", VideoCodec::mpeg2},     {"MPEG", VideoCodec::mpeg2},
      {"MP2V", VideoCodec::mpeg2},     {"MPG1", VideoCodec::mpeg2},     {"MPEG1", VideoCodec::mpeg2},
      {"MP1V", VideoCodec::mpeg2},     {"WMV3", VideoCodec::vc1},       {"WVC1", VideoCodec::vc1},
      {"WMVA", VideoCodec::vc1},       {"WMV1", VideoCodec::wmv1},      {"WMV2", VideoCodec::wmv2},
  }};
  if (g.empty()) return VideoCodec::other;
  for (const auto& [name, c] : tabelle)
    if (name == g) return c;
  return VideoCodec::other;
}

}  // namespace VFW

namespace WAVEFORMATEX {

std::int64_t u16(std::span<const std::uint8_t> r, std::size_t offset) {
  // The size is tested first because `r.size() - 2` would wrap around for shorter input. A field
  // that is cut off reads as 0, so callers cannot tell it from a stored 0.
  if (r.size() < 2 || offset > r.size() - 2) return 0;
  return lsb::u16(r, offset);
}

std::int64_t kennung(std::span<const std::uint8_t> r) {
  return u16(r, 0);
}
std::int64_t kanaele(std::span<const std::uint8_t> r) {
  return u16(r, 2);
}
std::int64_t blockgroesse(std::span<const std::uint8_t> r) {
  return u16(r, 12);
}
std::int64_t bittiefe(std::span<const std::uint8_t> r) {
  return u16(r, 14);
}

// Joins two 16-bit halves in 64-bit arithmetic: 96000 is stored as 0x7700 and 1, giving 30464 +
// 65536. The size check keeps a header that ends between the halves from yielding the low half
// alone.
std::int64_t abtastrate(std::span<const std::uint8_t> r) {
  if (r.size() < 8) return 0;
  return u16(r, 4) | (u16(r, 6) << 16);
}

std::int64_t bytesJeSekunde(std::span<const std::uint8_t> r) {
  if (r.size() < 12) return 0;
  return u16(r, 8) | (u16(r, 10) << 16);
}

// The length at offset 16 counts the bytes from offset 18 on: a length of 2 needs a header of at
// least 20 bytes. A header too short for its stated length gives nothing rather than a truncated
// piece; one too short to hold the length reads it as 0 and ends the same way.
Bytes zusatz(const Bytes& r) {
  const auto n = static_cast<std::size_t>(u16(r, 16));
  if (n < 1 || r.size() < 18 + n) return {};
  return r.teil(18, 18 + n);
}

Spur spur(std::uint64_t nummer, const Bytes& r, bool standard) {
  const auto t = kennung(r);
  Spur s;
  s.nummer = nummer;
  s.art = Spur::Art::ton;
  s.standard = standard;
  s.kanaele = r.size() >= 4 ? r[2] + 256 * static_cast<std::int64_t>(r[3]) : 0;
  s.abtastrate = static_cast<double>(abtastrate(r));
  // Both candidates are detached from the read buffer, since the track may outlive it. The cases
  // below then pick either the whole header or only its extra bytes as codecPrivate.
  const Bytes ganz = r.eigen();
  const Bytes zus = zusatz(r).eigen();
  switch (t) {
    case 0x0001:
      s.codecID = "A_PCM/INT/LIT";
      s.codecPrivate = ganz;
      break;
    case 0x0003:
      s.codecID = "A_PCM/FLOAT/IEEE";
      s.codecPrivate = ganz;
      break;
    case 0x0050:
      s.codecID = "A_MPEG/L2";
      s.codecPrivate = zus;
      break;
    case 0x0055:
      s.codecID = "A_MPEG/L3";
      s.codecPrivate = zus;
      break;
    case 0x00FF:
    case 0x4143:
    case 0x706D:
      s.codecID = "A_AAC";
      s.codecPrivate = zus;
      break;
    case 0x0160:
    case 0x0161:
      s.codecID = "A_MS/ACM";
      s.codecPrivate = ganz;
      break;
    case 0x2000:
      s.codecID = "A_AC3";
      s.codecPrivate = zus;
      break;
    case 0x2001:
      s.codecID = "A_DTS";
      s.codecPrivate = zus;
      break;
    default: {
      char id[24];
      // Unknown tags stay visible in the ID: 2 becomes "A_MS/ACM/0x0002". The tag comes from 16
      // bits, so four digits suffice and the text fits the array.
      std::snprintf(id, sizeof id, "A_MS/ACM/0x%04X", static_cast<unsigned>(t));
      s.codecID = id;
      s.codecPrivate = zus;
    }
  }
  return s;
}

}  // namespace WAVEFORMATEX

namespace MPEG4Kopf {

// Returns everything before the first picture start code (00 00 01 B6), sharing the storage of
// `d`. The data must begin with another start code, and without a picture there is no result: 00
// 00 01 20 AA 00 00 01 B6 gives the first five bytes.
std::optional<Bytes> konfiguration(const Bytes& d) {
  const std::size_t n = d.size();
  if (n < 5) return std::nullopt;
  if (d[0] != 0 || d[1] != 0 || d[2] != 1 || d[3] == 0xB6) return std::nullopt;
  std::size_t p = 1;
  while (p + 3 < n) {
    if (d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1) {
      if (d[p + 3] == 0xB6) return d.teil(0, p);
      // Skipping to the type byte misses nothing, as no start code can begin at the 0 or 1 in
      // between.
      p += 3;
    } else {
      p += 1;
    }
  }
  return std::nullopt;
}

// The low four bits of a video object layer's start code are its number, so 0x20 to 0x2F all
// count.
bool hatVOL(std::span<const std::uint8_t> d) {
  for (std::size_t p = 0; p + 4 <= d.size(); ++p)
    if (d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1 && (d[p + 3] & 0xF0) == 0x20) return true;
  return false;
}

std::vector<std::uint8_t> vopArten(std::span<const std::uint8_t> d) {
  std::vector<std::uint8_t> arten;
  if (d.size() <= 4) return arten;
  std::size_t p = 0;
  while (p + 4 < d.size()) {
    if (d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1 && d[p + 3] == 0xB6) {
      // The top two bits are the coding type: 0 for I, 1 for P, 2 for B, 3 for S. A byte of 0x50
      // gives 1.
      arten.push_back(static_cast<std::uint8_t>(d[p + 4] >> 6));
      p += 4;
    } else {
      p += 1;
    }
  }
  return arten;
}

// The offset is that of the second picture's start code, so any headers between the two pictures
// belong to the part before it.
std::optional<std::size_t> zweitesBild(std::span<const std::uint8_t> d) {
  // The same start codes as vopArten counts: one followed by at least its type byte.
  bool erstes = false;
  for (std::size_t p = 0; p + 4 < d.size();) {
    if (d[p] == 0 && d[p + 1] == 0 && d[p + 2] == 1 && d[p + 3] == 0xB6) {
      if (erstes) return p;
      erstes = true;
      p += 4;
    } else {
      p += 1;
    }
  }
  return std::nullopt;
}

// Walks the first video object layer header bit by bit up to its low_delay flag. Nothing means
// unknown, not "has B pictures": there is no such header, it is cut short, or it leaves the flag
// out.
std::optional<bool> ohneBBilder(std::span<const std::uint8_t> d) {
  for (std::size_t p = 0; p + 4 <= d.size(); ++p) {
    if (d[p] != 0 || d[p + 1] != 0 || d[p + 2] != 1 || (d[p + 3] & 0xF0) != 0x20) continue;
    // Twelve bytes after the start code are enough: with all optional fields present, the flag is
    // the 41st bit.
    const std::size_t ende = std::min(d.size(), p + 16);
    Bitleser b{Bytes::kopie(d.subspan(p + 4, ende - p - 4)), 0};
    b.position += 1 + 8;  // random_accessible_vol, video_object_type_indication
    const auto kennung = b.lies(1);
    if (!kennung) return std::nullopt;
    if (*kennung) b.position += 4 + 3;  // verid, priority
    const auto seitenverhaeltnis = b.lies(4);
    if (!seitenverhaeltnis) return std::nullopt;
    if (*seitenverhaeltnis == 0xF) b.position += 16;  // par_width, par_height
    const auto steuerung = b.lies(1);
    // The flag is stored only when the control parameters are present. Skips past the end need no
    // check of their own, because the next lies() then returns nothing.
    if (!steuerung || !*steuerung) return std::nullopt;
    b.position += 2;  // chroma_format
    const auto ohneB = b.lies(1);
    if (!ohneB) return std::nullopt;
    return *ohneB == 1;
  }
  return std::nullopt;
}

// Searches all user data sections (start code 00 00 01 B2) for one whose text begins with "DivX";
// a section that does not fit leaves the search running. The text ends at the first byte outside
// printable ASCII, such as the 00 of a following start code.
bool gepackt(std::span<const std::uint8_t> d) {
  static constexpr std::string_view divx = "DivX";
  for (std::size_t p = 0; p + 4 + divx.size() < d.size(); ++p) {
    if (d[p] != 0 || d[p + 1] != 0 || d[p + 2] != 1 || d[p + 3] != 0xB2) continue;
    std::size_t i = p + 4;
    if (!std::equal(divx.begin(), divx.end(), d.begin() + static_cast<std::ptrdiff_t>(i))) continue;
    // "DivX503b1393p", "DivX501Build413p": the last character of the build string says packed.
    i += divx.size();
    while (i < d.size() && d[i] != 0 && d[i] >= 0x20 && d[i] < 0x7F) ++i;
    if (i > p + 4 + divx.size() && d[i - 1] == 'p') return true;
  }
  return false;
}

}  // namespace MPEG4Kopf

}  // namespace mavo::remux
