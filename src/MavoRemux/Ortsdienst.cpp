// The loopback HTTP server on asio: one request per connection on a few network threads, offers answered on
// the network thread when they can do so without waiting and on a worker pool otherwise, bodies streamed in
// pieces, or from a file straight by the kernel.
#include "MavoRemux/Ortsdienst.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Text.hpp"
#include "MavoRemux/Warteposten.hpp"

namespace mavo::remux {

namespace {

using asio::ip::tcp;
using Bereich = Ortsdienst::Bereich;

constexpr std::size_t kopfStueck = 4096;
constexpr std::size_t kopfGrenze = 16384;
// Offers block (file and network reads), so they run here and never on the network thread.
constexpr std::size_t arbeiterAnzahl = 16;
// A peer gives way to a new one only after waiting this long for its own head: a burst of real clients is not
// cut, it waits in the listen queue as before.
constexpr std::chrono::milliseconds kopfVorrang{1000};
// Work of one offer runs on at most this many workers at once; more waits in the offer's own queue. So an
// offer that converts cannot take the pool from the others.
constexpr std::size_t arbeiterJeAngebot = 4;
// What one worker's turn sends of a body from a file before the others' work may go first, and how long it
// waits for a full socket to take more before it hands the connection back to its loop: a reader that keeps
// up empties the socket in moments, and each hand-over costs two thread switches.
constexpr std::uint64_t dateiRunde = 8 << 20;
constexpr int dateiGeduldMs = 20;

// Each network thread runs its own event loop; a connection stays on the loop that accepted it.
std::size_t netzFaeden() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
}

std::string_view grund(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Error";
  }
}

std::optional<std::uint64_t> zahl(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(s.data(), s.data() + s.size(), wert);
  if (fehler != std::errc() || ende != s.data() + s.size()) return std::nullopt;
  return wert;
}

