// The player window on this test's own X server with Mesa's software OpenGL, opened from the title detail
// with the mouse: a stand-in film over HTTP drawn by a real libmpv core, with its progress reports in the
// stand-in's log; the demo film in device mode with its position kept in the catalogue; and an address
// nobody answers, diagnosed and kept as the last failure while the window stays open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFont>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "MavoPlattform/Uhr.hpp"
#include "MavoServerApp/Tastenkuerzel.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/Einstellungen.hpp"
#include "MavoUI/Videoflaeche.hpp"
#include "Spielumfeld.hpp"
#include "Textmass.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::app {
namespace {

using test::flaecheIn;
using test::geduld;
using test::laeuftUeber;
using test::Spielumfeld;
using test::stelle;
using test::warteAufsBild;
using test::zeichnetWeiter;

std::filesystem::path testfilm(int sekunden = 30) {
  const auto s = std::to_string(sekunden);
  return mavo::test::medienDatei(
      "spieler-" + s + "s.mp4",
      {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=" + s, "-f", "lavfi", "-i",
       "sine=frequency=440:duration=" + s, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a",
       "aac", "-shortest", "-movflags", "+faststart"});
}

// The centre of the window's picture is not black.
void erwarteBildInDerMitte(QQuickWindow& fenster, const std::string& name) {
  const QImage aufnahme = fenster.grabWindow();
  aufnahme.save(QString::fromStdString((mavo::test::arbeitsordner() / name).string()));
  const QColor mitte = aufnahme.pixelColor(aufnahme.width() / 2, aufnahme.height() / 2);
  EXPECT_GT(mitte.red() + mitte.green() + mitte.blue(), 60) << mitte.name().toStdString();
}

// Three films on the stand-in, each streamed as `film` (none: every stream answers 404).
mavo::test::Dienstvorgaben dreiFilme(std::filesystem::path film) {
  mavo::test::Dienstvorgaben vorgaben;
  vorgaben.anzahl = 3;
  vorgaben.film = std::move(film);
  return vorgaben;
}

// The model connected to the stand-in, its items loaded.
void verbinde(Spielumfeld& umfeld, const mavo::test::Bibliotheksdienst& dienst) {
  model::KnownLibrary bibliothek;
  bibliothek.id = dienst.libraryID();
  bibliothek.displayName = "Wohnzimmer";
  bibliothek.addresses = {dienst.adresse()};
  umfeld.modell.libraries.set({bibliothek});
  umfeld.modell.select(bibliothek.id);
  ASSERT_TRUE(QTest::qWaitFor([&] { return umfeld.modell.items.get()->size() == 3; }, geduld));
}

// Clicks the middle of the window's item of that name with the mouse.
void klicke(QQuickWindow& fenster, const char* name) {
  auto* item = fenster.findChild<QQuickItem*>(name);
  ASSERT_TRUE(item) << name;
  ASSERT_TRUE(item->isVisible()) << name;
  const auto mitte = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
  QTest::mouseMove(&fenster, mitte);
  QTest::mouseClick(&fenster, Qt::LeftButton, {}, mitte);
}

// The small picture-in-picture window while it is shown.
QQuickWindow* kleinfenster() {
  for (auto* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("kleinfenster") && w->isVisible()) return qobject_cast<QQuickWindow*>(w);
  return nullptr;
}

// A film of the stand-in playing in the player window, opened from its detail page with the mouse.
struct LaufenderFilm {
  explicit LaufenderFilm(int sekunden = 30) : dienst(dreiFilme(testfilm(sekunden))) {}

  mavo::test::Bibliotheksdienst dienst;
  Spielumfeld umfeld;
  QPointer<QQuickWindow> fenster;

