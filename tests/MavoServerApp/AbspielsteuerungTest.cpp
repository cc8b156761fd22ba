// The player window's rules with a test player on a virtual clock (no picture is needed for them): the
// start-up watch, the waiting state, the reports it tells its page of, the intro button's span and exact
// seek, jumps that add up, the next-episode card, one move however often it is asked for, and a move that
// finds the window closed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <functional>
#include <memory>
#include <tuple>

#include "MavoClient/AppModel.hpp"
#include "MavoPlattform/Umgebung.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/QuellenEintrag.hpp"
#include "MavoServerApp/Abspielsteuerung.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Titeldienstattrappe.hpp"

namespace mavo::app {
namespace {

// A player that does what it is told and reports what the test says.
class Testspieler final : public plattform::Spieler {
 public:
  void lade(const std::string&, double start) override {
    zeit_ = start;
    status_.art = Status::Art::bereit;
  }
  void spiele() override { gang_.art = Gang::Art::spielt; }
  void pausiere() override { gang_.art = Gang::Art::pausiert; }
  std::optional<double> zeit() const override { return zeit_; }
  std::optional<double> dauer() const override { return dauer_; }
  Gang gang() const override { return gang_; }
  Status status() const override { return status_; }
  std::vector<Untertitelspur> untertitelSpuren() const override { return {}; }
  void waehleUntertitel(std::optional<std::size_t>) override {}
  void ereignis(Ereignis e) { melde(e); }
  void untertitelFehlt(std::string satz) { meldeUntertitelFehler(std::move(satz)); }

  std::optional<double> zeit_;
  std::optional<double> dauer_ = 1800;
  Gang gang_;
  Status status_;
};

model::MediaItem folge(int nummer) {
  model::MediaItem i;
  i.id = model::MediaID(std::string(63, 'b') + std::to_string(nummer));
  i.kind = model::MediaKind::episode("Nordlicht", 1, nummer);
  i.relativePath = "Nordlicht/S1E" + std::to_string(nummer) + ".mkv";
  model::MediaStreams s;
  s.duration = 1800;
  i.streams = s;
  return i;
}

struct Aufbau : ::testing::Test {
  plattform::VirtuelleUhr uhr{[] { QCoreApplication::processEvents(); }};
  client::AppModel modell{{.ausfuehrer = ui::hauptausfuehrer()}};
  test::Titeldienstattrappe dienst{uhr};
  std::vector<Testspieler*> spieler;
  std::vector<double> spruenge;
  std::vector<double> startpunkte;
  // The factory refuses from this call on (0: never).
  std::size_t scheitertAb = 0;
  std::unique_ptr<Abspielsteuerung> s;

