// An immutable run of bytes that shares its storage: slices of a read buffer carry frames and headers up to
// the caller without copying them again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
  Bytes(std::vector<std::uint8_t> inhalt)  // NOLINT(google-explicit-constructor): a buffer is bytes
      : speicher_(std::make_shared<const std::vector<std::uint8_t>>(std::move(inhalt))),
        laenge_(speicher_->size()) {}
  Bytes(std::initializer_list<std::uint8_t> inhalt) : Bytes(std::vector<std::uint8_t>(inhalt)) {}

  static Bytes kopie(std::span<const std::uint8_t> inhalt) {
    return Bytes(std::vector<std::uint8_t>(inhalt.begin(), inhalt.end()));
  }
  static Bytes aus(std::string_view text) {
    return Bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
  }

  const std::uint8_t* data() const { return speicher_ ? speicher_->data() + anfang_ : nullptr; }
  std::size_t size() const { return laenge_; }
  bool empty() const { return laenge_ == 0; }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + laenge_; }
  std::uint8_t operator[](std::size_t i) const { return data()[i]; }

  std::span<const std::uint8_t> span() const { return {data(), laenge_}; }
  operator std::span<const std::uint8_t>() const { return span(); }  // NOLINT(google-explicit-constructor)

  // The bytes from `von` up to `bis` (both clamped to the size), sharing this buffer's storage.
  Bytes teil(std::size_t von, std::size_t bis) const {
    bis = std::min(bis, laenge_);
    von = std::min(von, bis);
    Bytes t;
    if (von == bis) return t;
    t.speicher_ = speicher_;
    t.anfang_ = anfang_ + von;
    t.laenge_ = bis - von;
    return t;
  }
  Bytes ab(std::size_t von) const { return teil(von, laenge_); }

  // A copy holding only these bytes: for values kept long, so a small slice does not pin a large read buffer.
  Bytes eigen() const { return speicher_ && speicher_->size() == laenge_ ? *this : kopie(span()); }

  std::vector<std::uint8_t> vektor() const { return {begin(), end()}; }
  std::string alsText() const { return {reinterpret_cast<const char*>(data()), laenge_}; }

  friend bool operator==(const Bytes& a, const Bytes& b) {
    return a.laenge_ == b.laenge_ && (a.laenge_ == 0 || std::equal(a.begin(), a.end(), b.begin()));
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> speicher_;
  std::size_t anfang_ = 0;
  std::size_t laenge_ = 0;
};

}  // namespace mavo::remux