std::string_view getrimmt(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> teile(std::string_view s, char trenner, bool leereWeg) {
  std::vector<std::string_view> teile;
  std::size_t anfang = 0;
  while (true) {
    auto p = s.find(trenner, anfang);
    auto stueck = s.substr(anfang, p == std::string_view::npos ? std::string_view::npos : p - anfang);
    if (!stueck.empty() || !leereWeg) teile.push_back(stueck);
    if (p == std::string_view::npos) break;
    anfang = p + 1;
  }
  return teile;
}

// Key and the offer's path of a request target; the query is dropped, nothing is percent-decoded.
std::optional<std::pair<std::string, std::string>> zerlege(std::string_view ziel) {
  auto stuecke = teile(ziel, '?', true);
  std::string_view pfad = stuecke.empty() ? ziel : stuecke.front();
  auto anfang = pfad.find_first_not_of('/');
  if (anfang == std::string_view::npos) return std::nullopt;
  pfad.remove_prefix(anfang);
  auto schnitt = pfad.find('/');
  if (schnitt == std::string_view::npos) return std::pair{std::string(pfad), std::string()};
  return std::pair{std::string(pfad.substr(0, schnitt)), std::string(pfad.substr(schnitt + 1))};
}

struct Plan {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> koepfe;
  Bytes daten;
  std::optional<Ortsdienst::Antwort::Strom> strom;
  std::uint64_t laenge() const { return strom ? strom->laenge : daten.size(); }
};

Plan klartext(int status, std::string_view text) {
  Plan p;
  p.status = status;
  p.koepfe = {{"Content-Type", "text/plain"}};
  p.daten = Bytes::aus(text);
  return p;
}

Plan unerfuellbar(std::string inhaltstyp, std::optional<std::uint64_t> gesamt) {
  Plan p;
  p.status = 416;
  p.koepfe = {
      {"Content-Type", std::move(inhaltstyp)}, {"Accept-Ranges", "bytes"}, {"Cache-Control", "no-store"}};
  if (gesamt) p.koepfe.emplace_back("Content-Range", "bytes */" + std::to_string(*gesamt));
  return p;
}

Plan ausAntwort(Ortsdienst::Antwort a, bool bereichVerlangt) {
  if (a.status == 416) return unerfuellbar(std::move(a.inhaltstyp), a.gesamt);
  if (a.bereich && a.gesamt && a.bereich->leer() && bereichVerlangt)
    return unerfuellbar(std::move(a.inhaltstyp), a.gesamt);
  Plan p;
  p.status = a.status;
  p.koepfe = {{"Content-Type", a.inhaltstyp}};
  if (a.bereichsfaehig) p.koepfe.emplace_back("Accept-Ranges", "bytes");
  p.koepfe.emplace_back("Cache-Control", "no-store");
  if (a.bereich && a.gesamt && !a.bereich->leer()) {
    p.koepfe.emplace_back("Content-Range", "bytes " + std::to_string(a.bereich->von) + "-" +
                                               std::to_string(a.bereich->bis - 1) + "/" +
                                               std::to_string(*a.gesamt));
    if (p.status == 200) p.status = 206;
  }
  if (a.strom)
    p.strom = std::move(a.strom);
  else
    p.daten = std::move(a.daten);
  return p;
}

class Verbindung;

// sendfile has no MSG_NOSIGNAL: a peer that has gone would end the process with SIGPIPE. While this lives the
// signal is held back on this thread, and one that a call raised is taken away before it ends.
class OhneSigpipe {
 public:
  OhneSigpipe() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &vorher_);
    sigset_t offen;
    sigpending(&offen);
    schonDa_ = sigismember(&offen, SIGPIPE) == 1;
  }
  ~OhneSigpipe() {
    sigset_t offen;
    sigpending(&offen);
    if (!schonDa_ && sigismember(&offen, SIGPIPE) == 1) {
      const timespec sofort{};
      sigtimedwait(&pipe_, nullptr, &sofort);
    }
    pthread_sigmask(SIG_SETMASK, &vorher_, nullptr);
  }
  OhneSigpipe(const OhneSigpipe&) = delete;
  OhneSigpipe& operator=(const OhneSigpipe&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t vorher_{};
  bool schonDa_ = false;
};

}  // namespace

Ortsdienst::Fehler::Fehler(Fall fall)
    : std::runtime_error(fall == Fall::keinPort ? "keinPort" : "nichtGestartet"), fall_(fall) {}

// ---------------------------------------------------------------------------------------------------------------
// Server state. The acceptor lives on the first network loop, each connection on one loop; the slot count and
// the head-waiters are shared by all loops under `platzSperre`, the work queues under `reihenSperre`; offers
// and the port are guarded by `sperre`. No lock is held while calling out.

struct Ortsdienst::Kern {
  explicit Kern(Fristen f) : fristen(f) {}
  // A head that has not arrived in time is dropped, so that idle peers cannot hold connections.
  const Fristen fristen;
  struct Schleife {
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> arbeit;
    std::thread faden;
    // This loop only: its own listener on the shared port, so a connection is accepted and served on one
    // thread.
    std::shared_ptr<tcp::acceptor> lauscher;
    std::optional<asio::steady_timer> wecker;  // resumes accepting once the oldest head-waiter may give way
    bool pausiert = false;                     // under `platzSperre`
  };
  // First, so that they go last: pending handlers own connections.
  std::vector<std::unique_ptr<Schleife>> schleifen;
  std::optional<asio::thread_pool> arbeiter;

  std::mutex startSperre;
  mutable std::mutex sperre;
  std::map<std::string, std::shared_ptr<Angebot>> angebote;
  std::uint16_t port = 0;
  bool gestartet = false;

  std::atomic<std::uint64_t> angenommen{0};
  std::mutex endungSperre;
  std::map<std::string, std::uint64_t, std::less<>> nachEndung;  // requests by their path's extension

