// The settings changes: answers and their texts, query values that arrive exactly, the wait after a folder
// change, and where a provider key may go.
#include <gtest/gtest.h>
#include <unistd.h>

#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;
using test::Heim;
using test::Treiber;

model::Json regel(const std::string& methode, const std::string& pfad, int status,
                  const std::string& koerper) {
  return {{"methode", methode}, {"pfad", pfad}, {"status", status}, {"koerper", koerper}};
}

// Percent-decoded query pairs as the log holds them raw.
std::vector<std::pair<std::string, std::string>> paare(const std::string& query) {
  // Turns each %XX into one byte and leaves the rest alone, so a plus sign stays a plus sign. In
  // "a%20b" the loop meets the percent sign at index 1, adds byte 0x20, moves to index 3 and goes
  // on with b.
  auto dekodiert = [](const std::string& s) {
    std::string aus;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '%' && i + 2 < s.size()) {
        aus += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        aus += s[i];
      }
    }
    return aus;
  };
  std::vector<std::pair<std::string, std::string>> aus;
  std::size_t anfang = 0;
  // Splitting comes before decoding, so an encoded & inside a value does not end its pair. For
  // "name=A&role=x", 13 characters long, the first pair ends at 6, the second starts at 7 and ends
  // at 13, and 14 stops the loop. An empty query still gives one pair of empty texts.
  while (anfang <= query.size()) {
    auto ende = std::min(query.find('&', anfang), query.size());
    auto paar = query.substr(anfang, ende - anfang);
    auto gleich = paar.find('=');
    aus.emplace_back(dekodiert(paar.substr(0, gleich)), dekodiert(paar.substr(gleich + 1)));
    anfang = ende + 1;
  }
  return aus;
}

// A home, the stand-in service answering on the port, and a model that has checked once.
struct Laufend {
  // The order of the members matters: the rules and the driver are both built from the home, so it
  // has to come first, and it is destroyed last. The service is optional so that it starts only
  // once its rules exist, and so that a test can stop it midway with reset().
  Heim heim;
  test::Regie regie;
  std::optional<test::Dienst> dienst;
  Treiber t;

  explicit Laufend(const std::string& name, model::Json regeln = model::Json::array())
      : heim(name), regie(heim.wurzel / "dienst"), t(test::vorgaben(heim, std::nullopt)) {
    heim.setzeProzess();
    // Rules are written out before the service starts, so they already hold for the first check
    // below.
    regie.werte["regeln"] = std::move(regeln);
    regie.schreibe();
    dienst.emplace();
    t.fuehre(t->pruefe());
  }
};

TEST(Aenderungen, RolleSetzen) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("rolle");
  ASSERT_EQ(l.t->schritt().get().fall(), Schritt::Fall::laeuft);
  // An empty result means success; any text is the message for the user.
  EXPECT_EQ(l.t.fuehre(l.t->setzeRolle("series", "Filme")), std::nullopt);
  // The lists were read again.
  EXPECT_EQ(l.t->ordner().get()[0].role, "series");
  EXPECT_TRUE(l.t->ordner().get()[0].isSet);

  // The name holds the characters that have a meaning in a query. Unescaped, the & would split it
  // and add a second role, and the # would cut off the rest.
  l.t.fuehre(l.t->setzeRolle("movies", "A&role=x #%+ä"));
  auto letzte = l.regie.eintraege().back();
  EXPECT_EQ(paare(letzte["query"]), (std::vector<std::pair<std::string, std::string>>{
                                        {"name", "A&role=x #%+ä"}, {"role", "movies"}}));
  EXPECT_EQ(letzte["koerper"], "");

  l.regie.werte["regeln"] = model::Json::array({regel("POST", "/api/settings/folder", 400, "kaputt")});
  l.regie.schreibe();
  // A refusal with an unknown body gives the same text as a service that is gone, which the next
  // lines check by stopping it.
  EXPECT_EQ(l.t.fuehre(l.t->setzeRolle("series", "Filme")), "Der Dienst antwortet nicht.");
  l.dienst.reset();
  EXPECT_EQ(l.t.fuehre(l.t->setzeRolle("series", "Filme")), "Der Dienst antwortet nicht.");
}

