// The playback coordinator's state machine against a scripted player on the virtual clock: reload schedule,
// giving up, stalls, start position, what is published, teardown, subtitle choice and diagnosis.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>

#include "MavoClient/PlaybackCoordinator.hpp"
#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "PlaybackCoordinatorFake.hpp"
#include "Testdaten.hpp"

namespace mavo::client {
namespace {

using plattform::Spieler;
using test::FakeSpieler;
using Spur = Spieler::Untertitelspur;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double unendlich = std::numeric_limits<double>::infinity();

// Virtual seconds rounded to milliseconds, so schedules compare exactly.
std::vector<double> gerundet(std::vector<double> zeiten, double abzug = 0) {
  for (auto& z : zeiten) z = std::round((z - abzug) * 1000) / 1000;
  return zeiten;
}

model::MediaItem titel() {
  model::MediaItem item;
  item.id = model::MediaID(std::string(64, 'a'));
  item.relativePath = "Filme/Film.mkv";
  return item;
}

class PlaybackCoordinatorTest : public mavo::test::Sprachumgebung {
 protected:
  PlaybackCoordinator& starte(double startAt = 0,
                              std::optional<model::SubtitleOption> untertitel = std::nullopt,
                              std::function<void(FakeSpieler&, std::size_t)> beimLaden = erstesBereit) {
    auto f = std::make_unique<FakeSpieler>(schlange, uhr);
    fake = f.get();
    fake->beimLaden = std::move(beimLaden);
    k = std::make_unique<PlaybackCoordinator>(titel(), url, startAt, std::move(untertitel), std::move(f),
                                              uhr);
    schlange.arbeiteAb();
    beobachtungen.push_back(k->beobachte(PlaybackCoordinator::Feld::isFinished, [this] {
      if (k->isFinished()) endeUm = uhr.sekundenSeitStart();
    }));
    beobachtungen.push_back(k->beobachte(PlaybackCoordinator::Feld::isRecovering, [this] {
      if (k->isRecovering()) aerger.push_back(uhr.sekundenSeitStart());
    }));
    beobachtungen.push_back(k->beobachte(PlaybackCoordinator::Feld::lastReported,
                                         [this] { meldungen.push_back(k->lastReported()); }));
    return *k;
  }
  // The first load plays; every later one is left to the test.
  static void erstesBereit(FakeSpieler& f, std::size_t n) {
    if (n == 0) f.wirdBereit();
  }
  // To that many seconds after the start, counted in whole nanoseconds so that limits compare exactly.
  void geheZu(double sekunden) {
    uhr.vorstellenBis(null + std::chrono::nanoseconds(std::llround(sekunden * 1e9)));
  }

