// Answers of the local service far larger than their kind: every request of the setup model is refused at
// its cap while the body streams in and counts as no answer, and a run in which every answer is 100 MB stays
// far below the memory a parsed 100 MB answer costs. Each test runs in a process of its own (its own
// network), whose peak memory it reads at its end.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "MavoEinrichtung/Dienstanfragen.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::einrichtung {
namespace {

namespace fs = std::filesystem;
using test::Heim;
using test::Treiber;

constexpr std::int64_t hundertMegabyte = std::int64_t{100} << 20;
const std::string antwortetNicht = "Der Dienst antwortet nicht.";

model::Json flut(const std::string& methode, const std::string& pfad, bool mitLaenge,
                 std::optional<int> status = std::nullopt) {
  model::Json r = {
      {"methode", methode}, {"pfad", pfad}, {"flut", hundertMegabyte}, {"flutMitLaenge", mitLaenge}};
  if (status) r["status"] = *status;
  return r;
}

// This process's peak resident memory in KiB.
long spitzeKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string zeile; std::getline(status, zeile);)
    if (zeile.rfind("VmHWM:", 0) == 0) return std::stol(zeile.substr(6));
  return -1;
}

void pruefeSpitze() {
  const auto spitze = spitzeKiB();
  ::testing::Test::RecordProperty("spitzeKiB", std::to_string(spitze));
  std::printf("Spitze: %ld kB\n", spitze);
  // The sanitizers' shadow memory and quarantine make the figure meaningless.
  if (!mavo::test::mitSanitizer()) EXPECT_LT(spitze, 300L * 1024);
}

// The stand-in service on the port, steered by the test, and a model on it.
struct Laufend {
  Heim heim;
  test::Regie regie;
  std::optional<test::Dienst> dienst;
  Treiber t;

  explicit Laufend(const std::string& name)
      : heim(name), regie(heim.wurzel / "dienst"), t(test::vorgaben(heim, std::nullopt)) {
    heim.setzeProzess();
    dienst.emplace();
  }
  void regeln(model::Json liste) {
    regie.werte["regeln"] = std::move(liste);
    regie.schreibe();
  }
};