TEST(Aenderungen, SchluesselHinterlegen) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("schluessel");
  EXPECT_EQ(l.t.fuehre(l.t->hinterlege("eyJ-ein-langer-Lesezugriffs-Token", "/api/settings/tmdb")),
            std::nullopt);
  // Only the first flag is set after the key for tmdb, and the model already shows it without
  // another check by the test.
  EXPECT_EQ(l.t->zugaenge().get(), (Zugaenge{true, false, false}));

  struct Fall {
    int status;
    std::string koerper;
    std::optional<std::string> text;
  };
  // Status 200 is success whatever the body says. Otherwise the body picks the text: white space
  // around it is ignored, but case is not, so "abgelehnt" with a line break is recognised while
  // "Abgelehnt" gets the general message.
  const Fall faelle[] = {
      {200, "irgendwas", std::nullopt},
      {400, "abgelehnt\n", "Der Anbieter kennt diesen Schlüssel nicht."},
      {400, "Abgelehnt", "Konnte nicht hinterlegt werden."},
      {400, " ungueltig ", "Das sieht nicht nach einem Schlüssel aus."},
      {422, "apiSchluessel",
       "Das ist der API-Schlüssel. Gebraucht wird der Lesezugriffs-Token — er steht bei TMDb auf derselben "
       "Seite "
       "darunter und ist deutlich länger."},
      {500, "", "Konnte nicht hinterlegt werden."},
  };
  // The body is the key byte for byte, whatever it holds.
  const std::string schluessel = "  Schlüssel mit Rand\r\n";
  for (const auto& f : faelle) {
    l.regie.werte["regeln"] = model::Json::array({regel("POST", "/api/settings/subdl", f.status, f.koerper)});
    l.regie.schreibe();
    EXPECT_EQ(l.t.fuehre(l.t->hinterlege(schluessel, "/api/settings/subdl")), f.text) << f.koerper;
    // Searches by path and keeps the last match, since the log also holds earlier keys and
    // requests to other paths.
    model::Json letzte;
    for (const auto& e : l.regie.eintraege())
      if (e["pfad"] == "/api/settings/subdl") letzte = e;
    EXPECT_EQ(letzte["koerper"], schluessel);
    EXPECT_FALSE(letzte["kopfzeilen"].contains("Content-Type"));
  }
  // A path that is not one of this service's stays unsent.
  const auto vorher = l.regie.eintraege().size();
  EXPECT_EQ(l.t.fuehre(l.t->hinterlege("geheim", "@andere.example/x")), "Konnte nicht hinterlegt werden.");
  EXPECT_EQ(l.regie.eintraege().size(), vorher);
}

TEST(Aenderungen, SchluesselLandetNirgendsSonst) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("schluessel-nirgends");
  // The process ID makes the key differ between runs, so the search below does not meet one left
  // by an earlier run.
  const std::string schluessel = "geheim-" + std::to_string(::getpid()) + "-7f3a9c";
  for (const char* weg : {"/api/settings/tmdb", "/api/settings/opensubtitles", "/api/settings/subdl"})
    EXPECT_EQ(l.t.fuehre(l.t->hinterlege(schluessel, weg)), std::nullopt);
  EXPECT_EQ(l.t->zugaenge().get(), (Zugaenge{true, true, true}));
  // Nothing below the home (which holds every XDG folder here) carries it; the service's request log lies
  // outside on purpose.
  std::string ausgabe;
  // grep returns 1 for no match and 2 for an error, so comparing with 1 also fails if the folder
  // could not be searched.
  EXPECT_EQ(test::laufe({"grep", "-rF", schluessel, l.heim.heim.string()}, &ausgabe), 1) << ausgabe;
  // The counterpart: the same search must find the key in the request log. Otherwise the empty
  // result above could simply mean that the key was never sent.
  EXPECT_EQ(test::laufe({"grep", "-rlF", schluessel, l.regie.protokoll().string()}), 0);
}

