// Series keys: lower-cased, diacritics folded, only a-z and 0-9; names without any such letter get a hash key.
#include "MavoModel/SeriesKey.hpp"

#include "MavoModel/Text.hpp"

namespace mavo::model::SeriesKey {

std::string make(std::string_view name) {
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
