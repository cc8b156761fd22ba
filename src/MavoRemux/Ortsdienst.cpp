// The loopback server on asio: its start and stop, the offers under their keys, one listener per network
// loop with a bounded number of connections served at once, and each offer's queue of work on the worker pool
// (offers block on file and network reads, so they never run on a network thread when they must wait).
#include "MavoRemux/Ortsdienst.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "MavoModel/Identifiers.hpp"
#include "MavoRemux/OrtsdienstKern.hpp"
#include "MavoRemux/Warteposten.hpp"

namespace mavo::remux {

namespace {

using tcp = ortsdienst::tcp;
using ortsdienst::Verbindung;

// Offers block (file and network reads), so they run here and never on the network thread.
constexpr std::size_t arbeiterAnzahl = 16;
// A peer gives way to a new one only after waiting this long for its own head: a burst of real clients is not
// cut, it waits in the listen queue as before.
constexpr std::chrono::milliseconds kopfVorrang{1000};
// Work of one offer runs on at most this many workers at once; more waits in the offer's own queue. So an
// offer that converts cannot take the pool from the others.
constexpr std::size_t arbeiterJeAngebot = 4;

// Each network thread runs its own event loop; a connection stays on the loop that accepted it.
std::size_t netzFaeden() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
}

}  // namespace

Ortsdienst::Fehler::Fehler(Fall fall)
    : std::runtime_error(fall == Fall::keinPort ? "keinPort" : "nichtGestartet"), fall_(fall) {}

void Ortsdienst::Kern::nimmAn(Schleife& schleife) {
  auto l = schleife.lauscher;
  if (!l) return;
  // At the limit further peers wait in the listen queue until a slot is free or the oldest peer still without
  // its head has waited long enough to give way.
  auto darfWeichen = [this] {
    return !kopfWartende.empty() &&
           std::chrono::steady_clock::now() - kopfWartende.front().seit >= kopfVorrang;
  };
  {
    std::lock_guard s(platzSperre);
    if (aktiv >= hoechstensVerbindungen && !darfWeichen()) {
      schleife.pausiert = true;
      if (!kopfWartende.empty()) {
        if (!schleife.wecker) schleife.wecker.emplace(schleife.io);
        schleife.wecker->expires_at(kopfWartende.front().seit + kopfVorrang);
        schleife.wecker->async_wait([this, &schleife, l](const asio::error_code& ec) {
          if (ec || l != schleife.lauscher) return;
          {
            std::lock_guard s(platzSperre);
            if (!schleife.pausiert) return;
            schleife.pausiert = false;
          }
          nimmAn(schleife);
        });
      }
      return;
    }
  }
  l->async_accept([this, &schleife, l, darfWeichen](asio::error_code ec, tcp::socket socket) {
    if (l != schleife.lauscher) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // Out of descriptors and the like: try again shortly instead of spinning.
      auto pause = std::make_shared<asio::steady_timer>(schleife.io, std::chrono::milliseconds(50));
      pause->async_wait([this, &schleife, l, pause](const asio::error_code&) {
        if (l == schleife.lauscher) nimmAn(schleife);
      });
      return;
    }
    // Bodies go out in pieces: without this every piece's tail waits for the peer's delayed ACK.
    asio::error_code ignoriert;
    socket.set_option(tcp::no_delay(true), ignoriert);
    auto verbindung = std::make_shared<Verbindung>(*this, std::move(socket));
    ++angenommen;
    {
      std::lock_guard s(platzSperre);
      ++aktiv;
      // Full: the peer that has waited longest without sending its head gives way, so idle or slow peers
      // cannot keep others out. Its slot comes free once it is closed on its own loop.
      if (aktiv > hoechstensVerbindungen && darfWeichen()) {
        auto opfer = kopfWartende.front().verbindung.lock();
        kopfWartende.pop_front();
        if (opfer) opfer->verdraenge();
      }
      verbindung->melde();
    }
    verbindung->beginne();
    nimmAn(schleife);
  });
}

void Ortsdienst::Kern::platzFrei() {
  std::vector<Schleife*> weiter;
  {
    std::lock_guard s(platzSperre);
    --aktiv;
    if (aktiv >= hoechstensVerbindungen) return;
    for (auto& schleife : schleifen)
      if (schleife->pausiert) {
        schleife->pausiert = false;
        weiter.push_back(schleife.get());
      }
  }
  for (auto* schleife : weiter) asio::post(schleife->io, [this, schleife] { nimmAn(*schleife); });
}

void Ortsdienst::Kern::lausche(std::vector<std::shared_ptr<tcp::acceptor>> lauscher) {
  for (std::size_t i = 0; i < lauscher.size(); ++i) {
    auto& schleife = *schleifen[i];
    asio::post(schleife.io, [this, &schleife, l = lauscher[i]] {
      schleife.lauscher = l;
      {
        std::lock_guard s(platzSperre);
        schleife.pausiert = false;
      }
      nimmAn(schleife);
    });
  }
}

void Ortsdienst::Kern::arbeite(const std::string& schluessel, std::function<void()> aufgabe) {
  {
    std::lock_guard s(reihenSperre);
    auto& reihe = reihen[schluessel];
    if (reihe.laufend >= arbeiterJeAngebot) {
      reihe.wartend.push_back(std::move(aufgabe));
      return;
    }
    ++reihe.laufend;
  }
  starteArbeit(schluessel, std::move(aufgabe));
}

