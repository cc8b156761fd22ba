// AC-3 and E-AC-3 syncframe headers, read field by field as the bitstream syntax lays them out.
#include "MavoRemux/AC3Kopf.hpp"

#include <cmath>

#include "MavoRemux/Bitleser.hpp"

namespace mavo::remux {

namespace {

// Turns the first bits of a syncframe into box content, timing or a channel count. dac3, dec3 and
// takt each start a new reader at the sync word and must take the fields in stored order, because
// one read left out shifts all later ones. kanaele reads no bits itself but unpacks what dac3
// packed.
constexpr std::array<std::uint32_t, 4> reduzierteRaten{24000, 22050, 16000,
                                                       24000};                 // by fscod2; 3 is reserved
constexpr std::array<std::uint32_t, 4> bloeckeJeRahmen{1, 2, 3, 6};            // by numblkscod
constexpr std::array<std::int64_t, 8> kanaeleJeModus{2, 1, 2, 3, 3, 4, 4, 5};  // by acmod; 0 is dual mono

// A failed read leaves the reader at the end, so every later read fails too: testing the last field is
// enough.
bool syncwort(Bitleser& b) {
  return b.lies(16) == 0x0B77u;
}

}  // namespace

std::optional<Bytes> AC3Kopf::dac3(const Bytes& frame) {
  Bitleser b{frame};
  // The second read steps over the checksum; only its presence is tested, so a checksum of 0
  // passes.
  if (!syncwort(b) || !b.lies(16)) return std::nullopt;
  auto fscod = b.lies(2), frmsizecod = b.lies(6), bsid = b.lies(5), bsmod = b.lies(3), acmod = b.lies(3);
  if (!acmod) return std::nullopt;
  // Present only with three front channels, acmod 3, 5 or 7. These optional fields must be
  // consumed exactly when present, or lfeon is read from the wrong bit.
  if ((*acmod & 1) && *acmod != 1 && !b.lies(2)) return std::nullopt;  // cmixlev
  if (*acmod & 4) {
    if (!b.lies(2)) return std::nullopt;  // surmixlev
  } else if (*acmod == 2 && !b.lies(2)) {
    return std::nullopt;  // dsurmod
  }
  auto lfeon = b.lies(1);
  if (!lfeon) return std::nullopt;
  // Packs 24 bits, the lowest five left 0. With fscod 0, bsid 8, bsmod 0, acmod 7, lfeon 1 and
  // frmsizecod 28 the bytes are 10 3D C0 in hex.
  std::uint32_t wert =
      *fscod << 22 | *bsid << 17 | *bsmod << 14 | *acmod << 11 | *lfeon << 10 | (*frmsizecod >> 1) << 5;
  return Bytes({static_cast<std::uint8_t>(wert >> 16), static_cast<std::uint8_t>(wert >> 8),
                static_cast<std::uint8_t>(wert)});
}

std::optional<Bytes> AC3Kopf::dec3(const Bytes& frame) {
  Bitleser b{frame};
  if (!syncwort(b)) return std::nullopt;
  b.lies(5);  // strmtyp, substreamid
  auto frmsiz = b.lies(11), fscod = b.lies(2), x = b.lies(2);
  if (!x) return std::nullopt;
  std::uint32_t rate, numblkscod;
  // With fscod 3 the next two bits select a reduced rate and the frame has six blocks; otherwise
  // they are the block count code.
  if (*fscod == 3) {
    rate = reduzierteRaten[*x];
    numblkscod = 3;
  } else {
    rate = abtastraten[*fscod];
    numblkscod = *x;
  }
  auto acmod = b.lies(3), lfeon = b.lies(1), bsid = b.lies(5);
  if (!bsid) return std::nullopt;
  double bloecke = bloeckeJeRahmen[numblkscod];
  // Frames per second times bits per frame, in kbit/s: 48000 Hz, six blocks and frmsiz 767 give
  // 31.25 * 12288 / 1000 = 384.
  auto datenrate = static_cast<std::uint32_t>(std::round(static_cast<double>(rate) / (bloecke * 256) *
                                                         (static_cast<double>(*frmsiz + 1) * 16) / 1000));
  std::uint32_t wert = *fscod << 22 | *bsid << 17 | *acmod << 9 | *lfeon << 8;
  // The rate takes 13 bits across two bytes, so 384 is stored as 0C 00 in hex; the three bits
  // after it stay 0, meaning one independent substream.
  return Bytes({static_cast<std::uint8_t>((datenrate >> 5) & 0xFF),
                static_cast<std::uint8_t>((datenrate << 3) & 0xFF), static_cast<std::uint8_t>(wert >> 16),
                static_cast<std::uint8_t>(wert >> 8), static_cast<std::uint8_t>(wert)});
}

std::optional<AC3Kopf::Takt> AC3Kopf::takt(const Bytes& frame, bool eac3) {
  Bitleser b{frame};
  if (!syncwort(b)) return std::nullopt;
  if (!eac3) {
    if (!b.lies(16)) return std::nullopt;
    auto fscod = b.lies(2);
    // abtastraten has three entries, so code 3 must be turned away before the lookup.
    if (!fscod || *fscod == 3) return std::nullopt;
    return Takt{abtastraten[*fscod], 1536};
  }
  b.lies(16);  // strmtyp, substreamid, frmsiz
  auto fscod = b.lies(2), x = b.lies(2);
  if (!x) return std::nullopt;
  if (*fscod == 3) return Takt{reduzierteRaten[*x], 1536};
  return Takt{abtastraten[*fscod], bloeckeJeRahmen[*x] * 256};
}

std::optional<std::int64_t> AC3Kopf::kanaele(const Bytes& frame) {
  auto inhalt = dac3(frame);
  if (!inhalt) return std::nullopt;
  // The middle byte holds acmod in bits 5 to 3 and lfeon in bit 2: 3D in hex gives mode 7 and LFE,
  // so 5 + 1 = 6 channels.
  auto b = (*inhalt)[1];
  return kanaeleJeModus[(b >> 3) & 7] + ((b >> 2) & 1);
}

}  // namespace mavo::remux
