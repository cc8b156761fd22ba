// The start of a converted film from its detail, on this test's own X server with a real libmpv core, the
// device layer converting an MPEG-4 Part 2 AVI on loopback: impatient clicks open one player, the detail
// takes the place where the player closed and resumes 8 s before it (the picture shows its time as a bar),
// and the player window shows a spinner while it waits after a seek.
#include <gtest/gtest.h>

#include <QImage>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "MavoModel/Json.hpp"
#include "MavoQuellen/Quellenbau.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "MavoServerApp/Texte.hpp"
#include "Spielumfeld.hpp"
#include "support/Hilfen.hpp"

namespace mavo::app {
namespace {

using test::geduld;
using test::laeuftUeber;
using test::Spielumfeld;
using test::stelle;
using test::warteAufsBild;

namespace fs = std::filesystem;

// A converted film whose picture tells its time: a white bar over the top 40 of its 180 rows grows from
// the left edge by 1/200 of the width each second, over dark grey. MPEG-4 Part 2 and MP3 in AVI.
constexpr double balkenDauer = 200;
fs::path zeitbalkenfilm() {
  // clang-format off
  return mavo::test::medienDatei("zeitbalken-200s.avi", {
      "-f", "lavfi", "-i", "color=c=0x404040:s=320x180:r=10:d=200",
      "-f", "lavfi", "-i", "color=c=white:s=320x40:r=10:d=200",
      "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=200",
      "-filter_complex", "[0][1]overlay=x='-w+w*t/200':y=0:eval=frame[v]", "-map", "[v]", "-map", "2:a",
      "-c:v", "mpeg4", "-q:v", "5", "-c:a", "libmp3lame", "-b:a", "64k", "-t", "200"});
  // clang-format on
}

// A converted film that takes its time to convert after a seek: a busy 960×540 picture, kept dark so that
// nothing of it is near white.
fs::path sprungfilm() {
  // clang-format off
  return mavo::test::medienDatei("sprung-dunkel-60s.avi", {
      "-f", "lavfi", "-i", "testsrc2=s=960x540:r=25:d=60,eq=brightness=-0.35:contrast=0.5",
      "-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=60", "-map", "0:v", "-map", "1:a",
      "-c:v", "mpeg4", "-q:v", "8", "-c:a", "libmp3lame", "-b:a", "64k", "-t", "60"});
  // clang-format on
}

// The film alone in a library read on this device, as the demo library is read: the player gets it through
// the loopback server, converted.
struct Geraetefilm {
  explicit Geraetefilm(const fs::path& film) {
    fs::copy_file(film, ordner / film.filename());
    quellen::Vorfuehrung::Film beschrieben;
    beschrieben.datei = film.filename().string();
    beschrieben.titel = "Langer Flug";
    beschrieben.jahr = 2026;
    beschrieben.genres = {"Testbild"};
    mavo::test::schreibeDatei(ordner / quellen::Vorfuehrung::beschreibungsdatei,
                              model::Json::array({beschrieben.alsJson()}).dump());
    // Entered as a source of another kind whose constructor gives that folder (for the rest of this test's
    // process).
    quellen::Quellenbau::registriere(quellen::QuellenEintrag::Art::webdav,
                                     [o = ordner](const quellen::QuellenEintrag& e) {
                                       return std::make_shared<quellen::VorfuehrQuelle>(o, e.name);
                                     });
    const quellen::QuellenEintrag eintrag("testfilme", quellen::QuellenEintrag::Art::webdav, "Testfilme", "",
                                          "", "", "");
    auto wahl = umfeld.modell.waehleQuelle(eintrag, std::string());
    EXPECT_TRUE(QTest::qWaitFor([&] { return wahl.istFertig(); }, geduld));
    for (const auto& item : *umfeld.modell.items.get())
      if (item.metadata.title == "Langer Flug") id = item.id.rawValue;
    EXPECT_FALSE(id.empty()) << "the film is not in the library";
  }