  std::mutex platzSperre;
  std::size_t aktiv = 0;  // connections that hold a slot: from acceptance until their answer is out
  // Connections still waiting for their head, oldest first: at the limit the oldest makes room.
  struct Kopfwartender {
    std::chrono::steady_clock::time_point seit;
    std::weak_ptr<Verbindung> verbindung;
  };
  std::list<Kopfwartender> kopfWartende;

  std::mutex reihenSperre;
  struct Reihe {
    std::size_t laufend = 0;
    std::deque<std::function<void()>> wartend;
  };
  std::map<std::string, Reihe> reihen;  // by offer key

  void nimmAn(Schleife& schleife);
  void platzFrei();
  void lausche(std::vector<std::shared_ptr<tcp::acceptor>> lauscher);
  // Runs `aufgabe` on the pool in the queue of the offer under `schluessel`.
  void arbeite(const std::string& schluessel, std::function<void()> aufgabe);
  void starteArbeit(const std::string& schluessel, std::function<void()> aufgabe);
  // With `sofort` only what the offer answers without waiting; nothing when it cannot. `verlassen` tells the
  // offer when the peer has gone.
  std::optional<Plan> beantworte(const Anfragekopf& kopf, bool sofort, std::stop_token verlassen = {});
};

namespace {

class Verbindung : public std::enable_shared_from_this<Verbindung> {
 public:
  Verbindung(Ortsdienst::Kern& kern, tcp::socket socket)
      : kern_(kern), socket_(std::move(socket)), frist_(socket_.get_executor()) {}

  // On the accepting loop, under `platzSperre`, before the connection runs on its own loop.
  void melde() {
    haeltPlatz_ = true;
    wartePlatz_ = kern_.kopfWartende.insert(kern_.kopfWartende.end(),
                                            {std::chrono::steady_clock::now(), weak_from_this()});
  }

