// Library discovery against a stand-in for the browser: when starting the browse selects a library, what an
// announced library changes, access reports, and restarting the browse.
#include <gtest/gtest.h>

#include "AppModelHilfen.hpp"
#include "Suchattrappe.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using test::Meldungen;
using test::Suchattrappe;
using test::Umfeld;
using namespace std::chrono_literals;
using Status = AppModel::Status;

// The model over the stand-in browser; ends before the loop and pool of its surroundings.
struct Aufbau {
  explicit Aufbau(const std::string& name) : u(name) {
    auto a = u.anschluesse();
    a.suche = suche;
    modell = std::make_unique<AppModel>(a);
  }
  AppModel& m() { return *modell; }
  bool gespeichertMit(const model::LibraryID& id) {
    const auto daten = u.voreinstellungen().daten(AppModel::knownLibrariesSchluessel);
    return daten && daten->find(id.description()) != std::string::npos;
  }

  Umfeld u;
  std::shared_ptr<Suchattrappe> suche = std::make_shared<Suchattrappe>();
  std::unique_ptr<AppModel> modell;
};

model::KnownLibrary fremdeBibliothek() {
  return {model::LibraryID(),
          "Anderswo",
          {{"192.0.2.1", 7847, model::ServerAddress::Origin::discovered, {}, {}}},
          {}};
}

TEST(Entdeckung, OhneBekannteSuchtEsOhneZuWaehlen) {
  Aufbau a("entdeckung-leer");
  a.m().startBrowsing();
  EXPECT_EQ(a.m().status.get(), Status::searching());
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 1; }));
  a.u.schlange().laufeFuer(50ms);
  EXPECT_FALSE(a.m().selected.get());
  EXPECT_EQ(a.m().status.get(), Status::searching());
}

TEST(Entdeckung, ZweiBekannteWaehlenEinmalDieErste) {
  Aufbau a("entdeckung-zwei");
  Bibliotheksdienst dienst;
  a.m().libraries.set({test::eintragFuer(dienst), fremdeBibliothek()});
  a.m().startBrowsing();
  EXPECT_EQ(a.m().status.get(), Status::idle());
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().status.get() == Status::ready(); }));
  EXPECT_EQ(a.m().selected.get(), dienst.libraryID());

  a.m().startBrowsing();
  a.u.schlange().laufeFuer(100ms);
  EXPECT_EQ(a.suche->gestartet(), 1);
  EXPECT_EQ(test::anfragenAn(dienst, "/api/hello"), 1u);
}

TEST(Entdeckung, GemerkteQuelleWaehltErstMitDemErstenDienst) {
  Aufbau a("entdeckung-gemerkt");
  Bibliotheksdienst dienst;
  a.u.voreinstellungen().setzeText(AppModel::aktiveQuelleSchluessel, "irgendeine");
  a.m().libraries.set({test::eintragFuer(dienst)});
  a.m().startBrowsing();
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 1; }));
  a.u.schlange().laufeFuer(100ms);
  EXPECT_FALSE(a.m().selected.get());

  // The first discovery selects the first known library, whatever is remembered.
  Bibliotheksdienst anderer({.libraryID = model::LibraryID()});
  a.suche->liefere(test::dienstVon(anderer, "Zweite"));
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().status.get() == Status::ready(); }));
  EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
  ASSERT_EQ(a.m().libraries.get().size(), 2u);
  EXPECT_EQ(a.m().libraries.get()[1].displayName, "Zweite");
  EXPECT_TRUE(a.gespeichertMit(anderer.libraryID()));
}

TEST(Entdeckung, ImGeraetebetriebNurZusammengefuehrt) {
  Aufbau a("entdeckung-geraet");
  auto demo = a.m().waehleVorfuehrung("");
  a.u.warte(demo);
  ASSERT_TRUE(a.m().geraet.get());
  Bibliotheksdienst dienst;
  a.m().startBrowsing();
  a.suche->liefere(test::dienstVon(dienst));
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().libraries.get().size() == 1; }));
  EXPECT_TRUE(a.gespeichertMit(dienst.libraryID()));
  a.u.schlange().laufeFuer(100ms);
  EXPECT_FALSE(a.m().selected.get());
  EXPECT_TRUE(dienst.anfragen().empty());
}