  const std::string url = "http://127.0.0.1:7847/api/stream/x";
  plattform::Warteschlange schlange;
  plattform::VirtuelleUhr uhr{[this] { schlange.arbeiteAb(); }};
  const plattform::Uhr::Zeitpunkt null = uhr.jetzt();
  FakeSpieler* fake = nullptr;
  std::optional<double> endeUm;
  std::vector<double> aerger;
  std::vector<std::optional<PlaybackCoordinator::Stand>> meldungen;
  std::unique_ptr<PlaybackCoordinator> k;
  std::vector<plattform::Beobachtung> beobachtungen;
};

// Every reload fails at once; the reload delays grow to 3 s and the first trouble 25 s or more after the
// first gives up. A tick that finds the player playing starts the count anew.
struct Fehlschlagfall {
  const char* name;
  bool dritteSpieltKurz;
  std::vector<double> ladezeiten;  // after the first trouble
  std::optional<double> aufgegeben;
};
void PrintTo(const Fehlschlagfall& f, std::ostream* os) {
  *os << f.name;
}

class Fehlschlagfolge : public PlaybackCoordinatorTest,
                        public ::testing::WithParamInterface<Fehlschlagfall> {};

TEST_P(Fehlschlagfolge, LaedtNachPlanUndGibtAuf) {
  const auto& fall = GetParam();
  const Spieler::Fehler fehler{"Der Server antwortet nicht.", "mpv", -13};
  auto& c = starte(0, std::nullopt, [&](FakeSpieler& f, std::size_t n) {
    if (n == 0) return f.wirdBereit();
    // The third reload plays for a while, then fails again at 5.5 s after the first trouble.
    if (fall.dritteSpieltKurz && n == 3) return f.wirdBereit();
    f.scheitert(fehler);
  });
  c.play();
  std::vector<plattform::Wecker> wecker;
  if (fall.dritteSpieltKurz)
    wecker.push_back(
        uhr.nach(plattform::Uhr::sekunden(1.0 + 5.5), [this, fehler] { fake->scheitert(fehler); }));
  geheZu(1.0);
  fake->scheitert(fehler);
  schlange.arbeiteAb();
  EXPECT_TRUE(c.isRecovering());
  geheZu(40.0);

  auto zeiten = fake->ladezeiten();
  zeiten.erase(zeiten.begin());
  if (fall.ladezeiten.size() < zeiten.size()) zeiten.resize(fall.ladezeiten.size());
  EXPECT_EQ(gerundet(zeiten, 1.0), fall.ladezeiten);
  ASSERT_EQ(endeUm.has_value(), fall.aufgegeben.has_value());
  if (endeUm) {
    EXPECT_DOUBLE_EQ(std::round((*endeUm - 1.0) * 1000) / 1000, *fall.aufgegeben);
    EXPECT_FALSE(c.isRecovering());
    EXPECT_EQ(c.abbruchGrund(), "Der Server antwortet nicht.");
    EXPECT_TRUE(c.isFinished());
  }
  for (const auto& l : fake->ladungen) EXPECT_EQ(l.url, url);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, Fehlschlagfolge,
    ::testing::Values(Fehlschlagfall{"JedeLadungScheitert",
                                     false,
                                     {0.5, 1.5, 3.0, 5.0, 7.5, 10.5, 13.5, 16.5, 19.5, 22.5, 25.5},
                                     25.5},
                      // The third reload (at 3.0) plays; the tick at 4.0 after the trouble (5.0 on the clock)
                      // sees it playing; the failure at 5.5 starts over with 0.5 s.
                      Fehlschlagfall{
                          "SpielenDazwischenBeginntVonVorn", true, {0.5, 1.5, 3.0, 6.0, 7.0, 8.5}, 31.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackCoordinatorTest, EinNeubauOhneAntwortEndetNachZehnSekunden) {
  auto& c = starte();
  c.play();
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(60.0);
  EXPECT_EQ(gerundet(fake->ladezeiten(), 1.0), (std::vector<double>{-1.0, 0.5, 11.5, 23.0}));
  ASSERT_TRUE(endeUm);
  EXPECT_DOUBLE_EQ(std::round((*endeUm - 1.0) * 1000) / 1000, 33.0);
  EXPECT_EQ(c.abbruchGrund(), "wartet auf Antwort …");
  EXPECT_FALSE(c.isRecovering());
}

// A stall counts as trouble when a tick finds the player still waiting more than 12 s after it.
struct Stallfall {
  double stockt;
  double aerger;
};
class Stall : public PlaybackCoordinatorTest, public ::testing::WithParamInterface<Stallfall> {};

TEST_P(Stall, WirdErstNachZwoelfSekundenZuAerger) {
  auto& c = starte();
  c.play();
  geheZu(GetParam().stockt);
  fake->stockt();
  schlange.arbeiteAb();
  geheZu(GetParam().aerger - 0.001);
  EXPECT_TRUE(aerger.empty());
  geheZu(GetParam().aerger);
  EXPECT_EQ(aerger, (std::vector<double>{GetParam().aerger}));
  EXPECT_EQ(fake->ladungen.size(), 1u);
  geheZu(GetParam().aerger + 0.5);
  EXPECT_EQ(fake->ladungen.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Grenze, Stall, ::testing::Values(Stallfall{2.999, 15.0}, Stallfall{3.0, 20.0}),
                         [](const auto& info) {
                           return "StocktBei" + std::to_string(std::llround(info.param.stockt * 1000)) + "ms";
                         });

TEST_F(PlaybackCoordinatorTest, EinStockenDasSichLoestBautNichtsNeu) {
  auto& c = starte();
  c.play();
  geheZu(1.0);
  fake->stockt();
  schlange.arbeiteAb();
  geheZu(9.0);
  fake->gangWert = {Spieler::Gang::Art::spielt, std::nullopt};
  geheZu(60.0);
  EXPECT_EQ(fake->ladungen.size(), 1u);
  EXPECT_TRUE(aerger.empty());
  // A stall notice while one is pending keeps its first time.
  fake->stockt();
  schlange.arbeiteAb();
  geheZu(62.0);
  fake->stockt();
  schlange.arbeiteAb();
  geheZu(75.0);
  EXPECT_EQ(aerger, (std::vector<double>{75.0}));
}

struct Startfall {
  double startAt;
  double start;
};
class Startposition : public PlaybackCoordinatorTest, public ::testing::WithParamInterface<Startfall> {};

TEST_P(Startposition, LaedtAchtSekundenVorherUndBautDortNeuAuf) {
  starte(GetParam().startAt, std::nullopt, [](FakeSpieler&, std::size_t) {});
  ASSERT_EQ(fake->ladungen.size(), 1u);
  EXPECT_EQ(fake->ladungen[0].url, url);
  EXPECT_DOUBLE_EQ(fake->ladungen[0].start, GetParam().start);
  // Ticks without a position keep the start target; the reload goes back there.
  geheZu(12.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(13.0);
  ASSERT_EQ(fake->ladungen.size(), 2u);
  EXPECT_DOUBLE_EQ(fake->ladungen[1].start, GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(Faelle, Startposition,
                         ::testing::Values(Startfall{8.0, 0}, Startfall{nan, 0}, Startfall{8.5, 0.5},
                                           Startfall{3600, 3592}, Startfall{-4, 0}));

TEST_F(PlaybackCoordinatorTest, NeubauSetztBeiDerLetztenPositionFortUndSpielt) {
  auto& c = starte(100);
  c.play();
  fake->zeitWert = 130.0;
  geheZu(5.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  // The reload is due at 5.5 and answered at 6.
  geheZu(6.0);
  ASSERT_EQ(fake->ladungen.size(), 2u);
  EXPECT_DOUBLE_EQ(fake->ladungen[1].start, 130.0);
  const int gespielt = fake->spieleAufrufe;
  fake->wirdBereit(false);
  schlange.arbeiteAb();
  EXPECT_EQ(fake->spieleAufrufe, gespielt + 1);
  EXPECT_TRUE(c.isRecovering());
  geheZu(10.0);
  EXPECT_FALSE(c.isRecovering());
  EXPECT_FALSE(c.isFinished());
  // The reload ended with its answer: the next trouble is handled at once.
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(10.5);
  EXPECT_EQ(fake->ladungen.size(), 3u);
}

TEST_F(PlaybackCoordinatorTest, AergerWaehrendEinesNeubausWirdVerworfen) {
  auto& c = starte();
  c.play();
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(1.4);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(1.5);
  EXPECT_EQ(gerundet(fake->ladezeiten()), (std::vector<double>{0, 1.5}));
}

TEST_F(PlaybackCoordinatorTest, VeroeffentlichtNurEndlichePositionenUndGleicheImmerWieder) {
  auto& c = starte();
  c.play();
  struct Fall {
    std::optional<double> zeit, dauer;
  };
  for (const auto& f : std::vector<Fall>{{0.0, 100.0},
                                         {-1.0, 100.0},
                                         {nan, 100.0},
                                         {unendlich, 100.0},
                                         {std::nullopt, 100.0},
                                         {10.0, 0.0},
                                         {10.0, -1.0},
                                         {10.0, nan},
                                         {10.0, unendlich},
                                         {10.0, std::nullopt}}) {
    fake->zeitWert = f.zeit;
    fake->dauerWert = f.dauer;
    geheZu(uhr.sekundenSeitStart() + 5);
  }
  EXPECT_TRUE(meldungen.empty());
  EXPECT_EQ(c.aktuellerStand(), std::nullopt);
  fake->zeitWert = 20.0;
  fake->dauerWert = 100.0;
  geheZu(uhr.sekundenSeitStart() + 10);
  const PlaybackCoordinator::Stand stand{20.0, 100.0};
  EXPECT_EQ(meldungen, (std::vector<std::optional<PlaybackCoordinator::Stand>>{stand, stand}));
  // Without a live position the last published one stands.
  fake->zeitWert.reset();
  EXPECT_EQ(c.aktuellerStand(), stand);
  fake->zeitWert = 30.0;
  EXPECT_EQ(c.aktuellerStand(), (PlaybackCoordinator::Stand{30.0, 100.0}));
}

// The virtual clock as a busy event loop shows it: from the moment the test says so, every task runs late
// by that much.
class SpaeteUhr final : public plattform::Uhr {
 public:
  explicit SpaeteUhr(plattform::VirtuelleUhr& innen) : innen_(innen) {}
  Zeitpunkt jetzt() const override { return innen_.jetzt() + verspaetung; }
  plattform::Wecker nach(Dauer dauer, std::function<void()> aufgabe) override {
    return innen_.nach(dauer, std::move(aufgabe));
  }
  Dauer verspaetung{};

 private:
  plattform::VirtuelleUhr& innen_;
};

// A publication that ran late is followed by the next one a whole interval later, not by a catch-up.
TEST_F(PlaybackCoordinatorTest, EineVerspaeteteMeldungHoltNichtAuf) {
  SpaeteUhr spaet(uhr);
  auto f = std::make_unique<FakeSpieler>(schlange, uhr);
  fake = f.get();
  fake->beimLaden = erstesBereit;
  PlaybackCoordinator c(titel(), url, 0, std::nullopt, std::move(f), spaet);
  schlange.arbeiteAb();
  std::vector<double> um;
  auto beobachtung = c.beobachte(PlaybackCoordinator::Feld::lastReported,
                                 [&] { um.push_back(plattform::Uhr::inSekunden(spaet.jetzt() - null)); });
  c.play();
  fake->dauerWert = 100.0;
  for (double t = 0.5; t <= 30; t += 0.5) {
    fake->zeitWert = t;
    // The loop is held up for 2.5 s just before the second publication.
    if (t == 9.5) spaet.verspaetung = plattform::Uhr::sekunden(2.5);
    geheZu(t);
  }
  EXPECT_EQ(gerundet(um), (std::vector<double>{5, 12.5, 17.5, 22.5, 27.5, 32.5}));
}

TEST_F(PlaybackCoordinatorTest, AmEndeVeroeffentlichtUndBeendetOhneGrund) {
  auto& c = starte();
  c.play();
  fake->zeitWert = 99.5;
  fake->sende(Spieler::Ereignis::zuEnde);
  schlange.arbeiteAb();
  EXPECT_TRUE(c.isFinished());
  EXPECT_EQ(c.abbruchGrund(), std::nullopt);
  EXPECT_EQ(c.lastReported(), (PlaybackCoordinator::Stand{99.5, 100.0}));
  EXPECT_EQ(meldungen.size(), 1u);
}

TEST_F(PlaybackCoordinatorTest, AbbauVeroeffentlichtJedesMalUndNichtsLaeuftDanach) {
  auto& c = starte();
  c.play();
  fake->zeitWert = 42.0;
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  const int pausen = fake->pausiereAufrufe;
  c.tearDown();
  c.tearDown();
  EXPECT_EQ(meldungen.size(), 2u);
  EXPECT_EQ(fake->pausiereAufrufe, pausen + 2);
  // The reload (due at 1.5), the ticks and later events do nothing now.
  fake->stockt();
  fake->wirdBereit();
  schlange.arbeiteAb();
  geheZu(100.0);
  EXPECT_EQ(fake->ladungen.size(), 1u);
  EXPECT_EQ(meldungen.size(), 2u);
  EXPECT_FALSE(uhr.naechsterTermin());
}

TEST_F(PlaybackCoordinatorTest, AbbauOhneMediumVeroeffentlichtNichts) {
  auto& c = starte(0, std::nullopt, [](FakeSpieler& f, std::size_t) { f.statusWert = {}; });
  c.tearDown();
  EXPECT_TRUE(meldungen.empty());
  EXPECT_EQ(fake->pausiereAufrufe, 1);
}

TEST_F(PlaybackCoordinatorTest, ZerstoerenMitAnstehendemNeubauUndWartendemEreignis) {
  auto& c = starte();
  c.play();
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  fake->sende(Spieler::Ereignis::fehlgeschlagen);
  fake->sende(Spieler::Ereignis::zuEnde);
  beobachtungen.clear();
  k.reset();
  schlange.arbeiteAb();
  geheZu(30.0);
  EXPECT_FALSE(uhr.naechsterTermin());
}

TEST_F(PlaybackCoordinatorTest, NachDemAufgebenErsetztNeuerAergerDenGrund) {
  auto& c = starte();
  c.play();
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(40.0);
  ASSERT_TRUE(c.isFinished());
  EXPECT_EQ(c.abbruchGrund(), "wartet auf Antwort …");
  fake->scheitert(Spieler::Fehler{"Kaputt.", "mpv", -7});
  schlange.arbeiteAb();
  EXPECT_EQ(c.abbruchGrund(), "Kaputt.");
  EXPECT_FALSE(c.isRecovering());
  const auto laden = fake->ladungen.size();
  geheZu(60.0);
  EXPECT_EQ(fake->ladungen.size(), laden);
}

// The diagnosis, and what giving up in each state leaves as the reason.
struct Diagnosefall {
  Spieler::Status status;
  Spieler::Gang gang;
  std::optional<std::string> diagnose;
};
void PrintTo(const Diagnosefall& f, std::ostream* os) {
  *os << f.diagnose.value_or("(keine)");
}
class Diagnose : public PlaybackCoordinatorTest, public ::testing::WithParamInterface<Diagnosefall> {};

TEST_P(Diagnose, BeschreibtDenSpielerUndWirdZumAbbruchgrund) {
  auto& c = starte();
  c.play();
  fake->statusWert = GetParam().status;
  fake->gangWert = GetParam().gang;
  EXPECT_EQ(c.diagnosis(), GetParam().diagnose);
  // Trouble whose reloads never answer: the guard of the third gives up at 34 s, in the state under test
  // (no tick comes between 30 and 35).
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(33.9);
  EXPECT_FALSE(c.isFinished());
  fake->statusWert = GetParam().status;
  fake->gangWert = GetParam().gang;
  geheZu(34.0);
  ASSERT_TRUE(c.isFinished());
  EXPECT_EQ(c.abbruchGrund(), GetParam().diagnose.value_or("Die Wiedergabe ließ sich nicht fortsetzen."));
}

TEST_F(PlaybackCoordinatorTest, DerAbbruchtextFolgtDerSprache) {
  plattform::katalog().setzeSprachen({"en"});
  auto& c = starte();
  c.play();
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  // The guard of the third reload gives up at 34 s while the player reports playing: no diagnosis.
  geheZu(33.9);
  fake->statusWert = {Spieler::Status::Art::bereit, std::nullopt};
  fake->gangWert = {Spieler::Gang::Art::spielt, std::nullopt};
  geheZu(34.0);
  ASSERT_TRUE(c.isFinished());
  EXPECT_EQ(c.abbruchGrund(), "Playback could not be resumed.");
}

using A = Spieler::Status::Art;
using G = Spieler::Gang::Art;
INSTANTIATE_TEST_SUITE_P(
    Faelle, Diagnose,
    ::testing::Values(Diagnosefall{{A::keins, {}}, {G::pausiert, {}}, "kein Medium geladen"},
                      Diagnosefall{{A::unbekannt, {}}, {G::wartet, {}}, "wartet auf Antwort …"},
                      Diagnosefall{{A::bereit, {}}, {G::pausiert, {}}, "angehalten"},
                      Diagnosefall{{A::bereit, {}}, {G::wartet, {}}, "wartet …"},
                      // The player's own names for why it waits never reach the user.
                      Diagnosefall{{A::bereit, {}}, {G::wartet, "paused-for-cache"}, "wartet auf Daten …"},
                      Diagnosefall{{A::bereit, {}}, {G::wartet, "seeking"}, "sucht die Stelle …"},
                      Diagnosefall{{A::bereit, {}}, {G::wartet, "buffering-somehow"}, "wartet …"},
                      Diagnosefall{{A::bereit, {}}, {G::spielt, {}}, std::nullopt},
                      Diagnosefall{{A::fehlgeschlagen, {}}, {G::pausiert, {}}, "fehlgeschlagen"},
                      // The player's sentence without its code.
                      Diagnosefall{{A::fehlgeschlagen, Spieler::Fehler{"Der Titel ließ sich nicht laden.", "mpv", -13}},
                                   {G::wartet, {}},
                                   "Der Titel ließ sich nicht laden."}));

struct Spurfall {
  const char* name;
  std::vector<Spur> spuren;
  std::optional<std::string> gesucht;
  std::optional<std::string> sprache;
  std::optional<std::size_t> index;
};
void PrintTo(const Spurfall& f, std::ostream* os) {
  *os << f.name;
}
class PassendeSpur : public ::testing::TestWithParam<Spurfall> {};

TEST_P(PassendeSpur, NameVorSprache) {
  const auto& f = GetParam();
  EXPECT_EQ(PlaybackCoordinator::passendeSpur(f.spuren, f.gesucht, f.sprache), f.index);
}

const std::vector<Spur> spuren{{"Deutsch", "de"}, {"Deutsch (SDH)", "de-DE"}, {"English", "en"}};
INSTANTIATE_TEST_SUITE_P(
    Faelle, PassendeSpur,
    ::testing::Values(
        Spurfall{"NameSchlaegtFruehereGleicheSprache", spuren, "Deutsch (SDH)", "de", 1},
        Spurfall{"NameGenau", spuren, "deutsch", std::nullopt, std::nullopt},
        Spurfall{"UnbekannterNameDannSprache", spuren, "Gibt es nicht", "en", 2},
        Spurfall{"SpracheDe", {{"a", "de"}}, std::nullopt, "de", 0},
        Spurfall{"SpracheDeDE", {{"a", "fr"}, {"b", "de-DE"}}, std::nullopt, "de", 1},
        Spurfall{"SpracheGrossKlein", {{"a", std::nullopt}, {"b", "DE-at"}}, std::nullopt, "de", 1},
        Spurfall{"SpracheOhneTreffer", spuren, std::nullopt, "fr", std::nullopt},
        Spurfall{"NameOhneSpurnamen", {{std::nullopt, "de"}}, "Deutsch", std::nullopt, std::nullopt},
        Spurfall{"Nichts", spuren, std::nullopt, std::nullopt, std::nullopt},
        Spurfall{"KeineSpuren", {}, "Deutsch", "de", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The subtitle choice after each ready load.
struct Wahlfall {
  const char* name;
  std::optional<model::SubtitleOption> untertitel;
  std::vector<Spur> spuren;
  std::vector<std::optional<std::size_t>> wahlen;
};
void PrintTo(const Wahlfall& f, std::ostream* os) {
  *os << f.name;
}
class Untertitelwahl : public PlaybackCoordinatorTest, public ::testing::WithParamInterface<Wahlfall> {};

model::SubtitleOption option(std::optional<std::string> sprache, std::optional<std::string> name) {
  model::SubtitleOption o;
  o.id = "u";
  o.language = std::move(sprache);
  o.playlistName = std::move(name);
  return o;
}

TEST_P(Untertitelwahl, FolgtJedemBereit) {
  const auto& f = GetParam();
  auto& c = starte(0, f.untertitel, [&](FakeSpieler& s, std::size_t) {
    s.spuren = f.spuren;
    s.wirdBereit();
  });
  c.play();
  EXPECT_EQ(fake->wahlen, f.wahlen);
  // A reload chooses again.
  geheZu(1.0);
  fake->scheitert(std::nullopt);
  schlange.arbeiteAb();
  geheZu(1.5);
  auto zweimal = f.wahlen;
  zweimal.insert(zweimal.end(), f.wahlen.begin(), f.wahlen.end());
  EXPECT_EQ(fake->wahlen, zweimal);
}

using Wahlen = std::vector<std::optional<std::size_t>>;
INSTANTIATE_TEST_SUITE_P(
    Faelle, Untertitelwahl,
    ::testing::Values(Wahlfall{"KeinerSchaltetAus", std::nullopt, spuren, Wahlen{std::nullopt}},
                      Wahlfall{"NameGenau", option("de", "Deutsch (SDH)"), spuren, Wahlen{1}},
                      // "German" is a name of the language table; its two-letter code is what counts.
                      Wahlfall{"SpracheAusDerTabelle", option("German", "Andere"), spuren, Wahlen{0}},
                      Wahlfall{"KeinTrefferKeineWahl", option("fr", "Français"), spuren, Wahlen{}},
                      Wahlfall{"OhneSpurenKeineWahl", std::nullopt, {}, Wahlen{}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mavo::client