  void SetUp() override {
    modell.items.set(client::Geteilt(std::vector<model::MediaItem>{folge(1), folge(2)}));
    dienst.intros[folge(1).id.rawValue] = {30, 90};
    dienst.adressen[folge(2).id.rawValue] = "http://127.0.0.1:9/2";
    Abspielsteuerung::setzeFabrik([this](const model::MediaItem& item, const std::string& url, double ab,
                                         const std::optional<model::SubtitleOption>& u) {
      if (scheitertAb != 0 && spieler.size() + 1 >= scheitertAb) throw std::runtime_error("Kein Spieler.");
      startpunkte.push_back(ab);
      auto p = std::make_unique<Testspieler>();
      spieler.push_back(p.get());
      Abspielsteuerung::Wiedergabe w;
      w.springe = [this](double t) { spruenge.push_back(t); };
      w.koordinator = std::make_unique<client::PlaybackCoordinator>(item, url, ab, u, std::move(p), uhr);
      return w;
    });
    s = std::make_unique<Abspielsteuerung>(modell, dienst, uhr);
    s->setProperty("mediaID", QString::fromStdString(folge(1).id.rawValue));
    s->setProperty("url", "http://127.0.0.1:9/1");
    s->starte();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    s.reset();
    Abspielsteuerung::setzeFabrik(nullptr);
  }
  // The player at that second, then one pass of the time keeping.
  void bei(double sekunde) {
    spieler.back()->zeit_ = sekunde;
    uhr.vorstellenSekunden(1.0);
  }
};

TEST_F(Aufbau, IntroKnopfVonDreissigEinhalbBisAchtundachtzigUndSprungGenauZumEnde) {
  for (const auto& [sekunde, sichtbar] : std::vector<std::pair<double, bool>>{
           {30.5, false}, {30.6, true}, {60, true}, {87.9, true}, {88, false}, {89, false}}) {
    bei(sekunde);
    EXPECT_EQ(s->introSichtbar(), sichtbar) << sekunde;
  }
  bei(40);
  s->introUeberspringen();
  EXPECT_EQ(spruenge, std::vector<double>{90.0});
  EXPECT_FALSE(s->introSichtbar());
  bei(50);
  EXPECT_FALSE(s->introSichtbar());
}

// Waiting is what the player says (its load, a seek, a run dry), a move to another episode, and nothing once
// the window has closed; a pause by the user is no waiting.
TEST_F(Aufbau, WartetWennDerSpielerAufDatenWartet) {
  using Art = plattform::Spieler::Gang::Art;
  int wechsel = 0;
  QObject::connect(s.get(), &Abspielsteuerung::wartetChanged, [&] { ++wechsel; });
  auto* p = spieler.front();
  uhr.vorstellenSekunden(Abspielsteuerung::wartAbstand);
  EXPECT_FALSE(s->wartet());
  for (const auto& [gang, wartet] : std::vector<std::pair<plattform::Spieler::Gang, bool>>{
           {{Art::wartet, std::string(plattform::Spieler::suchtDieStelle)}, true},
           {{Art::spielt, std::nullopt}, false},
           {{Art::wartet, std::string(plattform::Spieler::wartetAufDaten)}, true},
           {{Art::wartet, std::nullopt}, true},
           {{Art::pausiert, std::nullopt}, false}}) {
    p->gang_ = gang;
    uhr.vorstellenSekunden(Abspielsteuerung::wartAbstand);
    EXPECT_EQ(s->wartet(), wartet) << static_cast<int>(gang.art);
  }
  EXPECT_EQ(wechsel, 4);

  // The move waits for the next episode's subtitles: waiting all the while, not once it plays.
  dienst.untertitelVerzoegerung = 1;
  bei(1770);
  s->naechsteFolge();
  EXPECT_TRUE(s->wartet());
  for (int i = 0; i < 15; ++i) uhr.vorstellenSekunden(0.1);
  ASSERT_EQ(spieler.size(), 2u);
  uhr.vorstellenSekunden(Abspielsteuerung::wartAbstand);
  EXPECT_FALSE(s->wartet());
  spieler.back()->gang_.art = Art::wartet;
  uhr.vorstellenSekunden(Abspielsteuerung::wartAbstand);
  EXPECT_TRUE(s->wartet());
  s->schliesse();
  EXPECT_FALSE(s->wartet());
}

// Every report goes to the page as well, the last with the place where the window closed; then the end.
TEST_F(Aufbau, BerichteUndDasEndeGehenAnDieSeite) {
  std::vector<std::pair<std::string, double>> berichtet;
  int beendet = 0;
  QObject::connect(s.get(), &Abspielsteuerung::berichtet,
                   [&](const QString& id, double position, double dauer) {
                     berichtet.emplace_back(id.toStdString(), position);
                     EXPECT_EQ(dauer, 1800);
                     EXPECT_EQ(beendet, 0) << "a report after the end";
                   });
  QObject::connect(s.get(), &Abspielsteuerung::beendet, [&] { ++beendet; });
  bei(100);
  uhr.vorstellenSekunden(5);
  ASSERT_FALSE(berichtet.empty());
  EXPECT_EQ(berichtet.back(), std::pair(folge(1).id.rawValue, 100.0));
  spieler.back()->zeit_ = 137;
  s->schliesse();
  EXPECT_EQ(berichtet.back(), std::pair(folge(1).id.rawValue, 137.0));
  EXPECT_EQ(beendet, 1);
  s->schliesse();
  EXPECT_EQ(beendet, 1);
}

// One report per place the library would keep apart from the last report (whole seconds for a library, the
// values themselves for a device catalogue), whichever way the window goes: directly, after "Fertig", or at
// the end of the title; a tear-down on the way sends none of its own. A close whose place the last report
// named already sends nothing again; nor do a tick in the same second, a seek that lands a little beside
// its target, or the end right after a tick of the same second.
TEST_F(Aufbau, EinBerichtJeStelleDieDieBibliothekSieht) {
  struct Fall {
    const char* name;
    bool geraet;
    std::function<void(Abspielsteuerung&, Testspieler&)> ablauf;
    std::vector<double> berichtet;  // every report of the title
  };
  // The player at that place, then exactly one tick of the coordinator.
  const auto tick = [this](Testspieler& p, double stelle) {
    p.zeit_ = stelle;
    uhr.vorstellenSekunden(client::PlaybackCoordinator::tickAbstand);
  };
  const auto ende = [this](Testspieler& p, double stelle) {
    p.zeit_ = stelle;
    p.ereignis(plattform::Spieler::Ereignis::zuEnde);
    for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  };
  const std::vector<Fall> faelle = {
      {"direkt",
       false,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 100);
         p.zeit_ = 137;
         a.schliesse();
       },
       {100, 137}},
      {"Fertig",
       false,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 100);
         p.zeit_ = 137;
         a.fertig();
         a.schliesse();
       },
       {100, 137}},
      {"in derselben Sekunde wie der letzte Bericht",
       false,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 100);
         tick(p, 100.4);
         p.zeit_ = 100.8;
         a.schliesse();
       },
       {100}},
      {"ein Sprung landet neben seinem Ziel",
       false,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 100);
         p.pausiere();
         a.springe(600);
         tick(p, 600);
         tick(p, 600.04);
         a.schliesse();
       },
       {100, 600}},
      {"am Ende des Titels",
       false,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 100);
         ende(p, 1800);
         a.schliesse();
       },
       {100, 1800}},
      {"am Ende in der Sekunde der letzten Meldung",
       false,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 1799.2);
         ende(p, 1799.9);
         a.schliesse();
       },
       {1799.2}},
      // A device catalogue keeps what it is given: a short film's end counts to the fraction.
      {"im Geraetebetrieb am Ende",
       true,
       [&](Abspielsteuerung& a, Testspieler& p) {
         p.dauer_ = 5;
         tick(p, 4);
         ende(p, 4.96);
         a.schliesse();
       },
       {4, 4.96}},
      {"im Geraetebetrieb angehalten",
       true,
       [&](Abspielsteuerung& a, Testspieler& p) {
         tick(p, 100);
         p.pausiere();
         tick(p, 100.5);
         tick(p, 100.5);
         a.schliesse();
       },
       {100, 100.5}},
  };
  auto& vorrat = plattform::Voreinstellungen::standard();
  vorrat.setzeWahrheitswert("autoplayNext", false);
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    modell.geraet.setzeImmer(std::nullopt);
    if (f.geraet) {
      const auto eintrag = quellen::QuellenEintrag::vorfuehrung("");
      modell.geraet.setzeImmer(client::AppModel::Geraetebetrieb{
          eintrag, std::make_shared<quellen::Geraetekatalog>(eintrag, plattform::prozessumgebung()),
          nullptr});
    }
    s = std::make_unique<Abspielsteuerung>(modell, dienst, uhr);
    s->setProperty("mediaID", QString::fromStdString(folge(1).id.rawValue));
    s->setProperty("url", "http://127.0.0.1:9/1");
    s->starte();
    QCoreApplication::processEvents();
    dienst.berichte.clear();
    f.ablauf(*s, *spieler.back());
    uhr.vorstellenSekunden(6);
    std::vector<double> berichtet;
    for (const auto& b : dienst.berichte) {
      EXPECT_EQ(b.mediaID, folge(1).id.rawValue);
      berichtet.push_back(b.position);
    }
    EXPECT_EQ(berichtet, f.berichtet);
  }
  modell.geraet.setzeImmer(std::nullopt);
  vorrat.entferne("autoplayNext");
}

