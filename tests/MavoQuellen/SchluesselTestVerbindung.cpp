// The handover's connection steps and the sender's routes against raw peers on 127.0.0.1: frame limits,
// time limits, short reads, answer bytes and fallbacks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoQuellen/Schluesselprotokoll.hpp"
#include "MavoQuellen/Schluesselversand.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

using U = Schluesseluebergabe;
using Uhr = std::chrono::steady_clock;

// A peer on 127.0.0.1 that serves each connection, one after another, with `verhalten`.
class Gegenstelle {
 public:
  // Bind and listen come before the thread starts, so a client may connect as soon as the
  // constructor returns: the kernel queues it until `lauf` accepts.
  explicit Gegenstelle(std::function<void(int)> verhalten) : verhalten_(std::move(verhalten)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t l = sizeof(a);
    // The port is still 0 here, so the kernel picks a free one; `getsockname` then writes the
    // chosen port back into `a`.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), l) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
      throw std::runtime_error("Gegenstelle: kein Port");
    }
    port_ = ntohs(a.sin_port);
    faden_ = std::thread([this] { lauf(); });
  }
  // Joins before closing, so `lauf` never polls a closed descriptor. The join also waits for a
  // running `verhalten_`, which therefore has to end by itself; `bisZumSchluss` has its time limit
  // for that.
  ~Gegenstelle() {
    halt_ = true;
    faden_.join();
    ::close(fd_);
  }
  Hostport ziel() const { return Hostport{"127.0.0.1", port_}; }
  int verbindungen() const { return verbindungen_; }

 private:
  void lauf() {
    while (!halt_) {
      pollfd p{fd_, POLLIN, 0};
      // The 20 ms bound how long an idle thread takes to notice `halt_`.
      if (::poll(&p, 1, 20) != 1) continue;
      int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Counted before the behaviour runs, so a client that has received an answer already finds
      // its connection in the count.
      ++verbindungen_;
      // The behaviour only borrows the descriptor; it is closed here, right after the behaviour
      // returns. A behaviour that must keep the connection open has to wait itself.
      verhalten_(c);
      ::close(c);
    }
  }

  std::function<void(int)> verhalten_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  // Set by the destructor's thread and read by `lauf`; the counter below goes the other way, hence
  // both are atomic.
  std::atomic<bool> halt_{false};
  std::atomic<int> verbindungen_{0};
  std::thread faden_;
};

// A port where nobody listens: connecting is refused at once. Held for the process's life.
Hostport geschlossenerPort() {
  static const mavo::test::GeschlossenerPort geschlossen;
  return Hostport{"127.0.0.1", static_cast<std::uint16_t>(geschlossen.port())};
}

// One `send` may take only part of the data, hence the loop. `MSG_NOSIGNAL` turns writing to a
// closed connection into an error, where SIGPIPE would end the whole test process. An error just
// stops the writing.
void schreibe(int fd, const Daten& d) {
  std::size_t n = 0;
  while (n < d.size()) {
    auto r = ::send(fd, d.data() + n, d.size() - n, MSG_NOSIGNAL);
    if (r <= 0) return;
    n += static_cast<std::size_t>(r);
  }
}

// Returns fewer than `n` bytes when the connection ends or fails first, so callers that need all
// of them check the size.
Daten lies(int fd, std::size_t n) {
  Daten d(n);
  std::size_t gelesen = 0;
  while (gelesen < n) {
    auto r = ::recv(fd, d.data() + gelesen, n - gelesen, 0);
    if (r <= 0) break;
    gelesen += static_cast<std::size_t>(r);
  }
  d.resize(gelesen);
  return d;
}

// Waits until the other side closes (at most 20 s).
void bisZumSchluss(int fd) {
  pollfd p{fd, POLLIN, 0};
  auto ende = Uhr::now() + std::chrono::seconds(20);
  char b[256];
  while (Uhr::now() < ende) {
    // Incoming data is read and dropped; only a close (0) or an error (-1) ends the wait early.
    if (::poll(&p, 1, 50) == 1 && ::recv(fd, b, sizeof(b), 0) <= 0) return;
  }
}

