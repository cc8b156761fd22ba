// The connect sequence against the stand-in library service: what is shown when, which pages are requested
// in which order, how short pages, duplicates and failures end, and what an overtaken attempt leaves alone.
#include <gtest/gtest.h>

#include <functional>

#include "AppModelHilfen.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::Dienstvorgaben;
using test::Meldungen;
using test::regel;
using test::Umfeld;
using namespace std::chrono_literals;
using Status = AppModel::Status;

Dienstvorgaben vorgaben(std::int64_t anzahl) {
  Dienstvorgaben v;
  v.anzahl = anzahl;
  return v;
}

// An overview of the stand-in's library that announces `anzahl` items.
mavo::test::Skriptregel uebersichtMit(const Bibliotheksdienst& d, std::int64_t anzahl) {
  auto r = regel("/api/library");
  r.status = 200;
  r.koerper = model::alsText(
      api::LibraryOverview{d.libraryID(), "Mediathek", {"Filme"}, true, anzahl, "r1"}.alsJson());
  return r;
}

std::vector<std::int64_t> bis(std::int64_t ende, std::int64_t schritt = 1000) {
  std::vector<std::int64_t> aus;
  for (std::int64_t o = 0; o < ende; o += schritt) aus.push_back(o);
  return aus;
}

TEST(Verbinden, OhneKopieErstErsteSeiteDannAlleInDienstfolge) {
  Umfeld u("verbinden-ablauf");
  Bibliotheksdienst dienst(vorgaben(4500));
  auto spaet = regel("/api/items", "offset=1000");
  spaet.verzoegerung = 300ms;
  dienst.skripte(spaet);
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  Meldungen meldungen(m);

  auto a = m.select(dienst.libraryID());
  u.warte(a);

  EXPECT_EQ(
      meldungen.nur({"status", "items"}),
      (std::vector<std::string>{"status connecting Mediathek", "items 1000", "items 4500", "status ready"}));
  EXPECT_EQ(*m.items.get(), dienst.items());
  EXPECT_EQ(m.selected.get(), dienst.libraryID());
  EXPECT_EQ(m.artworkBase.get(), dienst.basis());
  ASSERT_TRUE(m.overview.get());
  EXPECT_EQ(m.overview.get()->itemCount, 4500);
  EXPECT_FALSE(m.genres.get().empty());

  auto log = dienst.anfragen();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0]["pfad"], "/api/hello");
  EXPECT_EQ(log[1]["pfad"], "/api/library");
  // The first page alone, then the announced ones; the last has no next offset, so nothing follows.
  auto offsets = test::seitenOffsets(dienst);
  ASSERT_EQ(offsets.size(), 5u);
  EXPECT_EQ(offsets[0], 0);
  std::sort(offsets.begin() + 1, offsets.end());
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 1000, 2000, 3000, 4000}));
  for (const auto* pfad :
       {"/api/continue", "/api/facts", "/api/genres", "/api/boxsets", "/api/progress", "/api/progress-dates"})
    EXPECT_EQ(test::anfragenAn(dienst, pfad), 1u) << pfad;

  // The copy is written in the background; ending the model waits for it.
  u.entferneModelle();
  const auto datei = u.merkdatei(dienst.libraryID());
  EXPECT_EQ(test::jq("[(keys|length), .fassung, (.items|length), .libraryID]", datei),
            "[12,1,4500,\"" + dienst.libraryID().description() + "\"]");
}

TEST(Verbinden, KurzeSeitenLassenKeineLuecke) {
  Umfeld u("verbinden-kurz");
  auto v = vorgaben(4500);
  v.seitengrenze = 500;
  Bibliotheksdienst dienst(v);
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  auto a = m.select(dienst.libraryID());
  u.warte(a);
  EXPECT_EQ(m.status.get(), Status::ready());
  // Every id once, in the service's order.
  EXPECT_EQ(*m.items.get(), dienst.items());
  auto offsets = test::seitenOffsets(dienst);
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, bis(4500, 500));
}

