// The pass-through offer: ranges of the source read on demand, large ones streamed; a local file's large
// ranges are left to the server to send straight from the file.
#include "MavoRemux/Durchreiche.hpp"

#include <algorithm>

namespace mavo::remux {

// Answers range requests on one source in three steps. The headers and the half-open body range
// are settled first. Then a large range of a source with an open file is handed over as that file,
// without reading it. What is left is read here: `antwort` may block for it, while `sofort` takes
// only what is at hand and otherwise gives nothing.
Ortsdienst::Antwort Durchreiche::kopf(std::optional<Ortsdienst::Bereich> bereich,
                                      std::optional<Ortsdienst::Bereich>& koerper) const {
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
  // Without a range, a source of 10000000 bytes gives 0 to 4194304. The max turns a range ending
  // before its start into an empty one, so `laenge()` cannot wrap.
  koerper = Ortsdienst::Bereich{von, std::max(bis, von)};
  return a;
}

bool Durchreiche::ausDatei(Ortsdienst::Antwort& a, Ortsdienst::Bereich koerper) const {
  const int fd = quelle_->offeneDatei();
  if (fd < 0 || koerper.laenge() <= sofortHoechstens) return false;
  Ortsdienst::Antwort::Bemessen b;
  b.laenge = koerper.laenge();
  // Offsets passed in count from the body's start, so `von` is added: 0 to 100 of a body at 70000
  // reads from 70000.
  b.lies = [quelle = quelle_, von = koerper.von](std::uint64_t a, std::uint64_t b) {
    return quelle->lies(von + a, b - a);
  };
  // The descriptor belongs to the source; the shared pointer beside it keeps it open until the
  // answer is gone.
  b.datei = Ortsdienst::Antwort::Bemessen::Datei{fd, koerper.von, quelle_};
  a.daten = std::move(b);
  a.bereich = koerper;
  return true;
}

Ortsdienst::Antwort Durchreiche::antwort(const std::string&, std::optional<Ortsdienst::Bereich> bereich) {
  std::optional<Ortsdienst::Bereich> koerper;
  auto a = kopf(bereich, koerper);
  if (!koerper || ausDatei(a, *koerper)) return a;
  auto quelle = quelle_;
  // Unlike the reader in `ausDatei`, this one takes offsets in the source itself.
  Leser lies = [quelle](std::uint64_t a, std::uint64_t b) { return quelle->lies(a, b - a); };
  a.bereich = fuelleKoerper(a, lies, *koerper);
  return a;
}

std::optional<Ortsdienst::Antwort> Durchreiche::sofort(const std::string&,
                                                       std::optional<Ortsdienst::Bereich> bereich) {
  std::optional<Ortsdienst::Bereich> koerper;
  auto a = kopf(bereich, koerper);
  if (!koerper || ausDatei(a, *koerper)) return a;
  if (koerper->laenge() > sofortHoechstens) return std::nullopt;
  auto daten = quelle_->liesSofort(koerper->von, koerper->laenge());
  if (!daten) return std::nullopt;
  if (daten->size() > koerper->laenge()) *daten = daten->teil(0, koerper->laenge());
  // A source may give fewer bytes than asked, so the range follows the bytes received. It is set
  // before the move, which may empty `daten`.
  a.bereich = Ortsdienst::Bereich{koerper->von, koerper->von + daten->size()};
  a.daten = std::move(*daten);
  return a;
}

}  // namespace mavo::remux
