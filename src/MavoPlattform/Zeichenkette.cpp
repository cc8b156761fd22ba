// Byte-level text helpers: case, splitting, hex and Base64.
#include "MavoPlattform/Zeichenkette.hpp"

#include <algorithm>

namespace mavo::plattform {

namespace {

// Turns bytes into hex or Base64 text, decodes Base64, lower-cases ASCII, cuts text at a separator
// and measures JSON nesting. The string_view overloads look at their characters as unsigned bytes
// and pass them to the span overloads, so both forms give the same output. The functions share no
// state but this table: encoding indexes it with a 6-bit value, and base64Wert computes the
// inverse without reading it, so the two must keep the same order.
constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64Wert(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (istZiffer(c)) return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Borrows the characters without copying. Unsigned bytes matter to the callers: a negative char
// would give a negative index after the shift in hexKlein.
std::span<const std::uint8_t> alsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::string asciiKlein(std::string_view text) {
  std::string aus(text);
  for (auto& c : aus)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return aus;
}

// The pieces are views into `text`, so its characters must outlive them.
std::vector<std::string_view> stuecke(std::string_view text, char trenner) {
  std::vector<std::string_view> aus;
  std::size_t anfang = 0;
  // With "a/", the last round starts at 2, the text's length, finds nothing and adds no piece;
  // `anfang` then becomes 3 and the loop ends.
  while (anfang <= text.size()) {
    auto ende = text.find(trenner, anfang);
    if (ende == std::string_view::npos) ende = text.size();
    if (ende > anfang) aus.push_back(text.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
  return aus;
}

std::string hexKlein(std::span<const std::uint8_t> bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string aus;
  aus.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    aus += hex[b >> 4];
    aus += hex[b & 0x0F];
  }
  return aus;
}

std::string hexKlein(std::string_view bytes) {
  return hexKlein(alsBytes(bytes));
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string aus;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  aus.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n =
        (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    aus += alphabet[(n >> 18) & 63];
    aus += alphabet[(n >> 12) & 63];
    aus += alphabet[(n >> 6) & 63];
    aus += alphabet[n & 63];
  }
  // One or two bytes are left over. The single byte 0x4D becomes 0x4D0000, whose upper two 6-bit
  // values are 19 and 16, giving "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t(bytes[i]) << 16;
    if (rest == 2) n |= std::uint32_t(bytes[i + 1]) << 8;
    aus += alphabet[(n >> 18) & 63];
    aus += alphabet[(n >> 12) & 63];
    aus += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    aus += '=';
  }
  return aus;
}

std::string base64(std::string_view bytes) {
  return base64(alsBytes(bytes));
}

std::optional<std::string> ausBase64(std::string_view text) {
  // Empty text passes and decodes to an empty string, not to nullopt.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string aus;
  aus.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool letzter = i + 4 == text.size();
    const int a = base64Wert(text[i]), b = base64Wert(text[i + 1]);
    // -2 stands for padding, which only the last group may carry, and only at its end.
    const int c = (letzter && text[i + 2] == '=') ? -2 : base64Wert(text[i + 2]);
    const int d = (letzter && text[i + 3] == '=') ? -2 : base64Wert(text[i + 3]);
    // Padding in the first two places has already become -1, and "TQ=A" fails because a padded
    // third place demands a padded fourth.
    if (a < 0 || b < 0 || c == -1 || d == -1 || (c == -2 && d != -2)) return std::nullopt;
    const std::uint32_t n = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) |
                            (std::uint32_t(c < 0 ? 0 : c) << 6) | std::uint32_t(d < 0 ? 0 : d);
    aus += static_cast<char>((n >> 16) & 0xFF);
    if (c >= 0) aus += static_cast<char>((n >> 8) & 0xFF);
    if (d >= 0) aus += static_cast<char>(n & 0xFF);
  }
  return aus;
}

std::size_t jsonTiefe(std::string_view text, std::size_t grenze) {
  std::size_t tiefe = 0, tiefste = 0;
  bool inText = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inText) {
      // Skipping the escaped character keeps \" from ending the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inText = false;
    } else if (c == '"') {
      inText = true;
    } else if (c == '[' || c == '{') {
      tiefste = std::max(tiefste, ++tiefe);
      if (tiefste >= grenze) return grenze;
    } else if ((c == ']' || c == '}') && tiefe > 0) {
      // Closing brackets without an opening one are ignored, so the unsigned depth cannot wrap
      // below zero.
      --tiefe;
    }
  }
  return tiefste;
}

}  // namespace mavo::plattform
