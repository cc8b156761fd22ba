// Answers far larger than their kind: every request of the client is refused at its cap while the body
// streams in, with a German status, and a run in which every answer is 100 MB stays far below the memory a
// parsed 100 MB answer costs. The table runs in a child of its own, whose peak memory is measured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppModelHilfen.hpp"
#include "MavoAPI/LibraryClient.hpp"
#include "MavoPlattform/Http.hpp"
#include "Suchattrappe.hpp"
#include "support/Hilfen.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::Skriptregel;
using test::Meldungen;
using test::Umfeld;
using Status = AppModel::Status;

constexpr const char* innenVariable = "MAVO_TEST_ANTWORTGRENZEN";
constexpr std::int64_t hundertMegabyte = std::int64_t{100} << 20;
const std::string zuGross = "Die Antwort ist zu groß.";

Skriptregel flut(std::string pfad, bool mitLaenge, std::int64_t groesse = hundertMegabyte) {
  Skriptregel r;
  r.pfad = std::move(pfad);
  r.flut = groesse;
  r.flutMitLaenge = mitLaenge;
  return r;
}

std::string text(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (...) {
    return AppModel::describe(std::current_exception());
  }
  return "kein Fehler";
}

// The stand-in's own hello, padded with blanks (still the same JSON) to `groesse` bytes.
std::string halloMitPolster(const Bibliotheksdienst& dienst, std::size_t groesse) {
  plattform::HttpAnfrage a;
  a.url = dienst.basis() + "/api/hello";
  // No idle connection left for the stand-in to wait on when it stops.
  a.eigeneVerbindung = true;
  auto koerper = plattform::HttpClient::geteilt().sende(a).koerper;
  if (koerper.size() < groesse) koerper.append(groesse - koerper.size(), ' ');
  return koerper;
}

AppModel& modell(Umfeld& u) {
  u.entferneModelle();
  auto a = u.anschluesse();
  a.suche = std::make_shared<test::Suchattrappe>();
  u.protokoll.clear();
  return u.neuesModell();
}

// ---- The table, run as the child of the test below ------------------------------------------------------

