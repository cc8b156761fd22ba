// Fuzz target: the JSON decoders of the library client's answers (item page, overview, continue list, the
// watch maps, single records) on any bytes: a value or model::DecodingError, never another exception.
// The first byte picks the decoder.
// Laenge: 65536
// Sekunden: 6
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "MavoAPI/ItemPage.hpp"
#include "MavoModel/Details.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Settings.hpp"

using namespace mavo;

namespace {

template <class T>
void lies(std::string_view text) {
  try {
    (void)model::ausJsonText<T>(text, model::Datumsform::iso8601);
  } catch (const model::DecodingError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  if (groesse == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(daten + 1), groesse - 1);
  switch (daten[0] % 8) {
    case 0:
      try {
        const auto seite = api::ItemPage::ausJsonText(text);
        (void)model::alsJsonText(seite, {model::Datumsform::iso8601});
      } catch (const model::DecodingError&) {
      }
      break;
    case 1:
      lies<api::LibraryOverview>(text);
      break;
    case 2:
      lies<std::vector<model::ContinueEntry>>(text);
      break;
    case 3:
      lies<std::map<std::string, double>>(text);
      break;
    case 4:
      lies<model::MediaItem>(text);
      break;
    case 5:
      lies<model::StoredFacts>(text);
      break;
    case 6:
      lies<model::SeriesDetails>(text);
      break;
    default:
      lies<model::LibrarySettings>(text);
      break;
  }
  return 0;
}
