// The key handover's receiver: a listener on asio whose one thread serves every sender without blocking,
// the DNS-SD announcement, and the wait that the first secret that opens ends.
#include "MavoQuellen/Schluesselempfang.hpp"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <thread>

#include "MavoModel/Zahlen.hpp"
#include "MavoPlattform/DnsSd.hpp"
#include "MavoPlattform/Rechnername.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Schluesselprotokoll.hpp"

namespace mavo::quellen {

namespace {

using asio::ip::tcp;
using Uhr = std::chrono::steady_clock;
using Uebergabe = Schluesseluebergabe;

// Seconds as a duration, clamped so that a time point cannot overflow.
Uhr::duration wartezeit(double sekunden) {
  auto ms = model::ganzzahlBegrenzt<std::int64_t>(sekunden * 1000.0);
  return std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, std::int64_t(1) << 40));
}

// A peer's address as one key, whether it came over IPv4 or as IPv4 mapped into IPv6.
asio::ip::address einheitlich(const asio::ip::address& a) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  return a;
}

// What the listener asks of the wait it serves; all of it is called on the listener's thread.
struct Auftrag {
  std::function<bool()> offen;                                  // whether the wait still takes senders
  // Decodes and opens one message: its secret, or none for a message that did not open, which counts
  // against the wait.
  std::function<std::optional<std::string>(std::span<const std::uint8_t>)> pruefe;
  std::function<void(std::string)> angenommen;  // a secret whose 0x01 went out, once its connection ended
  std::function<void()> fehlversuch;
};

// One sender's connection, from its acceptance until it is closed.
struct Gast {
  enum class Phase {
    rahmen,      // its message has not fully arrived
    abgelehnt,   // answered 0x00, waiting for the peer to close
    angenommen,  // answered 0x01, waiting for the peer to close; then its secret counts
  };

  Gast(tcp::socket s, asio::ip::address a, std::uint64_t n)
      : socket(std::move(s)), uhr(socket.get_executor()), adresse(std::move(a)), nummer(n) {}

  tcp::socket socket;
  asio::steady_timer uhr;
  asio::ip::address adresse;
  std::uint64_t nummer;  // order of arrival
  Phase phase = Phase::rahmen;
  bool zu = false;
  std::array<std::uint8_t, 4> kopf{};
  Daten koerper;
  std::string geheimnis;
  std::uint8_t schluss = 0;
};
using GastPtr = std::shared_ptr<Gast>;

// The listener of one wait. One thread accepts and serves every connection without blocking, so a peer
// that sends nothing, or sends slowly, holds no more than its place in the table.
class Lauscher {
 public:
  // Dual-stack where the system has IPv6, else IPv4 only. Throws std::system_error.
  Lauscher() {
    asio::error_code fehler;
    akzeptor_.open(tcp::v6(), fehler);
    if (!fehler) {
      akzeptor_.set_option(asio::ip::v6_only(false), fehler);
      if (!fehler) akzeptor_.bind(tcp::endpoint(tcp::v6(), 0), fehler);
      if (fehler) akzeptor_.close();
    }
    if (fehler) {
      akzeptor_.open(tcp::v4());
      akzeptor_.bind(tcp::endpoint(tcp::v4(), 0));
    }
    akzeptor_.listen();
    port_ = akzeptor_.local_endpoint().port();
  }

  // Closes the listener and every connection, and waits for the thread.
  ~Lauscher() {
    asio::post(io_, [this] {
      asio::error_code egal;
      akzeptor_.close(egal);
      pause_.cancel();
      auto alle = gaeste_;
      for (auto& [nummer, g] : alle) schliesse(g);
    });
    if (faden_.joinable()) faden_.join();
  }

  std::uint16_t port() const { return port_; }

  void starte(Auftrag auftrag) {
    auftrag_ = std::move(auftrag);
    nimmAn();
    faden_ = std::thread([this] { io_.run(); });
  }

 private:
  using Phase = Gast::Phase;