// The continue list is asked for once the report of the closing place has gone, also when the close had
// nothing new to send because a report still under way named the place.
TEST_F(Aufbau, DieAuffrischungFolgtDemBerichtDerDieStelleNannte) {
  dienst.berichtVerzoegerung = 2;
  spieler.back()->zeit_ = 100;
  uhr.vorstellenSekunden(client::PlaybackCoordinator::tickAbstand);
  ASSERT_EQ(dienst.berichte.size(), 1u);
  spieler.back()->zeit_ = 100.5;
  s->schliesse();
  EXPECT_EQ(dienst.berichte.size(), 1u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(dienst.zahl("refreshContinueWatching"), dienst.berichteGegangen);
    uhr.vorstellenSekunden(0.1);
  }
  EXPECT_EQ(dienst.berichteGegangen, 1u);
  EXPECT_EQ(dienst.zahl("refreshContinueWatching"), 1u);
}

// A move to the next episode reports the episode left once: by the card, or at the end of the title after
// the end's own report.
TEST_F(Aufbau, EinBerichtJeWechsel) {
  for (const bool amEnde : {false, true}) {
    SCOPED_TRACE(amEnde ? "am Ende" : "Karte");
    s = std::make_unique<Abspielsteuerung>(modell, dienst, uhr);
    s->setProperty("mediaID", QString::fromStdString(folge(1).id.rawValue));
    s->setProperty("url", "http://127.0.0.1:9/1");
    s->starte();
    QCoreApplication::processEvents();
    bei(1770);
    dienst.berichte.clear();
    if (amEnde) {
      spieler.back()->zeit_ = 1800;
      spieler.back()->ereignis(plattform::Spieler::Ereignis::zuEnde);
    } else {
      s->naechsteFolge();
    }
    for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
    ASSERT_EQ(s->aktuellesItem().id, folge(2).id);
    std::size_t verlassen = 0;
    for (const auto& b : dienst.berichte) verlassen += b.mediaID == folge(1).id.rawValue;
    EXPECT_EQ(verlassen, 1u);
  }
}