  // Fails fatally when it does not play.
  void oeffne() {
    verbinde(umfeld, dienst);
    if (::testing::Test::HasFatalFailure()) return;
    const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();
    ASSERT_TRUE(umfeld.zeigeDetail(dienst.items().front().id.rawValue));
    fenster = umfeld.spieleAb();
    warteAufsBild(fenster, bilderVorher);
  }
};

TEST(PlayerView, SpieltEinenFilmDesDienstesUndMeldetDenFortschritt) {
  MAVO_NUR_OHNE_SANITIZER();
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::Bibliotheksdienst dienst(dreiFilme(testfilm()));
  const auto film = dienst.items().front();
  ASSERT_FALSE(film.kind.isEpisode());
  const auto id = film.id.rawValue;

  Spielumfeld umfeld;
  verbinde(umfeld, dienst);
  if (::testing::Test::HasFatalFailure()) return;

  const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();
  ASSERT_TRUE(umfeld.zeigeDetail(id));
  QPointer<QQuickWindow> fenster = umfeld.spieleAb();
  ASSERT_TRUE(fenster);
  EXPECT_GE(fenster->width(), 900);
  EXPECT_GE(fenster->height(), 520);
  // The player's preparation reads the playlist off the window thread: the request may follow the window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dienst.anfragen("/stream/").empty(); }, geduld))
      << "the player did not ask the stand-in";

  warteAufsBild(fenster, bilderVorher);
  if (::testing::Test::HasFatalFailure()) return;
  // Some seconds into the film, drawn all the while.
  ASSERT_TRUE(laeuftUeber(fenster, 3.0));
  ASSERT_TRUE(zeichnetWeiter(flaecheIn(*fenster, "videoflaeche"), 10));
  EXPECT_FALSE(Spielumfeld::sichtbar(*fenster, "statuszeile"));
  EXPECT_FALSE(Spielumfeld::sichtbar(*fenster, "wartet"));
  erwarteBildInDerMitte(*fenster, "playerview-dienst.png");
  EXPECT_EQ(ui::Videoflaeche::lebende(), 1);

  // While playing: a report about every 5 s, each further on than the one before.
  const auto fortschritt = "/api/progress/" + id;
  ASSERT_TRUE(QTest::qWaitFor([&] { return dienst.anfragen(fortschritt).size() >= 3; }, geduld));
  ASSERT_TRUE(fenster);
  const auto laufend = dienst.anfragen(fortschritt);
  for (std::size_t i = 0; i < laufend.size(); ++i) {
    EXPECT_EQ(laufend[i]["methode"], "POST");
    if (i == 0) continue;
    const double abstand = laufend[i]["zeit"].get<double>() - laufend[i - 1]["zeit"].get<double>();
    EXPECT_GE(abstand, 4.0) << laufend[i].dump();
    EXPECT_LE(abstand, 6.0) << laufend[i].dump();
    EXPECT_NE(laufend[i]["query"], laufend[i - 1]["query"]) << "the position did not grow";
  }

  // "Fertig": the closing place, sent by the close or, when the last report named that second already, by
  // that report; then the continue list, once; no player left. No place goes to the library twice in a row.
  const auto alsPosition = [](const model::Json& a) {
    const auto query = a["query"].get<std::string>();
    return std::stoll(query.substr(query.find("position=") + 9));
  };
  const auto auffrischungenVorher = dienst.anfragen("/api/continue").size();
  const double geschlossenBei = stelle(fenster);
  Spielumfeld::fertig(*fenster);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return dienst.anfragen("/api/continue").size() > auffrischungenVorher; },
                              geduld));
  std::vector<model::Json> folge;
  for (const auto& a : dienst.anfragen("/api/"))
    if (a["pfad"] == fortschritt || a["pfad"] == "/api/continue") folge.push_back(a);
  ASSERT_FALSE(folge.empty());
  EXPECT_EQ(folge.back()["pfad"], "/api/continue") << "the closing refresh before the closing report";
  EXPECT_EQ(dienst.anfragen("/api/continue").size(), auffrischungenVorher + 1);
  std::vector<std::int64_t> gemeldet;
  for (const auto& a : folge)
    if (a["pfad"] == fortschritt) gemeldet.push_back(alsPosition(a));
  ASSERT_FALSE(gemeldet.empty());
  for (std::size_t i = 1; i < gemeldet.size(); ++i)
    EXPECT_NE(gemeldet[i], gemeldet[i - 1]) << "the same place twice";
  // The player's place read just before the click, cut to whole seconds; it may have played on a moment.
  EXPECT_GE(gemeldet.back(), static_cast<std::int64_t>(geschlossenBei));
  EXPECT_LE(gemeldet.back(), static_cast<std::int64_t>(geschlossenBei) + 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 0);
}

