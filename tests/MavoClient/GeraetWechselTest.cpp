// Leaving device mode, re-entering the remembered source at start, and the overview a take-over builds.
#include <gtest/gtest.h>

#include <functional>

#include "AppModelHilfen.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "Suchattrappe.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using test::Meldungen;
using test::Umfeld;
using Status = AppModel::Status;
using quellen::QuellenEintrag;
using namespace std::chrono_literals;

struct Aufbau {
  explicit Aufbau(const std::string& name) : u(name) {
    auto a = u.anschluesse();
    a.suche = suche;
    modell = std::make_unique<AppModel>(a);
  }
  AppModel& m() { return *modell; }
  // A failed ASSERT leaves just this helper, and the calling test goes on with its next line.
  void demo(std::string name = "") {
    auto t = modell->waehleVorfuehrung(std::move(name));
    u.warte(t);
    ASSERT_EQ(modell->status.get(), Status::ready());
  }
  std::optional<std::string> gemerkt() { return u.voreinstellungen().text(AppModel::aktiveQuelleSchluessel); }
  // As the next start of the program: a new model on the stored settings and caches.
  void neustart() {
    modell.reset();
    u.oeffneVoreinstellungen();
    suche = std::make_shared<test::Suchattrappe>();
    auto an = u.anschluesse();
    an.suche = suche;
    modell = std::make_unique<AppModel>(an);
  }

  Umfeld u;
  std::shared_ptr<test::Suchattrappe> suche = std::make_shared<test::Suchattrappe>();
  std::unique_ptr<AppModel> modell;
};

// Library mode shows in three signs: no device state, no run in progress, and no remembered source
// that would bring device mode back at the next start.
void erwarteDienstbetrieb(Aufbau& a) {
  EXPECT_FALSE(a.m().geraet.get());
  EXPECT_FALSE(a.m().erfassung.get());
  EXPECT_FALSE(a.gemerkt());
}

TEST(GeraetWechsel, OhneBibliothekSuchen) {
  Aufbau a("wechsel-leer");
  a.demo();
  auto t = a.m().waehleDienst();
  a.u.warte(t);
  erwarteDienstbetrieb(a);
  EXPECT_EQ(a.m().status.get(), Status::searching());
  EXPECT_TRUE(a.m().items.get()->empty());
  EXPECT_TRUE(a.m().genres.get().empty());
  EXPECT_FALSE(a.m().overview.get());
  EXPECT_FALSE(a.m().artworkBase.get());
  // The start of the search may come after the task has ended, so the check waits for it.
  EXPECT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 1; }));
}

TEST(GeraetWechsel, ZurueckZurGewaehltenBibliothek) {
  Aufbau a("wechsel-gewaehlt");
  Bibliotheksdienst dienst;
  a.m().libraries.set({test::eintragFuer(dienst)});
  // Selecting before the demo gives the model a library to return to. The test below leaves this
  // out.
  auto s = a.m().select(dienst.libraryID());
  a.u.warte(s);
  a.demo();
  EXPECT_EQ(a.m().items.get()->size(), 3u);
  // The demo takes the library's client away, so the client found after the return has been set up
  // again.
  EXPECT_FALSE(a.m().client.get());

  auto t = a.m().waehleDienst();
  a.u.warte(t);
  erwarteDienstbetrieb(a);
  EXPECT_EQ(a.m().status.get(), Status::ready());
  EXPECT_EQ(*a.m().items.get(), dienst.items());
  EXPECT_TRUE(a.m().client.get());
  EXPECT_EQ(a.m().artworkBase.get(), dienst.basis());
  // With a library to return to, no search is started.
  EXPECT_EQ(a.suche->gestartet(), 0);
}

TEST(GeraetWechsel, OhneWahlDieErsteBekannte) {
  Aufbau a("wechsel-erste");
  Bibliotheksdienst dienst;
  a.demo();
  // The library becomes known while the demo is shown and nobody selects it, so going back has to
  // pick it from the list.
  a.m().libraries.set({test::eintragFuer(dienst)});
  Meldungen meldungen(a.m());
  auto t = a.m().waehleDienst();
  a.u.warte(t);
  erwarteDienstbetrieb(a);
  // The first status after leaving is idle, before the connection to the picked library begins.
  EXPECT_EQ(meldungen.nur({"status"}).front(), "status idle");
  EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
  EXPECT_EQ(a.m().status.get(), Status::ready());
}