TEST(Antwortgrenzen, JedeAnfrageDesModellsAnIhrerGrenze) {
  MAVO_IM_EIGENEN_NETZ();
  Laufend l("antwortgrenzen");
  auto& t = l.t;
  const auto nichtEingerichtet = Schritt::nichtEingerichtet();

  for (const bool mitLaenge : {false, true}) {
    SCOPED_TRACE(mitLaenge ? "Länge angesagt" : "stückweise");

    // The probe: no answer, so no service here.
    l.regeln(model::Json::array({flut("GET", "/api/library", mitLaenge)}));
    t.fuehre(t->pruefe());
    EXPECT_EQ(t->schritt().get(), nichtEingerichtet);

    // The settings: lists and flags empty, the shares still read.
    l.regeln(model::Json::array({flut("GET", "/api/settings", mitLaenge)}));
    t.fuehre(t->pruefe());
    EXPECT_EQ(t->schritt().get().fall(), Schritt::Fall::laeuft);
    EXPECT_TRUE(t->ordner().get().empty());
    EXPECT_TRUE(t->fundorte().get().empty());
    EXPECT_EQ(t->zugaenge().get(), Zugaenge{});
    EXPECT_EQ(t->freigaben().get().size(), 2u);

    // The shares: empty, the settings still read.
    l.regeln(model::Json::array({flut("GET", "/api/freigaben", mitLaenge)}));
    t.fuehre(t->pruefe());
    EXPECT_EQ(t->ordner().get().size(), 2u);
    EXPECT_TRUE(t->freigaben().get().empty());

    // The changes: each a service that did not answer, whatever the status.
    struct Aenderung {
      model::Json regel;
      std::function<std::optional<std::string>()> tue;
      std::optional<std::string> text;
    };
    const std::vector<Aenderung> aenderungen = {
        {flut("POST", "/api/settings/folder", mitLaenge),
         [&] { return t.fuehre(t->setzeRolle("series", "Filme")); }, antwortetNicht},
        {flut("POST", "/api/settings/tmdb", mitLaenge),
         [&] { return t.fuehre(t->hinterlege("eyJ-Token", "/api/settings/tmdb")); }, antwortetNicht},
        {flut("POST", "/api/settings/subdl", mitLaenge, 400),
         [&] { return t.fuehre(t->hinterlege("schluessel", "/api/settings/subdl")); }, antwortetNicht},
        {flut("POST", "/api/fundort", mitLaenge),
         [&] {
           t.fuehre(t->nimmAuf("/media/Filme"));
           return t->meldung().get();
         },
         antwortetNicht},
        {flut("POST", "/api/fundort", mitLaenge, 409),
         [&] {
           t.fuehre(t->nimmAuf("/media/Filme"));
           return t->meldung().get();
         },
         antwortetNicht},
        {flut("DELETE", "/api/fundort", mitLaenge),
         [&] {
           t.fuehre(t->entferne("Filme"));
           return t->meldung().get();
         },
         "Der Fundort liess sich nicht entfernen."},
    };
    for (const auto& a : aenderungen) {
      SCOPED_TRACE(a.regel.dump());
      l.regeln(model::Json::array({a.regel}));
      const double vorher = t.uhr.sekundenSeitStart();
      EXPECT_EQ(a.tue(), a.text);
      // No wait for a restart that was never confirmed.
      EXPECT_EQ(t.uhr.sekundenSeitStart(), vorher);
    }
  }

  // The cap to the byte: an overview padded with blanks to exactly the cap is an answer, one byte more is
  // none.
  for (const std::size_t groesse : {dienstAntwortGrenze, dienstAntwortGrenze + 1}) {
    SCOPED_TRACE(groesse);
    std::string koerper = R"({"itemCount":7,"volumes":["Testplatte"]})";
    koerper.append(groesse - koerper.size(), ' ');
    l.regeln(model::Json::array(
        {model::Json{{"methode", "GET"}, {"pfad", "/api/library"}, {"status", 200}, {"koerper", koerper}}}));
    t.fuehre(t->pruefe());
    if (groesse == dienstAntwortGrenze) {
      ASSERT_EQ(t->schritt().get().fall(), Schritt::Fall::laeuft);
      EXPECT_EQ(t->schritt().get().bestand()->titel, 7);
    } else {
      EXPECT_EQ(t->schritt().get(), nichtEingerichtet);
    }
  }
  pruefeSpitze();
}

// The setup's wait for the service: 120 asks, each answered with 100 MB and each refused, then the text of
// a service that never answered.
TEST(Antwortgrenzen, EinrichtenFragtHundertzwanzigMal) {
  MAVO_IM_EIGENEN_NETZ();
  Heim heim("antwortgrenzen-einrichten");
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  heim.setzeProzess();
  const auto paket = test::machePaket(heim.wurzel / "paket", test::standinBytes());
  regie.werte["regeln"] = model::Json::array({flut("GET", "/api/library", false)});
  regie.schreibe();
  Treiber t(test::vorgaben(heim, paket));
  t.fuehre(t->richteEin(Kandidat{"Testplatte", "/run/media/anna/Testplatte", std::nullopt, true}));
  EXPECT_EQ(t->schritt().get(),
            Schritt::fehler("Der Dienst meldet sich nicht. Fragt das System gerade nach dem "
                            "Zugriff auf Wechselmedien? Dann bitte erlauben — er kommt "
                            "danach von selbst."));
  EXPECT_EQ(regie.anzahl("GET", "/api/library"), 120u);
  pruefeSpitze();
}

}  // namespace
}  // namespace mavo::einrichtung