TEST(PlayerView, DieVorfuehrungSpieltUndBehaeltIhreStelle) {
  MAVO_NUR_OHNE_SANITIZER();
  ASSERT_TRUE(client::AppModel::vorfuehrungVorhanden()) << "the build puts the demo beside the programs";
  Spielumfeld umfeld;
  auto wahl = umfeld.modell.waehleVorfuehrung("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return wahl.istFertig(); }, geduld));
  ASSERT_TRUE(umfeld.modell.geraet.get());
  std::string id;
  for (const auto& item : *umfeld.modell.items.get())
    if (item.metadata.title == "Testbild mit Ton") id = item.id.rawValue;
  ASSERT_FALSE(id.empty());

  const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();
  ASSERT_TRUE(umfeld.zeigeDetail(id));
  QPointer<QQuickWindow> fenster = umfeld.spieleAb();
  warteAufsBild(fenster, bilderVorher);
  if (::testing::Test::HasFatalFailure()) return;
  // The clip lasts six seconds: at its end the window closes by itself.
  laeuftUeber(fenster, 1.5);
  if (fenster) {
    erwarteBildInDerMitte(*fenster, "playerview-vorfuehrung.png");
    Spielumfeld::fertig(*fenster);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));

  const auto stand = umfeld.modell.geraet.get()->katalog->standOrdner() / "stand.json";
  std::string position;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        position.clear();
        return std::filesystem::exists(stand) &&
               mavo::test::fuehreAus({"jq", "-e", ".[\"" + id + "\"].position > 0", stand.string()},
                                     &position) == 0;
      },
      geduld))
      << stand << ": " << position;
}

// At text size 200 % the player's own controls follow: "Fertig", the times and the buttons at the size,
// nothing of them cut.
TEST(PlayerView, DieSteuerungFolgtDerTextgroesse) {
  MAVO_NUR_OHNE_SANITIZER();
  ASSERT_TRUE(client::AppModel::vorfuehrungVorhanden()) << "the build puts the demo beside the programs";
  ui::Einstellungen::instanz().setzeMassstab(2);
  // Back to 100 % also when an assertion ends the test early.
  struct Zurueck {
    ~Zurueck() { ui::Einstellungen::instanz().setzeMassstab(1); }
  } zurueck;
  Spielumfeld umfeld;
  auto wahl = umfeld.modell.waehleVorfuehrung("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return wahl.istFertig(); }, geduld));
  std::string id;
  for (const auto& item : *umfeld.modell.items.get())
    if (item.metadata.title == "Testbild mit Ton") id = item.id.rawValue;
  ASSERT_FALSE(id.empty());

  const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();
  ASSERT_TRUE(umfeld.zeigeDetail(id));
  QPointer<QQuickWindow> fenster = umfeld.spieleAb();
  warteAufsBild(fenster, bilderVorher);
  if (!::testing::Test::HasFatalFailure() && fenster) {
    QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
    s->umschalten();  // held, so the clip's end does not close the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s || !s->spielt(); }, geduld) && s) << "it did not pause";
    for (const char* name : {"fertig", "position", "dauer"}) {
      auto* item = fenster->findChild<QQuickItem*>(name);
      ASSERT_TRUE(item) << name;
      EXPECT_EQ(item->property("font").value<QFont>().pixelSize(), 26) << name;
    }
    const QStringList maengel = mavo::test::textmaengel(fenster->contentItem(), 2);
    EXPECT_TRUE(maengel.isEmpty()) << maengel.join(u'\n').toStdString();
    auto* knopf = fenster->findChild<QQuickItem*>("spielPause");
    ASSERT_TRUE(knopf);
    EXPECT_GE(knopf->height(), 64);
    fenster->grabWindow().save(QString::fromStdString((mavo::test::arbeitsordner() / "playerview-200.png").string()));
    Spielumfeld::fertig(*fenster);
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));
}