TEST_F(Aufbau, StartwacheLoeschtDieStatuszeileSobaldEsSpielt) {
  EXPECT_EQ(s->meldung(), "Wird geprüft …");
  uhr.vorstellenSekunden(0.5);
  EXPECT_FALSE(s->hatMeldung());
  EXPECT_FALSE(modell.letzterWiedergabefehler.get());
}

// A chosen subtitle that cannot be read: the status line says so while the title plays, whether the player
// reports it before the title plays (the player's state goes first meanwhile) or long after; the next
// episode starts without it.
class UnlesbarerUntertitel : public Aufbau, public ::testing::WithParamInterface<bool> {};

TEST_P(UnlesbarerUntertitel, StehtInDerStatuszeile) {
  using Art = plattform::Spieler::Gang::Art;
  const std::string satz =
      "Die Untertitel „Deutsch“ ließen sich nicht laden. Die Bibliothek hat nicht rechtzeitig geantwortet.";
  auto* p = spieler.front();
  if (GetParam()) {
    p->gang_.art = Art::wartet;
    p->untertitelFehlt(satz);
    EXPECT_EQ(s->meldung().toStdString(), satz);
    uhr.vorstellenSekunden(Abspielsteuerung::pruefAbstand);
    EXPECT_TRUE(s->hatMeldung());
    EXPECT_NE(s->meldung().toStdString(), satz);
    p->gang_.art = Art::spielt;
    uhr.vorstellenSekunden(Abspielsteuerung::pruefAbstand);
  } else {
    uhr.vorstellenSekunden(Abspielsteuerung::pruefAbstand);
    EXPECT_FALSE(s->hatMeldung());
    for (int i = 0; i < 30; ++i) bei(100 + i);
    p->untertitelFehlt(satz);
  }
  EXPECT_EQ(s->meldung().toStdString(), satz);
  for (int i = 0; i < 60; ++i) bei(200 + i);
  EXPECT_EQ(s->meldung().toStdString(), satz);
  EXPECT_FALSE(modell.letzterWiedergabefehler.get());

  bei(1770);
  s->naechsteFolge();
  for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  ASSERT_EQ(spieler.size(), 2u);
  EXPECT_FALSE(s->hatMeldung());
}

INSTANTIATE_TEST_SUITE_P(Abspielsteuerung, UnlesbarerUntertitel, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "VorDemSpielen" : "BeimSpielen"; });

TEST_F(Aufbau, KarteInDenLetztenVierzigSekundenUndNurEinWechsel) {
  bei(1750);
  EXPECT_FALSE(s->karteSichtbar());
  bei(1760);
  EXPECT_TRUE(s->karteSichtbar());
  EXPECT_DOUBLE_EQ(s->kartenAnteil(), 1.0);
  bei(1770);
  EXPECT_DOUBLE_EQ(s->kartenAnteil(), 0.75);
  // The move waits for the subtitles; meanwhile a second press and the end of the item change nothing.
  dienst.untertitelVerzoegerung = 1;
  s->naechsteFolge();
  EXPECT_TRUE(s->wechselt());
  s->naechsteFolge();
  spieler.front()->ereignis(plattform::Spieler::Ereignis::zuEnde);
  for (int i = 0; i < 15; ++i) uhr.vorstellenSekunden(0.1);
  EXPECT_EQ(dienst.zahl("subtitles " + folge(2).id.rawValue), 1u);
  EXPECT_EQ(spieler.size(), 2u);
  EXPECT_EQ(s->aktuellesItem().id, folge(2).id);
  EXPECT_FALSE(s->wechselt());
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 1);
  // The episode being left was reported with its position at the press.
  ASSERT_FALSE(dienst.berichte.empty());
  EXPECT_EQ(dienst.berichte.front().mediaID, folge(1).id.rawValue);
  EXPECT_NEAR(dienst.berichte.front().position, 1770, 1);
}

