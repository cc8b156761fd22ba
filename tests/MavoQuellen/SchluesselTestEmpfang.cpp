// The receiver with a real Avahi daemon in a network namespace of its own: announcement, handover, refusals,
// the cap on wrong codes, the places for connections and the time for a message, floods, deadline and stop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

#include "MavoPlattform/Rechnername.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Schluesselempfang.hpp"
#include "SchluesselTestHilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::quellen {
namespace {

using U = Schluesseluebergabe;
using Uhr = std::chrono::steady_clock;
using test::fehlerfall;
using test::mitAnzahl;
using test::warteAufListe;

double sekundenSeit(Uhr::time_point t) {
  return std::chrono::duration<double>(Uhr::now() - t).count();
}

// What the receiver answers: the byte, or none when it closed without one (or nothing came within 60 s).
std::optional<std::uint8_t> antwort(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 60000) != 1) return std::nullopt;
  std::uint8_t b = 0;
  if (::recv(fd, &b, 1, 0) != 1) return std::nullopt;
  return b;
}

// Whether the receiver closes the connection (within 30 s).
bool wirdGeschlossen(int fd) {
  pollfd p{fd, POLLIN, 0};
  char b;
  return ::poll(&p, 1, 30000) == 1 && ::recv(fd, &b, 1, 0) == 0;
}

// The receiver's port, from its announcement.
std::uint16_t portVon(const Schluesselempfaenger& r) {
  auto ziel = plattform::loeseAuf(std::get<plattform::DnsSdEndpunkt>(r.endpunkt), std::chrono::seconds(60));
  if (!ziel) throw std::runtime_error("Empfänger nicht aufzulösen");
  return ziel->port;
}

// A TCP connection to the receiver on 127.0.0.1 from the source address 127.0.`netz`.`rechner`: every
// address of 127.0.0.0/8 is on loopback, so each is a peer of its own. -1 when it cannot be made.
int verbindeVon(int netz, int rechner, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in quelle{};
  quelle.sin_family = AF_INET;
  quelle.sin_addr.s_addr = htonl((127u << 24) | (std::uint32_t(netz) << 8) | std::uint32_t(rechner));
  sockaddr_in ziel{};
  ziel.sin_family = AF_INET;
  ziel.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ziel.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&quelle), sizeof(quelle)) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&ziel), sizeof(ziel)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether nothing has come from the receiver and the connection is still open.
bool stehtOffen(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Whether anything listens for TCP in this test's network namespace: the receiver is the only one that does.
bool lauscht() {
  return !mavo::test::lauscherImNetz().empty();
}

// Whether a socket of this process among the descriptors from `ab` on (a few dozen) listens: far quicker to
// ask than the kernel's tables, so that a stop can follow the listener's making while the rest of the
// receiver is still being set up.
bool lauschtAb(int ab) {
  for (int fd = ab; fd < ab + 32; ++fd) {
    int ja = 0;
    socklen_t laenge = sizeof ja;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &ja, &laenge) == 0 && ja) return true;
  }
  return false;
}

// Waits until the receiver has accepted every connection made to it so far: then what it does with them on
// acceptance has begun.
void alleAngenommen(std::uint16_t port) {
  EXPECT_TRUE(mavo::test::allesAngenommen(port)) << "der Empfänger nimmt nicht alle Verbindungen an";
}

void starteDienste() {
  mavo::test::starteSystembus();
  mavo::test::starteAvahi();
}

TEST(SchluesselEmpfang, FalscherCodeAbgelehntRichtigerUebergibtDanachIstDieAnkuendigungWeg) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang("135790");
  EXPECT_EQ(empfang.code(), "135790");
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(60); });

  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  const auto& r = (*liste)[0];
  EXPECT_EQ(r.name, plattform::rechnername());
  EXPECT_EQ(r.oeffentlicherSchluessel.size(), 32u);
  EXPECT_FALSE(r.mehrdeutig);

  EXPECT_EQ(fehlerfall([&] { Schluesselversand::sende("geheim", r, "135791"); }), U::Fehler::Fall::abgelehnt);
  Schluesselversand::sende("das Passwort", r, "135790");
  ASSERT_EQ(warten.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(warten.get(), "das Passwort");

  // The code is spent: the next wait shows another one.
  EXPECT_NE(empfang.code(), "135790");
  EXPECT_EQ(empfang.code().size(), 6u);
  EXPECT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(30)));
}