// The selected library announced again: only a failed one is connected again.
TEST(Entdeckung, GewaehlteWiederAngekuendigt) {
  for (const bool gescheitert : {true, false}) {
    SCOPED_TRACE(gescheitert ? "failed" : "ready");
    Aufbau a(gescheitert ? "entdeckung-wieder-failed" : "entdeckung-wieder-ready");
    Bibliotheksdienst dienst;
    a.m().libraries.set({test::eintragFuer(dienst)});
    auto s = a.m().select(dienst.libraryID());
    a.u.warte(s);
    ASSERT_EQ(a.m().status.get(), Status::ready());
    if (gescheitert) a.m().status.set(Status::failed("Irgendwas."));
    a.m().startBrowsing();
    const auto hallo = test::anfragenAn(dienst, "/api/hello");

    a.suche->liefere(test::dienstVon(dienst, "Neuer Name"));
    ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().libraries.get()[0].displayName == "Neuer Name"; }));
    EXPECT_TRUE(a.m().libraries.get()[0].lastSeenAt);
    if (gescheitert) {
      // The cached copy shows `ready` at once; the new attempt still asks the library.
      ASSERT_TRUE(a.u.pruefeBis([&] { return test::anfragenAn(dienst, "/api/hello") == hallo + 1; }));
      ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().status.get() == Status::ready(); }));
    } else {
      a.u.schlange().laufeFuer(100ms);
      EXPECT_EQ(test::anfragenAn(dienst, "/api/hello"), hallo);
    }
    EXPECT_EQ(a.m().libraries.get().size(), 1u);
  }
}

TEST(Entdeckung, OhneAdressenGeschiehtNichts) {
  Aufbau a("entdeckung-ohne-adressen");
  Bibliotheksdienst dienst;
  a.m().startBrowsing();
  auto ohne = test::dienstVon(dienst);
  ohne.addresses.clear();
  Meldungen meldungen(a.m());
  a.suche->liefere(ohne);
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.suche->aufgeloest() == 1; }));
  a.u.schlange().laufeFuer(100ms);
  EXPECT_TRUE(meldungen.folge.empty());
  EXPECT_TRUE(a.m().libraries.get().empty());
  EXPECT_FALSE(a.u.voreinstellungen().daten(AppModel::knownLibrariesSchluessel));
}

TEST(Entdeckung, ZugangMeldetNurAenderungen) {
  Aufbau a("entdeckung-zugang");
  a.m().startBrowsing();
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 1; }));
  Meldungen meldungen(a.m());
  a.suche->melde(false);
  ASSERT_TRUE(a.u.pruefeBis([&] { return !a.m().heimnetzErlaubt.get(); }));
  a.suche->melde(true);
  a.suche->melde(true);
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().heimnetzErlaubt.get(); }));
  a.u.schlange().laufeFuer(50ms);
  EXPECT_EQ(meldungen.anzahl("heimnetzErlaubt"), 2);
}

TEST(Entdeckung, NeuSuchenNurOhneErlaubnis) {
  Aufbau a("entdeckung-neu");
  a.m().startBrowsing();
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 1; }));
  a.m().sucheNachErlaubnisNeu();
  a.u.schlange().laufeFuer(50ms);
  EXPECT_EQ(a.suche->gestartet(), 1);

  a.suche->melde(false);
  ASSERT_TRUE(a.u.pruefeBis([&] { return !a.m().heimnetzErlaubt.get(); }));
  a.m().sucheNachErlaubnisNeu();
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 2; }));
  EXPECT_FALSE(a.m().heimnetzErlaubt.get()) << "erst der neue Suchlauf meldet";

  // The new browse delivers.
  Bibliotheksdienst dienst;
  a.suche->liefere(test::dienstVon(dienst));
  ASSERT_TRUE(a.u.pruefeBis([&] { return a.m().libraries.get().size() == 1; }));
}

}  // namespace
}  // namespace mavo::client
