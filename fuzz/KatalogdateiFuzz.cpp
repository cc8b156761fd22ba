// Fuzz target: the on-device catalogue's files (katalog.json, stand.json) and the stored source list from any
// bytes: a value or model::DecodingError, never another exception; what is read writes out again.
// The first byte picks the file.
// Laenge: 65536
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"

using namespace mavo;
using quellen::Geraetekatalog;

namespace {

template <class T>
void rundreise(std::string_view text) {
  try {
    const auto wert = model::ausJsonText<T>(text);
    (void)model::alsJsonText(wert);
  } catch (const model::DecodingError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(daten + 1), groesse - 1);
  switch (daten[0] % 3) {
    case 0:
      rundreise<Geraetekatalog::Inhalt>(text);
      break;
    case 1:
      rundreise<std::map<std::string, Geraetekatalog::Stand>>(text);
      break;
    default:
      rundreise<std::vector<quellen::QuellenEintrag>>(text);
      break;
  }
  return 0;
}