void Ortsdienst::Kern::starteArbeit(const std::string& schluessel, std::function<void()> aufgabe) {
  asio::post(*arbeiter, [this, schluessel, aufgabe = std::move(aufgabe)]() mutable {
    for (;;) {
      aufgabe();
      // The worker goes on with the offer's next waiting task itself.
      std::lock_guard s(reihenSperre);
      auto it = reihen.find(schluessel);
      if (it == reihen.end()) return;
      auto& reihe = it->second;
      if (reihe.wartend.empty()) {
        if (--reihe.laufend == 0) reihen.erase(it);
        return;
      }
      aufgabe = std::move(reihe.wartend.front());
      reihe.wartend.pop_front();
    }
  });
}

// ---------------------------------------------------------------------------------------------------------------

Ortsdienst::Ortsdienst() : Ortsdienst(Fristen{}) {}

Ortsdienst::Ortsdienst(Fristen fristen) : kern_(std::make_shared<Kern>(fristen)) {}

Ortsdienst::~Ortsdienst() {
  auto& k = *kern_;
  for (auto& schleife : k.schleifen) {
    schleife->arbeit.reset();
    schleife->io.stop();
  }
  for (auto& schleife : k.schleifen)
    if (schleife->faden.joinable()) schleife->faden.join();
  if (k.arbeiter) {
    k.arbeiter->stop();
    k.arbeiter->join();
  }
}

void Ortsdienst::starte() {
  auto& k = *kern_;
  std::lock_guard start(k.startSperre);
  {
    std::lock_guard s(k.sperre);
    if (k.gestartet) return;
  }
  if (k.schleifen.empty()) {
    for (std::size_t i = netzFaeden(); i > 0; --i) {
      auto& schleife = *k.schleifen.emplace_back(std::make_unique<Kern::Schleife>());
      schleife.arbeit.emplace(asio::make_work_guard(schleife.io));
      schleife.faden = std::thread([&schleife] {
        for (;;) {
          try {
            schleife.io.run();
            return;
          } catch (...) {
          }
        }
      });
    }
  }
  if (!k.arbeiter) k.arbeiter.emplace(arbeiterAnzahl);

  auto posten = std::make_shared<Warteposten<std::uint16_t>>();
  asio::post(k.schleifen.front()->io, [&k, posten] {
    try {
      // One listener per loop on one port; the kernel spreads new connections over them. Only listeners of
      // this user may join the port.
      std::vector<std::shared_ptr<tcp::acceptor>> lauscher;
      tcp::endpoint ende(asio::ip::address_v4::loopback(), 0);
      for (auto& schleife : k.schleifen) {
        auto l = std::make_shared<tcp::acceptor>(schleife->io);
        try {
          l->open(ende.protocol());
          l->set_option(tcp::acceptor::reuse_address(true));
          if (k.schleifen.size() > 1) {
            int ja = 1;
            if (::setsockopt(l->native_handle(), SOL_SOCKET, SO_REUSEPORT, &ja, sizeof ja) != 0)
              throw asio::system_error(asio::error_code(errno, asio::system_category()));
          }
          l->bind(ende);
          l->listen(asio::socket_base::max_listen_connections);
        } catch (...) {
          if (lauscher.empty()) throw;
          break;  // the loops that have a listener serve all
        }
        if (lauscher.empty()) ende.port(l->local_endpoint().port());
        lauscher.push_back(std::move(l));
      }
      k.lausche(lauscher);
      posten->erfuelle(ende.port());
    } catch (...) {
      posten->scheitere(std::current_exception());
    }
  });
  auto port = posten->wert();
  std::lock_guard s(k.sperre);
  k.gestartet = true;
  k.port = port;
  if (port == 0) throw Fehler(Fehler::Fall::keinPort);
}

void Ortsdienst::stoppe() {
  auto& k = *kern_;
  std::lock_guard start(k.startSperre);
  {
    std::lock_guard s(k.sperre);
    k.gestartet = false;
    k.angebote.clear();
  }
  for (auto& schleife : k.schleifen)
    asio::post(schleife->io, [&k, &s = *schleife] {
      if (s.lauscher) {
        asio::error_code ignoriert;
        s.lauscher->close(ignoriert);
        s.lauscher.reset();
      }
      std::lock_guard sp(k.platzSperre);
      s.pausiert = false;
    });
}

std::string Ortsdienst::biete(std::shared_ptr<Angebot> angebot, const std::string& schluessel) {
  auto& k = *kern_;
  std::lock_guard s(k.sperre);
  if (!k.gestartet || k.port == 0) throw Fehler(Fehler::Fall::nichtGestartet);
  k.angebote[schluessel] = std::move(angebot);
  return "http://127.0.0.1:" + std::to_string(k.port) + "/" + schluessel + "/";
}

void Ortsdienst::ziehe(const std::string& schluessel) {
  std::lock_guard s(kern_->sperre);
  kern_->angebote.erase(schluessel);
}

std::uint16_t Ortsdienst::port() const {
  std::lock_guard s(kern_->sperre);
  return kern_->port;
}

std::uint64_t Ortsdienst::verbindungen() const {
  return kern_->angenommen.load();
}

std::uint64_t Ortsdienst::verbindungen(std::string_view endung) const {
  const auto& e = gezaehlteEndungen;
  const auto it = std::find(e.begin(), e.end(), endung);
  return it == e.end() ? 0 : kern_->nachEndung[static_cast<std::size_t>(it - e.begin())].load();
}

void Ortsdienst::Kern::zaehle(std::string_view pfad) {
  const auto punkt = pfad.rfind('.');
  if (punkt == std::string_view::npos) return;
  const auto& e = gezaehlteEndungen;
  const auto it = std::find(e.begin(), e.end(), pfad.substr(punkt));
  if (it != e.end()) ++nachEndung[static_cast<std::size_t>(it - e.begin())];
}

std::string Ortsdienst::neuerSchluessel() {
  return model::Uuid::zufaellig().text();
}

}  // namespace mavo::remux
