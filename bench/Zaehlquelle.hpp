// A byte source that counts what a reader asks of the file underneath: reads and bytes.
#pragma once

#include <atomic>
#include <filesystem>

#include "MavoRemux/Datenquelle.hpp"

namespace mavo::bench {

class Zaehlquelle : public remux::Datenquelle {
 public:
  explicit Zaehlquelle(const std::filesystem::path& p) : datei_(p) {}
  std::uint64_t groesse() const override { return datei_.groesse(); }
  remux::Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    auto b = datei_.lies(von, laenge);
    lesungen += 1;
    bytes += b.size();
    return b;
  }
  void nullen() {
    lesungen = 0;
    bytes = 0;
  }
  mutable std::atomic<std::uint64_t> lesungen{0};
  mutable std::atomic<std::uint64_t> bytes{0};

 private:
  remux::DateiQuelle datei_;
};

}  // namespace mavo::bench