TEST(SchluesselEmpfang, FuenfFalscheCodesBeendenDasWartenDasNaechsteHatNeuenCodeUndSchluessel) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang;
  auto code = empfang.code();
  auto falsch = code == "000000" ? std::string("000001") : std::string("000000");
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(3600); });
  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  auto erster = (*liste)[0];
  for (int i = 0; i < Schluesselempfang::hoechstensFehlversuche; ++i) {
    EXPECT_EQ(fehlerfall([&] { Schluesselversand::sende("x", erster, falsch); }), U::Fehler::Fall::abgelehnt)
        << i;
  }
  // Ended by the wrong codes, long before its hour.
  ASSERT_EQ(warten.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_EQ(fehlerfall([&] { warten.get(); }), U::Fehler::Fall::keinEmpfaenger);
  ASSERT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(30)));

  // Even the right code of the spent wait does not open the next one.
  EXPECT_NE(empfang.code(), code);
  auto zweites = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(60); });
  liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  auto zweiter = (*liste)[0];
  EXPECT_NE(zweiter.oeffentlicherSchluessel, erster.oeffentlicherSchluessel);
  EXPECT_EQ(fehlerfall([&] { Schluesselversand::sende("x", zweiter, code); }), U::Fehler::Fall::abgelehnt);
  Schluesselversand::sende("jetzt", zweiter, empfang.code());
  EXPECT_EQ(zweites.get(), "jetzt");
}