// Takes one frame and closes without an answer.
void ohneAntwort(int fd) {
  // The length comes with its highest byte first, the reverse of `kopf`. An incomplete header is
  // not turned into a length.
  auto k = lies(fd, 4);
  if (k.size() == 4)
    lies(fd, (std::uint32_t(k[0]) << 24) | (std::uint32_t(k[1]) << 16) | (std::uint32_t(k[2]) << 8) | k[3]);
}

// Highest byte first: 65536 is 0x00010000 and becomes 0, 1, 0, 0.
Daten kopf(std::uint32_t n) {
  return Daten{static_cast<std::uint8_t>(n >> 24), static_cast<std::uint8_t>(n >> 16),
               static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
}

// When nothing or something else is thrown, the failure is recorded here and `versiegeln`
// returned. No test in this file expects that case, so the caller's comparison fails as well.
U::Fehler::Fall fall(const std::function<void()>& f) {
  try {
    f();
  } catch (const U::Fehler& e) {
    return e.fall();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "anderer Fehler: " << e.what();
    return U::Fehler::Fall::versiegeln;
  }
  ADD_FAILURE() << "kein Fehler";
  return U::Fehler::Fall::versiegeln;
}

double sekundenSeit(Uhr::time_point t) {
  return std::chrono::duration<double>(Uhr::now() - t).count();
}

TEST(SchluesselVerbindung, RahmenBisZurGrenzeWirdGelesen) {
  Daten koerper(65536);
  // The pattern repeats only every 256 bytes, since 7 is odd, so a lost or shifted byte shows in
  // the comparison.
  for (std::size_t i = 0; i < koerper.size(); ++i) koerper[i] = static_cast<std::uint8_t>(i * 7);
  Gegenstelle g([&](int fd) {
    auto d = kopf(65536);
    d.insert(d.end(), koerper.begin(), koerper.end());
    schreibe(fd, d);
    bisZumSchluss(fd);
  });
  Verbindung v(g.ziel());
  U::warteAufBereit(v, 8);
  EXPECT_EQ(U::empfangeRahmen(v), koerper);
}

TEST(SchluesselVerbindung, LaengeNullOderUeberDerGrenzeOhneDenKoerperZuLesen) {
  // Zero, one above the limit of 65536, and the largest value four bytes can hold.
  for (std::uint32_t laenge : {0u, 65537u, 0xFFFFFFFFu}) {
    // Only the header comes: a reader that waited for the body would wait its 8 s.
    Gegenstelle g([&](int fd) {
      schreibe(fd, kopf(laenge));
      bisZumSchluss(fd);
    });
    Verbindung v(g.ziel());
    U::warteAufBereit(v, 8);
    auto start = Uhr::now();
    EXPECT_EQ(fall([&] { U::empfangeRahmen(v); }), U::Fehler::Fall::verbindung) << laenge;
    // Staying under the read limit shows that the length itself was refused and no wait for the
    // body ran out.
    EXPECT_LT(sekundenSeit(start), U::lesefrist) << laenge;
    v.abbrechen();
  }
}

TEST(SchluesselVerbindung, KurzerKopfUndEndeIstVerbindungsfehler) {
  // Three of the four header bytes, then the behaviour returns and `lauf` closes the connection:
  // the end falls inside the header.
  Gegenstelle g([](int fd) { schreibe(fd, Daten{0, 0, 1}); });
  Verbindung v(g.ziel());
  U::warteAufBereit(v, 8);
  EXPECT_EQ(fall([&] { U::empfangeRahmen(v); }), U::Fehler::Fall::verbindung);
}

TEST(SchluesselVerbindung, SchweigendeGegenstelleNachAchtSekunden) {
  Gegenstelle g([](int fd) { bisZumSchluss(fd); });
  Verbindung v(g.ziel());
  U::warteAufBereit(v, 8);
  auto start = Uhr::now();
  EXPECT_EQ(fall([&] { U::empfangeRahmen(v); }), U::Fehler::Fall::verbindung);
  // Not earlier than the limit: an error at once would mean that something other than the silence
  // ended the read.
  EXPECT_GE(sekundenSeit(start), U::lesefrist);
  // The read's limit leaves the connection open: the end wait still runs its 2 s.
  start = Uhr::now();
  U::warteAufEnde(v);
  EXPECT_GE(sekundenSeit(start), U::schlussfrist);
}

TEST(SchluesselVerbindung, EndeWartenEndetMitDemSchlussDerGegenstelle) {
  // An empty behaviour makes `lauf` close each connection straight after accepting it.
  Gegenstelle g([](int) {});
  Verbindung v(g.ziel());
  U::warteAufBereit(v, 8);
  auto start = Uhr::now();
  U::warteAufEnde(v);
  // With the close, not at its limit.
  EXPECT_LT(sekundenSeit(start), U::schlussfrist);
}

TEST(SchluesselVerbindung, AbgewieseneVerbindungWirftDenNetzfehler) {
  Verbindung v(geschlossenerPort());
  // The refusal comes out as a `std::system_error`, which carries the network's error code, so
  // `fall` is not used here.
  EXPECT_THROW(U::warteAufBereit(v, 8), std::system_error);
}

TEST(SchluesselVerbindung, AbbrechenBeendetEinenWartendenSchritt) {
  Gegenstelle g([](int fd) { bisZumSchluss(fd); });
  Verbindung v(g.ziel());
  U::warteAufBereit(v, 8);
  auto start = Uhr::now();
  // The 200 ms give the main thread time to be inside `empfange`, so the call arrives from another
  // thread during the wait.
  std::thread abbrecher([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    v.abbrechen();
  });
  // Asks for one byte that the peer never sends, so only the abort or the limit of 8 s can end it;
  // the time check below tells which.
  EXPECT_EQ(fall([&] { U::empfange(v, 1, 8); }), U::Fehler::Fall::verbindung);
  abbrecher.join();
  EXPECT_LT(sekundenSeit(start), 8.0);
  // Every later step fails at once.
  EXPECT_EQ(fall([&] { U::sende(Daten{1}, v); }), U::Fehler::Fall::verbindung);
  EXPECT_EQ(fall([&] { U::warteAufBereit(v, 8); }), U::Fehler::Fall::verbindung);

  // An abort before the first step isn't forgotten: the wait fails with `verbindung` although the
  // peer is listening.
  Verbindung nieGestartet(g.ziel());
  nieGestartet.abbrechen();
  EXPECT_EQ(fall([&] { U::warteAufBereit(nieGestartet, 8); }), U::Fehler::Fall::verbindung);
}

// ---- The sender's routes --------------------------------------------------------------------------------

struct Empfaengerseite {
  // `empfaenger` gives out the public half and `antwortet` opens with the private one, so entry
  // and peer must come from the same object.
  X25519Privat schluessel;
  std::string code = "246810";

  // Builds the entry by hand in place of a browse. It is returned by value, so tests can damage
  // their copy without touching the key pair.
  Schluesselempfaenger empfaenger(Endpunkt weg, std::vector<Endpunkt> ausweichwege = {}) const {
    auto pk = schluessel.oeffentlich().roh();
    return Schluesselempfaenger{"Test", Daten(pk.begin(), pk.end()), std::move(weg), std::move(ausweichwege),
                                false};
  }

  // Reads one frame, opens it and answers `antwort` (or 0x01/0x00 by the outcome when none is given).
  std::function<void(int)> antwortet(std::string& erhalten, std::optional<std::uint8_t> antwort = {}) const {
    // Holds `this` and `erhalten` by reference and runs on the peer's thread. Both must outlive
    // the `Gegenstelle`: declared before it, they are destroyed after its destructor has joined
    // that thread.
    return [this, &erhalten, antwort](int fd) {
      auto k = lies(fd, 4);
      if (k.size() != 4) return;
      auto n = (std::uint32_t(k[0]) << 24) | (std::uint32_t(k[1]) << 16) | (std::uint32_t(k[2]) << 8) | k[3];
      auto nutzlast = lies(fd, n);
      std::uint8_t a = 0;
      try {
        auto s = U::Sendung::ausJson(model::parse(std::string(nutzlast.begin(), nutzlast.end())));
        // Written before the answer goes out, so the text is there once the sender has its answer.
        // If opening throws, `erhalten` stays as it was.
        erhalten = U::oeffne(s, schluessel, code);
        a = 1;
      } catch (const std::exception&) {
      }
      // A given `antwort` wins over the outcome: with 0x00 the sender is refused even though the
      // message could be opened.
      schreibe(fd, Daten{antwort.value_or(a)});
      bisZumSchluss(fd);
    };
  }
};

TEST(SchluesselSenden, UebergibtUndDerEmpfaengerOeffnet) {
  Empfaengerseite e;
  std::string erhalten;
  Gegenstelle g(e.antwortet(erhalten));
  Schluesselversand::sende("das Geheimnis", e.empfaenger(g.ziel()), e.code);
  EXPECT_EQ(erhalten, "das Geheimnis");
}

TEST(SchluesselSenden, AblehnungEndetSofortOhneAusweichwege) {
  // 0x02 is neither of the two answers `antwortet` chooses by itself; the sender has to treat it
  // as a refusal too.
  for (std::uint8_t antwort : {std::uint8_t(0x00), std::uint8_t(0x02)}) {
    Empfaengerseite e;
    std::string erhalten, nie;
    Gegenstelle erster(e.antwortet(erhalten, antwort));
    Gegenstelle zweiter(e.antwortet(nie));
    EXPECT_EQ(
        fall([&] { Schluesselversand::sende("x", e.empfaenger(erster.ziel(), {zweiter.ziel()}), e.code); }),
        U::Fehler::Fall::abgelehnt);
    // A refusal is an answer, so the second route must not even see a connection. Only routes that
    // bring no answer lead on to the next, as the tests below show.
    EXPECT_EQ(zweiter.verbindungen(), 0);
  }
  // A wrong code is refused by a receiver that judges by opening.
  Empfaengerseite e;
  std::string erhalten;
  Gegenstelle g(e.antwortet(erhalten));
  EXPECT_EQ(fall([&] { Schluesselversand::sende("x", e.empfaenger(g.ziel()), "246811"); }),
            U::Fehler::Fall::abgelehnt);
  EXPECT_EQ(erhalten, "");
}

TEST(SchluesselSenden, AusweichwegNachUnerreichbaremHauptweg) {
  Empfaengerseite e;
  std::string erhalten;
  Gegenstelle schweigt(ohneAntwort);
  Gegenstelle g(e.antwortet(erhalten));
  // Three routes fail or succeed in different ways: the first refuses the connection, the second
  // takes the message and closes without an answer, the third answers.
  Schluesselversand::sende("über Umwege", e.empfaenger(geschlossenerPort(), {schweigt.ziel(), g.ziel()}),
                           e.code);
  EXPECT_EQ(erhalten, "über Umwege");
  EXPECT_EQ(schweigt.verbindungen(), 1);
}

TEST(SchluesselSenden, NachDemLetztenWegDessenFehler) {
  Empfaengerseite e;
  Gegenstelle schweigt(ohneAntwort);
  // The same two kinds of failure in both orders: ending with the silent peer gives `verbindung`,
  // ending with the closed port gives the network's error. The first route's failure is not the
  // one reported.
  EXPECT_EQ(fall([&] {
              Schluesselversand::sende("x", e.empfaenger(geschlossenerPort(), {schweigt.ziel()}), e.code);
            }),
            U::Fehler::Fall::verbindung);
  EXPECT_THROW(Schluesselversand::sende("x", e.empfaenger(schweigt.ziel(), {geschlossenerPort()}), e.code),
               std::system_error);
}

TEST(SchluesselSenden, VerweigertVorJederVerbindung) {
  Empfaengerseite e;
  std::string erhalten;
  Gegenstelle g(e.antwortet(erhalten));

  // The largest secret that fits one frame passes; one byte more is refused here, not by the receiver.
  std::size_t passt = (65536 - std::string(R"({"absender":"","versiegelt":""})").size() - 44) / 4 * 3 - 28;
  // The JSON around the values takes 31 characters and the key 44 in Base64, leaving 65461. That
  // is 16365 full groups of four, or 49095 bytes, and 49067 without the 28 of nonce and tag. The
  // frame then has 65535 bytes; one byte more needs another group and makes 65539.
  Schluesselversand::sende(std::string(passt, 'a'), e.empfaenger(g.ziel()), e.code);
  EXPECT_EQ(erhalten.size(), passt);
  EXPECT_EQ(g.verbindungen(), 1);
  EXPECT_EQ(
      fall([&] { Schluesselversand::sende(std::string(passt + 1, 'a'), e.empfaenger(g.ziel()), e.code); }),
      U::Fehler::Fall::zuGross);

  auto zweideutig = e.empfaenger(g.ziel());
  zweideutig.mehrdeutig = true;
  EXPECT_EQ(fall([&] { Schluesselversand::sende("x", zweideutig, e.code); }), U::Fehler::Fall::mehrdeutig);

  auto kaputt = e.empfaenger(g.ziel());
  // 31 bytes are no X25519 key.
  kaputt.oeffentlicherSchluessel.pop_back();
  EXPECT_THROW(Schluesselversand::sende("x", kaputt, e.code), Kryptofehler);
  // Still the one connection of the send that passed: the three refused ones never reached the
  // peer.
  EXPECT_EQ(g.verbindungen(), 1);
}

// Every failure of a send reaches the user as German text from the catalogue, whatever the network says.
TEST(SchluesselSenden, FehlerSindDeutscheTexte) {
  // The catalogue is shared by the whole process, so the language set here is undone at the end of
  // the test.
  plattform::katalog().setzeSprachen({"de"});
  struct Fall {
    const char* name;
    std::function<void(int)> verhalten;  // of the receiver; none: nobody listens
    // Changes the entry before the send; an empty function leaves it as built.
    std::function<void(Schluesselempfaenger&)> aendere;
    std::string text;
    std::optional<std::errc> code = std::nullopt;  // for failures of the network
  };
  // Reads the message, then resets the connection instead of answering.
  auto setztZurueck = [](int fd) {
    ohneAntwort(fd);
    // Lingering switched on with a time of 0 makes the `close` in `lauf` reset the connection
    // instead of ending it in order, which the sender sees as `connection_reset`.
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
  };
  // Also serves the cases that must fail before connecting: if one were sent after all, the
  // refusal's text would appear instead of the expected one.
  auto lehntAb = [](int fd) {
    ohneAntwort(fd);
    schreibe(fd, Daten{0x00});
    bisZumSchluss(fd);
  };
  const Fall faelle[] = {
      {"schließt ohne Antwort",
       ohneAntwort,
       {},
       "Die Verbindung zum Empfänger kam nicht zustande oder brach ab."},
      {"setzt zurück",
       setztZurueck,
       {},
       "Der Empfänger hat die Verbindung getrennt.",
       std::errc::connection_reset},
      {"lauscht nicht", {}, {}, "Der Empfänger nimmt keine Verbindung an.", std::errc::connection_refused},
      {"lehnt ab", lehntAb, {}, "Der Empfänger hat den Schlüssel abgelehnt. Stimmt der Code?"},
      {"mehrdeutig", lehntAb, [](Schluesselempfaenger& r) { r.mehrdeutig = true; },
       "Unter diesem Namen melden sich mehrere Geräte. Der Schlüssel wurde an keines gesendet."},
      {"kaputter Schlüssel", lehntAb, [](Schluesselempfaenger& r) { r.oeffentlicherSchluessel.pop_back(); },
       "Ungültiger Schlüssel"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Empfaengerseite e;
    std::optional<Gegenstelle> g;
    // Built in place, because the running thread holds the object's address. Without a behaviour
    // `g` stays empty and the closed port is used.
    if (f.verhalten) g.emplace(f.verhalten);
    auto r = e.empfaenger(g ? g->ziel() : geschlossenerPort());
    if (f.aendere) f.aendere(r);
    try {
      Schluesselversand::sende("x", r, e.code);
      ADD_FAILURE() << "kein Fehler";
    } catch (const std::exception& fehler) {
      EXPECT_EQ(std::string(fehler.what()), f.text);
      const auto* netz = dynamic_cast<const Netzfehler*>(&fehler);
      // Checked both ways: a case with a code must throw a `Netzfehler`, and one without must not.
      EXPECT_EQ(netz != nullptr, f.code.has_value());
      if (netz && f.code) EXPECT_EQ(netz->code(), *f.code) << netz->code().message();
    }
  }
  // Too long for one frame: refused here, in German too.
  Empfaengerseite e;
  try {
    // 70000 bytes are well above the 49067 that fit. As the port is closed, an attempt to connect
    // would show up as a network error instead of this text.
    Schluesselversand::sende(std::string(70000, 'a'), e.empfaenger(geschlossenerPort()), e.code);
    ADD_FAILURE() << "kein Fehler";
  } catch (const U::Fehler& fehler) {
    EXPECT_STREQ(fehler.what(), "Der Schlüssel ist zu lang für die Übergabe.");
  }
  plattform::katalog().folgeUmgebung();
}

}  // namespace
}  // namespace mavo::quellen
