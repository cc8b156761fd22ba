// Fuzz target: audio frame splitting and the codec-header readers on arbitrary bytes; every range they return
// must lie inside the input, in order, without overlap.
// Saat: *.mp3 *.ac3
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "MavoRemux/Codeckoepfe.hpp"
#include "MavoRemux/Tonrahmen.hpp"

using namespace mavo::remux;

namespace {

void pruefe(const std::vector<Tonrahmen::Bereich>& bereiche, std::size_t n) {
  std::size_t ende = 0;
  for (const auto& b : bereiche) {
    if (b.von < ende || b.bis < b.von || b.bis > n) std::abort();
    ende = b.bis;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
  const Bytes b = Bytes::kopie({daten, groesse});
  pruefe(Tonrahmen::mp3(b), groesse);
  pruefe(Tonrahmen::ac3(b), groesse);
  const std::int64_t block = groesse > 0 ? daten[0] : 0;
  pruefe(Tonrahmen::zerlege(b, mavo::model::AudioCodec::wma, block), groesse);
  (void)VFW::fourcc(b);
  (void)VFW::zusatz(b);
  if (groesse >= 16) (void)WAVEFORMATEX::spur(1, b, true).toncodec();
  (void)MPEG4Kopf::konfiguration(b);
  (void)MPEG4Kopf::hatVOL(b);
  (void)MPEG4Kopf::vopArten(b);
  return 0;
}
