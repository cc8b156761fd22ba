// The answers offers give the loopback server: range cuts of bytes held or read on demand, the pieces a body
// of known length is sent in, and a body read front to back as a peer receives it, whatever its kind.
#include <algorithm>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "MavoRemux/OrtsdienstKern.hpp"

namespace mavo::remux {

using ortsdienst::Ueberladen;

// Starts at any offset, so a caller steps through the body by adding each returned size. From the
// end onwards it is empty without calling the reader, and the last piece is cut to what is left.
Bytes Ortsdienst::Antwort::Bemessen::stueckAb(std::uint64_t von) const {
  if (von >= laenge) return {};
  const auto bis = std::min(laenge, von + stueckgroesse);
  auto stueck = lies(von, bis);
  // A reader may hand back more than asked; the surplus would push the body past its stated
  // length. Fewer bytes pass through as they are.
  if (stueck.size() > bis - von) stueck = stueck.teil(0, static_cast<std::size_t>(bis - von));
  return stueck;
}

// A growing body has no length here, even when its total is already known.
std::optional<std::uint64_t> Ortsdienst::Antwort::koerperlaenge() const {
  return std::visit(Ueberladen{[](const Bytes& b) -> std::optional<std::uint64_t> { return b.size(); },
                               [](const Bemessen& b) -> std::optional<std::uint64_t> { return b.laenge; },
                               [](const Wachsend&) -> std::optional<std::uint64_t> { return std::nullopt; }},
                    daten);
}

Ortsdienst::Antwort ausschnitt(Bytes daten, std::optional<Ortsdienst::Bereich> bereich,
                               std::string inhaltstyp) {
  Ortsdienst::Antwort a;
  a.status = 200;
  a.inhaltstyp = std::move(inhaltstyp);
  if (!bereich) {
    a.daten = std::move(daten);
    return a;
  }
  std::uint64_t n = daten.size();
  // Both ends are clamped to the size, then the end to the start: of 100 bytes, 90 to 200 becomes
  // 90 to 100, and 150 to 200 the empty range 100 to 100.
  auto von = std::min(bereich->von, n), bis = std::min(bereich->bis, n);
  if (bis < von) bis = von;
  a.daten = daten.teil(von, bis);
  a.gesamt = n;
  a.bereich = Ortsdienst::Bereich{von, bis};
  return a;
}

// Returns the range the body stands for. A small one is read at once, so a short read shows: 100
// to 200 with 60 bytes read gives 100 to 160. A larger one is only wrapped and comes back as
// asked.
Ortsdienst::Bereich fuelleKoerper(Ortsdienst::Antwort& antwort, const Leser& lies,
                                  Ortsdienst::Bereich bereich) {
  if (bereich.leer()) {
    antwort.daten = Bytes();
    return Ortsdienst::Bereich{bereich.von, bereich.von};
  }
  if (bereich.laenge() <= Ortsdienst::stueckgroesse) {
    auto daten = lies(bereich.von, bereich.bis);
    if (daten.size() > bereich.laenge()) daten = daten.teil(0, bereich.laenge());
    const auto bis = bereich.von + daten.size();
    antwort.daten = std::move(daten);
    return Ortsdienst::Bereich{bereich.von, bis};
  }
  auto von = bereich.von;
  // Positions in the body count from 0, so the start is added back: for a range from 1000, bytes 0
  // to 10 are read at 1000 to 1010. The reader is captured by value because the body outlives this
  // call.
  antwort.daten = Ortsdienst::Antwort::Bemessen{
      bereich.laenge(), [lies, von](std::uint64_t a, std::uint64_t b) { return lies(von + a, von + b); }};
  return bereich;
}

Ortsdienst::Antwort ausschnitt(std::uint64_t groesse, const Leser& lies,
                               std::optional<Ortsdienst::Bereich> bereich, std::string inhaltstyp) {
  Ortsdienst::Antwort a;
  a.status = 200;
  a.inhaltstyp = std::move(inhaltstyp);
  if (!bereich) {
    fuelleKoerper(a, lies, Ortsdienst::Bereich{0, groesse});
    return a;
  }
  auto von = std::min(bereich->von, groesse), bis = std::min(bereich->bis, groesse);
  if (bis < von) bis = von;
  a.gesamt = groesse;
  a.bereich = fuelleKoerper(a, lies, Ortsdienst::Bereich{von, bis});
  return a;
}

Koerperleser::Koerperleser(const Ortsdienst::Antwort& antwort, std::stop_token halt)
    : antwort_(antwort), halt_(std::move(halt)) {}

// An empty piece means the end, and stays so on later calls. An exception leaves the position
// unchanged.
Bytes Koerperleser::naechstes() {
  if (fertig_) return {};
  auto stueck =
      std::visit(Ueberladen{[&](const Bytes& b) { return gelesen_ == 0 ? b : Bytes(); },
                            [&](const Ortsdienst::Antwort::Bemessen& b) {
                              // Tested first, so that an empty piece below can only mean a body
                              // that ended early.
                              if (gelesen_ >= b.laenge) return Bytes();
                              auto s = b.stueckAb(gelesen_);
                              if (s.empty()) throw std::runtime_error("Der Inhalt endet vor seiner Länge.");
                              return s;
                            },
                            [&](const Ortsdienst::Antwort::Wachsend& w) { return wachsendesStueck(w); }},
                 antwort_.daten);
  gelesen_ += stueck.size();
  fertig_ = stueck.empty();
  return stueck;
}

Bytes Koerperleser::wachsendesStueck(const Ortsdienst::Antwort::Wachsend& w) {
  struct Wecker {
    std::mutex m;
    std::condition_variable_any cv;
    bool geweckt = false;
  };
  for (;;) {
    auto stueck = w.lies(gelesen_, gelesen_ + Ortsdienst::stueckgroesse);
    if (!stueck.empty()) return stueck;
    // Bytes may arrive between the read and this test, so a known total alone is not the end; the
    // position must have reached it.
    if (const auto gesamt = w.gesamt(); gesamt && gelesen_ >= *gesamt) return {};
    // Shared with the callback, which may still run after a halt has ended this call.
    auto wecker = std::make_shared<Wecker>();
    w.sobald(gelesen_, [wecker] {
      std::lock_guard s(wecker->m);
      // The flag keeps a wake-up that comes before the wait begins.
      wecker->geweckt = true;
      wecker->cv.notify_all();
    });
    std::unique_lock s(wecker->m);
    // False only when halted without a wake-up; otherwise the loop reads again.
    if (!wecker->cv.wait(s, halt_, [&] { return wecker->geweckt; }))
      throw std::runtime_error("Das Lesen des Inhalts wurde abgebrochen.");
  }
}

// Bytes already held are returned without regard to `halt`. A failure while reading throws, so no
// partial body is returned.
Bytes ganzerKoerper(const Ortsdienst::Antwort& antwort, std::stop_token halt) {
  if (const auto* b = std::get_if<Bytes>(&antwort.daten)) return *b;
  Koerperleser leser(antwort, std::move(halt));
  std::vector<std::uint8_t> r;
  for (auto stueck = leser.naechstes(); !stueck.empty(); stueck = leser.naechstes())
    r.insert(r.end(), stueck.begin(), stueck.end());
  return Bytes(std::move(r));
}

}  // namespace mavo::remux
