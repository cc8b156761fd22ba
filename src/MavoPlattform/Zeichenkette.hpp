// Byte-level text helpers every module shares: ASCII digits and case, splitting at a separator, hex digits
// and Base64 (RFC 4648, standard alphabet, padded). Nothing here knows Unicode; MavoModel/Text.hpp does.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::plattform {

constexpr bool istZiffer(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool istAsciiBuchstabe(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// The value of a hex digit of either case, or -1.
constexpr int hexwert(char c) {
  if (istZiffer(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
constexpr bool istHexZiffer(char c) {
  return hexwert(c) >= 0;
}

// A-Z to a-z; every other byte stays.
std::string asciiKlein(std::string_view text);

// The pieces between the separators, empty pieces left out: "/a//b/" gives "a" and "b".
std::vector<std::string_view> stuecke(std::string_view text, char trenner);

// Two lower-case hex digits per byte.
std::string hexKlein(std::span<const std::uint8_t> bytes);
std::string hexKlein(std::string_view bytes);

// Standard alphabet with "=" padding, no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);
std::string base64(std::string_view bytes);
// Padded text of the standard alphabet only (no blanks, "=" only at the end); nothing for anything else.
std::optional<std::string> ausBase64(std::string_view text);

// How deep arrays and objects nest in a JSON text (brackets inside strings do not count), read no further
// than to `grenze`: the depth, or `grenze` once it is reached. Malformed text gives some depth; the parser
// refuses it later.
std::size_t jsonTiefe(std::string_view text, std::size_t grenze);

}  // namespace mavo::plattform