  // At the limit, under `platzSperre`: the connection gives its place to a new one.
  void verdraenge() {
    wartePlatz_.reset();
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->schliesse(); });
  }

  void beginne() {
    if (zu_) return;
    phase_ = Phase::kopf;
    frist_.expires_after(kern_.fristen.kopf);
    frist_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec && self->phase_ == Phase::kopf) self->schliesse();
    });
    liesKopf();
  }

 private:
  enum class Phase { kopf, antwort, ende };

  void liesKopf() {
    socket_.async_read_some(asio::buffer(stueck_),
                            [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                              if (ec || n == 0) return self->schliesse();
                              self->kopfStueckDa(n);
                            });
  }

  void kopfStueckDa(std::size_t n) {
    if (zu_) return;
    auto alt = kopf_.size();
    kopf_.append(stueck_.data(), n);
    // The search comes before the size test: a head ending in the chunk that crosses the bound still counts.
    auto ende = kopf_.find("\r\n\r\n", alt >= 3 ? alt - 3 : 0);
    if (ende != std::string::npos) {
      phase_ = Phase::antwort;
      verlasseKopfWarteliste();
      frist_.cancel();
      anfrage_ = Ortsdienst::parse(
          model::text::utf8(model::text::codepunkte(std::string_view(kopf_).substr(0, ende))));
      std::string().swap(kopf_);
      beantworte();
      return;
    }
    if (kopf_.size() >= kopfGrenze) return schliesse();
    liesKopf();
  }

  void beantworte() {
    auto teile = zerlege(anfrage_.pfad);
    schluessel_ = teile ? teile->first : std::string();
    if (teile) {
      const auto punkt = teile->second.rfind('.');
      std::lock_guard s(kern_.endungSperre);
      ++kern_.nachEndung[punkt == std::string::npos ? std::string() : teile->second.substr(punkt)];
    }
    if (auto plan = kern_.beantworte(anfrage_, true)) return sende(std::move(*plan));
    wacheUeberPeer();
    kern_.arbeite(schluessel_, [self = shared_from_this()] {
      if (self->verlassen_.stop_requested()) return;  // gone before its turn: nothing to make
      auto plan = self->kern_.beantworte(self->anfrage_, false, self->verlassen_.get_token());
      if (self->anfrage_.methode == "HEAD") ganzAbwarten(*plan, self->verlassen_.get_token());
      asio::post(self->socket_.get_executor(),
                 [self, plan = std::move(*plan)]() mutable { self->sende(std::move(plan)); });
    });
  }

  // While the answer is made the peer has nothing to send: when its side reads as closed, it has gone (a
  // player that seeks closes the requests it no longer needs), and what is made for it alone may stop.
  // Anything else it sends is dropped, as after the answer.
  void wacheUeberPeer() {
    wacht_ = true;
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](const asio::error_code& ec) {
      if (ec || !self->wacht_ || self->zu_) return;
      const auto n =
          ::recv(self->socket_.native_handle(), self->stueck_.data(), self->stueck_.size(), MSG_DONTWAIT);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
        return self->wacheUeberPeer();
      self->wacht_ = false;
      self->verlassen_.request_stop();
      self->schliesse();
    });
  }

  // A HEAD of a body still being made says its length: on the worker, until it is complete.
  static void ganzAbwarten(Plan& plan, std::stop_token verlassen) {
    if (!plan.strom || !plan.strom->offen) return;
    auto& strom = *plan.strom;
    struct Wecker {
      std::mutex m;
      std::condition_variable_any cv;
      bool geweckt = false;
    };
    auto wecker = std::make_shared<Wecker>();
    // Only the end or a failure wakes a wait for bytes from the last position there can be.
    strom.offen->sobald(std::numeric_limits<std::uint64_t>::max(), [wecker] {
      std::lock_guard s(wecker->m);
      wecker->geweckt = true;
      wecker->cv.notify_all();
    });
    {
      std::unique_lock s(wecker->m);
      wecker->cv.wait(s, verlassen, [&] { return wecker->geweckt; });
    }
    const auto gesamt = strom.offen->gesamt();
    if (!gesamt) {
      plan = klartext(500, "Abgebrochen\n");
      return;
    }
    strom.laenge = *gesamt;
    strom.offen.reset();
  }

  void sende(Plan plan) {
    if (zu_) return;
    if (wacht_) {
      wacht_ = false;
      asio::error_code ignoriert;
      socket_.cancel(ignoriert);
    }
    const bool offen = plan.strom && plan.strom->offen;
    // A body of unknown length goes in chunks; an HTTP/1.0 peer reads it to the connection's close.
    stueckweise_ = offen && anfrage_.version != "HTTP/1.0";
    std::string& k = kopfText_;
    k = "HTTP/1.1 " + std::to_string(plan.status) + " " + std::string(grund(plan.status)) + "\r\n";
    for (auto& [name, wert] : plan.koepfe) k += name + ": " + wert + "\r\n";
    if (!offen) k += "Content-Length: " + std::to_string(plan.laenge()) + "\r\n";
    if (stueckweise_) k += "Transfer-Encoding: chunked\r\n";
    k += "Connection: close\r\n\r\n";
    bool ohneKoerper = anfrage_.methode == "HEAD" || (!offen && plan.laenge() == 0);
    auto self = shared_from_this();
    if (ohneKoerper || !plan.strom) {
      daten_ = ohneKoerper ? Bytes() : std::move(plan.daten);
      std::array<asio::const_buffer, 2> teile{asio::buffer(kopfText_),
                                              asio::buffer(daten_.data(), daten_.size())};
      asio::async_write(socket_, teile, [self](asio::error_code ec, std::size_t) {
        if (ec) return self->schliesse();
        self->warteAufEnde();
      });
      return;
    }
    strom_ = std::move(*plan.strom);
    asio::error_code ec;
    if (strom_.datei) socket_.native_non_blocking(true, ec);
    if (ec) strom_.datei.reset();
    asio::async_write(socket_, asio::buffer(kopfText_), [self](asio::error_code ec, std::size_t) {
      if (ec) return self->schliesse();
      if (self->strom_.datei) return self->sendeDatei();
      self->holeStueck();
    });
  }

  // A body from an open file goes from the page cache into the socket without passing through here
  // (sendfile). On the pool, since the file's bytes may have to come from the disk first; while the socket
  // is full, the connection's loop waits until it takes more. Nothing else touches the socket meanwhile.
  enum class Schritt { fertig, weiter, voll, fehler };

  void sendeDatei() {
    if (zu_) return;
    kern_.arbeite(schluessel_, [self = shared_from_this()] {
      const auto schritt = self->schiebeDatei();
      asio::post(self->socket_.get_executor(), [self, schritt] { self->dateiWeiter(schritt); });
    });
  }

  Schritt schiebeDatei() {
    const OhneSigpipe ohneSigpipe;
    const auto& datei = *strom_.datei;
    const std::uint64_t grenze = std::min(strom_.laenge, gesendet_ + dateiRunde);
    while (gesendet_ < grenze) {
      auto pos = static_cast<off_t>(datei.ab + gesendet_);
      const auto n =
          ::sendfile(socket_.native_handle(), datei.fd, &pos, static_cast<std::size_t>(grenze - gesendet_));
      if (n > 0) {
        gesendet_ += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // Any event goes on: a closed or failed peer shows in the next sendfile.
        pollfd frei{socket_.native_handle(), POLLOUT, 0};
        if (::poll(&frei, 1, dateiGeduldMs) > 0) continue;
        return Schritt::voll;
      }
      // A failed read, a peer gone, or a file that has become shorter than the head promised.
      return Schritt::fehler;
    }
    return gesendet_ < strom_.laenge ? Schritt::weiter : Schritt::fertig;
  }

  void dateiWeiter(Schritt schritt) {
    if (zu_) return;
    switch (schritt) {
      case Schritt::fertig:
        return warteAufEnde();
      case Schritt::weiter:
        return sendeDatei();
      case Schritt::voll:
        return socket_.async_wait(tcp::socket::wait_write,
                                  [self = shared_from_this()](const asio::error_code& ec) {
                                    if (ec) return self->schliesse();
                                    self->sendeDatei();
                                  });
      case Schritt::fehler:
        return schliesse();
    }
  }

  // Pieces are read on the pool and written on the network thread; the next piece is read while the current
  // one is written, so at most two pieces are held per connection.
  void holeStueck() {
    if (strom_.offen) return holeGewachsenes();
    if (zu_ || liest_ || bereit_ || leseposition_ >= strom_.laenge) return;
    liest_ = true;
    auto von = leseposition_;
    auto lies = [self = shared_from_this(), von] {
      std::optional<Bytes> stueck;
      try {
        stueck = self->strom_.stueckAb(von);
      } catch (...) {
      }
      asio::post(self->socket_.get_executor(), [self, von, stueck = std::move(stueck)]() mutable {
        self->nimmStueck(von, std::move(stueck));
      });
    };
    if (strom_.imSpeicher) return lies();
    kern_.arbeite(schluessel_, std::move(lies));
  }

  // A body made while it is sent: what is there goes out at once, in chunks; otherwise the connection waits
  // (watching for the peer to leave) until more is made, the body is complete or its making failed.
  void holeGewachsenes() {
    if (zu_ || liest_ || bereit_ || zuEnde_) return;
    Bytes stueck;
    try {
      stueck = strom_.lies(leseposition_, leseposition_ + Ortsdienst::stueckgroesse);
    } catch (...) {
      // Cut off without the last chunk: the peer sees that the body is not whole.
      abgebrochen_ = true;
      if (!schreibt_) schliesse();
      return;
    }
    if (!stueck.empty()) {
      leseposition_ += stueck.size();
      bereit_ = stueckweise_ ? alsChunk(stueck) : std::move(stueck);
      if (!schreibt_) schreibeStueck();
      return;
    }
    if (const auto gesamt = strom_.offen->gesamt(); gesamt && leseposition_ >= *gesamt) {
      zuEnde_ = true;
      if (stueckweise_) bereit_ = Bytes::aus("0\r\n\r\n");
      if (!schreibt_) schreibeStueck();
      return;
    }
    liest_ = true;
    if (!wacht_) wacheUeberPeer();
    strom_.offen->sobald(leseposition_, [verbindung = weak_from_this()] {
      auto self = verbindung.lock();
      if (!self) return;
      asio::post(self->socket_.get_executor(), [self] {
        self->liest_ = false;
        self->holeStueck();
      });
    });
  }

  static Bytes alsChunk(const Bytes& d) {
    char laenge[32];
    const int n = std::snprintf(laenge, sizeof laenge, "%zx\r\n", d.size());
    std::uint8_t* ziel = nullptr;
    Bytes r = Bytes::ausVorrat(static_cast<std::size_t>(n) + d.size() + 2, ziel);
    std::memcpy(ziel, laenge, static_cast<std::size_t>(n));
    std::memcpy(ziel + n, d.data(), d.size());
    std::memcpy(ziel + n + d.size(), "\r\n", 2);
    return r;
  }

  void nimmStueck(std::uint64_t von, std::optional<Bytes> stueck) {
    liest_ = false;
    if (zu_) return;
    // The head promised the length: a failed or empty read can only end the connection early, once what was
    // read before has gone out.
    if (!stueck || stueck->empty()) {
      abgebrochen_ = true;
      if (!schreibt_) schliesse();
      return;
    }
    leseposition_ = von + stueck->size();
    bereit_ = std::move(*stueck);
    if (!schreibt_) schreibeStueck();
  }

  void schreibeStueck() {
    if (zu_) return;
    if (!bereit_) {
      if (abgebrochen_) return schliesse();
      if (!liest_ && (strom_.offen ? zuEnde_ : leseposition_ >= strom_.laenge)) warteAufEnde();
      return;
    }
    schreibt_ = true;
    daten_ = std::move(*bereit_);
    bereit_.reset();
    holeStueck();
    asio::async_write(socket_, asio::buffer(daten_.data(), daten_.size()),
                      [self = shared_from_this()](asio::error_code ec, std::size_t) {
                        self->schreibt_ = false;
                        if (ec) return self->schliesse();
                        self->schreibeStueck();
                      });
  }

  // Our side is done; wait (at most 10 s) for the peer to close, discarding anything it still sends. The
  // answer is out, so the slot goes to the next peer meanwhile.
  void warteAufEnde() {
    if (zu_) return;
    if (wacht_) {
      wacht_ = false;
      asio::error_code ignoriert;
      socket_.cancel(ignoriert);
    }
    daten_ = Bytes();
    phase_ = Phase::ende;
    gibPlatzFrei();
    asio::error_code ignoriert;
    socket_.shutdown(tcp::socket::shutdown_send, ignoriert);
    frist_.expires_after(kern_.fristen.ende);
    frist_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (!ec && self->phase_ == Phase::ende) self->schliesse();
    });
    verwirf();
  }

  void verwirf() {
    socket_.async_read_some(asio::buffer(stueck_),
                            [self = shared_from_this()](asio::error_code ec, std::size_t) {
                              if (ec) return self->schliesse();
                              self->verwirf();
                            });
  }

  void schliesse() {
    if (zu_) return;
    zu_ = true;
    verlasseKopfWarteliste();
    frist_.cancel();
    asio::error_code ignoriert;
    socket_.close(ignoriert);
    gibPlatzFrei();
    // A body being made is no longer wanted here (only this thread reads it).
    if (strom_.offen) strom_ = {};
  }

  void verlasseKopfWarteliste() {
    std::lock_guard s(kern_.platzSperre);
    if (!wartePlatz_) return;
    kern_.kopfWartende.erase(*wartePlatz_);
    wartePlatz_.reset();
  }

  void gibPlatzFrei() {
    if (!haeltPlatz_) return;
    haeltPlatz_ = false;
    kern_.platzFrei();
  }

  Ortsdienst::Kern& kern_;
  tcp::socket socket_;
  asio::steady_timer frist_;
  Phase phase_ = Phase::kopf;
  bool zu_ = false;
  bool haeltPlatz_ = false;
  std::optional<std::list<Ortsdienst::Kern::Kopfwartender>::iterator> wartePlatz_;  // under `platzSperre`
  std::string schluessel_;
  std::array<char, kopfStueck> stueck_{};
  std::string kopf_;
  Ortsdienst::Anfragekopf anfrage_;
  std::string kopfText_;
  Bytes daten_;
  Ortsdienst::Antwort::Strom strom_;
  std::uint64_t leseposition_ = 0;
  std::uint64_t gesendet_ = 0;  // of a body from a file
  std::optional<Bytes> bereit_;
  bool liest_ = false, schreibt_ = false, abgebrochen_ = false;
  bool stueckweise_ = false;    // the body goes in chunks
  bool zuEnde_ = false;         // all of a body made while it is sent has been taken (its last chunk queued)
  bool wacht_ = false;          // for the peer's close while the answer is made
  std::stop_source verlassen_;  // triggered once it has closed then
};

}  // namespace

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