// "autoplayNext" set to false: no card near the end, and at the end the window closes instead of moving on.
TEST_F(Aufbau, OhneAutoplayKeineKarteUndAmEndeZu) {
  auto& vorrat = plattform::Voreinstellungen::standard();
  vorrat.setzeWahrheitswert("autoplayNext", false);
  bool geschlossen = false;
  QObject::connect(s.get(), &Abspielsteuerung::schliessenAngefordert, [&] { geschlossen = true; });
  bei(1770);
  EXPECT_FALSE(s->karteSichtbar());
  s->naechsteFolge();
  EXPECT_FALSE(s->wechselt());
  spieler.front()->ereignis(plattform::Spieler::Ereignis::zuEnde);
  for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  vorrat.entferne("autoplayNext");
  EXPECT_TRUE(geschlossen);
  EXPECT_EQ(spieler.size(), 1u);
  EXPECT_EQ(dienst.zahl("playbackURL"), 0u);
  EXPECT_EQ(s->aktuellesItem().id, folge(1).id);
}

TEST_F(Aufbau, EinWechselNachDemSchliessenMachtKeinenSpielerMehr) {
  dienst.untertitelVerzoegerung = 3;
  bei(1770);
  s->naechsteFolge();
  s->schliesse();
  uhr.vorstellenSekunden(4);
  EXPECT_EQ(spieler.size(), 1u);
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 0);
  EXPECT_EQ(dienst.zahl("playbackURL"), 0u);
  EXPECT_EQ(dienst.zahl("refreshContinueWatching"), 1u);
}

TEST_F(Aufbau, OhneAdresseDerNaechstenFolgeSchliesstDasFenster) {
  dienst.adressen.clear();
  bool geschlossen = false;
  QObject::connect(s.get(), &Abspielsteuerung::schliessenAngefordert, [&] { geschlossen = true; });
  spieler.front()->ereignis(plattform::Spieler::Ereignis::zuEnde);
  for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  EXPECT_TRUE(geschlossen);
  EXPECT_FALSE(s->wechselt());
  EXPECT_EQ(spieler.size(), 1u);
  // The window is gone, its reason is not.
  EXPECT_EQ(modell.letzterWiedergabefehler.get(), std::optional<std::string>("Keine Adresse."));
}

// A playback that ran and then failed for good: the window closes and leaves the player's reason behind.
TEST_F(Aufbau, AufgebenSchliesstDasFensterUndBehaeltDenGrund) {
  bool geschlossen = false;
  QObject::connect(s.get(), &Abspielsteuerung::schliessenAngefordert, [&] { geschlossen = true; });
  uhr.vorstellenSekunden(0.5);
  ASSERT_FALSE(s->hatMeldung());
  auto* p = spieler.front();
  p->status_ = {plattform::Spieler::Status::Art::fehlgeschlagen,
                plattform::Spieler::Fehler{"Der Titel ließ sich nicht laden.", "mpv", -13}};
  p->gang_.art = plattform::Spieler::Gang::Art::wartet;
  p->ereignis(plattform::Spieler::Ereignis::fehlgeschlagen);
  // Reloads that never answer: the coordinator gives up after its 25 s of trouble.
  for (int i = 0; i < 45 && !geschlossen; ++i) {
    uhr.vorstellenSekunden(1.0);
    p->status_.art = plattform::Spieler::Status::Art::fehlgeschlagen;
  }
  EXPECT_TRUE(geschlossen);
  EXPECT_EQ(modell.letzterWiedergabefehler.get(), std::optional<std::string>("Der Titel ließ sich nicht laden."));
}