TEST(SchluesselEmpfang, EinPlatzJeAdresseVolleTafelUndDieFristFuerDieNachricht) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang;
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(60); });
  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  auto r = (*liste)[0];
  const auto port = portVon(r);

  // Each connection's deadline runs from its own connect: the time is taken before it, so that a refusal
  // is never seen earlier than the receiver's own clock allows.
  std::map<int, Uhr::time_point> verbunden;
  // A peer that connects again gives up its older connection: that one is closed without an answer.
  int aelter = verbindeVon(0, 2, port);
  ASSERT_GE(aelter, 0);
  alleAngenommen(port);
  ASSERT_TRUE(stehtOffen(aelter));
  auto vorDemVerbinden = Uhr::now();
  int neuer = verbindeVon(0, 2, port);
  ASSERT_GE(neuer, 0);
  verbunden[neuer] = vorDemVerbinden;
  EXPECT_TRUE(wirdGeschlossen(aelter));
  ::close(aelter);

  // Silent peers of their own addresses fill the table; one more takes the oldest one's place.
  std::vector<int> schweigend{neuer};
  for (int i = 3; schweigend.size() < Schluesselempfang::hoechstensVerbindungen; ++i) {
    vorDemVerbinden = Uhr::now();
    schweigend.push_back(verbindeVon(0, i, port));
    ASSERT_GE(schweigend.back(), 0);
    verbunden[schweigend.back()] = vorDemVerbinden;
  }
  alleAngenommen(port);
  for (int fd : schweigend) ASSERT_TRUE(stehtOffen(fd));
  vorDemVerbinden = Uhr::now();
  int dazu = verbindeVon(0, 200, port);
  ASSERT_GE(dazu, 0);
  verbunden[dazu] = vorDemVerbinden;
  EXPECT_TRUE(wirdGeschlossen(schweigend.front()));
  ::close(schweigend.front());
  schweigend.erase(schweigend.begin());
  schweigend.push_back(dazu);

  // The rest are refused once the time for a whole message has passed, not before, and then closed.
  for (int fd : schweigend) {
    EXPECT_EQ(antwort(fd), std::uint8_t(0x00));
    EXPECT_GE(sekundenSeit(verbunden[fd]), Schluesselempfang::rahmenFrist);
  }
  for (int fd : schweigend) {
    EXPECT_TRUE(wirdGeschlossen(fd));
    ::close(fd);
  }

  // A message trickling in a byte at a time is refused at the same limit, though every byte comes in time.
  const auto start = Uhr::now();
  int langsam = verbindeVon(0, 2, port);
  ASSERT_GE(langsam, 0);
  std::atomic<bool> halt{false};
  std::thread tropfen([&] {
    const std::uint8_t kopf[] = {0x00, 0x00, 0x00, 0xC8};
    for (std::size_t i = 0; !halt; ++i) {
      std::uint8_t b = i < sizeof(kopf) ? kopf[i] : std::uint8_t('x');
      if (::send(langsam, &b, 1, MSG_NOSIGNAL) != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  EXPECT_EQ(antwort(langsam), std::uint8_t(0x00));
  EXPECT_GE(sekundenSeit(start), Schluesselempfang::rahmenFrist);
  halt = true;
  tropfen.join();
  ::close(langsam);

  // A header beyond the limit is refused without waiting for its body: before a silent connection made
  // just ahead of it reaches its own deadline.
  int still = verbindeVon(0, 4, port);
  ASSERT_GE(still, 0);
  int lang = verbindeVon(0, 3, port);
  ASSERT_GE(lang, 0);
  const std::uint8_t kopf[] = {0x00, 0x01, 0x00, 0x01};
  ASSERT_EQ(::send(lang, kopf, sizeof(kopf), MSG_NOSIGNAL), 4);
  EXPECT_EQ(antwort(lang), std::uint8_t(0x00));
  EXPECT_TRUE(stehtOffen(still));
  ::close(lang);
  ::close(still);

  // None of this counted as a wrong code, and the wait goes on.
  Schluesselversand::sende("angekommen", r, empfang.code());
  EXPECT_EQ(warten.get(), "angekommen");
}

// Attackers on the network: peers that hold connections and connect again whenever one is closed, silent
// or trickling a byte a second, and bursts of connections from many addresses or from one, held open.
struct Flut {
  const char* name;
  int verweiler = 0;        // peers from addresses of their own that connect again when closed
  bool tropfend = false;    // they send a byte a second of a message that never completes
  int schwall = 0;          // connections opened at once and held
  int schwallAdressen = 0;  // the addresses the burst comes from
  bool zuLang = false;      // each of the burst announces a message beyond the limit
};

// One peer that holds a connection to the receiver and connects again as soon as it is closed.
class Verweiler {
 public:
  Verweiler(int rechner, std::uint16_t port, bool tropfend)
      : faden_([this, rechner, port, tropfend] { lauf(rechner, port, tropfend); }) {}
  ~Verweiler() {
    halt_ = true;
    faden_.join();
  }
  int verbindungen() const { return verbindungen_; }

 private:
  void lauf(int rechner, std::uint16_t port, bool tropfend) {
    while (!halt_) {
      int fd = verbindeVon(0, rechner, port);
      if (fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      ++verbindungen_;
      const std::uint8_t kopf[] = {0x00, 0x00, 0x01, 0x00};
      std::size_t gesendet = 0;
      while (!halt_) {
        if (tropfend) {
          std::uint8_t b = gesendet < sizeof(kopf) ? kopf[gesendet] : std::uint8_t('x');
          if (::send(fd, &b, 1, MSG_NOSIGNAL) != 1) break;
          ++gesendet;
        }
        // An answer or the end: this connection is done with; the next one follows at once.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, tropfend ? 1000 : 100) == 1) break;
      }
      ::close(fd);
    }
  }

  std::atomic<bool> halt_{false};
  std::atomic<int> verbindungen_{0};
  std::thread faden_;
};

TEST(SchluesselEmpfang, DerEchteAbsenderKommtDurchJedeFlut) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  const Flut fluten[] = {
      {"acht schweigende Verweiler", 8},
      {"acht tropfende Verweiler", 8, true},
      {"Verweiler und ein Schwall von 100 aus 40 Adressen", 8, false, 100, 40},
      {"Verweiler und ein Schwall von 100 aus einer Adresse", 8, false, 100, 1},
      {"Verweiler und 100 zu lange Rahmen aus 40 Adressen", 8, false, 100, 40, true},
  };
  auto suche = Schluesselversand::suche();
  for (const auto& flut : fluten) {
    SCOPED_TRACE(flut.name);
    Schluesselempfang empfang;
    // The protocol's wait: the handover must complete within it, however long it takes.
    auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(45); });
    auto liste = warteAufListe(suche, mitAnzahl(1));
    ASSERT_TRUE(liste);
    auto r = (*liste)[0];
    const auto port = portVon(r);

    std::vector<std::unique_ptr<Verweiler>> verweiler;
    for (int i = 0; i < flut.verweiler; ++i)
      verweiler.push_back(std::make_unique<Verweiler>(10 + i, port, flut.tropfend));
    const auto bisVerbunden = Uhr::now() + std::chrono::seconds(60);
    for (const auto& v : verweiler) {
      while (v->verbindungen() == 0 && Uhr::now() < bisVerbunden)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_GT(v->verbindungen(), 0) << "ein Verweiler kommt nicht an";
    }
    std::vector<int> schwall;
    for (int i = 0; i < flut.schwall; ++i) {
      int fd = verbindeVon(1, 1 + i % flut.schwallAdressen, port);
      if (fd < 0) continue;
      if (flut.zuLang) {
        const std::uint8_t kopf[] = {0x7F, 0xFF, 0xFF, 0xFF};
        ::send(fd, kopf, sizeof(kopf), MSG_NOSIGNAL);
      }
      schwall.push_back(fd);
    }

    // The genuine sender connects and sends its message at once, while all of this stays in place.
    const std::string geheimnis = std::string("durchgekommen: ") + flut.name;
    try {
      Schluesselversand::sende(geheimnis, r, empfang.code());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "Senden gescheitert: " << e.what();
    }
    ASSERT_EQ(warten.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    try {
      EXPECT_EQ(warten.get(), geheimnis);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "Empfang gescheitert: " << e.what();
    }
    verweiler.clear();
    for (int fd : schwall) ::close(fd);
    ASSERT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(30)));
  }
}

