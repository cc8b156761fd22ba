// The detail's start on a virtual clock with a stand-in for the model's title operations: one start at a
// time and none while its player is open, and the place the player reported taken as the resume position
// when it closes (none when finished or barely begun), also against a load that answers later.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoServerApp/Abspielsteuerung.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoServerApp/Titelsteuerung.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Titeldienstattrappe.hpp"

namespace mavo::app {
namespace {

// A converted film of 200 s without stream information (as the device layer lists it), and one of 7200 s
// with it.
model::MediaItem film(char zeichen, std::optional<double> dauer) {
  model::MediaItem i;
  i.id = model::MediaID(std::string(64, zeichen));
  i.kind = model::MediaKind::movie();
  i.relativePath = std::string(1, zeichen) + ".avi";
  if (dauer) {
    model::MediaStreams s;
    s.duration = dauer;
    i.streams = s;
  }
  return i;
}

struct Start : ::testing::Test {
  plattform::VirtuelleUhr uhr{[] { QCoreApplication::processEvents(); }};
  client::AppModel modell{{.ausfuehrer = ui::hauptausfuehrer()}};
  test::Titeldienstattrappe dienst{uhr};
  std::unique_ptr<Titelsteuerung> s;
  // What the page was asked to open.
  std::vector<double> geoeffnet;

  void SetUp() override {
    modell.items.set(
        client::Geteilt(std::vector<model::MediaItem>{film('a', std::nullopt), film('b', 7200)}));
    for (const char c : {'a', 'b'})
      dienst.adressen[std::string(64, c)] = std::string("http://127.0.0.1:9/") + c;
    oeffne('a');
  }

  void oeffne(char zeichen) {
    s = std::make_unique<Titelsteuerung>(modell, dienst);
    s->setzeMediaID(QString(64, QChar::fromLatin1(zeichen)));
    QObject::connect(s.get(), &Titelsteuerung::abspielen,
                     [this](const QString&, double ab, const QVariant&) { geoeffnet.push_back(ab); });
    s->lade();
    uhr.vorstellenSekunden(0.1);
  }

  std::string starttext() const { return s->starttext().toStdString(); }
};

TEST_F(Start, EinStartZurZeitUndKeinerWaehrendDerSpielerOffenIst) {
  dienst.adresseVerzoegerung = 2;
  s->starte(0);
  EXPECT_TRUE(s->startLaeuft());
  uhr.vorstellenSekunden(0.3);
  s->starte(0);
  s->starte(0);
  uhr.vorstellenSekunden(2);
  EXPECT_EQ(dienst.zahl("playbackURL"), 1u);
  ASSERT_EQ(geoeffnet.size(), 1u);
  EXPECT_FALSE(s->startLaeuft());

  // The window the page opened: while it is there, "Abspielen" and "Von vorn" start nothing.
  Abspielsteuerung spieler(modell, dienst, uhr);
  s->begleite(&spieler);
  EXPECT_TRUE(s->spielerOffen());
  s->starte(0);
  s->starte(120);
  uhr.vorstellenSekunden(3);
  EXPECT_EQ(dienst.zahl("playbackURL"), 1u);
  emit spieler.beendet();
  EXPECT_FALSE(s->spielerOffen());
  s->starte(0);
  uhr.vorstellenSekunden(3);
  EXPECT_EQ(dienst.zahl("playbackURL"), 2u);
  EXPECT_EQ(geoeffnet.size(), 2u);
}

TEST_F(Start, EinGescheiterterStartLaesstDenNaechstenZu) {
  dienst.adressen.clear();
  s->starte(0);
  uhr.vorstellenSekunden(0.1);
  EXPECT_FALSE(s->startLaeuft());
  EXPECT_EQ(s->fehlermeldung().toStdString(), "Keine Adresse.");
  s->starte(0);
  uhr.vorstellenSekunden(0.1);
  EXPECT_EQ(dienst.zahl("playbackURL"), 2u);
}

// A window that goes without closing (the program ends) frees the page as well.
TEST_F(Start, EinVerschwundenerSpielerGibtDieSeiteFrei) {
  auto spieler = std::make_unique<Abspielsteuerung>(modell, dienst, uhr);
  s->begleite(spieler.get());
  spieler.reset();
  EXPECT_FALSE(s->spielerOffen());
  EXPECT_EQ(starttext(), texte().text("Abspielen"));
}

// Closed at a place: "Fortsetzen" with the minutes left (of the length the player reported, the film
// having none of its own), started from that place; finished, barely begun or another title's place: none.
TEST_F(Start, DerSpielerGibtBeimSchliessenDieStelle) {
  struct Fall {
    std::string id;
    double position;
    double dauer;
    double fortsetzenAb;
    std::string text;
  };
  const std::string a(64, 'a'), b(64, 'b');
  for (const auto& f : std::vector<Fall>{
           {a, 40.5, 200, 40.5, texte().formatiert("Fortsetzen — noch %lld min", {std::int64_t{2}})},
           {a, 195, 200, 0, texte().text("Abspielen")},
           {a, 12, 200, 0, texte().text("Abspielen")},
           {b, 40.5, 200, 0, texte().text("Abspielen")}}) {
    oeffne('a');
    Abspielsteuerung spieler(modell, dienst, uhr);
    s->begleite(&spieler);
    emit spieler.berichtet(QString::fromStdString(f.id), f.position - 5, f.dauer);
    emit spieler.berichtet(QString::fromStdString(f.id), f.position, f.dauer);
    // Nothing changes on the page while the player is open.
    EXPECT_EQ(s->fortsetzenAb(), 0) << f.position;
    emit spieler.beendet();
    EXPECT_EQ(s->fortsetzenAb(), f.fortsetzenAb) << f.position;
    EXPECT_EQ(starttext(), f.text) << f.position;
    s->starte(s->fortsetzenAb());
    uhr.vorstellenSekunden(0.1);
    EXPECT_EQ(geoeffnet.back(), f.fortsetzenAb) << f.position;
  }

  // The title's own length counts before the reported one.
  oeffne('b');
  Abspielsteuerung spieler(modell, dienst, uhr);
  s->begleite(&spieler);
  emit spieler.berichtet(QString(64, 'b'), 5400, 7000);
  emit spieler.beendet();
  EXPECT_EQ(starttext(), texte().formatiert("Fortsetzen — noch %lld min", {std::int64_t{30}}));
}

// The player closed before the page's own load answered (a start clicked at once): the reported place is
// newer than the stored one the load brings.
TEST_F(Start, EineSpaetereLadungUeberschreibtDieGemeldeteStelleNicht) {
  dienst.fortsetzen[std::string(64, 'a')] = 90;
  dienst.fortsetzenVerzoegerung = 5;
  oeffne('a');
  Abspielsteuerung spieler(modell, dienst, uhr);
  s->begleite(&spieler);
  emit spieler.berichtet(QString(64, 'a'), 150, 200);
  emit spieler.beendet();
  EXPECT_EQ(s->fortsetzenAb(), 150);
  uhr.vorstellenSekunden(6);
  EXPECT_EQ(dienst.zahl("resumePosition"), 2u);
  EXPECT_EQ(s->fortsetzenAb(), 150);
}

}  // namespace
}  // namespace mavo::app