TEST(Verbinden, HoechstensVierSeitenZugleichUndAufsteigend) {
  Umfeld u("verbinden-vier");
  Bibliotheksdienst dienst(vorgaben(10'000));
  // Every page but the first waits until the service stops.
  for (std::int64_t o = 1000; o < 10'000; o += 1000) {
    auto r = regel("/api/items", "offset=" + std::to_string(o));
    r.haengen = true;
    dienst.skripte(r);
  }
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  auto a = m.select(dienst.libraryID());
  ASSERT_TRUE(u.pruefeBis([&] { return test::seitenOffsets(dienst).size() == 5; }));
  // However long it waits, no fifth page goes out while four hang; the four are the lowest offsets.
  u.schlange().laufeFuer(300ms);
  auto offsets = test::seitenOffsets(dienst);
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 1000, 2000, 3000, 4000}));
  EXPECT_EQ(m.items.get()->size(), 1000u);
  u.entferneModelle();
}

TEST(Verbinden, AngekuendigteAnzahlBestimmtDiePlanung) {
  struct Fall {
    std::int64_t angekuendigt;
    bool nacheinander;  // every page after the previous one
  };
  for (const auto& f : {Fall{0, true}, Fall{20'000'000, true}, Fall{2000, false}, Fall{9'000'000, false}}) {
    SCOPED_TRACE(f.angekuendigt);
    Umfeld u("verbinden-anzahl");
    Bibliotheksdienst dienst(vorgaben(4500));
    dienst.skripte(uebersichtMit(dienst, f.angekuendigt));
    auto& m = u.neuesModell();
    m.libraries.set({test::eintragFuer(dienst)});
    auto a = m.select(dienst.libraryID());
    u.warte(a);
    EXPECT_EQ(m.status.get(), Status::ready());
    EXPECT_EQ(*m.items.get(), dienst.items());
    const auto offsets = test::seitenOffsets(dienst);
    if (f.nacheinander) {
      EXPECT_EQ(offsets, bis(4500));
    } else {
      // Four in flight at most; after the page without a next offset (4000) nothing new is asked for, so
      // at most three pages beyond it were already on their way.
      EXPECT_LE(offsets.size(), 8u);
      for (std::int64_t o : bis(4500)) EXPECT_EQ(std::count(offsets.begin(), offsets.end(), o), 1) << o;
    }
  }
}

TEST(Verbinden, DoppeltesItemBleibtAnErsterStelle) {
  Umfeld u("verbinden-doppelt");
  Bibliotheksdienst dienst(vorgaben(4500));
  const auto alle = dienst.items();
  // The page at 2000 begins with the last item of the page before (the library changed in between).
  std::vector<model::MediaItem> seite(alle.begin() + 1999, alle.begin() + 3000);
  auto r = regel("/api/items", "offset=2000");
  r.status = 200;
  r.koerper = model::alsJsonText(api::ItemPage{seite, 3000}, {model::Datumsform::iso8601});
  dienst.skripte(r);
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  auto a = m.select(dienst.libraryID());
  u.warte(a);
  EXPECT_EQ(*m.items.get(), alle);
}

TEST(Verbinden, UnbekannteKennungAendertNichts) {
  Umfeld u("verbinden-unbekannt");
  Bibliotheksdienst dienst(vorgaben(20));
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  Meldungen meldungen(m);
  auto a = m.select(dienst.libraryID());
  auto fremd = m.select(model::LibraryID());
  EXPECT_TRUE(fremd.istFertig());
  u.warte(a);
  // The running attempt stayed the current one.
  EXPECT_EQ(m.status.get(), Status::ready());
  EXPECT_EQ(m.selected.get(), dienst.libraryID());
  EXPECT_EQ(meldungen.anzahl("selected"), 1);
}

TEST(Verbinden, NichtsHoertZuGescheitertUndGezeigtesBleibt) {
  Umfeld u("verbinden-weg");
  auto dienst = std::make_unique<Bibliotheksdienst>(vorgaben(1500));
  const auto id = dienst->libraryID();
  const auto items = dienst->items();
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(*dienst)});
  auto a = m.select(id);
  u.warte(a);
  ASSERT_EQ(m.status.get(), Status::ready());
  dienst.reset();

  Meldungen meldungen(m);
  auto b = m.select(id);
  u.warte(b);
  EXPECT_EQ(m.status.get(), Status::failed("Die Bibliothek ist gerade nicht erreichbar."));
  EXPECT_EQ(*m.items.get(), items);
  EXPECT_TRUE(m.overview.get());
  // Reloading the ready library never showed anything but ready before it failed.
  EXPECT_EQ(meldungen.nur({"status"}),
            (std::vector<std::string>{"status failed Die Bibliothek ist gerade nicht erreichbar."}));
}