TEST(GeraetWechsel, WiederherstellenNachGemerkterKennung) {
  const std::vector<QuellenEintrag> liste{
      QuellenEintrag("smb-1", QuellenEintrag::Art::smb, "", "nas", "F", "", "")};
  struct Fall {
    const char* name;
    std::optional<std::string> gemerkt;
    std::optional<std::string> vorfuehrungsname;
    std::string status;  // empty: nothing happens
  };
  // Restoring needs a remembered id that can be matched. The demo counts just when a name for it
  // is given, other ids must be in the list, and without a match nothing is published. The last
  // row is matched and then fails because its kind of address is not supported.
  const Fall faelle[] = {
      {"nichts gemerkt", std::nullopt, "Demo", ""},
      {"Vorführung mit Namen", "vorfuehrung", "Demo", "ready"},
      {"Vorführung ohne Namen", "vorfuehrung", std::nullopt, ""},
      {"unbekannte Kennung", "anderswo", "Demo", ""},
      {"Eintrag der Liste", "smb-1", std::nullopt, "failed Diese Adresse wird nicht unterstützt."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // The row's index makes a separate environment name for each row, so settings from one row do
    // not reach the next.
    Aufbau a(std::string("wechsel-wieder-") + std::to_string(&f - faelle));
    if (f.gemerkt) a.u.voreinstellungen().setzeText(AppModel::aktiveQuelleSchluessel, *f.gemerkt);
    Meldungen meldungen(a.m());
    auto t = a.m().stelleQuelleWiederHer(liste, std::nullopt, f.vorfuehrungsname);
    a.u.warte(t);
    if (f.status.empty()) {
      EXPECT_TRUE(meldungen.folge.empty());
    } else {
      EXPECT_EQ(Meldungen::text(a.m().status.get()), f.status);
    }
    // Restoring by itself leaves the setting as it was, even for an unknown id. Forgetting such an
    // id belongs to the program's start, tested further down.
    EXPECT_EQ(a.gemerkt(), f.gemerkt);
  }
  // The table looks at the status alone. Here the given name must also arrive in the overview.
  Aufbau a("wechsel-wieder-demo");
  a.u.voreinstellungen().setzeText(AppModel::aktiveQuelleSchluessel, "vorfuehrung");
  auto t = a.m().stelleQuelleWiederHer({}, std::nullopt, "Demo");
  a.u.warte(t);
  ASSERT_TRUE(a.m().overview.get());
  EXPECT_EQ(a.m().overview.get()->displayName, "Demo");
}

// The revision: item count, "-", and the last run's end in whole seconds since 1970, cut off.
TEST(GeraetWechsel, RevisionDerUebernahme) {
  using namespace std::chrono;
  const auto t = system_clock::time_point(seconds(1'700'000'000));
  struct Fall {
    std::optional<model::Date> erfasstAm;
    std::string revision;
  };
  // 900 ms past the second are dropped. Minus 1500 ms becomes -1 and not -2, since the cut goes
  // toward zero, and with the separator that reads "12--1". Without a run the time part is 0.
  const Fall faelle[] = {
      {std::nullopt, "12-0"},
      {t + milliseconds(900), "12-1700000000"},
      {t, "12-1700000000"},
      {system_clock::time_point(milliseconds(-1500)), "12--1"},
  };
  Aufbau a("wechsel-revision");
  const QuellenEintrag eintrag("revision-1", QuellenEintrag::Art::webdav, "Regal", "http://127.0.0.1:9/", "",
                               "", "");
  auto katalog = std::make_shared<quellen::Geraetekatalog>(eintrag, a.u.umgebung());
  // Only the device state shown is taken over.
  a.m().geraet.setzeImmer(AppModel::Geraetebetrieb{eintrag, katalog, nullptr});
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.revision);
    quellen::Geraetekatalog::Inhalt inhalt;
    for (int i = 0; i < 12; ++i) {
      model::MediaItem item;
      item.id = model::MediaID("id-" + std::to_string(i));
      item.relativePath = "Filme/Film " + std::to_string(i) + ".mkv";
      inhalt.items.push_back(item);
    }
    inhalt.erfasstAm = f.erfasstAm;
    katalog->setzeInhalt(inhalt);
    // Read before the take-over, because the version must rise by exactly one each time for the
    // same source.
    const auto version = a.m().artworkVersion.get();
    auto u = a.m().geraetKatalogUebernehmen({eintrag, katalog, nullptr});
    a.u.warte(u);
    ASSERT_TRUE(a.m().overview.get());
    EXPECT_EQ(a.m().overview.get()->revision, f.revision);
    EXPECT_EQ(a.m().overview.get()->itemCount, 12);
    EXPECT_EQ(a.m().items.get()->size(), 12u);
    EXPECT_EQ(a.m().artworkVersion.get(), version + 1);
    EXPECT_EQ(a.m().status.get(), Status::ready());
  }
  ASSERT_TRUE(a.m().artworkBase.get());
  // The artwork path ends in the entry's id, which keeps one source's pictures apart from
  // another's.
  EXPECT_TRUE(a.m().artworkBase.get()->ends_with("/bilder-revision-1/"));
}

// Device mode and library mode never mix, whatever order the user's choices come in: each row runs its
// steps without waiting between them, then checks mode, items, overview, artwork base, the remembered source
// and the library's cached copy.
TEST(GeraetWechsel, VerschraenkteWahlenEndenInEinerArt) {
  // The two ways a row may end: connected to the library, or searching because none is known.
  enum class Ende { bibliothek, suche };
  struct Fall {
    const char* name;
    bool bibliothekBekannt;
    std::function<void(Aufbau&, const Bibliotheksdienst&)> schritte;
    Ende ende;
  };
  // Runs the loop just until the device state is set, which leaves the demo's run unfinished. The
  // steps that follow then meet it halfway.
  const auto bisGeraet = [](Aufbau& a) {
    ASSERT_TRUE(a.u.laufeBis([&] { return a.m().geraet.get().has_value(); }));
  };
  const Fall faelle[] = {
      {"Vorführung, sofort zurück, keine Bibliothek", false,
       [](Aufbau& a, const Bibliotheksdienst&) {
         (void)a.m().waehleVorfuehrung("");
         // The demo's task was dropped one line above and not awaited, so leaving overtakes a
         // selection that has hardly begun.
         a.u.warte(a.m().waehleDienst());
       },
       Ende::suche},
      {"Vorführung, sofort zurück zur Bibliothek", true,
       [](Aufbau& a, const Bibliotheksdienst& d) {
         // Waited for, so that the library is the selected one before the demo interrupts it.
         a.u.warte(a.m().select(d.libraryID()));
         (void)a.m().waehleVorfuehrung("");
         a.u.warte(a.m().waehleDienst());
       },
       Ende::bibliothek},
      {"Vorführung, dann die Bibliothek gewählt", true,
       [](Aufbau& a, const Bibliotheksdienst& d) {
         (void)a.m().waehleVorfuehrung("");
         // Choosing a library is enough to leave device mode. No call to waehleDienst comes before
         // it.
         a.u.warte(a.m().select(d.libraryID()));
       },
       Ende::bibliothek},
      {"Vorführung gezeigt, dann die Bibliothek gewählt", true,
       [](Aufbau& a, const Bibliotheksdienst& d) {
         a.demo();
         a.u.warte(a.m().select(d.libraryID()));
       },
       Ende::bibliothek},
      {"zurück, während die Vorführung erfasst", true,
       [=](Aufbau& a, const Bibliotheksdienst& d) {
         a.u.warte(a.m().select(d.libraryID()));
         (void)a.m().waehleVorfuehrung("");
         bisGeraet(a);
         a.u.warte(a.m().waehleDienst());
       },
       Ende::bibliothek},
      {"Bibliothek gewählt, während die Vorführung erfasst", true,
       [=](Aufbau& a, const Bibliotheksdienst& d) {
         (void)a.m().waehleVorfuehrung("");
         bisGeraet(a);
         a.u.warte(a.m().select(d.libraryID()));
       },
       Ende::bibliothek},
      {"Adresse eingegeben, während die Vorführung erfasst", false,
       [=](Aufbau& a, const Bibliotheksdienst& d) {
         (void)a.m().waehleVorfuehrung("");
         bisGeraet(a);
         // No library is known in this row. The typed address both leaves device mode and supplies
         // the library to end on.
         a.u.warte(a.m().addManualAddress(d.host(), d.port()));
       },
       Ende::bibliothek},
      {"Vorführung neu gewählt, dann zurück", false,
       [](Aufbau& a, const Bibliotheksdienst&) {
         // The demo is shown completely first, so the selection started next replaces a demo that
         // is already there, and going back must end both.
         a.demo();
         (void)a.m().waehleVorfuehrung("");
         a.u.warte(a.m().waehleDienst());
       },
       Ende::suche},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Aufbau a(std::string("wechsel-verschraenkt-") + std::to_string(&f - faelle));
    Bibliotheksdienst dienst;
    if (f.bibliothekBekannt) a.m().libraries.set({test::eintragFuer(dienst)});
    f.schritte(a, dienst);
    // Whatever is still under way runs out.
    a.u.schlange().laufeFuer(300ms);

    EXPECT_FALSE(a.m().geraet.get());
    EXPECT_FALSE(a.m().erfassung.get());
    EXPECT_FALSE(a.gemerkt());
    if (f.ende == Ende::suche) {
      EXPECT_EQ(a.m().status.get(), Status::searching());
      EXPECT_TRUE(a.m().items.get()->empty());
      EXPECT_FALSE(a.m().overview.get());
      EXPECT_FALSE(a.m().artworkBase.get());
      // The remaining checks need a library, and this ending has none.
      continue;
    }
    EXPECT_EQ(a.m().status.get(), Status::ready());
    EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
    EXPECT_EQ(*a.m().items.get(), dienst.items());
    ASSERT_TRUE(a.m().overview.get());
    EXPECT_EQ(a.m().overview.get()->libraryID, dienst.libraryID());
    EXPECT_EQ(a.m().artworkBase.get(), dienst.basis());
    // Playback and progress reach the library, never the demo's server.
    EXPECT_TRUE(a.m().client.get());
    auto adresse = a.m().playbackURL(dienst.items()[0], false);
    a.u.warte(adresse);
    // rfind with position 0 matches at the very start or not at all, so this checks that the
    // address begins with the library's base.
    EXPECT_EQ(adresse.ergebnis().rfind(dienst.basis() + "/", 0), 0u) << adresse.ergebnis();

    const auto datei = a.u.merkdatei(dienst.libraryID());
    // The cached copy may be written after the library is shown, so the test waits for the file.
    ASSERT_TRUE(a.u.pruefeBis([&] { return std::filesystem::exists(datei); }));
    // The model goes before the file is read, so the checks see what it left behind.
    a.modell.reset();
    // jq prints strings as JSON, so the expected texts carry quotation marks, while the item count
    // below is a bare number.
    EXPECT_EQ(test::jq(".overview.libraryID", datei), "\"" + dienst.libraryID().description() + "\"");
    EXPECT_EQ(test::jq(".artworkBase", datei), "\"" + dienst.basis() + "\"");
    EXPECT_EQ(test::jq(".items | length", datei), std::to_string(dienst.items().size()));
  }
}

// At the program's start: the remembered demo comes back, a remembered source that cannot come back is
// forgotten so that the known library connects, and only the first start does anything.
TEST(GeraetWechsel, StartMitGemerkterQuelle) {
  // The library is known in each row, so the remembered source alone decides which of the two is
  // shown.
  struct Fall {
    const char* name;
    std::optional<std::string> gemerkt;
    bool vorfuehrung;  // else the library connects
  };
  const Fall faelle[] = {
      {"nichts gemerkt", std::nullopt, false},
      {"Vorführung gemerkt", "vorfuehrung", true},
      {"unbekannte Quelle gemerkt", "anderswo", false},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    Aufbau a(std::string("wechsel-start-") + std::to_string(&f - faelle));
    Bibliotheksdienst dienst;
    a.m().libraries.set({test::eintragFuer(dienst)});
    // Has to be stored before starte, which reads it to decide what to bring back.
    if (f.gemerkt) a.u.voreinstellungen().setzeText(AppModel::aktiveQuelleSchluessel, *f.gemerkt);
    a.m().starte("Demo");
    ASSERT_TRUE(a.u.laufeBis([&] { return a.m().status.get() == Status::ready(); }));
    // Ready may be reached by the first of two competing connections. The extra time lets a second
    // one show itself.
    a.u.schlange().laufeFuer(200ms);
    // The search starts in demo mode as well, so libraries can be found meanwhile, but the checks
    // below see that none is asked or selected.
    EXPECT_EQ(a.suche->gestartet(), 1);
    if (f.vorfuehrung) {
      ASSERT_TRUE(a.m().geraet.get());
      EXPECT_EQ(a.m().overview.get()->displayName, "Demo");
      EXPECT_EQ(a.gemerkt(), "vorfuehrung");
      EXPECT_TRUE(dienst.anfragen().empty());
      EXPECT_FALSE(a.m().selected.get());
    } else {
      EXPECT_FALSE(a.m().geraet.get());
      // The unknown id is dropped from the settings here, whereas restoring alone leaves it in
      // place.
      EXPECT_FALSE(a.gemerkt());
      EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
      EXPECT_EQ(*a.m().items.get(), dienst.items());
    }
    // The window shown again starts nothing more.
    const auto anfragen = dienst.anfragen().size();
    a.m().starte("Demo");
    a.u.schlange().laufeFuer(200ms);
    EXPECT_EQ(dienst.anfragen().size(), anfragen);
    EXPECT_EQ(a.suche->gestartet(), 1);
  }
}

// The demo tried, the program started again, a library connected by address, started again: the library
// connects at once, and its requests reach it.
TEST(GeraetWechsel, NachDerVorfuehrungBleibtDieBibliothek) {
  Aufbau a("wechsel-danach");
  Bibliotheksdienst dienst;
  a.m().starte("Demo");
  a.demo();
  EXPECT_EQ(a.gemerkt(), "vorfuehrung");

  a.neustart();
  a.m().starte("Demo");
  ASSERT_TRUE(a.u.laufeBis([&] { return a.m().status.get() == Status::ready(); }));
  ASSERT_TRUE(a.m().geraet.get());
  // This runs from a restored demo and not from a freshly chosen one, so the remembered source
  // must be cleared on this way too.
  a.u.warte(a.m().addManualAddress(dienst.host(), dienst.port()));
  EXPECT_FALSE(a.m().geraet.get());
  EXPECT_FALSE(a.gemerkt());
  EXPECT_EQ(a.m().status.get(), Status::ready());
  EXPECT_EQ(*a.m().items.get(), dienst.items());

  a.neustart();
  // Emptied after the old model is gone and before the new one starts, so the requests counted
  // below belong to the new start.
  dienst.leereProtokoll();
  a.m().starte("Demo");
  // Shown at once from the library's copy, then loaded afresh.
  ASSERT_TRUE(a.u.laufeBis([&] {
    // Status and items can already be right from the cached copy. The two request counts make the
    // loop wait until the library itself has been asked.
    return a.m().status.get() == Status::ready() && *a.m().items.get() == dienst.items() &&
           test::anfragenAn(dienst, "/api/progress-dates") > 0 && test::anfragenAn(dienst, "/api/items") > 0;
  }));
  EXPECT_FALSE(a.m().geraet.get());
  EXPECT_EQ(a.m().selected.get(), dienst.libraryID());
  EXPECT_GE(test::anfragenAn(dienst, "/api/hello"), 1u);
}

// An operation nobody awaits that ends with an error: logged with what it was, and shown as a failed status.
TEST(GeraetWechsel, UnerwarteterFehlerWirdGemeldetUndGezeigt) {
  Aufbau a("wechsel-unerwartet");
  // The co_return is never reached, but it makes the lambda a coroutine. Without it the exception
  // would leave the call itself, before begleite receives a task.
  auto wirft = []() -> plattform::Aufgabe<void> {
    throw std::runtime_error("Etwas Unvorhergesehenes.");
    co_return;
  };
  auto t = a.m().begleite(wirft(), "Probe");
  // The accompanying task ends without an error of its own: it has turned the exception into a log
  // line that begins with the given label and into a failed status with the same text.
  a.u.warte(t);
  EXPECT_EQ(a.u.protokoll, (std::vector<std::string>{"Probe: Etwas Unvorhergesehenes."}));
  EXPECT_EQ(a.m().status.get(), Status::failed("Etwas Unvorhergesehenes."));
}

}  // namespace
}  // namespace mavo::client