std::optional<Plan> Ortsdienst::Kern::beantworte(const Anfragekopf& kopf, bool sofort,
                                                 std::stop_token verlassen) {
  try {
    auto teile = zerlege(kopf.pfad);
    std::shared_ptr<Angebot> angebot;
    if (teile) {
      std::lock_guard s(sperre);
      if (auto it = angebote.find(teile->first); it != angebote.end()) angebot = it->second;
    }
    if (!angebot) return klartext(404, "Kein Angebot\n");
    const auto& pfad = teile->second;
    auto frage = [&](std::optional<Bereich> bereich) -> std::optional<Antwort> {
      if (sofort) return angebot->sofort(pfad, bereich);
      return angebot->antwortSolange(pfad, bereich, verlassen);
    };
    try {
      if (kopf.bereichOffen && angebot->ganzStattAb(pfad, *kopf.bereichOffen)) {
        auto ganz = frage(std::nullopt);
        if (!ganz) return std::nullopt;
        return ausAntwort(std::move(*ganz), false);
      }
      if (kopf.bereichOffen || kopf.bereichLetzte) {
        // An open or suffix range needs the total first: a one-byte probe tells it.
        std::uint64_t anfang = kopf.bereichOffen ? *kopf.bereichOffen : 0;
        if (anfang == std::numeric_limits<std::uint64_t>::max())
          return unerfuellbar("text/plain", std::nullopt);
        auto probe = frage(Bereich{anfang, anfang + 1});
        if (!probe) return std::nullopt;
        if (probe->status != 200) return ausAntwort(std::move(*probe), true);
        std::uint64_t gesamt = probe->gesamt.value_or(probe->koerperlaenge());
        if (!kopf.bereichOffen) {
          auto letzte = std::min(*kopf.bereichLetzte, gesamt);
          if (letzte == 0) return unerfuellbar(probe->inhaltstyp, gesamt);
          anfang = gesamt - letzte;
        }
        if (anfang >= gesamt) return unerfuellbar(probe->inhaltstyp, gesamt);
        auto rest = frage(Bereich{anfang, gesamt});
        if (!rest) return std::nullopt;
        return ausAntwort(std::move(*rest), true);
      }
      auto antwort = frage(kopf.bereich);
      if (!antwort) return std::nullopt;
      return ausAntwort(std::move(*antwort), kopf.bereich.has_value());
    } catch (const std::exception& e) {
      // Failures are the worker's to report, with the offer's own answer.
      if (sofort) return std::nullopt;
      return klartext(500, std::string(e.what()) + "\n");
    }
  } catch (...) {
    if (sofort) return std::nullopt;
    return klartext(500, "Interner Fehler\n");
  }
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
  std::lock_guard s(kern_->endungSperre);
  const auto it = kern_->nachEndung.find(endung);
  return it == kern_->nachEndung.end() ? 0 : it->second;
}

