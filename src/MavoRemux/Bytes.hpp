// An immutable run of bytes that shares its storage: slices of a read buffer carry frames and headers up to
// the caller without copying them again. Also the little-endian readers of the RIFF and ASF structures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mavo::remux {

class Bytes {
 public:
  Bytes() = default;
  // Takes the vector over without copying it.
  Bytes(std::vector<std::uint8_t> inhalt) {  // NOLINT(google-explicit-constructor): a buffer is bytes
    auto v = std::make_shared<const std::vector<std::uint8_t>>(std::move(inhalt));
    daten_ = v->data();
    laenge_ = groesse_ = v->size();
    speicher_ = std::move(v);
  }
  Bytes(std::initializer_list<std::uint8_t> inhalt) : Bytes(std::vector<std::uint8_t>(inhalt)) {}

  static Bytes kopie(std::span<const std::uint8_t> inhalt) {
    std::uint8_t* ziel = nullptr;
    Bytes b = neu(inhalt.size(), ziel);
    if (!inhalt.empty()) std::memcpy(ziel, inhalt.data(), inhalt.size());
    return b;
  }
  static Bytes aus(std::string_view text) {
    return kopie({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }
  // `n` bytes of fresh storage that the caller fills through `ziel` before the value is shared; nothing is
  // zero-filled, since the bytes are overwritten at once.
  static Bytes neu(std::size_t n, std::uint8_t*& ziel) {
    Bytes b;
    if (n == 0) {
      ziel = nullptr;
      return b;
    }
    auto s = std::make_shared_for_overwrite<std::uint8_t[]>(n);
    ziel = s.get();
    b.daten_ = s.get();
    b.laenge_ = b.groesse_ = n;
    b.speicher_ = std::move(s);
    return b;
  }

  // The same from a store of buffers given back when their last user lets go: the pieces of one segment's
  // reads take the memory of the previous one's instead of fresh pages that must be faulted in. Only large
  // buffers are kept, `vorratHoechstens` bytes in all.
  static constexpr std::size_t vorratAb = 65536;
  static constexpr std::size_t vorratHoechstens = 8 << 20;
  static Bytes ausVorrat(std::size_t n, std::uint8_t*& ziel);

  const std::uint8_t* data() const { return daten_; }
  std::size_t size() const { return laenge_; }
  bool empty() const { return laenge_ == 0; }
  const std::uint8_t* begin() const { return daten_; }
  const std::uint8_t* end() const { return daten_ + laenge_; }
  std::uint8_t operator[](std::size_t i) const { return daten_[i]; }

  std::span<const std::uint8_t> span() const { return {daten_, laenge_}; }
  operator std::span<const std::uint8_t>() const { return span(); }  // NOLINT(google-explicit-constructor)

  // The bytes from `von` up to `bis` (both clamped to the size), sharing this buffer's storage.
  Bytes teil(std::size_t von, std::size_t bis) const {
    bis = std::min(bis, laenge_);
    von = std::min(von, bis);
    Bytes t;
    if (von == bis) return t;
    t.speicher_ = speicher_;
    t.daten_ = daten_ + von;
    t.laenge_ = bis - von;
    t.groesse_ = groesse_;
    return t;
  }
  Bytes ab(std::size_t von) const { return teil(von, laenge_); }

  // A copy holding only these bytes: for values kept long, so a small slice does not pin a large read buffer.
  Bytes eigen() const { return !speicher_ || groesse_ == laenge_ ? *this : kopie(span()); }

  // The storage these bytes keep alive, and its size: what holding them costs.
  const void* speicher() const { return speicher_.get(); }
  std::size_t speichergroesse() const { return groesse_; }

  std::vector<std::uint8_t> vektor() const { return {begin(), end()}; }
  std::string alsText() const { return {reinterpret_cast<const char*>(daten_), laenge_}; }

  friend bool operator==(const Bytes& a, const Bytes& b) {
    return a.laenge_ == b.laenge_ && (a.laenge_ == 0 || std::equal(a.begin(), a.end(), b.begin()));
  }

 private:
  std::shared_ptr<const void> speicher_;
  const std::uint8_t* daten_ = nullptr;
  std::size_t laenge_ = 0;
  std::size_t groesse_ = 0;  // of the whole storage
};

// Runs of bytes read as one body in their order, each kept where it lies: a fragment refers to the frames in
// the read buffers instead of holding a copy of them.
class Bytefolge {
 public:
  void haenge(Bytes teil) {
    if (teil.empty()) return;
    anfaenge_.push_back(groesse_);
    groesse_ += teil.size();
    teile_.push_back(std::move(teil));
  }

  std::uint64_t groesse() const { return groesse_; }
  bool empty() const { return groesse_ == 0; }
  const std::vector<Bytes>& teile() const { return teile_; }

  // The bytes from `von` up to `bis` (clamped to the size): the run itself when one run holds them, else a
  // copy of them.
  Bytes lies(std::uint64_t von, std::uint64_t bis) const {
    bis = std::min(bis, groesse_);
    if (von >= bis) return {};
    std::size_t i = static_cast<std::size_t>(std::upper_bound(anfaenge_.begin(), anfaenge_.end(), von) -
                                             anfaenge_.begin() - 1);
    const std::uint64_t innen = von - anfaenge_[i];
    if (bis - anfaenge_[i] <= teile_[i].size())
      return teile_[i].teil(static_cast<std::size_t>(innen), static_cast<std::size_t>(bis - anfaenge_[i]));
    std::uint8_t* ziel = nullptr;
    Bytes r = Bytes::ausVorrat(static_cast<std::size_t>(bis - von), ziel);
    for (std::uint64_t pos = von; pos < bis; ++i) {
      const auto stueck = teile_[i].span().subspan(static_cast<std::size_t>(pos - anfaenge_[i]));
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(stueck.size(), bis - pos));
      std::memcpy(ziel, stueck.data(), n);
      ziel += n;
      pos += n;
    }
    return r;
  }
  Bytes zusammen() const { return lies(0, groesse_); }

 private:
  std::vector<Bytes> teile_;
  std::vector<std::uint64_t> anfaenge_;  // of each run within the whole
  std::uint64_t groesse_ = 0;
};

// Little-endian integers of RIFF chunks, WAVEFORMATEX and ASF objects; the caller makes sure the bytes are
// there.
namespace lsb {
inline std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint16_t>(b[o] | b[o + 1] << 8);
}
inline std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint32_t>(b[o]) | static_cast<std::uint32_t>(b[o + 1]) << 8 |
         static_cast<std::uint32_t>(b[o + 2]) << 16 | static_cast<std::uint32_t>(b[o + 3]) << 24;
}
inline std::uint64_t u64(std::span<const std::uint8_t> b, std::size_t o) {
  return static_cast<std::uint64_t>(u32(b, o)) | static_cast<std::uint64_t>(u32(b, o + 4)) << 32;
}
// A field of 0, 1, 2 or 4 bytes.
inline std::uint64_t feld(std::span<const std::uint8_t> b, std::size_t o, int breite) {
  switch (breite) {
    case 1:
      return b[o];
    case 2:
      return u16(b, o);
    case 4:
      return u32(b, o);
    default:
      return 0;
  }
}
}  // namespace lsb

}  // namespace mavo::remux
