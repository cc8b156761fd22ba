// The EBML layer under the Matroska reader (variable-length integers, element headers, content values) and
// EBML::Fehler, the one error type of all container readers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "MavoRemux/Bytes.hpp"
#include "MavoRemux/Datenquelle.hpp"

namespace mavo::remux::EBML {

// The container readers' error: what() is the German description; two errors are equal when their texts are.
class Fehler : public std::runtime_error {
 public:
  explicit Fehler(const std::string& beschreibung) : std::runtime_error(beschreibung) {}
  std::string beschreibung() const { return what(); }
  friend bool operator==(const Fehler& a, const Fehler& b) { return std::string_view(a.what()) == b.what(); }
};

// The header of one element as read from the source.
struct Kopf {
  std::uint32_t kennung = 0;            // identifier with its length marker (low 32 bits of longer ones)
  std::optional<std::uint64_t> laenge;  // content size; absent when unknown (all value bits 1)
  std::uint64_t inhaltAb = 0;           // offset of the first content byte
  std::int64_t kopflaenge = 0;          // identifier plus size field, 2 to 12 bytes
  bool operator==(const Kopf&) const = default;
};

struct VInt {
  std::uint64_t wert = 0;
  std::int64_t laenge = 0;  // bytes used, 1 to 8
  bool alleEins = false;    // every value bit set
};

// A variable-length integer at `ab`; the marker kept for identifiers, removed for sizes.
std::optional<VInt> vint(std::span<const std::uint8_t> daten, std::int64_t ab, bool markierungBehalten);

// The element header at the reader's position, which afterwards stands on the first content byte; nothing at
// the end of the source. Throws Fehler for a malformed header (the position then stays on its first byte).
std::optional<Kopf> kopf(Pufferleser& leser);

// UTF-8 text up to the first zero byte; invalid sequences become U+FFFD.
std::string text(std::span<const std::uint8_t> daten);
// Big-endian unsigned value; more than 8 bytes keep the last 8.
std::uint64_t ganzzahl(std::span<const std::uint8_t> daten);
// 8 bytes: double, 4 bytes: float, any other length 0.0.
double gleitzahl(std::span<const std::uint8_t> daten);

}  // namespace mavo::remux::EBML