// The start-up watch on a virtual clock over a real libmpv core that finds nobody at the address.
TEST(PlayerView, EinGeschlossenerPortWirdErklaertUndAlsFehlerBehalten) {
  Spielumfeld umfeld;
  model::MediaItem film;
  film.id = model::MediaID(std::string(64, 'c'));
  film.relativePath = "Filme/Nirgends.mp4";
  umfeld.modell.items.set(client::Geteilt(std::vector<model::MediaItem>{film}));
  const mavo::test::GeschlossenerPort geschlossen;
  const int port = geschlossen.port();

  plattform::VirtuelleUhr uhr{[] { QCoreApplication::processEvents(); }};
  Abspielsteuerung s(umfeld.modell, ui::titeldienst(), uhr);
  s.setProperty("mediaID", QString::fromStdString(film.id.rawValue));
  s.setProperty("url", QString("http://127.0.0.1:%1/stream/nirgends").arg(port));
  bool schliessen = false;
  QObject::connect(&s, &Abspielsteuerung::schliessenAngefordert, [&] { schliessen = true; });
  s.starte();
  EXPECT_EQ(s.meldung().toStdString(), texte().text("Wird geprüft …"));

  // The core fails at once; the watch's next look shows why.
  ASSERT_TRUE(QTest::qWaitFor([&] { return s.koordinator() && s.koordinator()->diagnosis(); }, geduld));
  uhr.vorstellenSekunden(1.0);
  const auto diagnose = s.meldung().toStdString();
  EXPECT_NE(diagnose, texte().text("Wird geprüft …"));
  EXPECT_EQ(diagnose, s.koordinator()->diagnosis().value_or(""));

  uhr.vorstellenSekunden(18.0);
  EXPECT_FALSE(umfeld.modell.letzterWiedergabefehler.get()) << "given up before 19 s";
  uhr.vorstellenSekunden(3.0);
  EXPECT_EQ(umfeld.modell.letzterWiedergabefehler.get(), s.meldung().toStdString());
  EXPECT_FALSE(schliessen);
  EXPECT_FALSE(s.geschlossen());
}

// Picture in picture: the button moves the picture into a small frameless window on top of the others, its
// own button and closing it bring the picture back; the same player plays on throughout, one render context
// at a time; closing the player takes the small window along.
TEST(PlayerView, BildImBildUndZurueckWaehrendDieStelleWeiterlaeuft) {
  MAVO_NUR_OHNE_SANITIZER();
  MAVO_IM_EIGENEN_NETZ();
  // Long enough for the moves on a slow software renderer.
  LaufenderFilm film(60);
  film.oeffne();
  if (::testing::Test::HasFatalFailure()) return;
  auto& fenster = film.fenster;
  auto* gross = flaecheIn(*fenster, "videoflaeche");
  ASSERT_TRUE(gross);
  // The moves neither break nor reload the playback: no status message on the way.
  QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
  ASSERT_TRUE(s);
  std::vector<std::string> meldungen;
  QObject::connect(s, &Abspielsteuerung::meldungChanged, [&] {
    if (s->hatMeldung()) meldungen.push_back(s->meldung().toStdString());
  });

  for (const bool perKnopf : {true, false}) {
    const double vorher = stelle(fenster);
    klicke(*fenster, "bildImBild");
    QPointer<QQuickWindow> klein;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (klein = kleinfenster()) != nullptr; }, geduld)) << perKnopf;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(klein));
    EXPECT_TRUE(klein->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(klein->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_LT(klein->width(), fenster->width() / 2);
    EXPECT_EQ(klein->transientParent(), nullptr) << "it stays when the player window is minimised";
    EXPECT_TRUE(Spielumfeld::sichtbar(*fenster, "imKleinfenster"));
    ASSERT_TRUE(zeichnetWeiter(flaecheIn(*klein, "kleineVideoflaeche"), 10)) << "no picture in the small window";
    ASSERT_TRUE(laeuftUeber(fenster, vorher + 1.5)) << "the position stood still in the small window";
    EXPECT_EQ(ui::Videoflaeche::lebende(), 1);
    if (perKnopf) erwarteBildInDerMitte(*klein, "playerview-bildimbild.png");

    const double zurueck = stelle(fenster);
    if (perKnopf) {
      // Its controls show under the mouse.
      QTest::mouseMove(klein, QPoint(klein->width() / 2, klein->height() / 2));
      ASSERT_TRUE(
          QTest::qWaitFor([&] { return Spielumfeld::sichtbar(*klein, "zurueckInsFenster"); }, geduld));
      klicke(*klein, "zurueckInsFenster");
    } else {
      // As the window manager's close button or Ctrl+W does.
      klein->close();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return klein.isNull(); }, geduld)) << perKnopf;
    EXPECT_FALSE(Spielumfeld::sichtbar(*fenster, "imKleinfenster"));
    ASSERT_TRUE(zeichnetWeiter(gross, 10)) << "no picture back in the player window";
    ASSERT_TRUE(laeuftUeber(fenster, zurueck + 1.5)) << "the position stood still after the way back";
    EXPECT_EQ(ui::Videoflaeche::lebende(), 1);
  }
  erwarteBildInDerMitte(*fenster, "playerview-zurueck.png");
  EXPECT_TRUE(meldungen.empty()) << meldungen.front();

  // "Fertig" while the picture is in the small window takes both windows and the player down.
  klicke(*fenster, "bildImBild");
  QPointer<QQuickWindow> klein;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (klein = kleinfenster()) != nullptr; }, geduld));
  ASSERT_TRUE(zeichnetWeiter(flaecheIn(*klein, "kleineVideoflaeche"), 5));
  Spielumfeld::fertig(*fenster);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull() && klein.isNull(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 0);
}

