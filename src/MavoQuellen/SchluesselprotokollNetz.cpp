// The handover's connections on asio: each blocking step runs the connection's own event loop on the calling
// thread until the step or its timer decides, whichever comes first.
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <optional>

#include "MavoModel/Zahlen.hpp"
#include "MavoQuellen/Schluesselprotokoll.hpp"

namespace mavo::quellen {

using asio::ip::tcp;
using Uhr = std::chrono::steady_clock;
using Fall = Schluesseluebergabe::Fehler::Fall;

struct Verbindung::Kern {
  asio::io_context io;
  tcp::socket socket{io};
  std::optional<Endpunkt> ziel;  // outgoing connections only
  bool bereit = false;
  std::atomic<bool> abgebrochen{false};
};

namespace {

// Seconds as a duration; negative and NaN count as none, and a day is more than any step here needs.
Uhr::duration dauer(double sekunden) {
  auto ms = model::ganzzahlBegrenzt<std::int64_t>(sekunden * 1000.0);
  return std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, 86'400'000));
}

[[noreturn]] void verbindungsfehler() {
  throw Schluesseluebergabe::Fehler(Fall::verbindung);
}

// A failure of the network as the system's error: asio's own category compares with no std::errc.
[[noreturn]] void netzfehler(const asio::error_code& fehler) {
  if (fehler.category() == asio::system_category())
    throw std::system_error(std::error_code(fehler.value(), std::system_category()));
  throw std::system_error(fehler);
}

struct Ausgang {
  bool zeitUm = false;
  asio::error_code fehler;
  std::size_t menge = 0;
};

enum class BeiFrist { schrittAbbrechen, verbindungSchliessen };

// One step and its timer: the first to finish decides, the other finds the step decided and does nothing.
// Both complete on this thread, inside run(), so the one flag needs no lock.
template <class Starte>
Ausgang laufe(Verbindung::Kern& k, Uhr::duration frist, BeiFrist beiFrist, Starte starte) {
  Ausgang aus;
  bool entschieden = false;
  asio::steady_timer uhr(k.io);
  k.io.restart();
  starte([&](const asio::error_code& ec, std::size_t menge) {
    if (entschieden) return;
    entschieden = true;
    aus.fehler = ec;
    aus.menge = menge;
    uhr.cancel();
  });
  uhr.expires_after(frist);
  uhr.async_wait([&](const asio::error_code& ec) {
    if (ec || entschieden) return;
    entschieden = true;
    aus.zeitUm = true;
    asio::error_code egal;
    if (beiFrist == BeiFrist::verbindungSchliessen)
      k.socket.close(egal);
    else
      k.socket.cancel(egal);
  });
  k.io.run();
  return aus;
}

void pruefeOffen(Verbindung::Kern& k) {
  if (k.abgebrochen || !k.socket.is_open()) verbindungsfehler();
}

}  // namespace

Verbindung::Verbindung(Endpunkt ziel) : kern_(std::make_shared<Kern>()) {
  kern_->ziel = std::move(ziel);
}

Verbindung::~Verbindung() {
  asio::error_code egal;
  kern_->socket.close(egal);
}

void Verbindung::abbrechen() {
  kern_->abgebrochen = true;
  // Closed on the thread that runs the connection's loop: a pending step ends at once, a later one never
  // starts. The handler holds no owner, so an unrun one simply goes with the connection.
  Kern* k = kern_.get();
  asio::post(k->io, [k] {
    asio::error_code egal;
    k->socket.close(egal);
  });
}

void Schluesseluebergabe::warteAufBereit(Verbindung& verbindung, double frist) {
  auto& k = verbindung.kern();
  if (k.abgebrochen) verbindungsfehler();
  if (!k.ziel || k.bereit) {
    if (!k.socket.is_open()) verbindungsfehler();
    k.bereit = true;
    return;
  }
  auto ende = Uhr::now() + dauer(frist);

  Hostport ziel;
  if (const auto* dienst = std::get_if<plattform::DnsSdEndpunkt>(&*k.ziel)) {
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - Uhr::now());
    auto gefunden = plattform::loeseAuf(*dienst, std::max(rest, std::chrono::milliseconds(0)));
    // Not found in time: the connection never got ready.
    if (!gefunden || k.abgebrochen) verbindungsfehler();
    ziel = Hostport{gefunden->text, gefunden->port};
  } else {
    ziel = std::get<Hostport>(*k.ziel);
  }
  asio::error_code fehler;
  auto adresse = asio::ip::make_address(ziel.host, fehler);
  if (fehler) netzfehler(fehler);
  tcp::endpoint gegenstelle(adresse, ziel.port);

  auto rest = std::max(Uhr::duration::zero(), ende - Uhr::now());
  auto aus = laufe(k, rest, BeiFrist::verbindungSchliessen, [&](auto fertig) {
    k.socket.async_connect(gegenstelle, [fertig](const asio::error_code& ec) mutable { fertig(ec, 0); });
  });
  if (aus.zeitUm || k.abgebrochen || aus.fehler == asio::error::operation_aborted) {
    asio::error_code egal;
    k.socket.close(egal);
    verbindungsfehler();
  }
  if (aus.fehler) netzfehler(aus.fehler);
  asio::error_code egal;
  k.socket.set_option(tcp::no_delay(true), egal);
  k.bereit = true;
}

void Schluesseluebergabe::sende(std::span<const std::uint8_t> daten, Verbindung& ueber) {
  auto& k = ueber.kern();
  pruefeOffen(k);
  // A peer that takes nothing would hold the sender forever; the read limit bounds the write too.
  auto aus = laufe(k, dauer(lesefrist), BeiFrist::schrittAbbrechen, [&](auto fertig) {
    asio::async_write(k.socket, asio::buffer(daten.data(), daten.size()), fertig);
  });
  if (aus.zeitUm || k.abgebrochen || aus.fehler == asio::error::operation_aborted) verbindungsfehler();
  if (aus.fehler) netzfehler(aus.fehler);
}

Daten Schluesseluebergabe::empfange(Verbindung& verbindung, std::size_t genau, double frist) {
  auto& k = verbindung.kern();
  pruefeOffen(k);
  Daten puffer(genau);
  if (genau == 0) return puffer;
  auto aus = laufe(k, dauer(frist), BeiFrist::schrittAbbrechen, [&](auto fertig) {
    asio::async_read(k.socket, asio::buffer(puffer), asio::transfer_exactly(genau), fertig);
  });
  if (aus.zeitUm || k.abgebrochen) verbindungsfehler();
  if (aus.fehler == asio::error::eof || aus.fehler == asio::error::operation_aborted) verbindungsfehler();
  if (aus.fehler) netzfehler(aus.fehler);
  if (aus.menge != genau) verbindungsfehler();
  return puffer;
}

Daten Schluesseluebergabe::empfangeRahmen(Verbindung& verbindung) {
  auto kopf = empfange(verbindung, 4, lesefrist);
  auto laenge = rahmenlaenge(std::span<const std::uint8_t, 4>(kopf.data(), 4));
  if (!laenge) verbindungsfehler();
  return empfange(verbindung, *laenge, lesefrist);
}

void Schluesseluebergabe::warteAufEnde(Verbindung& verbindung) {
  auto& k = verbindung.kern();
  if (k.abgebrochen || !k.socket.is_open()) return;
  std::uint8_t byte = 0;
  laufe(k, dauer(schlussfrist), BeiFrist::schrittAbbrechen,
        [&](auto fertig) { k.socket.async_read_some(asio::buffer(&byte, 1), fertig); });
}

}  // namespace mavo::quellen
