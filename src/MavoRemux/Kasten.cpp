// Box building: every integer big-endian, every box with a 32-bit size.
#include "MavoRemux/Kasten.hpp"

namespace mavo::remux {

namespace {

// Exactly four type characters, padded with spaces.
void typ4(Kasten::Puffer& d, std::string_view typ) {
  // A longer name is cut after four characters and a shorter one filled up, so the content starts
  // at byte 8: "ab" gives 61 62 20 20.
  for (std::size_t i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(i < typ.size() ? typ[i] : ' '));
}

}  // namespace

void Kasten::u16(Puffer& d, std::uint16_t wert) {
  d.push_back(static_cast<std::uint8_t>(wert >> 8));
  d.push_back(static_cast<std::uint8_t>(wert));
}

// Bits 24 to 31 are dropped silently: 0x01020304 is appended as 02 03 04.
void Kasten::u24(Puffer& d, std::uint32_t wert) {
  d.push_back(static_cast<std::uint8_t>(wert >> 16));
  d.push_back(static_cast<std::uint8_t>(wert >> 8));
  d.push_back(static_cast<std::uint8_t>(wert));
}

void Kasten::u32(Puffer& d, std::uint32_t wert) {
  // The counter has to be signed, since the loop ends when it drops from 0 to -8.
  for (int s = 24; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(wert >> s));
}

void Kasten::u64(Puffer& d, std::uint64_t wert) {
  for (int s = 56; s >= 0; s -= 8) d.push_back(static_cast<std::uint8_t>(wert >> s));
}

Kasten::Puffer Kasten::box(std::string_view typ, std::span<const std::uint8_t> inhalt) {
  Puffer d;
  d.reserve(8 + inhalt.size());
  u32(d, static_cast<std::uint32_t>(8 + inhalt.size()));
  typ4(d, typ);
  anhaengen(d, inhalt);
  return d;
}

Kasten::Puffer Kasten::box(std::string_view typ, const std::vector<Puffer>& kinder) {
  std::size_t laenge = 8;
  // Each child is a finished box whose length includes its own header: children of 16 and 20 bytes
  // give 44, no children give 8.
  for (const auto& k : kinder) laenge += k.size();
  Puffer d;
  d.reserve(laenge);
  u32(d, static_cast<std::uint32_t>(laenge));
  typ4(d, typ);
  for (const auto& k : kinder) anhaengen(d, k);
  return d;
}

Kasten::Puffer Kasten::vollbox(std::string_view typ, std::uint8_t version, std::uint32_t flags,
                               std::span<const std::uint8_t> inhalt) {
  Puffer d;
  d.reserve(4 + inhalt.size());
  u8(d, version);
  u24(d, flags);
  anhaengen(d, inhalt);
  // The size written here also covers version and flags: 4 content bytes make a box of 16.
  return box(typ, d);
}

}  // namespace mavo::remux
