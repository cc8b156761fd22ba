// Reads the samples back out of the packager's fragments with the player's box reader, so tests can set them
// beside ffprobe's packets of the source.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "MavoPlattform/Mp4Kopf.hpp"
#include "MavoRemux/Bytes.hpp"

namespace mavo::remux::test {

struct Abtastung {
  std::uint64_t dekodierzeit = 0;  // in the track's timescale
  std::uint32_t dauer = 0;
  std::uint32_t groesse = 0;
  std::int32_t versatz = 0;
  bool schluessel = false;
};

// The samples of every track of one fragment, by track_ID.
inline std::map<std::uint32_t, std::vector<Abtastung>> abtastungen(const Bytes& f) {
  std::map<std::uint32_t, std::vector<Abtastung>> r;
  const std::string_view d(reinterpret_cast<const char*>(f.data()), f.size());
  for (const auto& lauf : plattform::mp4::laeufe(d)) {
    std::uint64_t t = lauf.dekodierzeit;
    for (const auto& p : lauf.proben) {
      r[lauf.spur].push_back({t, p.dauer, p.groesse, static_cast<std::int32_t>(p.versatz), p.schluessel()});
      t += p.dauer;
    }
  }
  return r;
}

}  // namespace mavo::remux::test