  fs::path ordner = mavo::test::frischerOrdner("geraetefilm");
  Spielumfeld umfeld;
  std::string id;
};

// The time the picture shows: the length of the bar in the row a sixth down the picture, over the width of
// the picture (the window letterboxes it). None when no bar is found.
std::optional<double> zeitImBild(const QImage& aufnahme) {
  const QImage b = aufnahme.convertToFormat(QImage::Format_RGB32);
  // The picture's rows and columns: what is not black.
  const auto hell = [](QRgb p) { return qRed(p) + qGreen(p) + qBlue(p) > 90; };
  int oben = -1, unten = -1;
  for (int y = 0; y < b.height(); ++y)
    if (hell(b.pixel(b.width() / 2, y))) {
      if (oben < 0) oben = y;
      unten = y;
    }
  if (oben < 0) return std::nullopt;
  const int zeile = oben + (unten - oben) / 6;
  int links = -1, rechts = -1, balken = 0;
  for (int x = 0; x < b.width(); ++x) {
    const QRgb p = b.pixel(x, zeile);
    if (!hell(p)) continue;
    if (links < 0) links = x;
    rechts = x;
    if (std::min({qRed(p), qGreen(p), qBlue(p)}) > 170) balken = x - links + 1;
  }
  if (links < 0 || rechts <= links) return std::nullopt;
  return balkenDauer * balken / (rechts - links + 1);
}

// Three clicks on "Abspielen" within a blink open one player while the start of the converted film runs;
// played to 0:40 and closed, the detail offers to continue with the minutes left, and continuing starts 8 s
// before the place reported, as the picture shows.
TEST(Spielerstart, DreiKlicksEinSpielerUndDieStelleNachDemSchliessen) {
  MAVO_NUR_OHNE_SANITIZER();
  Geraetefilm film(zeitbalkenfilm());
  if (::testing::Test::HasFailure()) return;
  auto& umfeld = film.umfeld;
  ASSERT_TRUE(umfeld.zeigeDetail(film.id));
  auto* steuerung = umfeld.titelsteuerung();
  ASSERT_TRUE(steuerung);
  QQuickItem* knopf = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        knopf = umfeld.imDetail("abspielen");
        return knopf && knopf->isVisible() && knopf->width() > 0;
      },
      geduld));
  EXPECT_EQ(knopf->property("text").toString().toStdString(), texte().text("Abspielen"));
  auto* detailfenster = knopf->window();

  const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();
  const auto mitte = knopf->mapToScene(QPointF(knopf->width() / 2, knopf->height() / 2)).toPoint();
  QTest::mouseClick(detailfenster, Qt::LeftButton, {}, mitte);
  // The start runs: the button says so with its spinner.
  EXPECT_TRUE(steuerung->startLaeuft());
  EXPECT_TRUE(umfeld.imDetail("startWartet")->isVisible());
  QTest::mouseClick(detailfenster, Qt::LeftButton, {}, mitte);
  QTest::mouseClick(detailfenster, Qt::LeftButton, {}, mitte);

  QPointer<QQuickWindow> fenster;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (fenster = Spielumfeld::spielerfenster()) != nullptr; }, geduld));
  warteAufsBild(fenster, bilderVorher);
  if (::testing::Test::HasFatalFailure()) return;
  // The start has ended: nothing else is under way that could open another.
  EXPECT_FALSE(steuerung->startLaeuft());
  EXPECT_TRUE(steuerung->spielerOffen());
  EXPECT_FALSE(umfeld.imDetail("startWartet")->isVisible());
  EXPECT_EQ(Spielumfeld::spielerfensterZahl(), 1);
  EXPECT_EQ(Abspielsteuerung::lebendeKoordinatoren(), 1);

  // To 0:40: three jumps of ten seconds, then on.
  QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
  std::optional<std::pair<double, double>> gemeldet;
  QObject::connect(s, &Abspielsteuerung::berichtet, [&](const QString& fuer, double position, double dauer) {
    if (fuer.toStdString() == film.id) gemeldet = std::pair(position, dauer);
  });
  fenster->requestActivate();
  ASSERT_TRUE(QTest::qWaitForWindowActive(fenster));
  for (int i = 0; i < 3; ++i) {
    const double vorher = stelle(fenster);
    QTest::keyClick(fenster, Qt::Key_Right);
    ASSERT_TRUE(laeuftUeber(fenster, vorher + 9));
  }
  ASSERT_TRUE(laeuftUeber(fenster, 40));
  Spielumfeld::fertig(*fenster);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));

  // The detail takes the place the player reported last.
  ASSERT_TRUE(gemeldet);
  const auto [position, dauer] = *gemeldet;
  EXPECT_GE(position, 40);
  EXPECT_NEAR(dauer, balkenDauer, 1);
  EXPECT_FALSE(steuerung->spielerOffen());
  EXPECT_EQ(steuerung->fortsetzenAb(), position);
  EXPECT_EQ(knopf->property("text").toString().toStdString(),
            texte().formatiert("Fortsetzen — noch %lld min", {std::int64_t{2}}));
  EXPECT_TRUE(umfeld.imDetail("vonVorn")->isVisible());

  // "Fortsetzen" starts 8 s before that place.
  const long bilderDavor = ui::Videoflaeche::gezeichneteBilder();
  QTest::mouseClick(detailfenster, Qt::LeftButton, {},
                    knopf->mapToScene(QPointF(knopf->width() / 2, knopf->height() / 2)).toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return (fenster = Spielumfeld::spielerfenster()) != nullptr; }, geduld));
  s = Spielumfeld::steuerung(*fenster);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->property("startAt").toDouble(), position);
  warteAufsBild(fenster, bilderDavor);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(fenster);
  const QImage aufnahme = fenster->grabWindow();
  aufnahme.save(
      QString::fromStdString((mavo::test::arbeitsordner() / "spielerstart-fortsetzen.png").string()));
  const auto imBild = zeitImBild(aufnahme);
  ASSERT_TRUE(imBild) << "no bar in the picture";
  // Drawn at once: at most what the picture moved until the grab (a slow machine) lies beyond the start.
  EXPECT_GE(*imBild, position - 8 - 1.5);
  EXPECT_LE(*imBild, std::max(position - 8, stelle(fenster)) + 1.5);
  Spielumfeld::fertig(*fenster);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));
}

