// ffprobe as the reference: tracks, duration and packets of a file, and the same read through our reader.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MavoRemux/Medienbehaelter.hpp"

namespace mavo::remux::test {

struct Paket {
  std::size_t groesse = 0;
  std::optional<std::int64_t> pts;    // in the stream's time base; absent for later frames of a lace
  std::optional<std::uint64_t> zeit;  // pts in ns when not negative
  bool schluessel = false;
};

struct Probe {
  std::vector<std::string> arten;  // codec_type per stream, in stream order
  std::vector<std::string> codecs;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> zeitbasen;  // num, den
  std::optional<double> dauer;                                     // seconds
  std::vector<std::vector<Paket>> pakete;                          // per stream
};

Probe ffprobe(const std::filesystem::path& datei);

// All blocks, read segment by segment from the content start and at every cue position, grouped by track.
std::map<std::uint64_t, std::vector<MatroskaBlock>> alleBloecke(const Medienbehaelter& b,
                                                                const Datenquelle& q);

}  // namespace mavo::remux::test
