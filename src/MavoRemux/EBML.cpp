// EBML variable-length integers, element headers and content values.
#include "MavoRemux/EBML.hpp"

#include <bit>
#include <cstring>

namespace mavo::remux::EBML {

// Decodes EBML from raw bytes. A variable-length integer shows its own length by the leading zero
// bits of its first byte, and an element header is two of them in a row, identifier then size. The
// header reader peeks, decodes both and only then moves the reader, while the remaining functions
// turn content bytes already read into text, integers or floating-point numbers and keep no state.
std::optional<VInt> vint(std::span<const std::uint8_t> daten, std::int64_t ab, bool markierungBehalten) {
  if (ab < 0 || static_cast<std::uint64_t>(ab) >= daten.size()) return std::nullopt;
  const auto i = static_cast<std::size_t>(ab);
  const std::uint8_t b = daten[i];
  if (b == 0) return std::nullopt;
  // 0x40 has one leading zero bit, so two bytes are used. 40 02 then gives 2, or 0x4002 with the
  // marker kept. A zero first byte, refused above, would mean nine.
  const int laenge = std::countl_zero(b) + 1;
  if (i + static_cast<std::size_t>(laenge) > daten.size()) return std::nullopt;
  const std::uint8_t wertbits = static_cast<std::uint8_t>(0xFFu >> laenge);
  VInt v;
  v.laenge = laenge;
  v.wert = markierungBehalten ? b : static_cast<std::uint64_t>(b & wertbits);
  v.alleEins = (b & wertbits) == wertbits;
  for (int k = 1; k < laenge; ++k) {
    const std::uint8_t x = daten[i + static_cast<std::size_t>(k)];
    v.wert = (v.wert << 8) | x;
    v.alleEins = v.alleEins && x == 0xFF;
  }
  return v;
}

std::optional<Kopf> kopf(Pufferleser& leser) {
  const std::uint64_t p = leser.position();
  // Twelve bytes hold a four-byte identifier and an eight-byte size. Peeking leaves the position
  // alone, so it still marks the header when either throw below is reached.
  const Bytes blick = leser.schau(12);
  if (blick.empty()) return std::nullopt;
  auto id = vint(blick, 0, true);
  if (!id) throw Fehler("Ungültige Kennung an Position " + std::to_string(p));
  auto groesse = vint(blick, id->laenge, false);
  if (!groesse) throw Fehler("Ungültige Länge an Position " + std::to_string(p));
  Kopf k;
  k.kopflaenge = id->laenge + groesse->laenge;
  leser.ueberspringe(static_cast<std::uint64_t>(k.kopflaenge));
  k.kennung = static_cast<std::uint32_t>(id->wert);
  // A size field of FF has all value bits set and leaves the length absent; it is not a size of
  // 127.
  if (!groesse->alleEins) k.laenge = groesse->wert;
  k.inhaltAb = p + static_cast<std::uint64_t>(k.kopflaenge);
  return k;
}

std::string text(std::span<const std::uint8_t> daten) {
  std::size_t n = 0;
  while (n < daten.size() && daten[n] != 0) ++n;
  std::string r;
  r.reserve(n);
  static constexpr char ersatz[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t b = daten[i];
    std::size_t folge = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
      r.push_back(static_cast<char>(b));
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      folge = 1, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      folge = 2, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      folge = 3, min = 0x10000;
    } else {
      r += ersatz;
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes.
    std::uint32_t cp = b & (0x3Fu >> folge);
    std::size_t k = 1;
    for (; k <= folge && i + k < n; ++k) {
      const std::uint8_t x = daten[i + k];
      if ((x & 0xC0) != 0x80) break;
      cp = (cp << 6) | (x & 0x3F);
    }
    // `min` refuses overlong forms: E0 80 80 decodes to 0, below 0x800. Surrogates and values
    // above 0x10FFFF are refused too.
    if (k == folge + 1 && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      r.append(reinterpret_cast<const char*>(daten.data() + i), folge + 1);
      i += folge + 1;
    } else {
      // One replacement for the longest valid-looking prefix, as the usual UTF-8 decoders do.
      r += ersatz;
      // `k` counts the lead byte and the continuation bytes accepted. E2 82 41 skips two, and 41
      // is then read as "A".
      i += std::max<std::size_t>(1, k);
    }
  }
  return r;
}

std::uint64_t ganzzahl(std::span<const std::uint8_t> daten) {
  std::uint64_t w = 0;
  for (auto b : daten) w = (w << 8) | b;
  return w;
}

double gleitzahl(std::span<const std::uint8_t> daten) {
  // The bytes are first joined into an integer, so the host's byte order does not matter: 3F 80 00
  // 00 becomes 0x3F800000, which is 1.0.
  if (daten.size() == 8) return std::bit_cast<double>(ganzzahl(daten));
  if (daten.size() == 4)
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(ganzzahl(daten))));
  return 0.0;
}

}  // namespace mavo::remux::EBML
