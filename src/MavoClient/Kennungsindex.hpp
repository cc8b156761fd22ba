// A flat hash index over a table keyed by text (facts by media id): built once per computation, so each of
// many lookups costs one probe and one key comparison instead of a walk through a tree of scattered nodes.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mavo::client {

template <class T>
class Kennungsindex {
 public:
  // Any table of std::pair<const std::string, T> (a map) that outlives the index.
  template <class Tabelle>
  explicit Kennungsindex(const Tabelle& tabelle) {
    // At most two thirds full: short probes, and little memory to touch for a large table.
    const std::size_t groesse =
        std::bit_ceil(std::max<std::size_t>(8, tabelle.size() + tabelle.size() / 2 + 1));
    plaetze_.resize(groesse);
    maske_ = groesse - 1;
    for (const auto& eintrag : tabelle) {
      auto h = streu(eintrag.first);
      auto i = h & maske_;
      while (plaetze_[i].eintrag) i = (i + 1) & maske_;
      plaetze_[i] = Platz{h, &eintrag};
    }
  }

  const T* finde(std::string_view schluessel) const {
    auto h = streu(schluessel);
    for (auto i = h & maske_; plaetze_[i].eintrag; i = (i + 1) & maske_)
      if (plaetze_[i].hash == h && plaetze_[i].eintrag->first == schluessel)
        return &plaetze_[i].eintrag->second;
    return nullptr;
  }

 private:
  // Long keys are media ids, hex digits of a hash: their first and last sixteen bytes spread them as well
  // as all 64 would, for a third of the work.
  static std::size_t streu(std::string_view s) {
    if (s.size() < 32) return std::hash<std::string_view>()(s);
    std::uint64_t w[4];
    std::memcpy(&w[0], s.data(), 16);
    std::memcpy(&w[2], s.data() + s.size() - 16, 16);
    std::uint64_t h = s.size() * 0x9E3779B97F4A7C15ULL;
    for (auto x : w) {
      h = (h ^ x) * 0xFF51AFD7ED558CCDULL;
      h ^= h >> 32;
    }
    return static_cast<std::size_t>(h);
  }

  struct Platz {
    std::size_t hash = 0;
    const std::pair<const std::string, T>* eintrag = nullptr;
  };
  std::vector<Platz> plaetze_;
  std::size_t maske_ = 0;
};

}  // namespace mavo::client