TEST(Aenderungen, FremderLauscherBekommtNichtsUndWirdGenannt) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("fremder-lauscher");
  test::FremderDienst fremd;
  // Checks the setup first: the port counts as own for the foreign program's user and as foreign
  // for the user running the test.
  EXPECT_EQ(lauscher(test::FremderDienst::uid), Lauscher::eigener);
  EXPECT_EQ(lauscher(::geteuid()), Lauscher::fremder);
  Treiber t(test::vorgaben(heim, std::nullopt));
  const std::string text = "Port 7847 gehört einem anderen Benutzer";

  // Never shown as this user's service, with nothing of it in the lists.
  t.fuehre(t->pruefe());
  EXPECT_EQ(t->schritt().get(), Schritt::fehler(text));
  EXPECT_TRUE(t->ordner().get().empty());
  EXPECT_TRUE(t->fundorte().get().empty());
  EXPECT_TRUE(t->freigaben().get().empty());
  EXPECT_EQ(t->zugaenge().get(), Zugaenge{});

  const std::string schluessel = "geheim-fremd-1b2c";
  const std::string ordner = "Geheimer Ordner 7d1e";
  // Role and key changes return the message as their result, while adding and removing a folder
  // leave it in meldung(), which is why the two pairs are checked differently.
  EXPECT_EQ(t.fuehre(t->setzeRolle("series", ordner)), text);
  EXPECT_EQ(t.fuehre(t->hinterlege(schluessel, "/api/settings/tmdb")), text);
  t.fuehre(t->nimmAuf("/media/" + ordner));
  EXPECT_EQ(t->meldung().get(), text);
  t.fuehre(t->entferne(ordner));
  EXPECT_EQ(t->meldung().get(), text);
  // No wait for a service that is not this user's.
  EXPECT_EQ(t.uhr.sekundenSeitStart(), 0.0);
  EXPECT_EQ(t->schritt().get(), Schritt::fehler(text));

  // The other user's program received no request at all.
  const auto protokoll = fremd.protokoll();
  EXPECT_EQ(protokoll.find("\"methode\""), std::string::npos) << protokoll;
  EXPECT_EQ(protokoll.find(schluessel), std::string::npos);
  EXPECT_EQ(protokoll.find("Geheimer"), std::string::npos);
}

TEST(Aenderungen, LauscherNachDenTcpTabellen) {
  const auto ordner = test::frischerOrdner("lauscher");
  const std::string kopf =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
  // One line in the layout of /proc/net/tcp. 1EA7 is 7847 in hexadecimal, state 0A is a listening
  // socket and 01 an established connection. IPv4 addresses appear with their bytes reversed, so
  // 0100007F is 127.0.0.1.
  auto zeile = [](const std::string& adresse, const char* zustand, int uid) {
    return "   0: " + adresse + ":1EA7 00000000:0000 " + zustand +
           " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
           "        0 4711 1 0000000000000000 100 0 0 10 0\n";
  };
  struct Fall {
    const char* name;
    std::string tcp, tcp6;
    Lauscher lauscher;
  };
  const Fall faelle[] = {
      {"niemand", "", "", Lauscher::keiner},
      {"eigener auf 127.0.0.1", zeile("0100007F", "0A", 1000), "", Lauscher::eigener},
      {"fremder auf 127.0.0.1", zeile("0100007F", "0A", 65534), "", Lauscher::fremder},
      {"eigener und fremder auf allen", zeile("0100007F", "0A", 1000) + zeile("00000000", "0A", 33), "",
       Lauscher::fremder},
      {"fremder auf 127.0.0.2 nimmt nichts an", zeile("0100007F", "0A", 1000) + zeile("0200007F", "0A", 33),
       "", Lauscher::eigener},
      {"nur eine Verbindung", zeile("0100007F", "01", 1000), "", Lauscher::keiner},
      {"fremder Doppelstapel", zeile("0100007F", "0A", 1000),
       zeile("00000000000000000000000000000000", "0A", 7), Lauscher::fremder},
      {"eigener Doppelstapel", "", zeile("00000000000000000000000000000000", "0A", 1000), Lauscher::eigener},
      {"fremder auf ::1", zeile("0100007F", "0A", 1000), zeile("00000000000000000000000001000000", "0A", 7),
       Lauscher::eigener},
  };
  for (const auto& f : faelle) {
    mavo::test::schreibeDatei(ordner / "tcp", kopf + f.tcp);
    mavo::test::schreibeDatei(ordner / "tcp6", kopf + f.tcp6);
    EXPECT_EQ(lauscher(1000, ordner / "tcp", ordner / "tcp6"), f.lauscher) << f.name;
  }
  // Unreadable tables name nobody, neither this user nor another: who listens is not known.
  EXPECT_EQ(lauscher(1000, ordner / "fehlt", ordner / "fehlt6"), Lauscher::unbekannt);
}

TEST(Aenderungen, OrdnerAufnehmenUndEntfernen) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("fundort");
  // Records the steps from here on, without the current one, so the sizes below count changes
  // only.
  test::Mitschrift<Schritt> schritte(l.t->schritt());
  const std::string pfad = "/run/media/u/A&role=x #%+ä";
  l.t.fuehre(l.t->nimmAuf(pfad));
  EXPECT_EQ(l.t->meldung().get(), std::nullopt);
  ASSERT_EQ(l.t->fundorte().get().size(), 1u);
  EXPECT_EQ(l.t->fundorte().get()[0].pfad, pfad);
  // The name is the last part of the path, with its special characters intact; removal further
  // down goes by this name, not by the path.
  EXPECT_EQ(l.t->fundorte().get()[0].name, "A&role=x #%+ä");
  ASSERT_EQ(schritte.werte.size(), 2u);
  EXPECT_EQ(schritte.werte[0], Schritt::richteEin("Filme werden eingelesen …"));
  EXPECT_EQ(schritte.werte[1].fall(), Schritt::Fall::laeuft);

  l.t.fuehre(l.t->entferne("A&role=x #%+ä"));
  EXPECT_TRUE(l.t->fundorte().get().empty());
  EXPECT_EQ(schritte.werte[2], Schritt::richteEin("Wird entfernt …"));
  // Adding gave two steps, and removing adds its own waiting text and one more step after it.
  EXPECT_EQ(schritte.werte.size(), 4u);
}