TEST(AntwortgrenzenInnen, JedeAnfrageAnIhrerGrenze) {
  if (!std::getenv(innenVariable)) GTEST_SKIP() << "läuft nur als Kind von Antwortgrenzen.*";
  Umfeld u("antwortgrenzen-innen");
  Bibliotheksdienst dienst;
  const auto port = std::to_string(dienst.port());

  // What the model shows when one kind of answer, or several, come as 100 MB.
  struct Zeile {
    std::string was;
    std::vector<std::string> pfade;
    bool verbinden;  // select the stand-in; else add it by address
    std::string status;
  };
  const std::vector<Zeile> zeilen = {
      {"Adresse fragen",
       {"/api/hello"},
       false,
       "failed Unter 127.0.0.1:" + port + " antwortet keine Bibliothek."},
      {"Adressen prüfen", {"/api/hello"}, true, "failed Die Bibliothek ist gerade nicht erreichbar."},
      {"Übersicht", {"/api/library"}, true, "failed " + zuGross},
      {"erste Seite", {"/api/items"}, true, "failed " + zuGross},
      {"alles außer Hallo und Übersicht",
       {"/api/items", "/api/continue", "/api/facts", "/api/genres", "/api/boxsets", "/api/progress",
        "/api/progress-dates"},
       true,
       "failed " + zuGross},
      {"die sechs Nebenladungen",
       {"/api/continue", "/api/facts", "/api/genres", "/api/boxsets", "/api/progress", "/api/progress-dates"},
       true,
       "ready"},
  };
  for (const bool mitLaenge : {false, true}) {
    for (const auto& z : zeilen) {
      SCOPED_TRACE(z.was + (mitLaenge ? ", Länge angesagt" : ", stückweise"));
      dienst.vergissSkripte();
      for (const auto& p : z.pfade) dienst.skripte(flut(p, mitLaenge));
      auto& m = modell(u);
      if (z.verbinden) {
        m.libraries.set({test::eintragFuer(dienst)});
        u.warte(m.select(dienst.libraryID()));
      } else {
        u.warte(m.addManualAddress("127.0.0.1", dienst.port()));
      }
      EXPECT_EQ(Meldungen::text(m.status.get()), z.status);
      if (z.status == "ready") {
        // Each refused side load is logged with its path and leaves its field empty.
        for (const auto* pfad :
             {"api/continue", "api/facts", "api/genres", "api/boxsets", "api/progress", "api/progress-dates"})
          EXPECT_TRUE(u.protokolliert(std::string(pfad) + ": " + zuGross)) << pfad;
        EXPECT_TRUE(m.genres.get().empty());
        EXPECT_TRUE(m.continueWatching.get()->empty());
        EXPECT_EQ(m.items.get()->size(), dienst.items().size());
      }
    }
  }

  // Every request of the library client, each answered with 100 MB.
  dienst.vergissSkripte();
  api::LibraryClient c(std::make_shared<transport::LibraryConnection>(
      test::eintragFuer(dienst), transport::TransportConfiguration{}, std::nullopt));
  c.connection()->resolve();
  const auto id = dienst.items().at(0).id;
  const model::BoxSet kasten{model::BoxSet::Kind::collection, "K", 1};
  model::PlaybackProgress stand;
  stand.mediaID = id;
  stand.position = 10;
  stand.duration = 100;
  stand.deviceName = "rechner";
  const std::vector<std::pair<std::string, std::function<void()>>> anfragen{
      {"overview", [&] { c.overview(); }},
      {"items", [&] { c.items(0, 1000); }},
      {"item", [&] { c.item(id); }},
      {"reportProgress", [&] { c.reportProgress(stand); }},
      {"seriesDetails", [&] { c.seriesDetails("k"); }},
      {"movieDetails", [&] { c.movieDetails(id); }},
      {"seriesCandidates", [&] { c.seriesCandidates("q"); }},
      {"movieCandidates", [&] { c.movieCandidates("q"); }},
      {"applySeriesMatch", [&] { c.applySeriesMatch("k", "1"); }},
      {"applyMovieMatch", [&] { c.applyMovieMatch(id, "1"); }},
      {"subtitles", [&] { c.subtitles(id); }},
      {"storedFacts", [&] { c.storedFacts(); }},
      {"hideItem", [&] { c.hideItem(id); }},
      {"deleteItem", [&] { c.deleteItem(id); }},
      {"hideItems", [&] { c.hideItems({id}); }},
      {"deleteItems", [&] { c.deleteItems({id}); }},
      {"genres", [&] { c.genres(); }},
      {"genreMembers", [&] { c.genreMembers("g"); }},
      {"boxSets", [&] { c.boxSets(); }},
      {"boxSetMembers", [&] { c.boxSetMembers(kasten); }},
      {"intro", [&] { c.intro(id); }},
      {"settings", [&] { c.settings(); }},
      {"setFolderRole", [&] { c.setFolderRole("movies", "Filme"); }},
      {"setMetadataLanguage", [&] { c.setMetadataLanguage("de"); }},
      {"storeTMDbToken", [&] { c.storeTMDbToken("t"); }},
      {"storeOpenSubtitlesKey", [&] { c.storeOpenSubtitlesKey("k"); }},
      {"storeSubDLKey", [&] { c.storeSubDLKey("k"); }},
      {"setTMDbTravelCopy", [&] { c.setTMDbTravelCopy(true); }},
      {"invite", [&] { c.invite("h", 1); }},
      {"invitationStatus", [&] { c.invitationStatus("h", 1, "c"); }},
      {"freigaben", [&] { c.freigaben(); }},
      {"fundortAufnehmen", [&] { c.fundortAufnehmen("/Filme"); }},
      {"fundortEntfernen", [&] { c.fundortEntfernen("Filme"); }},
      {"netzUntertitel", [&] { c.netzUntertitel(id, {"de"}); }},
      {"ladeNetzUntertitel", [&] { c.ladeNetzUntertitel(id, "k", std::nullopt, std::nullopt); }},
      {"continueWatching", [&] { c.continueWatching(); }},
      {"progress", [&] { c.progress(id); }},
      {"forgetProgress", [&] { c.forgetProgress(id); }},
      {"watchFractions", [&] { c.watchFractions(); }},
      {"watchDates", [&] { c.watchDates(); }},
      {"setWatched", [&] { c.setWatched(true, {id}); }},
      {"clearContinueWatching", [&] { c.clearContinueWatching(); }},
  };
  for (const bool mitLaenge : {false, true}) {
    dienst.vergissSkripte();
    dienst.skripte(flut("/api/*", mitLaenge));
    dienst.leereProtokoll();
    for (const auto& [name, aufruf] : anfragen)
      EXPECT_EQ(text(aufruf), zuGross) << name << (mitLaenge ? ", Länge angesagt" : ", stückweise");
    // Refused by size, none is sent twice.
    EXPECT_EQ(dienst.anfragen().size(), anfragen.size());
  }
}

