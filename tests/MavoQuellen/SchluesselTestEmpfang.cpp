// The receiver with a real Avahi daemon in a network namespace of its own: announcement, handover, refusals,
// the caps on wrong codes and connections, deadline and stop.
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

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

// A plain TCP connection to where the receiver's announcement leads.
int roheVerbindung(const Schluesselempfaenger& r) {
  auto ziel = plattform::loeseAuf(std::get<plattform::DnsSdEndpunkt>(r.endpunkt), std::chrono::seconds(10));
  if (!ziel) throw std::runtime_error("Empfänger nicht aufzulösen");
  addrinfo hinweis{};
  hinweis.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  hinweis.ai_socktype = SOCK_STREAM;
  addrinfo* liste = nullptr;
  if (::getaddrinfo(ziel->text.c_str(), std::to_string(ziel->port).c_str(), &hinweis, &liste) != 0 || !liste)
    throw std::runtime_error("Adresse unlesbar: " + ziel->text);
  int fd = ::socket(liste->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int rc = ::connect(fd, liste->ai_addr, liste->ai_addrlen);
  ::freeaddrinfo(liste);
  if (rc != 0) throw std::runtime_error("keine Verbindung");
  return fd;
}

// What the receiver answers: the byte, or none when it closed without one (or nothing came within 20 s).
std::optional<std::uint8_t> antwort(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 20000) != 1) return std::nullopt;
  std::uint8_t b = 0;
  if (::recv(fd, &b, 1, 0) != 1) return std::nullopt;
  return b;
}

// Whether the receiver closes the connection within 5 s.
bool wirdGeschlossen(int fd) {
  pollfd p{fd, POLLIN, 0};
  char b;
  return ::poll(&p, 1, 5000) == 1 && ::recv(fd, &b, 1, 0) == 0;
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
  ASSERT_EQ(warten.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(warten.get(), "das Passwort");

  // The code is spent: the next wait shows another one.
  EXPECT_NE(empfang.code(), "135790");
  EXPECT_EQ(empfang.code().size(), 6u);
  EXPECT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(5)));
}

TEST(SchluesselEmpfang, FuenfFalscheCodesBeendenDasWartenDasNaechsteHatNeuenCodeUndSchluessel) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang;
  auto code = empfang.code();
  auto falsch = code == "000000" ? std::string("000001") : std::string("000000");
  auto start = Uhr::now();
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(60); });
  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  auto erster = (*liste)[0];
  for (int i = 0; i < Schluesselempfang::hoechstensFehlversuche; ++i) {
    EXPECT_EQ(fehlerfall([&] { Schluesselversand::sende("x", erster, falsch); }), U::Fehler::Fall::abgelehnt)
        << i;
  }
  ASSERT_EQ(warten.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(fehlerfall([&] { warten.get(); }), U::Fehler::Fall::keinEmpfaenger);
  EXPECT_LT(sekundenSeit(start), 40.0);
  ASSERT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(5)));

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

TEST(SchluesselEmpfang, SchweigendeUndZuVieleVerbindungenUndZuLangeRahmen) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang;
  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(60); });
  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  auto r = (*liste)[0];

  // Four silent senders fill every place; a fifth is closed at once without an answer.
  auto start = Uhr::now();
  std::vector<int> schweigend;
  for (std::size_t i = 0; i < Schluesselempfang::hoechstensVerbindungen; ++i)
    schweigend.push_back(roheVerbindung(r));
  int fuenfte = roheVerbindung(r);
  EXPECT_TRUE(wirdGeschlossen(fuenfte));
  EXPECT_LT(sekundenSeit(start), 4.0);
  ::close(fuenfte);
  // The silent ones are refused after the read limit, and closed at most 2 s later.
  for (int fd : schweigend) {
    EXPECT_EQ(antwort(fd), std::uint8_t(0x00));
    EXPECT_NEAR(sekundenSeit(start), 8.0, 1.0);
  }
  for (int fd : schweigend) {
    EXPECT_TRUE(wirdGeschlossen(fd));
    ::close(fd);
  }
  EXPECT_LT(sekundenSeit(start), 11.0);

  // A header beyond the limit is refused without waiting for its body; places are free again.
  int lang = roheVerbindung(r);
  const std::uint8_t kopf[] = {0x00, 0x01, 0x00, 0x01};
  auto vorher = Uhr::now();
  ASSERT_EQ(::send(lang, kopf, sizeof(kopf), MSG_NOSIGNAL), 4);
  EXPECT_EQ(antwort(lang), std::uint8_t(0x00));
  EXPECT_LT(sekundenSeit(vorher), 4.0);
  ::close(lang);

  // None of this counted as a wrong code, and the wait goes on.
  Schluesselversand::sende("angekommen", r, empfang.code());
  EXPECT_EQ(warten.get(), "angekommen");
}

TEST(SchluesselEmpfang, FristStoppeUndEinWartenZurZeit) {
  MAVO_IM_EIGENEN_NETZ();
  starteDienste();
  Schluesselempfang empfang;
  empfang.stoppe();  // nothing runs: harmless
  auto start = Uhr::now();
  EXPECT_EQ(fehlerfall([&] { empfang.warteAufSchluessel(0); }), U::Fehler::Fall::keinEmpfaenger);
  EXPECT_LT(sekundenSeit(start), 3.0);

  auto warten = std::async(std::launch::async, [&] { return empfang.warteAufSchluessel(60); });
  auto suche = Schluesselversand::suche();
  ASSERT_TRUE(warteAufListe(suche, mitAnzahl(1)));
  EXPECT_THROW(empfang.warteAufSchluessel(1), std::logic_error);
  start = Uhr::now();
  empfang.stoppe();
  EXPECT_EQ(fehlerfall([&] { warten.get(); }), U::Fehler::Fall::keinEmpfaenger);
  EXPECT_LT(sekundenSeit(start), 3.0);
  EXPECT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(5)));
}

TEST(SchluesselEmpfang, OhneAvahiScheitertDasWartenSofort) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::starteSystembus();
  Schluesselempfang empfang;
  auto start = Uhr::now();
  EXPECT_THROW(empfang.warteAufSchluessel(30), plattform::DnsSdAusnahme);
  EXPECT_LT(sekundenSeit(start), 10.0);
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
