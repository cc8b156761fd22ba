// The key handover's receiver: a listener on asio, the DNS-SD announcement, and one worker per sender, each
// blocking on its connection's steps; the first secret that opens ends the wait.
#include "MavoQuellen/Schluesselempfang.hpp"

#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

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

// The listener of one wait: accepts on its own thread and hands every socket over.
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

  ~Lauscher() {
    asio::post(io_, [this] {
      asio::error_code egal;
      akzeptor_.close(egal);
      pause_.cancel();
    });
    if (faden_.joinable()) faden_.join();
  }

  std::uint16_t port() const { return port_; }

  void starte(std::function<void(int)> beiVerbindung) {
    beiVerbindung_ = std::move(beiVerbindung);
    nimmAn();
    faden_ = std::thread([this] { io_.run(); });
  }

 private:
  void nimmAn() {
    akzeptor_.async_accept([this](const asio::error_code& ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted || !akzeptor_.is_open()) return;
      if (!ec) {
        beiVerbindung_(socket.release());
        return nimmAn();
      }
      // Out of descriptors and the like: try again a little later instead of spinning.
      pause_.expires_after(std::chrono::milliseconds(100));
      pause_.async_wait([this](const asio::error_code& e) {
        if (!e && akzeptor_.is_open()) nimmAn();
      });
    });
  }

  asio::io_context io_;
  tcp::acceptor akzeptor_{io_};
  asio::steady_timer pause_{io_};
  std::uint16_t port_ = 0;
  std::function<void(int)> beiVerbindung_;
  std::thread faden_;
};

// Seconds until the deadline, clamped so that the time point cannot overflow.
Uhr::duration wartezeit(double sekunden) {
  auto ms = model::ganzzahlBegrenzt<std::int64_t>(sekunden * 1000.0);
  return std::chrono::milliseconds(std::clamp<std::int64_t>(ms, 0, std::int64_t(1) << 40));
}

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
  std::vector<std::shared_ptr<Verbindung>> offeneVerbindungen;
  std::vector<std::thread> arbeiter;
  std::vector<std::thread::id> fertigeArbeiter;

  // Held while a wait is taken down, so that whoever stops last returns only once all of it is gone.
  std::mutex abbauSperre;

  // Under `sperre`.
  void beende(Warten& w, std::optional<std::string> geheimnis, std::exception_ptr fehler) {
    if (w.entschieden) return;  // a later secret is discarded
    w.entschieden = true;
    w.geheimnis = std::move(geheimnis);
    w.fehler = std::move(fehler);
    signal.notify_all();
  }

  // Under `sperre`: workers that have finished, to be joined outside it.
  std::vector<std::thread> nimmFertige() {
    std::vector<std::thread> r;
    for (auto id : fertigeArbeiter) {
      auto it = std::find_if(arbeiter.begin(), arbeiter.end(),
                             [&](const std::thread& t) { return t.get_id() == id; });
      if (it != arbeiter.end()) {
        r.push_back(std::move(*it));
        arbeiter.erase(it);
      }
    }
    fertigeArbeiter.clear();
    return r;
  }

  // On the listener's thread.
  void nimmAn(int socket, const std::shared_ptr<Warten>& w) {
    auto verbindung = Verbindung::angenommen(socket);
    std::vector<std::thread> fertige;
    {
      std::lock_guard lock(sperre);
      fertige = nimmFertige();
      if (warten != w || w->entschieden || offeneVerbindungen.size() >= hoechstensVerbindungen) {
        verbindung.reset();  // closed without an answer
      } else {
        offeneVerbindungen.push_back(verbindung);
        try {
          arbeiter.emplace_back([this, verbindung, w] { bediene(verbindung, w); });
        } catch (const std::system_error&) {
          offeneVerbindungen.pop_back();
        }
      }
    }
    for (auto& t : fertige) t.join();
  }

  void bediene(const std::shared_ptr<Verbindung>& v, const std::shared_ptr<Warten>& w) {
    std::optional<std::string> geheimnis;
    bool fehlversuch = false;
    try {
      Uebergabe::warteAufBereit(*v, Uebergabe::bereitFrist);
      auto nutzlast = Uebergabe::empfangeRahmen(*v);
      // From here on a message has arrived: if it does not open, it counts against the wait.
      fehlversuch = true;
      auto sendung = Uebergabe::Sendung::ausJson(
          model::parse(std::string_view(reinterpret_cast<const char*>(nutzlast.data()), nutzlast.size())));
      geheimnis = Uebergabe::oeffne(sendung, *w->eigener, w->code);
      fehlversuch = false;
    } catch (const std::exception&) {
      geheimnis.reset();
    }

    bool angenommen = false;
    if (geheimnis) {
      try {
        const std::uint8_t ja = Uebergabe::antwortAngenommen;
        Uebergabe::sende({&ja, 1}, *v);
        angenommen = true;
      } catch (const std::exception&) {
      }
    }
    if (!angenommen) {
      try {
        const std::uint8_t nein = Uebergabe::antwortAbgelehnt;
        Uebergabe::sende({&nein, 1}, *v);
      } catch (const std::exception&) {
      }
    }
    Uebergabe::warteAufEnde(*v);
    v->abbrechen();

    std::lock_guard lock(sperre);
    if (angenommen) {
      beende(*w, std::move(geheimnis), nullptr);
    } else if (fehlversuch && ++w->fehlversuche >= hoechstensFehlversuche) {
      // Guessing is bounded per code: the wait ends, and the next one has a new code and key.
      beende(*w, std::nullopt,
             std::make_exception_ptr(Uebergabe::Fehler(Uebergabe::Fehler::Fall::keinEmpfaenger)));
    }
    std::erase(offeneVerbindungen, v);
    fertigeArbeiter.push_back(std::this_thread::get_id());
  }

  void stoppe() {
    std::lock_guard abbau(abbauSperre);
    std::unique_ptr<Lauscher> l;
    std::unique_ptr<plattform::DnsSdAnkuendigung> a;
    std::vector<std::shared_ptr<Verbindung>> verbindungen;
    {
      std::lock_guard lock(sperre);
      l = std::move(lauscher);
      a = std::move(ankuendigung);
      verbindungen = offeneVerbindungen;
      if (warten)
        beende(*warten, std::nullopt,
               std::make_exception_ptr(Uebergabe::Fehler(Uebergabe::Fehler::Fall::keinEmpfaenger)));
    }
    a.reset();  // the announcement ends first, so no sender finds a receiver that no longer listens
    l.reset();  // no new connections after this
    for (auto& v : verbindungen) v->abbrechen();
    std::vector<std::thread> alle;
    {
      std::lock_guard lock(sperre);
      alle = std::move(arbeiter);
      arbeiter.clear();
      fertigeArbeiter.clear();
    }
    for (auto& t : alle) t.join();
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
  auto ankuendigung =
      std::make_unique<plattform::DnsSdAnkuendigung>(std::string(), std::string(Uebergabe::dienstart),
                                                     lauscher->port(), std::move(txt), std::move(rueckrufe));
  lauscher->starte([&k, w](int socket) { k.nimmAn(socket, w); });
  {
    std::lock_guard lock(k.sperre);
    k.lauscher = std::move(lauscher);
    k.ankuendigung = std::move(ankuendigung);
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
