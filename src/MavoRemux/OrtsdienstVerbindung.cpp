// One connection of the loopback server, from acceptance to its close: the head is read within its deadline,
// the request answered on the network thread or in the offer's work queue, the response written whole, in
// pieces, from a file by the kernel or in chunks as it is made, and the peer's close awaited.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <limits>

#include "MavoModel/Text.hpp"
#include "MavoRemux/OrtsdienstKern.hpp"

namespace mavo::remux::ortsdienst {

namespace {

constexpr std::size_t kopfGrenze = 16384;
// What one worker's turn sends of a body from a file before the others' work may go first, and how long it
// waits for a full socket to take more before it hands the connection back to its loop: a reader that keeps
// up empties the socket in moments, and each hand-over costs two thread switches.
constexpr std::uint64_t dateiRunde = 8 << 20;
constexpr int dateiGeduldMs = 20;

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

Bytes alsChunk(const Bytes& d) {
  char laenge[32];
  const int n = std::snprintf(laenge, sizeof laenge, "%zx\r\n", d.size());
  std::uint8_t* ziel = nullptr;
  Bytes r = Bytes::ausVorrat(static_cast<std::size_t>(n) + d.size() + 2, ziel);
  std::memcpy(ziel, laenge, static_cast<std::size_t>(n));
  std::memcpy(ziel + n, d.data(), d.size());
  std::memcpy(ziel + n + d.size(), "\r\n", 2);
  return r;
}

}  // namespace

void Verbindung::melde() {
  haeltPlatz_ = true;
  wartePlatz_ = kern_.kopfWartende.insert(kern_.kopfWartende.end(),
                                          {std::chrono::steady_clock::now(), weak_from_this()});
}

void Verbindung::verdraenge() {
  wartePlatz_.reset();
  asio::post(socket_.get_executor(), [self = shared_from_this()] { self->schliesse(); });
}

void Verbindung::beginne() {
  if (zu_) return;
  begrenze(Phase::kopf, kern_.fristen.kopf);
  liesKopf();
}

void Verbindung::begrenze(Phase phase, std::chrono::milliseconds frist) {
  phase_ = phase;
  frist_.expires_after(frist);
  frist_.async_wait([self = shared_from_this(), phase](const asio::error_code& ec) {
    if (!ec && self->phase_ == phase) self->schliesse();
  });
}

void Verbindung::liesKopf() {
  socket_.async_read_some(asio::buffer(stueck_),
                          [self = shared_from_this()](asio::error_code ec, std::size_t n) {
                            if (ec || n == 0) return self->schliesse();
                            self->kopfStueckDa(n);
                          });
}

void Verbindung::kopfStueckDa(std::size_t n) {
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

void Verbindung::beantworte() {
  auto teile = zerlege(anfrage_.pfad);
  schluessel_ = teile ? teile->first : std::string();
  if (teile) kern_.zaehle(teile->second);
  if (auto plan = kern_.beantworte(anfrage_, true)) return sende(std::move(*plan));
  wacheUeberPeer();
  kern_.arbeite(schluessel_, [self = shared_from_this()] {
    if (self->verlassen_.stop_requested()) return;  // gone before its turn: nothing to make
    auto plan = self->kern_.beantworte(self->anfrage_, false, self->verlassen_.get_token());
    asio::post(self->socket_.get_executor(),
               [self, plan = std::move(*plan)]() mutable { self->sende(std::move(plan)); });
  });
}

// While the answer is made the peer has nothing to send: when its side reads as closed, it has gone (a player
// that seeks closes the requests it no longer needs), and what is made for it alone may stop. Anything else
// it sends is dropped, as after the answer.
void Verbindung::wacheUeberPeer() {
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

void Verbindung::wacheNichtMehr() {
  if (!wacht_) return;
  wacht_ = false;
  asio::error_code ignoriert;
  socket_.cancel(ignoriert);
}

// Chunks came with HTTP/1.1: a peer that names 1.0, or no version, reads a body to its stated length.
bool Verbindung::nimmtChunks() const {
  return anfrage_.version == "HTTP/1.1";
}

void Verbindung::sende(Plan plan) {
  if (zu_) return;
  // Without chunks nothing would tell such a peer a body cut off by a failed making from a whole one; a HEAD
  // states the length. The body is held whole by its maker in either case, so waiting costs no copy.
  if (const auto* w = std::get_if<Ortsdienst::Antwort::Wachsend>(&plan.daten)) {
    if (anfrage_.methode == "HEAD" || !nimmtChunks()) return warteAufGanzes(std::move(plan));
    // The status is known once the body has begun: a making that fails before its first byte is a failed
    // offer's 500, as with a peer without chunks.
    std::optional<std::string> fehler;
    bool begonnen = false;
    try {
      begonnen = !w->lies(0, 1).empty() || w->gesamt().has_value();
    } catch (const std::exception& e) {
      fehler = e.what();
    } catch (...) {
      fehler = "Abgebrochen";
    }
    if (fehler) return sende(klartext(500, *fehler + "\n"));
    if (!begonnen) return warteAufBeginn(std::move(plan));
  }
  wacheNichtMehr();
  auto daten = std::move(plan.daten);
  std::visit(Ueberladen{[&](Bytes& b) { sendeGanz(plan, b.size(), std::move(b)); },
                        [&](Ortsdienst::Antwort::Bemessen& b) { sendeBemessen(plan, std::move(b)); },
                        [&](Ortsdienst::Antwort::Wachsend& w) { sendeWachsend(plan, std::move(w)); }},
             daten);
}

std::string Verbindung::kopfzeilen(const Plan& plan, std::optional<std::uint64_t> laenge) const {
  std::string k = "HTTP/1.1 " + std::to_string(plan.status) + " " + std::string(grund(plan.status)) + "\r\n";
  for (const auto& [name, wert] : plan.koepfe) k += name + ": " + wert + "\r\n";
  k += laenge ? "Content-Length: " + std::to_string(*laenge) + "\r\n" : "Transfer-Encoding: chunked\r\n";
  k += "Connection: close\r\n\r\n";
  return k;
}

void Verbindung::sendeGanz(const Plan& plan, std::uint64_t laenge, Bytes daten) {
  kopfText_ = kopfzeilen(plan, laenge);
  daten_ = anfrage_.methode == "HEAD" ? Bytes() : std::move(daten);
  std::array<asio::const_buffer, 2> teile{asio::buffer(kopfText_),
                                          asio::buffer(daten_.data(), daten_.size())};
  asio::async_write(socket_, teile, [self = shared_from_this()](asio::error_code ec, std::size_t) {
    if (ec) return self->schliesse();
    self->warteAufEnde();
  });
}

void Verbindung::sendeBemessen(const Plan& plan, Ortsdienst::Antwort::Bemessen koerper) {
  if (anfrage_.methode == "HEAD" || koerper.laenge == 0) return sendeGanz(plan, koerper.laenge, Bytes());
  kopfText_ = kopfzeilen(plan, koerper.laenge);
  bemessen_ = std::move(koerper);
  asio::error_code ec;
  if (bemessen_->datei) socket_.native_non_blocking(true, ec);
  if (ec) bemessen_->datei.reset();
  asio::async_write(socket_, asio::buffer(kopfText_),
                    [self = shared_from_this()](asio::error_code ec, std::size_t) {
                      if (ec) return self->schliesse();
                      if (self->bemessen_->datei) return self->sendeDatei();
                      self->holeStueck();
                    });
}

void Verbindung::sendeWachsend(const Plan& plan, Ortsdienst::Antwort::Wachsend koerper) {
  kopfText_ = kopfzeilen(plan, std::nullopt);
  wachsend_ = std::move(koerper);
  asio::async_write(socket_, asio::buffer(kopfText_),
                    [self = shared_from_this()](asio::error_code ec, std::size_t) {
                      if (ec) return self->schliesse();
                      self->holeStueck();
                    });
}

// Asleep on the maker, not on a thread, watching for the peer to leave meanwhile.
void Verbindung::warteAufGanzes(Plan plan) {
  wartet_ = std::move(plan);
  if (!wacht_) wacheUeberPeer();
  warteWeiter();
}

void Verbindung::warteAufBeginn(Plan plan) {
  wartet_ = std::move(plan);
  if (!wacht_) wacheUeberPeer();
  std::get<Ortsdienst::Antwort::Wachsend>(wartet_->daten).sobald(0, [verbindung = weak_from_this()] {
    auto self = verbindung.lock();
    if (!self) return;
    asio::post(self->socket_.get_executor(), [self] {
      if (self->zu_ || !self->wartet_) return;
      Plan plan = std::move(*self->wartet_);
      self->wartet_.reset();
      self->sende(std::move(plan));
    });
  });
}

void Verbindung::warteWeiter() {
  // Only the end or a failure wakes a wait for bytes from the last position there can be.
  std::get<Ortsdienst::Antwort::Wachsend>(wartet_->daten)
      .sobald(std::numeric_limits<std::uint64_t>::max(), [verbindung = weak_from_this()] {
        auto self = verbindung.lock();
        if (!self) return;
        asio::post(self->socket_.get_executor(), [self] { self->ganzDa(); });
      });
}

void Verbindung::ganzDa() {
  if (zu_ || !wartet_) return;
  const auto& w = std::get<Ortsdienst::Antwort::Wachsend>(wartet_->daten);
  if (const auto gesamt = w.gesamt()) {
    Plan plan = std::move(*wartet_);
    wartet_.reset();
    auto lies = std::get<Ortsdienst::Antwort::Wachsend>(plan.daten).lies;
    plan.daten = Ortsdienst::Antwort::Bemessen{*gesamt, std::move(lies), true};
    return sende(std::move(plan));
  }
  // Asked past its end, a making that failed tells its failure: its own text, as for any offer that fails.
  std::optional<std::string> fehler;
  try {
    w.lies(std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max());
  } catch (const std::exception& e) {
    fehler = e.what();
  } catch (...) {
    fehler = "Abgebrochen";
  }
  if (!fehler) return warteWeiter();  // woken before its end: it goes on
  wartet_.reset();
  sende(klartext(500, *fehler + "\n"));
}

// A body from an open file goes from the page cache into the socket without passing through here (sendfile).
// On the pool, since the file's bytes may have to come from the disk first; while the socket is full, the
// connection's loop waits until it takes more. Nothing else touches the socket meanwhile.
void Verbindung::sendeDatei() {
  if (zu_) return;
  kern_.arbeite(schluessel_, [self = shared_from_this()] {
    const auto schritt = self->schiebeDatei();
    asio::post(self->socket_.get_executor(), [self, schritt] { self->dateiWeiter(schritt); });
  });
}

Verbindung::Schritt Verbindung::schiebeDatei() {
  const OhneSigpipe ohneSigpipe;
  const auto& datei = *bemessen_->datei;
  const std::uint64_t laenge = bemessen_->laenge;
  const std::uint64_t grenze = std::min(laenge, gesendet_ + dateiRunde);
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
  return gesendet_ < laenge ? Schritt::weiter : Schritt::fertig;
}

void Verbindung::dateiWeiter(Schritt schritt) {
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

// Pieces are read on the pool and written on the network thread; the next piece is read while the current one
// is written, so at most two pieces are held per connection.
void Verbindung::holeStueck() {
  if (wachsend_) return holeGewachsenes();
  if (zu_ || liest_ || bereit_ || leseposition_ >= bemessen_->laenge) return;
  liest_ = true;
  auto von = leseposition_;
  auto lies = [self = shared_from_this(), von] {
    std::optional<Bytes> stueck;
    try {
      stueck = self->bemessen_->stueckAb(von);
    } catch (...) {
    }
    asio::post(self->socket_.get_executor(), [self, von, stueck = std::move(stueck)]() mutable {
      self->nimmStueck(von, std::move(stueck));
    });
  };
  if (bemessen_->imSpeicher) return lies();
  kern_.arbeite(schluessel_, std::move(lies));
}

// A body made while it is sent: what is there goes out at once, in chunks; otherwise the connection waits
// (watching for the peer to leave) until more is made, the body is complete or its making failed.
void Verbindung::holeGewachsenes() {
  if (zu_ || liest_ || bereit_ || zuEnde_) return;
  Bytes stueck;
  try {
    stueck = wachsend_->lies(leseposition_, leseposition_ + Ortsdienst::stueckgroesse);
  } catch (...) {
    // Cut off without the last chunk: the peer sees that the body is not whole.
    abgebrochen_ = true;
    if (!schreibt_) schliesse();
    return;
  }
  if (!stueck.empty()) {
    leseposition_ += stueck.size();
    bereit_ = alsChunk(stueck);
    if (!schreibt_) schreibeStueck();
    return;
  }
  if (const auto gesamt = wachsend_->gesamt(); gesamt && leseposition_ >= *gesamt) {
    zuEnde_ = true;
    bereit_ = Bytes::aus("0\r\n\r\n");
    if (!schreibt_) schreibeStueck();
    return;
  }
  liest_ = true;
  if (!wacht_) wacheUeberPeer();
  wachsend_->sobald(leseposition_, [verbindung = weak_from_this()] {
    auto self = verbindung.lock();
    if (!self) return;
    asio::post(self->socket_.get_executor(), [self] {
      self->liest_ = false;
      self->holeStueck();
    });
  });
}

void Verbindung::nimmStueck(std::uint64_t von, std::optional<Bytes> stueck) {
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

void Verbindung::schreibeStueck() {
  if (zu_) return;
  if (!bereit_) {
    if (abgebrochen_) return schliesse();
    if (!liest_ && (wachsend_ ? zuEnde_ : leseposition_ >= bemessen_->laenge)) warteAufEnde();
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

// Our side is done; wait (at most 10 s) for the peer to close, discarding anything it still sends. The answer
// is out, so the slot goes to the next peer meanwhile.
void Verbindung::warteAufEnde() {
  if (zu_) return;
  wacheNichtMehr();
  daten_ = Bytes();
  gibPlatzFrei();
  asio::error_code ignoriert;
  socket_.shutdown(tcp::socket::shutdown_send, ignoriert);
  begrenze(Phase::ende, kern_.fristen.ende);
  verwirf();
}

void Verbindung::verwirf() {
  socket_.async_read_some(asio::buffer(stueck_),
                          [self = shared_from_this()](asio::error_code ec, std::size_t) {
                            if (ec) return self->schliesse();
                            self->verwirf();
                          });
}

void Verbindung::schliesse() {
  if (zu_) return;
  zu_ = true;
  verlasseKopfWarteliste();
  frist_.cancel();
  asio::error_code ignoriert;
  socket_.close(ignoriert);
  gibPlatzFrei();
  // A body being made is no longer wanted here (only this thread reads it).
  wachsend_.reset();
  wartet_.reset();
}

void Verbindung::verlasseKopfWarteliste() {
  std::lock_guard s(kern_.platzSperre);
  if (!wartePlatz_) return;
  kern_.kopfWartende.erase(*wartePlatz_);
  wartePlatz_.reset();
}

void Verbindung::gibPlatzFrei() {
  if (!haeltPlatz_) return;
  haeltPlatz_ = false;
  kern_.platzFrei();
}

}  // namespace mavo::remux::ortsdienst