TEST(Aenderungen, AbgelehnteOrdnerAenderungen) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("fundort-abgelehnt");
  test::Mitschrift<Schritt> schritte(l.t->schritt());
  l.t.fuehre(l.t->nimmAuf("relativ/pfad"));
  EXPECT_EQ(l.t->meldung().get(), "Der Ordner ist nicht lesbar.");

  // The body is only white space, so there is no reason to show and the general text appears.
  l.regie.werte["regeln"] = model::Json::array({regel("POST", "/api/fundort", 409, " \n")});
  l.regie.schreibe();
  l.t.fuehre(l.t->nimmAuf("/media/x"));
  EXPECT_EQ(l.t->meldung().get(), "Der Ordner liess sich nicht hinzufügen.");

  l.t.fuehre(l.t->entferne("gibt es nicht"));
  EXPECT_EQ(l.t->meldung().get(), "Der Fundort liess sich nicht entfernen.");
  // None of these waited for the service.
  EXPECT_TRUE(schritte.werte.empty());
  EXPECT_EQ(l.t.uhr.sekundenSeitStart(), 0.0);

  l.dienst.reset();
  l.t.fuehre(l.t->nimmAuf("/media/x"));
  // With the service stopped the folder change fails at once and reports that instead of a
  // refusal.
  EXPECT_EQ(l.t->meldung().get(), "Der Dienst antwortet nicht.");
}

TEST(Aenderungen, DienstKommtNachDerAenderungNichtWieder) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("fundort-still");
  // With -1 the service stays silent for good after the change, so the wait runs to its limit.
  l.regie.werte["stillNachAenderung"] = -1;
  l.regie.schreibe();
  // Setting up has already asked for the library, so only the difference from here on belongs to
  // the wait.
  const auto vorher = l.regie.anzahl("GET", "/api/library");
  l.t.fuehre(l.t->nimmAuf("/media/x"));
  // 150 asks during the wait, then the check's own; the check decides from what it finds.
  EXPECT_EQ(l.regie.anzahl("GET", "/api/library") - vorher, 151u);
  // Three seconds plus one for each of the 150 asks make 153, on the driver's clock and not in
  // real time.
  EXPECT_DOUBLE_EQ(l.t.uhr.sekundenSeitStart(), 3.0 + 150.0);
  EXPECT_EQ(l.t->schritt().get(), Schritt::nichtEingerichtet());
}

TEST(Aenderungen, ChecksWaehrendDesWartensLassenDenSchritt) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("fundort-pruefung");
  // Here the silence ends after a while, so the wait can finish well and end in a running service.
  l.regie.werte["stillNachAenderung"] = 5;
  l.regie.schreibe();
  test::Mitschrift<Schritt> schritte(l.t->schritt());
  // The task is only held here and finishes in the loop below, which leaves room to start checks
  // in between.
  auto warten = l.t->nimmAuf("/media/x");
  // A view checks again while the wait runs: the service is silent, yet the step stays the wait's.
  std::vector<plattform::Aufgabe<void>> pruefungen;
  ASSERT_TRUE(test::treibe(l.t.schlange, l.t.uhr, [&] {
    // Up to three checks start, and only while the waiting step is shown, so that they fall into
    // the wait itself.
    if (pruefungen.size() < 3 && l.t->schritt().get() == Schritt::richteEin("Filme werden eingelesen …"))
      pruefungen.push_back(l.t->pruefe());
    return warten.istFertig();
  }));
  // The checks run to their end before the steps are counted, so a late result from one of them
  // would show up as an extra step.
  for (auto& p : pruefungen) l.t.fuehre(std::move(p));
  ASSERT_EQ(schritte.werte.size(), 2u);
  EXPECT_EQ(schritte.werte[0], Schritt::richteEin("Filme werden eingelesen …"));
  EXPECT_EQ(schritte.werte[1].fall(), Schritt::Fall::laeuft);
}

}  // namespace
}  // namespace mavo::einrichtung
