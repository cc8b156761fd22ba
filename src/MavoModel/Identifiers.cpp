// UUIDs, library and media identities.
#include "MavoModel/Identifiers.hpp"

#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

#include "MavoModel/Text.hpp"

namespace mavo::model {

// Creates, parses and prints UUIDs and derives media ids from file content. LibraryID parses
// through Uuid::ausText(), and its ausJson() reports text that fails there as a data error. For a
// media id, the bytes of the ranges from sampleRanges() are joined and given to make() with the
// same file size.
Uuid Uuid::zufaellig() {
  Uuid u;
  if (RAND_bytes(u.bytes.data(), static_cast<int>(u.bytes.size())) != 1)
    throw std::runtime_error("Keine Zufallszahlen verfügbar");
  // Version 4 goes into the high half of byte 6 and the variant bits 10 into the top of byte 8;
  // the other 122 bits stay random.
  u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
  u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
  return u;
}

std::optional<Uuid> Uuid::ausText(std::string_view s) {
  if (s.size() != 36) return std::nullopt;
  Uuid u;
  std::size_t b = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return std::nullopt;
      ++i;
      continue;
    }
    auto wert = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Reading i + 1 stays in range: the length is 36 and each group between dashes has an even
    // number of digits.
    int h = wert(s[i]), l = wert(s[i + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    u.bytes[b++] = static_cast<std::uint8_t>(h * 16 + l);
    i += 2;
  }
  return u;
}

std::string Uuid::text() const {
  static const char* hex = "0123456789ABCDEF";
  std::string r;
  r.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) r.push_back('-');
    r.push_back(hex[bytes[i] >> 4]);
    r.push_back(hex[bytes[i] & 15]);
  }
  return r;
}

std::optional<LibraryID> LibraryID::ausText(std::string_view s) {
  if (auto u = Uuid::ausText(s)) return LibraryID(*u);
  return std::nullopt;
}

LibraryID LibraryID::ausJson(const Json& j) {
  auto s = decodiere<std::string>(j);
  if (auto id = ausText(s)) return *id;
  datenFehler("Keine gültige UUID: " + s);
}

std::vector<std::pair<std::int64_t, std::int64_t>> MediaID::sampleRanges(std::int64_t groesse) {
  constexpr std::int64_t block = contentSampleSize;
  // Up to 12,582,912 bytes the whole file is the sample. Above that, the three blocks at start,
  // middle and end cannot overlap.
  if (groesse <= 3 * block) return {{0, groesse < 0 ? 0 : groesse}};
  const std::int64_t mitte = groesse / 2;
  return {{0, block}, {mitte - block / 2, mitte + block / 2}, {groesse - block, groesse}};
}

MediaID MediaID::make(std::int64_t groesse, std::string_view probe) {
  std::string kopf(versionTag);
  // The separator ends the size, so its digits cannot run into the sample. Any change to this
  // layout changes every id.
  kopf += '\x1f';
  kopf += std::to_string(groesse);
  kopf += '\x1f';
  kopf += probe;
  return MediaID(text::sha256Hex(kopf));
}

}  // namespace mavo::model
