// Reads the samples back out of the packager's fragments (moof with tfhd, tfdt and trun as FMP4 writes them),
// so tests can set them beside ffprobe's packets of the source.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "MavoRemux/Bytes.hpp"

namespace mavo::remux::test {

struct Probe;

struct Abtastung {
  std::uint64_t dekodierzeit = 0;  // in the track's timescale
  std::uint32_t dauer = 0;
  std::uint32_t groesse = 0;
  std::int32_t versatz = 0;
  bool schluessel = false;
};

// The samples of every track of one fragment, by track_ID.
inline std::map<std::uint32_t, std::vector<Abtastung>> abtastungen(const Bytes& f) {
  auto be32 = [&f](std::size_t p) {
    return (std::uint32_t{f[p]} << 24) | (std::uint32_t{f[p + 1]} << 16) | (std::uint32_t{f[p + 2]} << 8) |
           f[p + 3];
  };
  std::map<std::uint32_t, std::vector<Abtastung>> r;
  // Boxes of interest only nest inside moof and traf; everything else is stepped over.
  auto lauf = [&](auto&& selbst, std::size_t von, std::size_t bis, std::uint32_t* spur, std::uint64_t* start,
                  void (*)()) -> void {
    std::size_t p = von;
    while (p + 8 <= bis) {
      const std::uint32_t groesse = be32(p);
      if (groesse < 8 || p + groesse > bis) return;
      const std::string_view typ(reinterpret_cast<const char*>(f.data()) + p + 4, 4);
      if (typ == "moof" || typ == "traf") {
        std::uint32_t s = 0;
        std::uint64_t st = 0;
        selbst(selbst, p + 8, p + groesse, typ == "traf" ? &s : spur, typ == "traf" ? &st : start, nullptr);
      } else if (typ == "tfhd" && spur) {
        *spur = be32(p + 12);
      } else if (typ == "tfdt" && start) {
        *start = f[p + 8] == 1 ? (std::uint64_t{be32(p + 12)} << 32 | be32(p + 16)) : be32(p + 12);
      } else if (typ == "trun" && spur && start) {
        const std::uint32_t flags = be32(p + 8) & 0xFFFFFF;
        const std::uint32_t anzahl = be32(p + 12);
        std::size_t q = p + 16 + ((flags & 1) ? 4 : 0) + ((flags & 4) ? 4 : 0);
        std::uint64_t t = *start;
        for (std::uint32_t i = 0; i < anzahl; ++i) {
          Abtastung a;
          a.dekodierzeit = t;
          if (flags & 0x100) a.dauer = be32(q), q += 4;
          if (flags & 0x200) a.groesse = be32(q), q += 4;
          std::uint32_t fl = 0;
          if (flags & 0x400) fl = be32(q), q += 4;
          if (flags & 0x800) a.versatz = static_cast<std::int32_t>(be32(q)), q += 4;
          a.schluessel = (fl & 0x10000) == 0;
          t += a.dauer;
          r[*spur].push_back(a);
        }
      }
      p += groesse;
    }
  };
  lauf(lauf, 0, f.size(), nullptr, nullptr, nullptr);
  return r;
}

}  // namespace mavo::remux::test