std::string Ortsdienst::neuerSchluessel() {
  return model::Uuid::zufaellig().text();
}

Ortsdienst::Anfragekopf Ortsdienst::parse(std::string_view text) {
  Anfragekopf kopf;
  std::vector<std::string_view> zeilen;
  for (std::size_t anfang = 0;;) {
    auto p = text.find("\r\n", anfang);
    if (p == std::string_view::npos) {
      zeilen.push_back(text.substr(anfang));
      break;
    }
    zeilen.push_back(text.substr(anfang, p - anfang));
    anfang = p + 2;
  }
  auto erste = teile(zeilen.front(), ' ', true);
  if (erste.size() >= 1) kopf.methode = std::string(erste[0]);
  if (erste.size() >= 2) kopf.pfad = std::string(erste[1]);
  if (erste.size() >= 3) kopf.version = std::string(erste[2]);

  for (std::size_t i = 1; i < zeilen.size(); ++i) {
    auto zeile = zeilen[i];
    auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string_view::npos) continue;
    std::string name(getrimmt(zeile.substr(0, doppelpunkt)));
    for (auto& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto wert = getrimmt(zeile.substr(doppelpunkt + 1));
    if (name != "range" || !wert.starts_with("bytes=")) continue;
    auto stuecke = teile(wert.substr(6), '-', false);
    auto a = zahl(stuecke[0]).value_or(0);
    auto b = stuecke.size() >= 2 ? zahl(stuecke[1]) : std::nullopt;
    if (!b) {
      kopf.bereichOffen = a;
    } else if (stuecke[0].empty()) {
      kopf.bereichLetzte = *b;
    } else if (*b == std::numeric_limits<std::uint64_t>::max()) {
      kopf.bereichOffen = a;  // the last position of any content: to the end
    } else if (*b >= a) {
      kopf.bereich = Bereich{a, *b + 1};
    }
    // A last position before the first is no range at all; such a line is ignored.
  }
  return kopf;
}