// ---- The outer test: the child's peak memory -------------------------------------------------------------

TEST(Antwortgrenzen, HundertMegabyteJeAnfrageUnterDreihundertMegabyte) {
  const auto selbst = std::filesystem::read_symlink("/proc/self/exe").string();
  const auto lauf =
      mavo::test::fuehreAusGemessen({"env", std::string(innenVariable) + "=1", selbst,
                                     "--gtest_filter=AntwortgrenzenInnen.*", "--gtest_color=no"});
  ASSERT_EQ(lauf.code, 0) << lauf.ausgabe << lauf.fehler;
  ASSERT_NE(lauf.ausgabe.find("[  PASSED  ] 1 test"), std::string::npos) << lauf.ausgabe;
  ASSERT_EQ(lauf.ausgabe.find("SKIPPED"), std::string::npos) << lauf.ausgabe;
  RecordProperty("spitzeKiB", std::to_string(lauf.spitzeKiB));
  std::printf("Spitze des Kindes: %ld kB\n", lauf.spitzeKiB);
  // The sanitizers' shadow memory and quarantine make the figure meaningless.
  if (!mavo::test::mitSanitizer()) EXPECT_LT(lauf.spitzeKiB, 300L * 1024) << lauf.ausgabe;
}

// The hello of a manual address is read up to its cap and not a byte more: padded to exactly the cap it is
// an answer, one byte longer it is none.
TEST(Antwortgrenzen, HalloAufsByte) {
  Umfeld u("antwortgrenzen-hallo");
  Bibliotheksdienst dienst;
  const auto grenze = transport::LibraryConnection::halloGrenze;
  // The longer first: the library that answers is remembered.
  for (const std::size_t groesse : {grenze + 1, grenze}) {
    SCOPED_TRACE(groesse);
    dienst.vergissSkripte();
    Skriptregel r;
    r.pfad = "/api/hello";
    r.status = 200;
    r.koerper = halloMitPolster(dienst, groesse);
    ASSERT_EQ(r.koerper.size(), groesse);
    dienst.skripte(r);
    auto& m = modell(u);
    u.warte(m.addManualAddress("127.0.0.1", dienst.port()));
    if (groesse == grenze) {
      EXPECT_EQ(m.status.get(), Status::ready()) << Meldungen::text(m.status.get());
      EXPECT_EQ(m.selected.get(), dienst.libraryID());
    } else {
      EXPECT_EQ(Meldungen::text(m.status.get()),
                "failed Unter 127.0.0.1:" + std::to_string(dienst.port()) + " antwortet keine Bibliothek.");
      EXPECT_TRUE(m.libraries.get().empty());
    }
  }
}

}  // namespace
}  // namespace mavo::client