  void nimmAn() {
    akzeptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !akzeptor_.is_open()) return;
      if (!ec) {
        lasseEin(std::move(socket));
        return nimmAn();
      }
      // Out of descriptors and the like: try again a little later instead of spinning.
      pause_.expires_after(std::chrono::milliseconds(100));
      pause_.async_wait([this](const asio::error_code& e) {
        if (!e && akzeptor_.is_open()) nimmAn();
      });
    });
  }

  // Gives the connection a place, or closes it (without an answer) when it gets none.
  void lasseEin(tcp::socket socket) {
    asio::error_code fehler;
    auto gegenstelle = socket.remote_endpoint(fehler);
    if (fehler || !auftrag_.offen()) return;
    auto adresse = einheitlich(gegenstelle.address());

    auto frueher = std::find_if(gaeste_.begin(), gaeste_.end(),
                                [&](const auto& eintrag) { return eintrag.second->adresse == adresse; });
    if (frueher != gaeste_.end()) {
      // A peer that connects again has given up on its older connection.
      if (frueher->second->phase == Phase::angenommen) return;
      schliesse(GastPtr(frueher->second));
    }
    if (gaeste_.size() >= Schluesselempfang::hoechstensVerbindungen) {
      auto platz = weichender();
      if (!platz) return;
      schliesse(platz);
    }

    auto g = std::make_shared<Gast>(std::move(socket), adresse, ++zaehler_);
    gaeste_.emplace(g->nummer, g);
    g->socket.set_option(tcp::no_delay(true), fehler);
    g->uhr.expires_after(wartezeit(Schluesselempfang::rahmenFrist));
    g->uhr.async_wait([this, g](const asio::error_code& ec) {
      if (!ec && !g->zu && g->phase == Phase::rahmen) lehneAb(g);
    });
    asio::async_read(g->socket, asio::buffer(g->kopf), [this, g](const asio::error_code& ec, std::size_t) {
      if (g->zu || g->phase != Phase::rahmen) return;
      if (ec) return lehneAb(g);
      auto laenge = Uebergabe::rahmenlaenge(g->kopf);
      if (!laenge) return lehneAb(g);
      g->koerper.resize(*laenge);
      asio::async_read(g->socket, asio::buffer(g->koerper),
                       [this, g](const asio::error_code& e, std::size_t) {
                         if (g->zu || g->phase != Phase::rahmen) return;
                         if (e) return lehneAb(g);
                         entscheide(g);
                       });
    });
  }

  // The connection whose place a newcomer takes when all are taken: the oldest refused one, else the oldest
  // one still without its message. None while every place is being handed over.
  GastPtr weichender() const {
    GastPtr ohneRahmen;
    for (const auto& [nummer, g] : gaeste_) {
      if (g->phase == Phase::abgelehnt) return g;
      if (g->phase == Phase::rahmen && !ohneRahmen) ohneRahmen = g;
    }
    return ohneRahmen;
  }

  void entscheide(const GastPtr& g) {
    auto geheimnis = auftrag_.pruefe(g->koerper);
    g->koerper = Daten();
    if (!geheimnis) {
      lehneAb(g);
      return auftrag_.fehlversuch();
    }
    if (antworte(*g, Uebergabe::antwortAngenommen)) {
      g->phase = Phase::angenommen;
      g->geheimnis = std::move(*geheimnis);
      return warteAufEnde(g);
    }
    lehneAb(g);
  }

  // Answers 0x00 and waits for the peer to close.
  void lehneAb(const GastPtr& g) {
    g->phase = Phase::abgelehnt;
    asio::error_code egal;
    g->socket.cancel(egal);  // a read still pending finds the phase changed
    antworte(*g, Uebergabe::antwortAbgelehnt);
    warteAufEnde(g);
  }

  // The one answer byte; a fresh connection's send buffer always takes it, so it never has to wait.
  static bool antworte(Gast& g, std::uint8_t byte) {
    asio::error_code fehler;
    g.socket.non_blocking(true, fehler);
    if (fehler) return false;
    auto menge = g.socket.send(asio::buffer(&byte, 1), 0, fehler);
    return !fehler && menge == 1;
  }

  // Until the peer closes or sends anything more, at most the close wait.
  void warteAufEnde(const GastPtr& g) {
    g->uhr.expires_after(wartezeit(Uebergabe::schlussfrist));
    g->uhr.async_wait([this, g](const asio::error_code& ec) {
      if (!ec) schliesse(g);
    });
    g->socket.async_read_some(asio::buffer(&g->schluss, 1),
                              [this, g](const asio::error_code&, std::size_t) { schliesse(g); });
  }

  void schliesse(const GastPtr& g) {
    if (g->zu) return;
    g->zu = true;
    asio::error_code egal;
    g->uhr.cancel();
    g->socket.close(egal);
    gaeste_.erase(g->nummer);
    if (g->phase == Phase::angenommen) auftrag_.angenommen(std::move(g->geheimnis));
  }

  asio::io_context io_;
  tcp::acceptor akzeptor_{io_};
  asio::steady_timer pause_{io_};
  std::uint16_t port_ = 0;
  Auftrag auftrag_;
  std::map<std::uint64_t, GastPtr> gaeste_;  // by order of arrival: the oldest first
  std::uint64_t zaehler_ = 0;
  std::thread faden_;
};

