// The loopback server's inner parts, shared by its files and by nothing else: the server's state with its
// listeners and the offers' work queues, one connection's state machine, and what goes out on a connection.
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "MavoRemux/Ortsdienst.hpp"

namespace mavo::remux {

namespace ortsdienst {

using tcp = asio::ip::tcp;

// A request head is read in pieces of this size.
constexpr std::size_t kopfStueck = 4096;

// What goes out on one connection: status, header lines in order, and the body.
struct Plan {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> koepfe;
  Ortsdienst::Antwort::Koerper daten;
};

// A plain-text answer (404, 500).
Plan klartext(int status, std::string_view text);
// The reason phrase of a status line.
std::string_view grund(int status);
// Key and the offer's path of a request target; the query is dropped, nothing is percent-decoded.
std::optional<std::pair<std::string, std::string>> zerlege(std::string_view ziel);

class Verbindung;

// Visits a body with one function for each kind.
template <typename... F>
struct Ueberladen : F... {
  using F::operator()...;
};
template <typename... F>
Ueberladen(F...) -> Ueberladen<F...>;

}  // namespace ortsdienst

// Server state. The acceptors live on the network loops, each connection on one loop; the slot count and the
// head-waiters are shared by all loops under `platzSperre`, the work queues under `reihenSperre`; offers and
// the port are guarded by `sperre`. No lock is held while calling out.
struct Ortsdienst::Kern {
  using tcp = ortsdienst::tcp;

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
  // Requests by their path's extension, for the extensions of `gezaehlteEndungen` only.
  std::array<std::atomic<std::uint64_t>, gezaehlteEndungen.size()> nachEndung{};
  void zaehle(std::string_view pfad);

  std::mutex platzSperre;
  std::size_t aktiv = 0;  // connections that hold a slot: from acceptance until their answer is out
  // Connections still waiting for their head, oldest first: at the limit the oldest makes room.
  struct Kopfwartender {
    std::chrono::steady_clock::time_point seit;
    std::weak_ptr<ortsdienst::Verbindung> verbindung;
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
  std::optional<ortsdienst::Plan> beantworte(const Anfragekopf& kopf, bool sofort,
                                             std::stop_token verlassen = {});
};

namespace ortsdienst {

// One connection from acceptance to its close: the head is read, the request answered (on the network
// thread or a worker), the response written, and the peer's close awaited.
class Verbindung : public std::enable_shared_from_this<Verbindung> {
 public:
  Verbindung(Ortsdienst::Kern& kern, tcp::socket socket)
      : kern_(kern), socket_(std::move(socket)), frist_(socket_.get_executor()) {}

  // On the accepting loop, under `platzSperre`, before the connection runs on its own loop.
  void melde();
  // At the limit, under `platzSperre`: the connection gives its place to a new one.
  void verdraenge();
  void beginne();

 private:
  enum class Phase { kopf, antwort, ende };
  enum class Schritt { fertig, weiter, voll, fehler };

  // Enters `phase`; the connection is closed when it is still in it after `frist`.
  void begrenze(Phase phase, std::chrono::milliseconds frist);
  void liesKopf();
  void kopfStueckDa(std::size_t n);
  void beantworte();
  void wacheUeberPeer();
  void wacheNichtMehr();
  // Whether the peer takes a body in chunks.
  bool nimmtChunks() const;
  void sende(Plan plan);
  // Head and, but for a HEAD, the bytes, in one write.
  void sendeGanz(const Plan& plan, std::uint64_t laenge, Bytes daten);
  void sendeBemessen(const Plan& plan, Ortsdienst::Antwort::Bemessen koerper);
  void sendeWachsend(const Plan& plan, Ortsdienst::Antwort::Wachsend koerper);
  // A body made while it is sent, for a peer that must be told its length: sent once it is complete.
  void warteAufGanzes(Plan plan);
  // A body made while it is sent and not yet begun: sent once it has begun, or its failure once it fails.
  void warteAufBeginn(Plan plan);
  void warteWeiter();
  void ganzDa();
  // The response head; without a length the body goes in chunks.
  std::string kopfzeilen(const Plan& plan, std::optional<std::uint64_t> laenge) const;
  void sendeDatei();
  Schritt schiebeDatei();
  void dateiWeiter(Schritt schritt);
  void holeStueck();
  void holeGewachsenes();
  void nimmStueck(std::uint64_t von, std::optional<Bytes> stueck);
  void schreibeStueck();
  void warteAufEnde();
  void verwirf();
  void schliesse();
  void verlasseKopfWarteliste();
  void gibPlatzFrei();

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
  // The body being sent, of one kind or the other; none while it is sent whole.
  std::optional<Ortsdienst::Antwort::Bemessen> bemessen_;
  std::optional<Ortsdienst::Antwort::Wachsend> wachsend_;
  // A plan whose body is made while it waits, to be sent once begun or, with its length, once complete.
  std::optional<Plan> wartet_;
  std::uint64_t leseposition_ = 0;
  std::uint64_t gesendet_ = 0;  // of a body from a file
  std::optional<Bytes> bereit_;
  bool liest_ = false, schreibt_ = false, abgebrochen_ = false;
  bool zuEnde_ = false;         // all of a body made while it is sent has been taken (its last chunk queued)
  bool wacht_ = false;          // for the peer's close while the answer is made
  std::stop_source verlassen_;  // triggered once it has closed then
};

}  // namespace ortsdienst

}  // namespace mavo::remux
