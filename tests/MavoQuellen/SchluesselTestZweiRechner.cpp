// The handover between two hosts: network namespaces joined by a veth pair, each with its own D-Bus and
// Avahi; the receiver waits on the neighbour, this side browses and sends.
#include <future>
#include <sstream>

#include "MavoPlattform/Prozess.hpp"
#include "MavoPlattform/Zeichenkette.hpp"
#include "MavoQuellen/Schluesselempfang.hpp"
#include "SchluesselTestHilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::quellen {
namespace {

using U = Schluesseluebergabe;
using Uhr = std::chrono::steady_clock;
using mavo::test::imNachbarnetz;
using mavo::test::lege;
using mavo::test::warteAufAblage;
using test::fehlerfall;
using test::mitAnzahl;
using test::warteAufListe;

void starteDienste() {
  mavo::test::starteSystembus();
  mavo::test::starteAvahi();
}

// On the neighbour: waits for a secret and leaves what came of it.
void empfangeImNachbarnetz(const std::string& code) {
  Schluesselempfang empfang(code);
  try {
    lege("ergebnis", "Geheimnis:" + empfang.warteAufSchluessel(600));
  } catch (const U::Fehler& f) {
    lege("ergebnis", std::string("Fehler:") + f.what());
  }
  // The daemon stays until this side is done: it dies with the namespace, and its goodbyes must have gone.
  warteAufAblage(mavo::test::ablageEnde, std::chrono::seconds(60));
}

// avahi-browse's parsable lines of services resolved over IPv4 ("=;interface;protocol;name;type;domain;
// host;address;port;txt"), once at least `n` are there.
std::vector<std::string> aufgeloest(std::size_t n) {
  std::vector<std::string> zeilen;
  auto ende = Uhr::now() + std::chrono::seconds(60);
  while (Uhr::now() < ende) {
    auto e = plattform::fuehreAus("/usr/bin/avahi-browse", {"-rpt", std::string(U::dienstart)});
    zeilen.clear();
    std::istringstream s(e.ausgabe);
    for (std::string z; std::getline(s, z);) {
      if (z.rfind("=;", 0) == 0 && z.find(";IPv4;") != std::string::npos) zeilen.push_back(z);
    }
    if (zeilen.size() >= n) break;
  }
  return zeilen;
}

TEST(SchluesselZweiRechner, AnkuendigungUndUebergabeUeberDasNetz) {
  MAVO_IN_ZWEI_NETZEN();
  starteDienste();
  if (imNachbarnetz()) return empfangeImNachbarnetz("314159");

  auto zeilen = aufgeloest(1);
  ASSERT_FALSE(zeilen.empty());
  const auto& z = zeilen[0];
  EXPECT_NE(z.find("\"v=1\""), std::string::npos) << z;
  EXPECT_NE(z.find(std::string("\"name=") + mavo::test::rechnerNachbar + "\""), std::string::npos) << z;
  auto pk = z.find("\"pk=");
  ASSERT_NE(pk, std::string::npos) << z;
  auto pkEnde = z.find('"', pk + 4);
  EXPECT_EQ(pkEnde - (pk + 4), 44u) << z;
  EXPECT_NE(z.find("10.88.0.2"), std::string::npos) << z;

  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  const auto& r = (*liste)[0];
  EXPECT_EQ(r.name, mavo::test::rechnerNachbar);
  EXPECT_EQ(plattform::base64(r.oeffentlicherSchluessel), z.substr(pk + 4, 44));

  EXPECT_EQ(fehlerfall([&] { Schluesselversand::sende("geheim", r, "314158"); }), U::Fehler::Fall::abgelehnt);
  // Refused, but the receiver still waits.
  Schluesselversand::sende("Zugang für die Mediathek", r, "314159");
  EXPECT_EQ(warteAufAblage("ergebnis"), "Geheimnis:Zugang für die Mediathek");
  EXPECT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(30)));
}

TEST(SchluesselZweiRechner, DerFuenfteFalscheCodeBeendetDasWartenUndDieAnkuendigungVerschwindet) {
  MAVO_IN_ZWEI_NETZEN();
  starteDienste();
  if (imNachbarnetz()) return empfangeImNachbarnetz("271828");

  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, mitAnzahl(1));
  ASSERT_TRUE(liste);
  const auto r = (*liste)[0];
  for (const char* falsch : {"271827", "271829", "000000", "999999", "271828 "}) {
    EXPECT_EQ(fehlerfall([&] { Schluesselversand::sende("x", r, falsch); }), U::Fehler::Fall::abgelehnt)
        << falsch;
  }
  EXPECT_EQ(warteAufAblage("ergebnis", std::chrono::seconds(60)),
            "Fehler:" + std::string(U::Fehler(U::Fehler::Fall::keinEmpfaenger).what()));
  EXPECT_TRUE(warteAufListe(suche, mitAnzahl(0), std::chrono::seconds(30)));
}

TEST(SchluesselZweiRechner, EineAnkuendigungMitVersionZweiWirdNichtGelistet) {
  MAVO_IN_ZWEI_NETZEN();
  starteDienste();
  const std::string typ(U::dienstart);
  const auto pk = "pk=" + plattform::base64(Daten(32, 5));
  if (imNachbarnetz()) {
    mavo::test::Hintergrund zwei({"avahi-publish", "-s", "Zwei", typ, "7000", "v=2", pk, "name=Zwei"});
    mavo::test::Hintergrund eins({"avahi-publish", "-s", "Eins", typ, "7000", "v=1", pk, "name=Eins"});
    warteAufAblage(mavo::test::ablageEnde, std::chrono::seconds(60));
    return;
  }
  // Both are announced and reach this host; only one is a receiver.
  ASSERT_GE(aufgeloest(2).size(), 2u);
  auto suche = Schluesselversand::suche();
  auto liste = warteAufListe(suche, [](const test::Liste& l) { return !l.empty(); });
  ASSERT_TRUE(liste);
  ASSERT_EQ(liste->size(), 1u);
  EXPECT_EQ((*liste)[0].name, "Eins");
  // Later lists, once the other record has been read too, still leave it out.
  auto bisher = warteAufListe(
      suche, [](const test::Liste& l) { return l.size() != 1 || l[0].name != "Eins"; },
      std::chrono::seconds(2));
  EXPECT_FALSE(bisher);
}

}  // namespace
}  // namespace mavo::quellen