// One wait: its code and key, and how it ended.
struct Warten {
  std::string code;
  std::shared_ptr<const X25519Privat> eigener;
  bool entschieden = false;
  std::optional<std::string> geheimnis;
  std::exception_ptr fehler;
  int fehlversuche = 0;
};

}  // namespace

struct Schluesselempfang::Kern {
  mutable std::mutex sperre;
  std::condition_variable signal;
  std::string code;
  std::shared_ptr<const X25519Privat> eigener = std::make_shared<const X25519Privat>();

  std::shared_ptr<Warten> warten;  // the running wait
  std::unique_ptr<Lauscher> lauscher;
  std::unique_ptr<plattform::DnsSdAnkuendigung> ankuendigung;

  // Held while a wait is set up or taken down: a stop during the set-up waits for it and then takes down
  // what it made, so nothing of the wait listens or is announced once the stop has returned; and whoever
  // stops last returns only once all of it is gone.
  std::mutex abbauSperre;

  // Under `sperre`.
  void beende(Warten& w, std::optional<std::string> geheimnis, std::exception_ptr fehler) {
    if (w.entschieden) return;  // a later secret is discarded
    w.entschieden = true;
    w.geheimnis = std::move(geheimnis);
    w.fehler = std::move(fehler);
    signal.notify_all();
  }

