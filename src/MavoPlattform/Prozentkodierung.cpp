// Percent-encoding of text for URL path segments and query components.
#include "MavoPlattform/Prozentkodierung.hpp"

namespace mavo::plattform {

// Encodes text byte by byte, and paths by cutting them at each slash and running the pieces
// between through the same encoder.
std::string prozentkodiert(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string aus;
  aus.reserve(text.size());
  for (char c : text) {
    // Unsigned, since a negative char would index outside hex below; byte 0xC3 splits into 12 and
    // 3, giving "%C3".
    auto b = static_cast<unsigned char>(c);
    bool frei = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                b == '.' || b == '_' || b == '~';
    if (frei) {
      aus += c;
    } else {
      aus += '%';
      aus += hex[b >> 4];
      aus += hex[b & 0x0F];
    }
  }
  return aus;
}

std::string prozentkodierterPfad(std::string_view pfad) {
  std::string aus;
  std::size_t anfang = 0;
  for (;;) {
    auto ende = pfad.find('/', anfang);
    aus += prozentkodiert(
        pfad.substr(anfang, ende == std::string_view::npos ? std::string_view::npos : ende - anfang));
    // No slash follows the last segment; empty segments survive, so "/a b/" becomes "/a%20b/".
    if (ende == std::string_view::npos) break;
    aus += '/';
    anfang = ende + 1;
  }
  return aus;
}

}  // namespace mavo::plattform
