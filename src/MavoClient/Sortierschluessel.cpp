// Collation keys side by side for one list, and their leading bytes as a number.
#include "MavoClient/Sortierschluessel.hpp"

namespace mavo::client {

// Lays the collation keys of many texts end to end in one buffer and notes just where each ends; a
// key is cut out again between two neighbouring ends.
Kollationsschluessel Kollationsschluessel::aus(std::string_view schluessel) {
  std::uint64_t anfang = 0;
  // The first byte lands highest, so comparing the numbers compares the bytes in order: "ab" gives
  // 0x6162000000000000.
  for (std::size_t i = 0; i < 8; ++i)
    anfang = (anfang << 8) | (i < schluessel.size() ? static_cast<unsigned char>(schluessel[i]) : 0u);
  return {anfang, schluessel};
}

Schluesselreihe::Schluesselreihe(std::size_t anzahl) {
  enden_.reserve(anzahl);
  puffer_.reserve(anzahl * 24);
}

void Schluesselreihe::reserviere(std::size_t anzahl) {
  enden_.reserve(enden_.size() + anzahl);
  puffer_.reserve(puffer_.size() + anzahl * 48);
}

void Schluesselreihe::fuegeHinzu(std::string_view text) {
  vergleich_.haengeSchluesselAn(text, puffer_);
  enden_.push_back(puffer_.size());
}

Kollationsschluessel Schluesselreihe::operator[](std::size_t i) const {
  // With ends 5 and 9, key 1 is bytes 5 to 8.
  std::size_t anfang = i == 0 ? 0 : enden_[i - 1];
  return Kollationsschluessel::aus(std::string_view(puffer_).substr(anfang, enden_[i] - anfang));
}

}  // namespace mavo::client
