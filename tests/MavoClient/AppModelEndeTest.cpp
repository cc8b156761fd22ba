// The model's end delivers what the user asked for just before it. Over a link whose connections take their
// time to be made (nothing of a request reaches the library before, and nothing at all when the client gives
// up first), the model ends right after an action was asked for, its owner loop never running again, as the
// application's ends after Ctrl+Q: each request reaches the stand-in, once. A refresh asked for at the same
// moment is not waited for and never reaches it. In device mode the watch state is on disk.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AktionenHilfen.hpp"
#include "support/Zoegerleitung.hpp"
#include "Testdaten.hpp"

namespace mavo::client {
namespace {

using mavo::test::Bibliotheksdienst;
using mavo::test::Zoegerleitung;
using test::anfragen;
using test::ergebnis;
using test::Umfeld;

// How long each connection to the library takes to be made.
constexpr auto verzug = std::chrono::milliseconds(300);

// A model that has loaded the stand-in's library through the slow link.
AppModel& ueberDieLeitung(Umfeld& u, const Bibliotheksdienst& dienst, const Zoegerleitung& leitung) {
  auto eintrag = test::eintragFuer(dienst);
  eintrag.addresses.front().port = leitung.port();
  auto& m = u.neuesModell();
  m.libraries.set({eintrag});
  ergebnis(u, m.select(dienst.libraryID()));
  EXPECT_EQ(m.status.get(), AppModel::Status::ready());
  return m;
}

struct Auftrag {
  const char* name;
  // Asks for it; the task is left to run by itself, as a window leaves it.
  std::function<void(AppModel&, const model::MediaItem&)> frage;
  std::string methode;
  std::function<std::string(const model::MediaItem&)> pfad;
};

TEST(ModellEnde, LiefertWasDerBenutzerVerlangteUeberEineLangsameLeitung) {
  Bibliotheksdienst dienst;
  Zoegerleitung leitung(static_cast<std::uint16_t>(dienst.port()), verzug);
  const auto item = dienst.items().front();
  const auto fortschritt = [](const model::MediaItem& i) { return "/api/progress/" + i.id.rawValue; };
  const std::vector<Auftrag> auftraege = {
      {"Fortschritt", [](AppModel& m, const model::MediaItem& i) { m.report(i, 754.6, 2580.9); }, "POST",
       fortschritt},
      {"Gesehen", [](AppModel& m, const model::MediaItem& i) { m.setWatched(true, {i.id}); }, "POST",
       [](const model::MediaItem&) { return std::string("/api/watched"); }},
      {"Ungesehen", [](AppModel& m, const model::MediaItem& i) { m.setWatched(false, {i.id}); }, "POST",
       [](const model::MediaItem&) { return std::string("/api/watched"); }},
      {"Vergessen", [](AppModel& m, const model::MediaItem& i) { m.forget(i); }, "DELETE", fortschritt},
      {"Weiterschauen leeren", [](AppModel& m, const model::MediaItem&) { m.clearContinueWatching(); },
       "DELETE", [](const model::MediaItem&) { return std::string("/api/continue"); }},
      {"Verstecken", [](AppModel& m, const model::MediaItem& i) { m.hide(i); }, "POST",
       [](const model::MediaItem& i) { return "/api/item/" + i.id.rawValue + "/hide"; }},
      {"Ordnerrolle", [](AppModel& m, const model::MediaItem&) { m.setFolderRole("serien", "Filme"); },
       "POST", [](const model::MediaItem&) { return std::string("/api/settings/folder"); }},
      {"Löschen", [](AppModel& m, const model::MediaItem& i) { m.deleteItem(i); }, "DELETE",
       [](const model::MediaItem& i) { return "/api/item/" + i.id.rawValue; }},
  };
  for (const auto& a : auftraege) {
    SCOPED_TRACE(a.name);
    Umfeld u(std::string("modell-ende-") + std::to_string(&a - auftraege.data()));
    auto& m = ueberDieLeitung(u, dienst, leitung);
    dienst.leereProtokoll();
    a.frage(m, item);
    // Not asked for by the user: the end does not wait for it, and it never reaches the library.
    m.refreshContinueWatching();
    u.entferneModelle();
    EXPECT_EQ(anfragen(dienst, a.methode, a.pfad(item)).size(), 1u);
    EXPECT_TRUE(u.pruefeBis([&] { return leitung.zurueckgehalten() == 0; }));
    EXPECT_TRUE(anfragen(dienst, "GET", "/api/continue").empty());
  }
}

// Device mode: the stand the report, the mark, the forgetting left is in the catalogue's file once the model
// has ended, its owner loop never running again.
TEST(ModellEnde, GeraetebetriebSchreibtDenStandVorDemEnde) {
  const auto item = mavo::test::film("Ein Film.mkv", "Ein Film");
  const auto anderes = mavo::test::film("Noch ein Film.mkv", "Noch ein Film");
  Umfeld u("modell-ende-geraet");
  const auto betrieb = test::geraetebetrieb(u);
  betrieb.katalog->merke(anderes.id, 300, 1000);
  {
    auto& m = u.neuesModell();
    m.geraet.setzeImmer(betrieb);
    m.report(item, 120.5, 1000);
    m.setWatched(true, {anderes.id});
    u.entferneModelle();
  }
  // As the next start reads it.
  quellen::Geraetekatalog gelesen(betrieb.eintrag, u.umgebung());
  ASSERT_TRUE(gelesen.stand(item.id));
  EXPECT_EQ(gelesen.stand(item.id)->position, 120.5);
  ASSERT_TRUE(gelesen.stand(anderes.id));
  EXPECT_EQ(gelesen.stand(anderes.id)->position, 1000);

  {
    auto& m = u.neuesModell();
    m.geraet.setzeImmer(betrieb);
    m.forget(item);
    u.entferneModelle();
  }
  quellen::Geraetekatalog danach(betrieb.eintrag, u.umgebung());
  EXPECT_FALSE(danach.stand(item.id));
}

}  // namespace
}  // namespace mavo::client
