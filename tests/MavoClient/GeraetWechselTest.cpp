// Leaving device mode, re-entering the remembered source at start, and the overview a take-over builds.
#include <gtest/gtest.h>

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

struct Aufbau {
  explicit Aufbau(const std::string& name) : u(name) {
    auto a = u.anschluesse();
    a.suche = suche;
    modell = std::make_unique<AppModel>(a);
  }
  AppModel& m() { return *modell; }
  void demo(std::string name = "") {
    auto t = modell->waehleVorfuehrung(std::move(name));
    u.warte(t);
    ASSERT_EQ(modell->status.get(), Status::ready());
  }
  std::optional<std::string> gemerkt() { return u.voreinstellungen().text(AppModel::aktiveQuelleSchluessel); }

  Umfeld u;
  std::shared_ptr<test::Suchattrappe> suche = std::make_shared<test::Suchattrappe>();
  std::unique_ptr<AppModel> modell;
};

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
  EXPECT_TRUE(a.u.pruefeBis([&] { return a.suche->gestartet() == 1; }));
}

TEST(GeraetWechsel, ZurueckZurGewaehltenBibliothek) {
  Aufbau a("wechsel-gewaehlt");
  Bibliotheksdienst dienst;
  a.m().libraries.set({test::eintragFuer(dienst)});
  auto s = a.m().select(dienst.libraryID());
  a.u.warte(s);
  a.demo();
  EXPECT_EQ(a.m().items.get()->size(), 3u);
  EXPECT_FALSE(a.m().client.get());

  auto t = a.m().waehleDienst();
  a.u.warte(t);
  erwarteDienstbetrieb(a);
  EXPECT_EQ(a.m().status.get(), Status::ready());
  EXPECT_EQ(*a.m().items.get(), dienst.items());
  EXPECT_TRUE(a.m().client.get());
  EXPECT_EQ(a.m().artworkBase.get(), dienst.basis());
  EXPECT_EQ(a.suche->gestartet(), 0);
}

TEST(GeraetWechsel, OhneWahlDieErsteBekannte) {
  Aufbau a("wechsel-erste");
  Bibliotheksdienst dienst;
  a.demo();
  a.m().libraries.set({test::eintragFuer(dienst)});
  Meldungen meldungen(a.m());
  auto t = a.m().waehleDienst();
  a.u.warte(t);
  erwarteDienstbetrieb(a);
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
  const Fall faelle[] = {
      {"nichts gemerkt", std::nullopt, "Demo", ""},
      {"Vorführung mit Namen", "vorfuehrung", "Demo", "ready"},
      {"Vorführung ohne Namen", "vorfuehrung", std::nullopt, ""},
      {"unbekannte Kennung", "anderswo", "Demo", ""},
      {"Eintrag der Liste", "smb-1", std::nullopt, "failed Diese Adresse wird nicht unterstützt."},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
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
    EXPECT_EQ(a.gemerkt(), f.gemerkt);
  }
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
  EXPECT_TRUE(a.m().artworkBase.get()->ends_with("/bilder-revision-1/"));
}

}  // namespace
}  // namespace mavo::client
