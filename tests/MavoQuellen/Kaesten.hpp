// Test helpers: MP4 boxes built byte by byte, and a byte reader over memory that records every range asked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MavoQuellen/MP4Spuren.hpp"
#include "MavoRemux/Bytes.hpp"

namespace mavo::quellen::test {

using Roh = std::vector<std::uint8_t>;

inline void u32(Roh& r, std::uint64_t v) {
  for (int s = 24; s >= 0; s -= 8) r.push_back(static_cast<std::uint8_t>(v >> s));
}
inline void u64(Roh& r, std::uint64_t v) {
  u32(r, v >> 32);
  u32(r, v & 0xffffffffu);
}
inline Roh text(std::string_view t) {
  return Roh(t.begin(), t.end());
}
inline Roh operator+(Roh a, const Roh& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A box with a 32-bit size.
inline Roh box(std::string_view typ, const Roh& inhalt = {}) {
  Roh r;
  u32(r, 8 + inhalt.size());
  r = r + text(typ) + inhalt;
  return r;
}
// A box with size 1 and the 64-bit size behind the type.
inline Roh box64(std::string_view typ, const Roh& inhalt = {}) {
  Roh r;
  u32(r, 1);
  r = r + text(typ);
  u64(r, 16 + inhalt.size());
  return r + inhalt;
}
// A box header announcing `groesse` bytes in all, followed by whatever is given.
inline Roh kopf(std::string_view typ, std::uint64_t groesse, const Roh& danach = {}) {
  Roh r;
  u32(r, groesse);
  return r + text(typ) + danach;
}

inline Roh hdlr(std::string_view art) {
  return box("hdlr", Roh(8, 0) + text(art) + Roh(12, 0) + text("name") + Roh{0});
}
// A sample entry: its size and format code, then a little of its own content.
inline Roh eintrag(std::string_view code, std::size_t zusatz = 8) {
  Roh r;
  u32(r, 8 + zusatz);
  return r + text(code) + Roh(zusatz, 0);
}
inline Roh stsd(const std::vector<Roh>& eintraege) {
  Roh inhalt(4, 0);
  u32(inhalt, eintraege.size());
  for (const auto& e : eintraege) inhalt = inhalt + e;
  return box("stsd", inhalt);
}
// moov > trak > mdia (hdlr) > minf > stbl > stsd, the usual path.
inline Roh trak(std::string_view art, const std::vector<std::string>& codes) {
  std::vector<Roh> e;
  for (const auto& c : codes) e.push_back(eintrag(c));
  return box("trak", box("tkhd", Roh(84, 0)) +
                         box("mdia", box("mdhd", Roh(24, 0)) + hdlr(art) +
                                         box("minf", box("stbl", stsd(e) + box("stts", Roh(8, 0))))));
}

struct Lesung {
  std::uint64_t von;
  std::uint64_t bis;
  bool operator==(const Lesung&) const = default;
};

// Serves bytes from memory and records every range; returns at most `hoechstens` bytes per read.
class Speicherleser {
 public:
  explicit Speicherleser(Roh daten, std::uint64_t hoechstens = UINT64_MAX)
      : daten_(std::move(daten)), hoechstens_(hoechstens) {}
  std::uint64_t groesse() const { return daten_.size(); }
  MP4Leser::Lesefunktion funktion() {
    return [this](std::uint64_t von, std::uint64_t bis) {
      std::lock_guard s(m_);
      lesungen_.push_back({von, bis});
      const std::uint64_t grenze = hoechstens_ > UINT64_MAX - von ? UINT64_MAX : von + hoechstens_;
      const std::uint64_t ende = std::min({bis, grenze, std::uint64_t{daten_.size()}});
      if (von >= ende) return remux::Bytes();
      return remux::Bytes(Roh(daten_.begin() + static_cast<std::ptrdiff_t>(von),
                              daten_.begin() + static_cast<std::ptrdiff_t>(ende)));
    };
  }
  std::vector<Lesung> lesungen() const {
    std::lock_guard s(m_);
    return lesungen_;
  }

 private:
  Roh daten_;
  std::uint64_t hoechstens_;
  mutable std::mutex m_;
  std::vector<Lesung> lesungen_;
};

}  // namespace mavo::quellen::test