// Each of the six side loads failing: on a reload the field keeps the library's value, the copy keeps it
// too, and the failure is logged; on the first connect, with nothing of this library shown, the field shows
// the empty value. The status is ready either way.
TEST(Verbinden, GescheiterteNebenlastBehaeltDenGezeigtenWert) {
  struct Fall {
    const char* pfad;
    const char* schluessel;  // in the cached copy
    std::function<std::string(const AppModel&)> feld;
  };
  const auto text = [](const auto& wert) { return model::alsJsonText(wert); };
  const std::vector<Fall> faelle{
      {"api/continue", "continueWatching", [=](const AppModel& m) { return text(*m.continueWatching.get()); }},
      {"api/facts", "storedFacts", [=](const AppModel& m) { return text(*m.storedFacts.get()); }},
      {"api/genres", "genres", [=](const AppModel& m) { return text(m.genres.get()); }},
      {"api/boxsets", "boxSets", [=](const AppModel& m) { return text(m.boxSets.get()); }},
      {"api/progress", "watchFractions", [=](const AppModel& m) { return text(*m.watchFractions.get()); }},
      {"api/progress-dates", "watchDates", [=](const AppModel& m) { return text(*m.watchDates.get()); }},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.pfad);
    Umfeld u("verbinden-nebenlast");
    Bibliotheksdienst dienst(vorgaben(200));
    auto& m = u.neuesModell();
    m.libraries.set({test::eintragFuer(dienst)});
    u.warte(m.select(dienst.libraryID()));
    u.warte(m.report(dienst.items()[0], 300, 1000));
    u.warte(m.reload());
    ASSERT_EQ(m.status.get(), Status::ready());
    const auto vorher = f.feld(m);
    ASSERT_NE(vorher, "[]");
    ASSERT_NE(vorher, "{}");
    // The copy written after the reload, not the one from the connect before the report.
    ASSERT_TRUE(u.pruefeBis([&] {
      if (!std::filesystem::exists(u.merkdatei(dienst.libraryID()))) return false;
      const auto gemerkt = test::jq(std::string(".") + f.schluessel, u.merkdatei(dienst.libraryID()));
      return gemerkt != "[]" && gemerkt != "{}" && gemerkt != "null";
    }));
    const auto gemerktVorher = test::jq(std::string(".") + f.schluessel, u.merkdatei(dienst.libraryID()));

    auto r = regel(std::string("/") + f.pfad);
    r.status = 500;
    dienst.skripte(r);
    u.warte(m.reload());
    EXPECT_EQ(m.status.get(), Status::ready());
    EXPECT_EQ(f.feld(m), vorher);
    EXPECT_EQ(u.protokoll, (std::vector<std::string>{std::string(f.pfad) + ": Unerwartete Antwort (500)."}));
    u.entferneModelle();
    EXPECT_EQ(test::jq(std::string(".") + f.schluessel, u.merkdatei(dienst.libraryID())), gemerktVorher);

    // A first connect without a copy: nothing of this library to keep.
    std::filesystem::remove(u.merkdatei(dienst.libraryID()));
    u.protokoll.clear();
    auto& zweites = u.neuesModell();
    zweites.libraries.set({test::eintragFuer(dienst)});
    u.warte(zweites.select(dienst.libraryID()));
    EXPECT_EQ(zweites.status.get(), Status::ready());
    EXPECT_TRUE(f.feld(zweites) == "[]" || f.feld(zweites) == "{}" ||
                f.feld(zweites) == R"({"series":{},"movies":{}})")
        << f.feld(zweites);
    EXPECT_EQ(u.protokoll.size(), 1u);
  }
}