// The player's keys through the keyboard, the program's Ctrl+W, and a player that leaves the program's
// other windows usable (the tray's among them) while it blocks the window it opened from, which says so.
TEST(PlayerView, TastenUndNurDasEigeneFensterGesperrt) {
  MAVO_NUR_OHNE_SANITIZER();
  MAVO_IM_EIGENEN_NETZ();
  Tastenkuerzel tasten;
  LaufenderFilm film;
  film.oeffne();
  if (::testing::Test::HasFatalFailure()) return;
  auto& fenster = film.fenster;
  auto& umfeld = film.umfeld;
  QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
  fenster->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fenster));

  // Space pauses and plays.
  QTest::keyClick(fenster, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s || !s->spielt(); }, geduld) && s) << "Space did not pause";
  const double angehalten = stelle(fenster);
  QTest::qWait(1200);
  ASSERT_TRUE(fenster);
  EXPECT_NEAR(stelle(fenster), angehalten, 0.1) << "paused, yet the position moved";
  QTest::keyClick(fenster, Qt::Key_Space);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s || s->spielt(); }, geduld) && s) << "Space did not play";

  // Right and Left jump ten seconds.
  const double vorSprung = stelle(fenster);
  QTest::keyClick(fenster, Qt::Key_Right);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fenster || stelle(fenster) >= vorSprung + 9; }, geduld) && fenster);
  const double nachSprung = stelle(fenster);
  QTest::keyClick(fenster, Qt::Key_Left);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !fenster || stelle(fenster) <= nachSprung - 8; }, geduld) && fenster);

  // F toggles full screen, Escape leaves it.
  QTest::keyClick(fenster, Qt::Key_F);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fenster->visibility() == QWindow::FullScreen; }, geduld));
  QTest::keyClick(fenster, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fenster->visibility() != QWindow::FullScreen; }, geduld));
  QTest::keyClick(fenster, Qt::Key_F);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fenster->visibility() == QWindow::FullScreen; }, geduld));
  QTest::keyClick(fenster, Qt::Key_F);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fenster->visibility() != QWindow::FullScreen; }, geduld));
  ASSERT_TRUE(fenster);

  // Another window of the program (as the tray icon's) takes clicks while the player is open.
  QPushButton anderes(QStringLiteral("Fenster öffnen"));
  int geklickt = 0;
  QObject::connect(&anderes, &QPushButton::clicked, [&] { ++geklickt; });
  anderes.setGeometry(1000, 900, 200, 60);
  anderes.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&anderes));
  QTest::mouseClick(anderes.windowHandle(), Qt::LeftButton, {}, QPoint(100, 30));
  EXPECT_EQ(geklickt, 1) << "the player blocks the whole program";
  // The window it opened from stays blocked, as under a sheet: no second player. A veil over it says why.
  QQuickWindow* gesperrt = umfeld.imDetail("abspielen")->window();
  QTest::mouseClick(gesperrt, Qt::LeftButton, {},
                    umfeld.imDetail("abspielen")->mapToScene({10, 10}).toPoint());
  QTest::qWait(500);
  int spieler = 0;
  for (auto* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("PlayerView")) ++spieler;
  EXPECT_EQ(spieler, 1);
  QPointer<QQuickItem> schleier =
      gesperrt->contentItem()->findChild<QQuickItem*>(QStringLiteral("spielerSchleier"));
  ASSERT_TRUE(schleier);
  EXPECT_TRUE(schleier->isVisible());
  EXPECT_EQ(schleier->size(), gesperrt->contentItem()->size());
  auto* hinweis = schleier->findChild<QQuickItem*>(QStringLiteral("spielerHinweis"));
  ASSERT_TRUE(hinweis);
  EXPECT_EQ(hinweis->property("text").toString(),
            QString::fromUtf8("Der Spieler ist offen. Mit „Fertig“ geht es hier weiter."));

  // Ctrl+W closes the player with its closing steps.
  fenster->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fenster));
  film.dienst.leereProtokoll();
  // Only the press: QTest runs the event loop after each key, and the window is gone before a release.
  QTest::keyPress(fenster, Qt::Key_W, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !film.dienst.anfragen("/api/continue").empty(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));
  // The veil goes with the player.
  EXPECT_TRUE(QTest::qWaitFor([&] { return schleier.isNull(); }, geduld));
}