TEST(SchluesselEmpfang, FristStoppeUndEinWartenZurZeit) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang;
  empfang.stoppe();  // nothing runs: harmless
  // A wait of no time ends by itself (nothing else could end it here).
  auto sofort = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(0); });
  ASSERT_EQ(sofort.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(fehlerfall([&] { sofort.get(); }), U::Fehler::Fall::keinEmpfaenger);

  // A wait of an hour ends with the stop.
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(3600); });
  auto suche = Schluesselversand::suche();
  ASSERT_TRUE(warteAufListe(suche, mitAnzahl(1)));
  EXPECT_THROW(empfang.warteAufSchluessel(1), std::logic_error);
  empfang.stoppe();
  ASSERT_EQ(warten.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(fehlerfall([&] { warten.get(); }), U::Fehler::Fall::keinEmpfaenger);
  EXPECT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(30)));
}

// A stop while the wait is still being set up (its listener made, its announcement and its connections not
// yet running) returns only once all of it is gone again: after the stop nothing listens, and the wait ends
// as stopped. Stopped as soon as the listener appears, so that many rounds meet the set-up half done.
TEST(SchluesselEmpfang, StoppeWaehrendDesAufbausLaesstNichtsZurueck) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  for (int runde = 0; runde < 100; ++runde) {
    SCOPED_TRACE(runde);
    Schluesselempfang empfang;
    // The lowest free descriptor: the receiver's sockets come at it or after it.
    const int ab = ::dup(0);
    ::close(ab);
    auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(3600); });
    const auto ende = Uhr::now() + std::chrono::seconds(60);
    while (!lauschtAb(ab) && Uhr::now() < ende) {
    }
    ASSERT_TRUE(lauschtAb(ab));
    empfang.stoppe();
    EXPECT_FALSE(lauscht());
    ASSERT_EQ(warten.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(fehlerfall([&] { warten.get(); }), U::Fehler::Fall::keinEmpfaenger);
    EXPECT_FALSE(lauscht());
  }
}

// Without a daemon the announcement fails, and the wait with it, long before its hour is up: not with the
// end of a wait (keinEmpfaenger) but with the announcement's own error.
TEST(SchluesselEmpfang, OhneAvahiScheitertDasWartenSofort) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::starteSystembus();
  Schluesselempfang empfang;
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(3600); });
  ASSERT_EQ(warten.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  EXPECT_THROW(warten.get(), plattform::DnsSdAusnahme);
}

TEST(SchluesselEmpfang, SucheUebergehtUngueltigeAnkuendigungen) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  using mavo::test::Hintergrund;
  const std::string typ(U::dienstart);
  auto pk = plattform::base64(Daten(32, 9));
  std::vector<std::unique_ptr<Hintergrund>> dienste;
  auto biete = [&](std::vector<std::string> txt, std::string name) {
    std::vector<std::string> a{"avahi-publish", "-s", std::move(name), typ, "7000"};
    a.insert(a.end(), txt.begin(), txt.end());
    dienste.push_back(std::make_unique<Hintergrund>(a));
  };
  biete({"v=2", "pk=" + pk, "name=Zwei"}, "zwei");
  biete({"v=1", "name=OhnePk"}, "ohnepk");
  biete({"v=1", "pk=" + plattform::base64(Daten(31, 1)), "name=Kurz"}, "kurz");
  biete({"v=1", "pk=" + plattform::base64(Daten(33, 1)), "name=Lang"}, "lang");
  biete({"v=1", "pk=" + pk}, "namenlos");
  biete({"v=1", "pk=" + pk, "name=wohnzimmer"}, "klein");
  biete({"v=1", "pk=" + pk, "name=Wohnzimmer"}, "gross");
  // Only once the last one is listed can we be sure the browse has seen all of them.
  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(3));
  ASSERT_TRUE(liste);
  std::vector<std::string> namen;
  for (const auto& r : *liste) namen.push_back(r.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"Apple TV", "Wohnzimmer", "wohnzimmer"}));
}

}  // namespace
}  // namespace mavo::quellen