// Left and Right jump from the live position, never before the start nor past the end. Each row once the
// jump before it is over.
TEST_F(Aufbau, SpruengeUmZehnSekundenBleibenImTitel) {
  for (const auto& [von, um, ziel] : std::vector<std::tuple<double, double, double>>{
           {600, 10, 610}, {600, -10, 590}, {4, -10, 0}, {1795, 10, 1800}}) {
    uhr.vorstellenSekunden(Abspielsteuerung::sprungGilt);
    spieler.back()->zeit_ = von;
    spruenge.clear();
    s->springeUm(um);
    EXPECT_EQ(spruenge, std::vector<double>{ziel}) << von << " " << um;
  }
  uhr.vorstellenSekunden(Abspielsteuerung::sprungGilt);
  spieler.back()->zeit_.reset();
  spruenge.clear();
  s->springeUm(10);
  EXPECT_TRUE(spruenge.empty()) << "no position, no jump";
}

// Presses in a row add up from the target of the jump under way, which the player reports only once it has
// taken it up: six presses of Right 0.05 s apart move a minute, Left goes back from there. Once the player
// is there, a press goes from where it plays; a jump it never takes up is over after a while.
TEST_F(Aufbau, TastendruckeInFolgeZaehlenVomZielDesLaufendenSprungs) {
  spieler.back()->zeit_ = 600;
  spruenge.clear();
  for (int i = 0; i < 6; ++i) {
    s->springeUm(Abspielsteuerung::sprungweite);
    uhr.vorstellenSekunden(0.05);
  }
  EXPECT_EQ(spruenge, (std::vector<double>{610, 620, 630, 640, 650, 660}));
  s->springeUm(-Abspielsteuerung::sprungweite);
  EXPECT_EQ(spruenge.back(), 650);
  spieler.back()->zeit_ = 651;
  s->springeUm(Abspielsteuerung::sprungweite);
  EXPECT_EQ(spruenge.back(), 661);
  spieler.back()->zeit_ = 640;
  uhr.vorstellenSekunden(Abspielsteuerung::sprungGilt);
  s->springeUm(Abspielsteuerung::sprungweite);
  EXPECT_EQ(spruenge.back(), 650);
}

// Failures on the way to the next episode end the move with a visible reason, never a dead window.
TEST_F(Aufbau, ScheiterndeNaechsteFolgeZeigtDenGrundUndBeendetDenWechsel) {
  scheitertAb = 2;
  bei(1770);
  s->naechsteFolge();
  for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  EXPECT_FALSE(s->wechselt());
  EXPECT_EQ(s->meldung(), "Kein Spieler.");
  EXPECT_EQ(modell.letzterWiedergabefehler.get(), std::optional<std::string>("Kein Spieler."));
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 1);
}

TEST_F(Aufbau, UnlesbarerStandStartetDieNaechsteFolgeVonVorn) {
  dienst.fortsetzenScheitert = true;
  bei(1770);
  s->naechsteFolge();
  for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  EXPECT_FALSE(s->wechselt());
  ASSERT_EQ(startpunkte.size(), 2u);
  EXPECT_EQ(startpunkte.back(), 0.0);
  EXPECT_EQ(s->aktuellesItem().id, folge(2).id);
}

TEST_F(Aufbau, EinTitelAusserhalbDerMediathekSagtWarumNichtsSpielt) {
  Abspielsteuerung andere(modell, dienst, uhr);
  andere.setProperty("mediaID", QString(64, 'f'));
  andere.setProperty("url", "http://127.0.0.1:9/x");
  andere.starte();
  EXPECT_EQ(andere.meldung(), "Die Wiedergabe kam nicht zustande.");
  // It says why instead of waiting.
  EXPECT_FALSE(andere.wartet());
  EXPECT_EQ(modell.letzterWiedergabefehler.get(), std::optional<std::string>("Die Wiedergabe kam nicht zustande."));
}

// Each address the window played is handed back when its playback ends: the first when the next episode
// takes over, the next one when the window goes; and only once.
TEST_F(Aufbau, JedeAdresseWirdAmEndeIhrerWiedergabeZurueckgegeben) {
  bei(1770);
  s->naechsteFolge();
  for (int i = 0; i < 5; ++i) uhr.vorstellenSekunden(0.1);
  ASSERT_EQ(s->aktuellesItem().id, folge(2).id);
  EXPECT_EQ(dienst.beendet, std::vector<std::string>{"http://127.0.0.1:9/1"});
  s->schliesse();
  s->schliesse();
  EXPECT_EQ(dienst.beendet, (std::vector<std::string>{"http://127.0.0.1:9/1", "http://127.0.0.1:9/2"}));
}

}  // namespace
}  // namespace mavo::app