// ---------------------------------------------------------------------------------------------------------------

Bytes Ortsdienst::Antwort::Strom::stueckAb(std::uint64_t von) const {
  if (von >= laenge) return {};
  const auto bis = std::min(laenge, von + stueckgroesse);
  auto stueck = lies(von, bis);
  if (stueck.size() > bis - von) stueck = stueck.teil(0, static_cast<std::size_t>(bis - von));
  return stueck;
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
  auto von = std::min(bereich->von, n), bis = std::min(bereich->bis, n);
  if (bis < von) bis = von;
  a.daten = daten.teil(von, bis);
  a.gesamt = n;
  a.bereich = Ortsdienst::Bereich{von, bis};
  return a;
}

Ortsdienst::Bereich fuelleKoerper(Ortsdienst::Antwort& antwort, const Leser& lies,
                                  Ortsdienst::Bereich bereich) {
  if (bereich.leer()) return Ortsdienst::Bereich{bereich.von, bereich.von};
  if (bereich.laenge() <= Ortsdienst::stueckgroesse) {
    antwort.daten = lies(bereich.von, bereich.bis);
    if (antwort.daten.size() > bereich.laenge()) antwort.daten = antwort.daten.teil(0, bereich.laenge());
    return Ortsdienst::Bereich{bereich.von, bereich.von + antwort.daten.size()};
  }
  auto von = bereich.von;
  antwort.strom = Ortsdienst::Antwort::Strom{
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

}  // namespace mavo::remux
