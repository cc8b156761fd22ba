// Boxes of ISO base media files (32-bit size form only) and the big-endian appenders they are built with.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mavo::remux {

struct Kasten {
  using Puffer = std::vector<std::uint8_t>;

  // Size (8 + content), four type characters (padded with spaces), the content. The caller keeps sizes below 4 GiB.
  static Puffer box(std::string_view typ, std::span<const std::uint8_t> inhalt);
  static Puffer box(std::string_view typ, const std::vector<Puffer>& kinder);
  // A full box: version byte and 24-bit flags in front of the content.
  static Puffer vollbox(std::string_view typ, std::uint8_t version, std::uint32_t flags,
                        std::span<const std::uint8_t> inhalt);

  // Big-endian appenders.
  static void u8(Puffer& d, std::uint8_t wert) { d.push_back(wert); }
  static void u16(Puffer& d, std::uint16_t wert);
  static void u24(Puffer& d, std::uint32_t wert);  // the low 24 bits
  static void u32(Puffer& d, std::uint32_t wert);
  static void u64(Puffer& d, std::uint64_t wert);
  static void anhaengen(Puffer& d, std::span<const std::uint8_t> bytes) {
    d.insert(d.end(), bytes.begin(), bytes.end());
  }
  static void anhaengen(Puffer& d, std::string_view text) { d.insert(d.end(), text.begin(), text.end()); }
  static void nullen(Puffer& d, std::size_t anzahl) { d.insert(d.end(), anzahl, 0); }
};

}  // namespace mavo::remux