// A playback that never starts: the status line speaks German, and once the player gives up the window
// closes and the reason stays on the detail page until the next start.
TEST(PlayerView, DerGrundEinerGescheitertenWiedergabeBleibtAufDerDetailseite) {
  MAVO_IM_EIGENEN_NETZ();
  mavo::test::Bibliotheksdienst dienst(dreiFilme({}));
  plattform::VirtuelleUhr uhr{[] { QCoreApplication::processEvents(); }};
  ui::setzeOberflaechenuhr(&uhr);
  struct Zurueck {
    ~Zurueck() { ui::setzeOberflaechenuhr(nullptr); }
  } zurueck;
  Spielumfeld umfeld;
  verbinde(umfeld, dienst);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(umfeld.zeigeDetail(dienst.items().front().id.rawValue));
  QPointer<QQuickWindow> fenster = umfeld.spieleAb();
  ASSERT_TRUE(fenster);
  QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
  std::vector<std::string> meldungen;
  // Virtual time moves only once the player has answered its latest load, so every spell of trouble is
  // the refused stream itself, never a reload outwaited by the clock.
  const auto antwortet = [&] {
    return !s || !s->koordinator() ||
           s->koordinator()->player().status().art != plattform::Spieler::Status::Art::unbekannt;
  };
  for (int i = 0; i < 400 && fenster; ++i) {
    ASSERT_TRUE(QTest::qWaitFor(antwortet, geduld));
    uhr.vorstellenSekunden(0.25);
    QTest::qWait(10);
    if (s && s->hatMeldung() &&
        (meldungen.empty() || meldungen.back() != s->meldung().toStdString()))
      meldungen.push_back(s->meldung().toStdString());
  }
  ASSERT_TRUE(fenster.isNull()) << "the player never gave up";
  ASSERT_FALSE(meldungen.empty());
  for (const auto& m : meldungen) {
    EXPECT_EQ(m.find("mpv"), std::string::npos) << m;
    EXPECT_EQ(m.find("failed"), std::string::npos) << m;
    EXPECT_EQ(m.find("seeking"), std::string::npos) << m;
  }
  EXPECT_EQ(meldungen.back(), "Der Titel ließ sich nicht laden.");

  auto* zeile = umfeld.imDetail("fehlerzeile");
  auto* text = umfeld.imDetail("fehlermeldung");
  ASSERT_TRUE(zeile && text);
  EXPECT_TRUE(QTest::qWaitFor([&] { return zeile->isVisible(); }, geduld)) << "the detail says nothing";
  EXPECT_EQ(text->property("text").toString().toStdString(), "Der Titel ließ sich nicht laden.");

  // The next start clears it.
  QPointer<QQuickWindow> zweites = umfeld.spieleAb();
  ASSERT_TRUE(zweites);
  EXPECT_FALSE(zeile->isVisible());
  Spielumfeld::fertig(*zweites);
  ASSERT_TRUE(QTest::qWaitFor([&] { return zweites.isNull(); }, geduld));
  EXPECT_FALSE(zeile->isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));
}

}  // namespace
}  // namespace mavo::app
