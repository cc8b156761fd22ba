// The pass-through offer: ranges of the source read on demand, large ones streamed.
#include "MavoRemux/Durchreiche.hpp"

#include <algorithm>

namespace mavo::remux {

Ortsdienst::Antwort Durchreiche::antwort(const std::string&, std::optional<Ortsdienst::Bereich> bereich) {
  auto g = quelle_->groesse();
  Ortsdienst::Antwort a;
  a.status = 200;
  a.inhaltstyp = inhaltstyp_;
  a.gesamt = g;
  if (bereich && bereich->von > g) {
    a.status = 416;  // starts beyond the end: nothing there to read
    return a;
  }
  std::uint64_t von = bereich ? bereich->von : 0;
  std::uint64_t bis = bereich ? std::min(bereich->bis, g) : std::min(g, ohneBereichHoechstens);
  bis = std::max(bis, von);
  auto quelle = quelle_;
  Leser lies = [quelle](std::uint64_t a, std::uint64_t b) { return quelle->lies(a, b - a); };
  a.bereich = fuelleKoerper(a, lies, Ortsdienst::Bereich{von, bis});
  return a;
}

}  // namespace mavo::remux