// After a seek into a part of a converted film that is not converted yet, the player window shows its
// spinner over the picture until the picture comes. Seeks go on to other places until one is seen waiting
// (a fast machine may convert the first in a blink).
TEST(Spielerstart, NachEinemSprungZeigtDasFensterDenSpinner) {
  MAVO_NUR_OHNE_SANITIZER();
  Geraetefilm film(sprungfilm());
  if (::testing::Test::HasFailure()) return;
  auto& umfeld = film.umfeld;
  ASSERT_TRUE(umfeld.zeigeDetail(film.id));
  const long bilderVorher = ui::Videoflaeche::gezeichneteBilder();
  QPointer<QQuickWindow> fenster = umfeld.spieleAb();
  warteAufsBild(fenster, bilderVorher);
  if (::testing::Test::HasFatalFailure()) return;
  QPointer<Abspielsteuerung> s = Spielumfeld::steuerung(*fenster);
  auto* spinner = fenster->findChild<QQuickItem*>("wartet");
  ASSERT_TRUE(spinner);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s || !s->wartet(); }, geduld) && s);
  EXPECT_FALSE(spinner->isVisible());

  // Near white is the spinner alone: the film is dark.
  const auto spinnerPixel = [&](const QImage& bild) {
    const QRect mitte =
        spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height())).toAlignedRect();
    const QImage b = bild.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = mitte.top(); y <= mitte.bottom(); ++y)
      for (int x = mitte.left(); x <= mitte.right(); ++x)
        if (std::min({qRed(b.pixel(x, y)), qGreen(b.pixel(x, y)), qBlue(b.pixel(x, y))}) > 200) ++n;
    return n;
  };
  EXPECT_EQ(spinnerPixel(fenster->grabWindow()), 0);

  bool gesehen = false;
  for (const double ziel : {50.0, 35.0, 20.0, 57.0, 42.0, 27.0}) {
    ASSERT_TRUE(fenster);
    s->springe(ziel);
    if (!QTest::qWaitFor([&] { return !s || s->wartet(); }, 5000) || !s) continue;
    // Pictures of the window while it waits, until one shows the spinner (it fades in).
    QImage aufnahme;
    const bool entschieden = QTest::qWaitFor(
        [&] {
          if (!s || !fenster || !s->wartet()) return true;
          aufnahme = fenster->grabWindow();
          gesehen = spinnerPixel(aufnahme) > 40;
          return gesehen;
        },
        geduld);
    if (!entschieden || !gesehen) continue;
    aufnahme.save(
        QString::fromStdString((mavo::test::arbeitsordner() / "spielerstart-spinner.png").string()));
    break;
  }
  EXPECT_TRUE(gesehen) << "no seek was seen waiting";
  // The picture comes back, and the spinner goes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !s || !s->wartet(); }, geduld) && s);
  EXPECT_FALSE(spinner->isVisible());
  Spielumfeld::fertig(*fenster);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fenster.isNull(); }, geduld));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ui::Videoflaeche::lebende() == 0; }, geduld));
}

}  // namespace
}  // namespace mavo::app