TEST(Verbinden, GescheiterteSeiteLaesstErsteSeiteStehen) {
  Umfeld u("verbinden-seite");
  Bibliotheksdienst dienst(vorgaben(4500));
  auto r = regel("/api/items", "offset=2000");
  r.status = 500;
  dienst.skripte(r);
  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(dienst)});
  auto a = m.select(dienst.libraryID());
  u.warte(a);
  EXPECT_EQ(m.status.get(), Status::failed("Unerwartete Antwort (500)."));
  const auto alle = dienst.items();
  EXPECT_EQ(*m.items.get(), std::vector<model::MediaItem>(alle.begin(), alle.begin() + 1000));
  // A failed attempt writes no copy.
  u.entferneModelle();
  EXPECT_FALSE(std::filesystem::exists(u.merkdatei(dienst.libraryID())));
}

TEST(Verbinden, UeberholterVersuchSchreibtNichtsUndNeueAdressenBleiben) {
  Umfeld u("verbinden-ueberholt");
  Bibliotheksdienst erster(vorgaben(4500));
  for (std::int64_t o = 1000; o < 4500; o += 1000) {
    auto r = regel("/api/items", "offset=" + std::to_string(o));
    r.verzoegerung = 400ms;
    erster.skripte(r);
  }
  auto zweiterVorgaben = vorgaben(20);
  zweiterVorgaben.libraryID = *model::LibraryID::ausText("11111111-2222-4333-8444-555555555555");
  Bibliotheksdienst zweiter(zweiterVorgaben);
  auto langsam = regel("/api/library");
  langsam.verzoegerung = 200ms;
  zweiter.skripte(langsam);

  auto& m = u.neuesModell();
  m.libraries.set({test::eintragFuer(erster), test::eintragFuer(zweiter, "Keller")});
  auto a = m.select(erster.libraryID());
  ASSERT_TRUE(u.laufeBis([&] { return m.items.get()->size() == 1000; }));
  auto b = m.select(zweiter.libraryID());

  // Meanwhile a manual address is added to the second library's entry, and the entry is renamed.
  ASSERT_TRUE(u.pruefeBis([&] { return test::anfragenAn(zweiter, "/api/library") == 1; }));
  const model::ServerAddress handverlesen{"127.0.0.1", 9, model::ServerAddress::Origin::manual, std::nullopt,
                                          std::nullopt};
  auto liste = m.libraries.get();
  liste[1].addresses.push_back(handverlesen);
  liste[1].displayName = "Keller unten";
  m.libraries.set(liste);

  u.warte(b);
  ASSERT_EQ(m.status.get(), Status::ready());
  Meldungen danach(m);
  u.warte(a);
  // The first attempt's pages all went out and came back; nothing of it shows.
  auto offsets = test::seitenOffsets(erster);
  std::sort(offsets.begin(), offsets.end());
  EXPECT_EQ(offsets, (std::vector<std::int64_t>{0, 1000, 2000, 3000, 4000}));
  EXPECT_TRUE(danach.folge.empty()) << danach.folge.front();
  EXPECT_EQ(m.selected.get(), zweiter.libraryID());
  EXPECT_EQ(*m.items.get(), zweiter.items());
  EXPECT_EQ(m.overview.get()->libraryID, zweiter.libraryID());

  const auto& eintrag = m.libraries.get()[1];
  EXPECT_EQ(eintrag.displayName, "Keller unten");
  ASSERT_EQ(eintrag.addresses.size(), 2u);
  EXPECT_TRUE(eintrag.addresses[0].lastSucceededAt);
  EXPECT_EQ(eintrag.addresses[1], handverlesen);
  EXPECT_TRUE(eintrag.lastSeenAt);

  u.entferneModelle();
  EXPECT_FALSE(std::filesystem::exists(u.merkdatei(erster.libraryID())));
  EXPECT_TRUE(std::filesystem::exists(u.merkdatei(zweiter.libraryID())));
  const std::string liste2 = R"(.["de.tarnbek.mavo.knownLibraries"].daten | @base64d | fromjson)";
  EXPECT_EQ(test::jq(liste2 + " | .[1] | [.displayName, (.addresses|length), .addresses[1].port]",
                     u.defaultsDatei()),
            R"(["Keller unten",2,9])");
}

}  // namespace
}  // namespace mavo::client
