// Series keys: lower-cased, diacritics folded, only a-z and 0-9; names without any such letter get a hash
// key.
#include "MavoModel/SeriesKey.hpp"

#include "MavoModel/Text.hpp"

namespace mavo::model::SeriesKey {

namespace {

// Plain ASCII needs no ICU: lower-casing is the ASCII one and there is nothing to fold.
bool nurAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string make(std::string_view name) {
  if (nurAscii(name)) {
    std::string key;
    for (char c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
    }
    if (!key.empty()) return key;
  }
  std::string gefaltet = text::ohneDiakritika(text::klein(name));
  std::string key;
  for (char c : gefaltet)
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
  if (!key.empty()) return key;
  std::string rest = text::klein(text::getrimmt(name));
  if (rest.empty()) return "";
  return "u" + text::sha256Hex(rest).substr(0, 16);
}

bool isSafeForFilename(std::string_view key) {
  if (key.empty() || key.size() > 120) return false;
  for (char c : key)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace mavo::model::SeriesKey
