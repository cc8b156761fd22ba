// Builds EBML byte fixtures by hand, for what no muxer here writes (lacing kinds, header stripping, damage).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux::test {

using B = std::vector<std::uint8_t>;

inline B verbinde(std::initializer_list<B> teile) {
  B r;
  for (const auto& t : teile) r.insert(r.end(), t.begin(), t.end());
  return r;
}

inline B kennung(std::uint32_t id) {
  B r;
  for (int s = 24; s >= 0; s -= 8)
    if ((id >> s) != 0 || s == 0) r.push_back(static_cast<std::uint8_t>(id >> s));
  return r;
}

// Size as an 8-byte vint so every element's header length is predictable.
inline B groesse(std::uint64_t n) {
  B r{0x01};
  for (int s = 48; s >= 0; s -= 8) r.push_back(static_cast<std::uint8_t>(n >> s));
  return r;
}

inline B el(std::uint32_t id, const B& inhalt) {
  return verbinde({kennung(id), groesse(inhalt.size()), inhalt});
}
inline B unbekannt(std::uint32_t id) {
  return verbinde({kennung(id), B{0xFF}});
}

inline B uint(std::uint32_t id, std::uint64_t w) {
  B inhalt;
  for (int s = 56; s >= 0; s -= 8)
    if ((w >> s) != 0 || !inhalt.empty() || s == 0) inhalt.push_back(static_cast<std::uint8_t>(w >> s));
  return el(id, inhalt);
}

// An unsigned value in exactly 8 bytes, for positions that must not change the layout.
inline B uint8(std::uint32_t id, std::uint64_t w) {
  B inhalt;
  for (int s = 56; s >= 0; s -= 8) inhalt.push_back(static_cast<std::uint8_t>(w >> s));
  return el(id, inhalt);
}

inline B str(std::uint32_t id, const std::string& s) {
  return el(id, B(s.begin(), s.end()));
}

inline B dbl(std::uint32_t id, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, 8);
  B inhalt;
  for (int s = 56; s >= 0; s -= 8) inhalt.push_back(static_cast<std::uint8_t>(bits >> s));
  return el(id, inhalt);
}

inline B kopfEBML() {
  return el(0x1A45DFA3, str(0x4282, "matroska"));
}

// A SimpleBlock's content for a one-byte track number.
inline B blockInhalt(std::uint8_t spur, std::int16_t relativ, std::uint8_t flags, const B& rest) {
  return verbinde({B{static_cast<std::uint8_t>(0x80 | spur), static_cast<std::uint8_t>(relativ >> 8),
                     static_cast<std::uint8_t>(relativ & 0xFF), flags},
                   rest});
}

inline B spurEintrag(std::uint64_t nummer, std::uint64_t typ, const std::string& codec, const B& mehr = {}) {
  return el(0xAE, verbinde({uint(0xD7, nummer), uint(0x83, typ), str(0x86, codec), mehr}));
}

inline Bytes bytes(B b) {
  return Bytes(std::move(b));
}

}  // namespace mavo::remux::test