  // What the listener of the wait `w` asks; on the listener's thread.
  Auftrag auftrag(const std::shared_ptr<Warten>& w) {
    Auftrag a;
    a.offen = [this, w] {
      std::lock_guard lock(sperre);
      return warten == w && !w->entschieden;
    };
    // The wait's code and key do not change while it runs.
    a.pruefe = [w](std::span<const std::uint8_t> nutzlast) -> std::optional<std::string> {
      try {
        auto sendung = Uebergabe::Sendung::ausJson(
            model::parse(std::string_view(reinterpret_cast<const char*>(nutzlast.data()), nutzlast.size())));
        return Uebergabe::oeffne(sendung, *w->eigener, w->code);
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
    a.angenommen = [this, w](std::string geheimnis) {
      std::lock_guard lock(sperre);
      beende(*w, std::move(geheimnis), nullptr);
    };
    a.fehlversuch = [this, w] {
      std::lock_guard lock(sperre);
      // Guessing is bounded per code: the wait ends, and the next one has a new code and key.
      if (++w->fehlversuche >= hoechstensFehlversuche)
        beende(*w, std::nullopt,
               std::make_exception_ptr(Uebergabe::Fehler(Uebergabe::Fehler::Fall::keinEmpfaenger)));
    };
    return a;
  }

  void stoppe() {
    std::lock_guard abbau(abbauSperre);
    std::unique_ptr<Lauscher> l;
    std::unique_ptr<plattform::DnsSdAnkuendigung> a;
    {
      std::lock_guard lock(sperre);
      l = std::move(lauscher);
      a = std::move(ankuendigung);
      if (warten)
        beende(*warten, std::nullopt,
               std::make_exception_ptr(Uebergabe::Fehler(Uebergabe::Fehler::Fall::keinEmpfaenger)));
    }
    a.reset();  // the announcement ends first, so no sender finds a receiver that no longer listens
    l.reset();  // closes every connection and waits for the listener's thread
  }
};

Schluesselempfang::Schluesselempfang() : Schluesselempfang(Uebergabe::neuerCode()) {}

Schluesselempfang::Schluesselempfang(std::string code) : kern_(std::make_unique<Kern>()) {
  kern_->code = std::move(code);
}

Schluesselempfang::~Schluesselempfang() {
  kern_->stoppe();
}

std::string Schluesselempfang::code() const {
  std::lock_guard lock(kern_->sperre);
  return kern_->code;
}

std::string Schluesselempfang::warteAufSchluessel(double frist) {
  auto& k = *kern_;
  auto w = std::make_shared<Warten>();
  {
    std::lock_guard lock(k.sperre);
    if (k.warten) throw std::logic_error("Schluesselempfang: es wartet schon jemand");
    w->code = k.code;
    w->eigener = k.eigener;
    k.warten = w;
  }
  auto ende = Uhr::now() + wartezeit(frist);

  // Whatever happens from here, the next wait gets a new code and key, and this one is taken down.
  struct Aufraeumen {
    Kern& k;
    ~Aufraeumen() {
      k.stoppe();
      std::lock_guard lock(k.sperre);
      k.warten.reset();
      k.code = Uebergabe::neuerCode();
      k.eigener = std::make_shared<const X25519Privat>();
    }
  } aufraeumen{k};

  {
    std::lock_guard aufbau(k.abbauSperre);
    bool gestoppt;
    {
      std::lock_guard lock(k.sperre);
      gestoppt = w->entschieden;
    }
    // Stopped before the set-up began: nothing is made.
    if (!gestoppt) {
      auto lauscher = std::make_unique<Lauscher>();
      const auto pk = w->eigener->oeffentlich().roh();
      plattform::DnsSdTxt txt({{std::string(Uebergabe::txtVersion), std::string(Uebergabe::version)},
                               {std::string(Uebergabe::txtSchluessel), plattform::base64(pk)},
                               {std::string(Uebergabe::txtName), plattform::rechnername()}});
      plattform::DnsSdAnkuendigung::Rueckrufe rueckrufe;
      rueckrufe.gescheitert = [&k, w](const plattform::DnsSdFehler& fehler) {
        std::lock_guard lock(k.sperre);
        k.beende(*w, std::nullopt, std::make_exception_ptr(plattform::DnsSdAusnahme(fehler)));
      };
      auto ankuendigung = std::make_unique<plattform::DnsSdAnkuendigung>(
          std::string(), std::string(Uebergabe::dienstart), lauscher->port(), std::move(txt),
          std::move(rueckrufe));
      lauscher->starte(k.auftrag(w));
      std::lock_guard lock(k.sperre);
      k.lauscher = std::move(lauscher);
      k.ankuendigung = std::move(ankuendigung);
    }
  }

  std::unique_lock lock(k.sperre);
  if (!k.signal.wait_until(lock, ende, [&] { return w->entschieden; })) {
    k.beende(*w, std::nullopt,
             std::make_exception_ptr(Uebergabe::Fehler(Uebergabe::Fehler::Fall::keinEmpfaenger)));
  }
  auto geheimnis = w->geheimnis;
  auto fehler = w->fehler;
  lock.unlock();
  if (fehler) std::rethrow_exception(fehler);
  return *geheimnis;
}

void Schluesselempfang::stoppe() {
  kern_->stoppe();
}

}  // namespace mavo::quellen
