// MPEG audio and AC-3 frame headers, and frame splitting by codec.
#include "MavoRemux/Tonrahmen.hpp"

#include <array>

namespace mavo::remux::Tonrahmen {

namespace {

// kbit/s for bit-rate indices 1 to 14 (ISO/IEC 11172-3 and 13818-3).
constexpr std::array<std::array<int, 14>, 3> mpeg1Raten{{
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // Layer I
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // Layer II
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // Layer III
}};
constexpr std::array<int, 14> mpeg2RatenI{32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256};
// Serves Layer III as well as Layer II, for both MPEG-2 and MPEG-2.5.
constexpr std::array<int, 14> mpeg2RatenII{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

// 16-bit words per AC-3 frame for each pair of frame-size codes at 48, 44.1 and 32 kHz (ATSC A/52); at 44.1
// kHz the odd code of a pair has one word more.
constexpr std::array<std::array<int, 19>, 3> ac3Worte{{
    {64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1152, 1280},
    {69, 87, 104, 121, 139, 174, 208, 243, 278, 348, 417, 487, 557, 696, 835, 975, 1114, 1253, 1393},
    {96, 120, 144, 168, 192, 240, 288, 336, 384, 480, 576, 672, 768, 960, 1152, 1344, 1536, 1728, 1920},
}};

}  // namespace

std::optional<std::int64_t> mpegRahmenlaenge(std::span<const std::uint8_t> b, std::size_t i) {
  // The size is tested first because the unsigned subtraction would wrap on fewer than four bytes.
  if (b.size() < 4 || i > b.size() - 4) return std::nullopt;
  if (b[i] != 0xFF || b[i + 1] < 0xE0) return std::nullopt;
  const int version = (b[i + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int layer = (b[i + 1] >> 1) & 3;    // 3 I, 2 II, 1 III
  if (version == 1 || layer == 0) return std::nullopt;
  const int rateIndex = b[i + 2] >> 4;
  const int abtastIndex = (b[i + 2] >> 2) & 3;
  const int polster = (b[i + 2] >> 1) & 1;
  // Rate index 0 is free format, whose length cannot be worked out from the header; 15 and
  // sampling index 3 are not valid values.
  if (rateIndex == 0 || rateIndex == 15 || abtastIndex == 3) return std::nullopt;
  static constexpr std::array<std::array<int, 3>, 4> abtastraten{{
      {11025, 12000, 8000},   // MPEG-2.5
      {0, 0, 0},              // reserved
      {22050, 24000, 16000},  // MPEG-2
      {44100, 48000, 32000},  // MPEG-1
  }};
  const std::int64_t abtast =
      abtastraten[static_cast<std::size_t>(version)][static_cast<std::size_t>(abtastIndex)];
  // The tables start at index 1, since index 0 was refused above.
  const auto ri = static_cast<std::size_t>(rateIndex - 1);
  std::int64_t rate;
  if (version == 3) {
    rate = mpeg1Raten[static_cast<std::size_t>(3 - layer)][ri];
  } else {
    rate = layer == 3 ? mpeg2RatenI[ri] : mpeg2RatenII[ri];
  }
  if (rate == 0) return std::nullopt;
  switch (layer) {
    case 3:
      return (12 * rate * 1000 / abtast + polster) * 4;
    case 2:
      return 144 * rate * 1000 / abtast + polster;
    default:
      // Layer III frames of MPEG-2 and 2.5 hold half as many samples, hence 72. MPEG-1 at 128
      // kbit/s and 44100 Hz gives 18432000 / 44100 = 417 bytes, or 418 with padding.
      return (version == 3 ? 144 : 72) * rate * 1000 / abtast + polster;
  }
}

std::optional<std::int64_t> ac3Rahmenlaenge(std::span<const std::uint8_t> b, std::size_t i) {
  if (b.size() < 6 || i > b.size() - 6) return std::nullopt;
  if (b[i] != 0x0B || b[i + 1] != 0x77) return std::nullopt;
  // The top five bits of this byte are the stream's bsid, and 0x58 means 11: from there on the
  // E-AC-3 layout applies. A size field of 767 gives 768 words, or 1536 bytes.
  if (b[i + 5] >= 0x58)
    return ((b[i + 2] & 7) * 256 + b[i + 3] + 1) * 2;  // E-AC-3: frmsiz in words minus one
  const int fscod = b[i + 4] >> 6;
  const int frmsizecod = b[i + 4] & 0x3F;
  // Codes 0 to 37 form 19 pairs, so halving one stays within the table's row.
  if (fscod == 3 || frmsizecod > 37) return std::nullopt;
  int worte = ac3Worte[static_cast<std::size_t>(fscod)][static_cast<std::size_t>(frmsizecod / 2)];
  // At 44.1 kHz, code 21 picks entry 10 with 417 words; the odd code adds one, giving 418 words or
  // 836 bytes.
  if (fscod == 1) worte += frmsizecod & 1;
  return 2 * worte;
}

std::vector<Bereich> mp3(std::span<const std::uint8_t> b) {
  std::vector<Bereich> r;
  const std::size_t n = b.size();
  if (n < 4) return r;
  std::size_t i = 0;
  while (i + 4 <= n) {
    auto l = mpegRahmenlaenge(b, i);
    if (!l) {
      ++i;
      continue;
    }
    const auto L = static_cast<std::size_t>(*l);
    // The following header is checked only if four bytes remain for it, so a last complete frame
    // is accepted on its own header. On a false sync the search moves on by one byte, not by the
    // supposed length.
    if (i + L + 4 <= n && !mpegRahmenlaenge(b, i + L)) {
      ++i;
      continue;
    }
    if (i + L > n) break;
    r.push_back({i, i + L});
    i += L;
  }
  return r;
}

// Unlike mp3, this accepts a frame without looking for a header behind it. Bytes that start no
// valid frame are skipped one at a time, and an incomplete last frame ends the search.
std::vector<Bereich> ac3(std::span<const std::uint8_t> b) {
  std::vector<Bereich> r;
  const std::size_t n = b.size();
  if (n < 6) return r;
  std::size_t i = 0;
  while (i + 6 <= n) {
    auto l = ac3Rahmenlaenge(b, i);
    if (!l) {
      ++i;
      continue;
    }
    const auto L = static_cast<std::size_t>(*l);
    if (i + L > n) break;
    r.push_back({i, i + L});
    i += L;
  }
  return r;
}

std::vector<Bereich> zerlege(std::span<const std::uint8_t> b, model::AudioCodec codec,
                             std::int64_t blockgroesse) {
  using model::AudioCodec;
  switch (codec) {
    case AudioCodec::ac3:
    case AudioCodec::eac3:
      return ac3(b);
    case AudioCodec::mp3:
    case AudioCodec::mp2:
      return mp3(b);
    case AudioCodec::wma:
      if (blockgroesse >= 1) {
        std::vector<Bereich> r;
        const auto g = static_cast<std::size_t>(blockgroesse);
        // The size test keeps the unsigned subtraction from wrapping. Only whole blocks are
        // returned: 2500 bytes in blocks of 1000 give two ranges, and the last 500 bytes belong to
        // none.
        for (std::size_t i = 0; b.size() >= g && i <= b.size() - g; i += g) r.push_back({i, i + g});
        return r;
      }
      break;
    default:
      break;
  }
  // Empty input still yields one range here, from 0 to 0, whereas the header searches return none.
  return {{0, b.size()}};
}

}  // namespace mavo::remux::Tonrahmen
