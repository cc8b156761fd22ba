// The program itself, each run on an X server of its own (Xvfb, no window manager) inside network
// namespaces of its own, with a home of its own and the stand-in systemctl: the one window and its sizes,
// the status dot without and with the stand-in service on 127.0.0.1:7847 (whose library the home then shows
// without typing), the window log, the tray menu driven as a user does (a click on the icon, the arrow
// keys, Return), Shift with the wheel and Escape on the home and a detail, and the program's end: what it
// delivers, how long a hanging systemctl may hold it, a second signal, SIGHUP under nohup.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "MavoModel/Json.hpp"
#include "Umfeld.hpp"
#include "XSitzung.hpp"
#include "support/Hilfen.hpp"
#include "support/Zoegerleitung.hpp"

namespace mavo::app {
namespace {

using namespace std::chrono_literals;
namespace test = einrichtung::test;
namespace fs = std::filesystem;
using app::test::Kind;
using app::test::pixelInFarbe;
using app::test::XSitzung;

std::vector<std::string> zeilen(const std::string& text) {
  std::vector<std::string> aus;
  std::istringstream s(text);
  for (std::string z; std::getline(s, z);) aus.push_back(z);
  return aus;
}

// The window's id once there is exactly one (at most 120 s). Asked again and again rather than with
// --sync: on a busy machine a search can fail while another window comes or goes.
std::string warteAufFenster(const XSitzung& x) {
  std::string id;
  XSitzung::warteBis(
      [&] {
        const auto ids = x.hauptfenster();
        if (ids.size() == 1) id = ids[0];
        return !id.empty();
      },
      120s);
  return id;
}

// The Fusion style's highlight (48, 140, 198) as the window draws it: darkened until it stands out 3:1 also
// from the faint fill of a hovered row. The chosen row of the sidebar.
constexpr QRgb auswahl = qRgb(41, 120, 170);

// Whether the sidebar's first row ("Mediathek") is the chosen one: its band is filled with the highlight,
// the rows below carry it only in their symbols.
bool mediathekGewaehlt(const QImage& bild) {
  return pixelInFarbe(bild.copy(0, 30, 190, 32), auswahl, 10) > 3000 &&
         pixelInFarbe(bild.copy(0, 62, 190, 100), auswahl, 10) < 500;
}

// Pixels of the status dot's colour in the sidebar's foot, where the status strip lies: the library's
// pictures elsewhere may hold a few pixels of either shade.
std::int64_t punktInFarbe(const QImage& bild, QRgb farbe) {
  return pixelInFarbe(bild.copy(0, 660, 200, 100), farbe);
}

// The shared libraries mapped into the process, by file name.
std::vector<std::string> bibliotheken(pid_t pid) {
  std::vector<std::string> namen;
  for (const auto& zeile : zeilen(mavo::test::liesDatei("/proc/" + std::to_string(pid) + "/maps"))) {
    const auto schnitt = zeile.rfind('/');
    if (schnitt != std::string::npos && zeile.find(".so", schnitt) != std::string::npos)
      namen.push_back(zeile.substr(schnitt + 1));
  }
  return namen;
}

// In sanitizer builds the program itself runs without the leak check: it draws through Mesa, whose driver
// is unloaded at exit, so its leftovers cannot be named or suppressed. The models and the window content are
// leak-checked in this binary's own tests.
const std::string ohneLeckpruefung = "ASAN_OPTIONS=detect_leaks=0";

struct Lauf {
  test::Heim heim;
  test::Systemctl systemctl;
  explicit Lauf(const std::string& name) : heim(name), systemctl(heim.wurzel / "systemctl") {
    heim.setzeProzess();
    ::unsetenv("MAVO_FENSTER_PROTOKOLL");
  }
  fs::path fehler() const { return heim.wurzel / "fehler.txt"; }
};

// The stand-in service's steering for a library of 42 titles on one disk.
test::Regie ersatzdienstMit42Titeln(const Lauf& lauf) {
  test::Regie regie(lauf.heim.wurzel / "dienst");
  regie.werte["anzahl"] = 42;
  regie.werte["volumes"] = {"Testplatte"};
  regie.schreibe();
  return regie;
}

// The first steps' question page: the brand mark's dark square stands at the top of the content.
bool zeigtErsteSchritte(const QImage& bild) {
  return pixelInFarbe(bild.copy(560, 45, 160, 120), qRgb(13, 13, 15), 8) > 5000;
}

// The demo's rows: its posters are test pictures with bands of pure yellow.
bool zeigtVorfuehrung(const QImage& bild) {
  return pixelInFarbe(bild.copy(200, 40, 900, 720), qRgb(255, 255, 0), 30) > 2000;
}

// Home rows of a library without artwork: rows of drawn tile faces.
bool zeigtZeilen(const QImage& bild) {
  return pixelInFarbe(bild.copy(200, 40, 900, 720), qRgb(215, 215, 215), 3) > 100000;
}

// Whether a pixel lies within `toleranz` of the colour in each channel.
bool nahe(QRgb p, QRgb farbe, int toleranz) {
  return std::abs(qRed(p) - qRed(farbe)) <= toleranz && std::abs(qGreen(p) - qGreen(farbe)) <= toleranz &&
         std::abs(qBlue(p) - qBlue(farbe)) <= toleranz;
}

// What one row of a picture holds of the pixels that pass a test: how many, the first and the last, and the
// longest unbroken run.
struct Zeilenbefund {
  int anzahl = 0;
  int links = 0, rechts = -1;
  int laufVon = 0, laufLaenge = 0;
};

// The bands of rows within `bereich` whose findings satisfy `gilt`, top to bottom, each as the rectangle the
// passing pixels span (or, with `nurLauf`, their longest runs).
template <class Passt, class Gilt>
std::vector<QRect> baender(const QImage& bild, const QRect& bereich, Passt passt, Gilt gilt,
                           bool nurLauf = false) {
  const QImage b = bild.convertToFormat(QImage::Format_RGB32);
  const QRect innen = bereich.intersected(b.rect());
  std::vector<QRect> aus;
  QRect laufend;
  for (int y = innen.top(); y <= innen.bottom(); ++y) {
    const auto* zeile = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    Zeilenbefund z;
    z.links = innen.right() + 1;
    int lauf = 0;
    for (int x = innen.left(); x <= innen.right(); ++x) {
      if (!passt(zeile[x])) {
        lauf = 0;
        continue;
      }
      ++z.anzahl;
      z.links = std::min(z.links, x);
      z.rechts = x;
      if (++lauf > z.laufLaenge) {
        z.laufLaenge = lauf;
        z.laufVon = x - lauf + 1;
      }
    }
    if (gilt(z)) {
      const QRect r =
          nurLauf ? QRect(z.laufVon, y, z.laufLaenge, 1) : QRect(z.links, y, z.rechts - z.links + 1, 1);
      laufend = laufend.isNull() ? r : laufend.united(r);
    } else if (!laufend.isNull()) {
      aus.push_back(laufend);
      laufend = QRect();
    }
  }
  if (!laufend.isNull()) aus.push_back(laufend);
  return aus;
}

// The content beside the sidebar, below the tool bar.
const QRect inhalt(200, 30, 900, 730);

// The card of the question page that says the local network cannot be searched: its fill, the orange of
// warnings at 12 % over the window, in rows as wide as the card (its padding holds the fill beside any text).
std::vector<QRect> hinweiskarte(const QImage& bild) {
  return baender(
      bild, inhalt, [](QRgb p) { return nahe(p, qRgb(241, 228, 210), 4); },
      [](const Zeilenbefund& z) { return z.anzahl >= 30 && z.rechts - z.links >= 350; });
}

// The first steps' question page as it stands once the search has reported the local network out of reach
// (no Avahi here): the card that says so, with "Erneut suchen", and below it the answers as grey cards
// ("Auf einem Rechner", "Auf einem Netzwerkspeicher", "Erst einmal ausprobieren"). The middle of answer
// `nummer`, none while the page is not like that.
std::optional<QPoint> antwort(const QImage& bild, std::size_t nummer) {
  const auto hinweis = hinweiskarte(bild);
  if (hinweis.size() != 1 || hinweis[0].height() < 60) return std::nullopt;
  // A card's fill: the text colour over the window at 8 %, 12 % under the pointer, 16 % pressed.
  const auto karten = baender(
      bild, QRect(200, hinweis[0].bottom() + 1, 900, 760 - hinweis[0].bottom()),
      [](QRgb p) {
        return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= 195 && qRed(p) <= 225;
      },
      [](const Zeilenbefund& z) { return z.anzahl >= 30 && z.rechts - z.links >= 400; });
  if (karten.size() <= nummer || karten[nummer].height() < 40) return std::nullopt;
  return karten[nummer].center();
}

// The middle of "Erneut suchen" on the card of the question page, none while the page is not as above.
std::optional<QPoint> erneutSuchen(const QImage& bild) {
  if (!antwort(bild, 0)) return std::nullopt;
  // The button is filled with the highlight, darkened as the window draws it.
  const auto knopf = baender(
      bild, hinweiskarte(bild)[0], [](QRgb p) { return nahe(p, qRgb(41, 120, 170), 12); },
      [](const Zeilenbefund& z) { return z.anzahl >= 40; });
  if (knopf.size() != 1 || knopf[0].height() < 12) return std::nullopt;
  return knopf[0].center();
}

// The address field of the page "Auf einem Rechner" leads to: the one wide white field of the content (its
// text, placeholder or typed, leaves a long white run in every row).
std::optional<QRect> adressfeld(const QImage& bild) {
  const auto felder = baender(
      bild, inhalt, [](QRgb p) { return nahe(p, qRgb(255, 255, 255), 2); },
      [](const Zeilenbefund& z) { return z.laufLaenge >= 200; }, true);
  if (felder.size() != 1 || felder[0].height() < 12) return std::nullopt;
  return felder[0];
}

// Whether the field shows the focus: its frame in the darkened highlight.
bool hatFokus(const QImage& bild, const QRect& feld) {
  return pixelInFarbe(bild.copy(feld.adjusted(-3, -3, 3, 3)), qRgb(33, 96, 136), 12) > 200;
}

// The tool bar's buttons at its right end: "Aktualisieren" (a symbol) and, in the demo, "Vorführung
// beenden" left of it; each drawn there once its page is shown.
const QRect aktualisieren(1062, 4, 20, 20);
const QRect vorfuehrungBeenden(911, 3, 141, 22);

// Whether the button has been drawn: the dark strokes of its label or symbol.
bool knopfGezeigt(const QImage& bild, const QRect& knopf) {
  return pixelInFarbe(bild.copy(knopf), qRgb(30, 30, 30), 50) > 20;
}

// What `finde` finds in two pictures in a row, taken once it finds anything (at most 120 s): the page has
// stopped moving there.
template <class Finde>
auto findeRuhig(const XSitzung& x, Finde finde) -> decltype(finde(QImage())) {
  decltype(finde(QImage())) vorher, jetzt;
  XSitzung::warteBis(
      [&] {
        jetzt = finde(x.bildschirm());
        const bool gleich = jetzt && vorher && *jetzt == *vorher;
        vorher = jetzt;
        return gleich;
      },
      120s);
  return jetzt;
}

void klicke(const XSitzung& x, QPoint stelle) {
  x.xdotool({"mousemove", std::to_string(stelle.x()), std::to_string(stelle.y()), "click", "1"});
}

// Clicks answer `nummer` of the first steps' question page once the page stands.
void waehleAntwort(const XSitzung& x, std::size_t nummer) {
  const auto karte = findeRuhig(x, [nummer](const QImage& b) { return antwort(b, nummer); });
  ASSERT_TRUE(karte) << "no answer " << nummer << " on the first steps";
  klicke(x, *karte);
}

// From the first steps' question page: "Auf einem Rechner", then the address typed into the field of the
// page it leads to and sent with Return, each step once what it needs is there; `vorDemSenden` runs just
// before the Return.
void tippeAdresse(const XSitzung& x, const std::string& adresse,
                  const std::function<void()>& vorDemSenden = {}) {
  waehleAntwort(x, 0);
  if (::testing::Test::HasFatalFailure()) return;
  const auto feld = findeRuhig(x, adressfeld);
  ASSERT_TRUE(feld) << "no address field";
  klicke(x, feld->center());
  ASSERT_TRUE(XSitzung::warteBis([&] { return hatFokus(x.bildschirm(), *feld); }))
      << "the field takes no focus";
  // The X server hands the keys to the window in order, however busy it is: Return comes after the text.
  x.xdotool({"type", "--delay", "50", adresse});
  if (vorDemSenden) vorDemSenden();
  x.xdotool({"key", "Return"});
}

// Clicks a button of the tool bar once it is drawn.
void klickeKnopf(const XSitzung& x, const QRect& knopf) {
  ASSERT_TRUE(XSitzung::warteBis([&] { return knopfGezeigt(x.bildschirm(), knopf); })) << "no button there";
  klicke(x, knopf.center());
}

// The first steps' warning that a typed address failed, above their heading: its triangle in the orange of
// warning texts.
bool zeigtAdresswarnung(const QImage& bild) {
  return pixelInFarbe(bild.copy(200, 30, 900, 50), qRgb(138, 80, 0), 12) > 20;
}

// The screen once two pictures in a row show the same in `teil` (at most 120 s).
QImage gleichBleibend(const XSitzung& x, const QRect& teil) {
  QImage vorher = x.bildschirm(), jetzt;
  XSitzung::warteBis(
      [&] {
        jetzt = x.bildschirm();
        const bool gleich = jetzt.copy(teil) == vorher.copy(teil);
        vorher = jetzt;
        return gleich;
      },
      120s);
  return jetzt;
}

// The left edges of the tiles in a row of pixels: where a run of the drawn tile face's grey at least 100
// wide begins.
std::vector<int> kachelkanten(const QImage& bild, int y) {
  std::vector<int> kanten;
  int lauf = 0;
  for (int xx = 200; xx < std::min(bild.width(), 1100); ++xx) {
    if (nahe(bild.pixel(xx, y), qRgb(215, 215, 215), 3)) {
      if (++lauf == 100) kanten.push_back(xx - 99);
    } else {
      lauf = 0;
    }
  }
  return kanten;
}

// Whether two pictures of the same size show the same: at most one pixel in 200 differs plainly (text drawn
// at another fraction of a pixel changes its edges a little).
bool gleichesBild(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  std::int64_t anders = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40 ||
          std::abs(qBlue(p) - qBlue(q)) > 40)
        ++anders;
    }
  return anders * 200 <= std::int64_t{a.width()} * a.height();
}

TEST(Programm, OhneDienstEinFensterMitSeinenGroessenUndOrangenemPunkt) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-ohne-dienst");
  XSitzung x;
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());

  const auto fenster = warteAufFenster(x);
  ASSERT_FALSE(fenster.empty()) << mavo::test::liesDatei(lauf.fehler());
  EXPECT_EQ(x.hauptfenster().size(), 1u);
  EXPECT_EQ(x.groesse(fenster), "1100x760");
  // The player and FFmpeg are loaded when first used, not for the first window.
  for (const auto& name : bibliotheken(programm.pid()))
    for (const char* spaeter :
         {"libmpv.so", "libavcodec.so", "libavutil.so", "libswresample.so", "libx264.so"})
      EXPECT_FALSE(name.starts_with(spaeter)) << name;

  // The check finds no service: an orange dot, no green one.
  EXPECT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::orange()) > 20; }));
  const QImage bild = x.bildschirm();
  EXPECT_EQ(punktInFarbe(bild, app::test::gruen()), 0);
  EXPECT_TRUE(mediathekGewaehlt(bild));

  // Asked again until it holds: a request that meets the window while it still settles its first geometry
  // (a slow, loaded run) can be overtaken by it.
  const auto wirdZu = [&](const char* breite, const char* hoehe, const std::string& erwartet) {
    for (int versuch = 0; versuch < 12; ++versuch) {
      x.xdotool({"windowsize", fenster, breite, hoehe});
      if (XSitzung::warteBis([&] { return x.groesse(fenster) == erwartet; }, 10s)) return true;
    }
    return false;
  };
  EXPECT_TRUE(wirdZu("700", "400", "860x560")) << x.groesse(fenster);
  EXPECT_TRUE(wirdZu("1000", "500", "1000x560")) << x.groesse(fenster);
}

// The service on this computer answers on 127.0.0.1:7847 and the test's own network has no Avahi: a green
// dot, and the home shows the library's rows without any typing (the client connects and the tiles ask for
// their pictures).
TEST(Programm, MitDemErsatzdienstGruenerPunktUndOhneTippenDieStartseite) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-mit-dienst");
  const auto regie = ersatzdienstMit42Titeln(lauf);
  test::Dienst dienst;
  XSitzung x;
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  ASSERT_FALSE(warteAufFenster(x).empty()) << mavo::test::liesDatei(lauf.fehler());
  EXPECT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) > 20; }));
  EXPECT_EQ(punktInFarbe(x.bildschirm(), app::test::orange()), 0);
  EXPECT_GE(regie.anzahl("GET", "/api/library"), 1u);

  const auto angefragt = [&](const std::string& anfang) {
    std::size_t n = 0;
    for (const auto& e : regie.eintraege())
      if (e.value("pfad", std::string()).rfind(anfang, 0) == 0) ++n;
    return n;
  };
  EXPECT_TRUE(XSitzung::warteBis([&] { return angefragt("/api/items") > 0; }, 120s))
      << mavo::test::liesDatei(lauf.fehler());
  EXPECT_TRUE(XSitzung::warteBis([&] { return angefragt("/artwork/") > 0; }, 120s))
      << mavo::test::liesDatei(lauf.fehler());
  x.bildschirm().save(QString::fromStdString((lauf.heim.wurzel / "startseite.png").string()));
}

TEST(Programm, FensterprotokollNurMitDerVariablen) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-protokoll");
  XSitzung mitX, ohneX;
  const auto ohneDatei = lauf.heim.wurzel / "ohne.txt";
  Kind mit({app::test::programm.string()}, {mitX.umgebung(), ohneLeckpruefung, "MAVO_FENSTER_PROTOKOLL="},
           lauf.fehler());
  Kind ohne({app::test::programm.string()}, {ohneX.umgebung(), ohneLeckpruefung}, ohneDatei);
  ASSERT_FALSE(warteAufFenster(mitX).empty());
  ASSERT_FALSE(warteAufFenster(ohneX).empty());
  // Until the log holds its last entry, at 10 s, with the window's line after it. The other program ran as
  // long by then.
  EXPECT_TRUE(XSitzung::warteBis(
      [&] {
        const auto text = mavo::test::liesDatei(lauf.fehler());
        const auto stelle = text.find("\nnach 10.0 s:\n");
        return stelle != std::string::npos && text.find('\n', stelle + 15) != std::string::npos;
      },
      120s));
  mit.beende();
  ohne.beende();

  const std::regex fensterzeile(
      R"(^Fenster: \S+ \(\d+\.\d+, \d+\.\d+, 1100\.0, 760\.0\) Ebene 0 Nummer \d+ Schirm .+ kannMain true sichtbar true$)");
  const auto text = zeilen(mavo::test::liesDatei(lauf.fehler()));
  std::vector<std::size_t> ueberschriften;
  for (const char* u : {"nach 2.0 s:", "nach 5.0 s:", "nach 10.0 s:"}) {
    const auto stelle = std::find(text.begin(), text.end(), u);
    ASSERT_NE(stelle, text.end()) << u;
    const auto i = static_cast<std::size_t>(stelle - text.begin());
    ASSERT_LT(i + 1, text.size());
    EXPECT_TRUE(std::regex_match(text[i + 1], fensterzeile)) << text[i + 1];
    ueberschriften.push_back(i);
  }
  EXPECT_TRUE(std::is_sorted(ueberschriften.begin(), ueberschriften.end()));
  // At start and 0.4 s later, before the first heading.
  const auto vorher = std::count_if(text.begin(), text.begin() + static_cast<long>(ueberschriften[0]),
                                    [&](const std::string& z) { return std::regex_match(z, fensterzeile); });
  EXPECT_GE(vorher, 2);

  for (const auto& z : zeilen(mavo::test::liesDatei(ohneDatei))) {
    EXPECT_NE(z.rfind("Fenster:", 0), 0u) << z;
    EXPECT_NE(z.rfind("nach ", 0), 0u) << z;
  }
}

TEST(Programm, TraymenueNachsehenFensterOeffnenUndBeenden) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-tray");
  const auto regie = ersatzdienstMit42Titeln(lauf);
  test::Dienst dienst;
  XSitzung x(true);
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  const auto erstes = warteAufFenster(x);
  ASSERT_FALSE(erstes.empty()) << mavo::test::liesDatei(lauf.fehler());
  ASSERT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) > 20; }));
  std::optional<std::pair<int, int>> symbol;
  ASSERT_TRUE(XSitzung::warteBis([&] { return (symbol = x.traysymbol()).has_value(); }));

  // The menu: a click on the icon, once its popup is shown the arrow keys over the enabled commands, and
  // the popup gone again.
  const auto waehle = [&](int runter) {
    const auto vorher = x.sichtbareVon(programm.pid());
    x.xdotool({"mousemove", std::to_string(symbol->first), std::to_string(symbol->second), "click", "1"});
    std::string menue;
    EXPECT_TRUE(XSitzung::warteBis([&] {
      for (const auto& f : x.sichtbareVon(programm.pid()))
        if (std::find(vorher.begin(), vorher.end(), f) == vorher.end()) menue = f;
      return !menue.empty();
    })) << "no menu";
    std::vector<std::string> tasten{"key"};
    for (int i = 0; i < runter; ++i) tasten.push_back("Down");
    tasten.push_back("Return");
    x.xdotool(tasten);
    EXPECT_TRUE(XSitzung::warteBis([&] {
      const auto jetzt = x.sichtbareVon(programm.pid());
      return std::find(jetzt.begin(), jetzt.end(), menue) == jetzt.end();
    })) << "the menu stays";
  };

  // The window also connects its client to this library, which asks for the overview as well: the count
  // that matters starts once the client shows the library's rows and the check at start has ended (the
  // green dot above).
  ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 120s));
  const std::size_t vorher = regie.anzahl("GET", "/api/library");
  ASSERT_GT(vorher, 0u);
  waehle(2);  // Nachsehen
  EXPECT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/library") == vorher + 1; }, 120s));
  // No second request follows.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(regie.anzahl("GET", "/api/library"), vorher + 1);

  // Closed, the window goes and the program stays with its tray icon.
  x.schliesse(erstes);
  ASSERT_TRUE(XSitzung::warteBis([&] { return x.hauptfenster().empty(); }));
  EXPECT_FALSE(programm.warte(500ms));

  waehle(1);  // Fenster öffnen
  const auto zweites = warteAufFenster(x);
  ASSERT_FALSE(zweites.empty());
  EXPECT_EQ(x.hauptfenster().size(), 1u);
  EXPECT_EQ(x.groesse(zweites), "1100x760");
  EXPECT_TRUE(XSitzung::warteBis([&] { return mediathekGewaehlt(x.bildschirm()); }));

  waehle(3);  // Mavo Pro Server beenden
  EXPECT_EQ(programm.warte(120s), std::optional<int>(0));
  for (const auto& aufruf : lauf.systemctl.aufrufe())
    EXPECT_EQ(aufruf.find(" stop"), std::string::npos) << aufruf;
}

TEST(Programm, OhneTrayBeendetDasSchliessenDesFenstersDasProgramm) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-ohne-tray");
  XSitzung x;
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  const auto fenster = warteAufFenster(x);
  ASSERT_FALSE(fenster.empty());
  // Closed once it is drawn.
  ASSERT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::orange()) > 20; }));
  x.schliesse(fenster);
  EXPECT_EQ(programm.warte(120s), std::optional<int>(0)) << mavo::test::liesDatei(lauf.fehler());
}

// The keyboard as a user has it: the window takes the focus, then Ctrl+W closes it (without a tray that
// ends the program, as the close button does) and Ctrl+Q ends the program.
TEST(Programm, StrgWSchliesstDasFensterUndStrgQBeendet) {
  MAVO_IM_EIGENEN_NETZ();
  for (const char* taste : {"ctrl+w", "ctrl+q"}) {
    Lauf lauf(std::string("programm-") + (taste[5] == 'w' ? "strg-w" : "strg-q"));
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    const auto fenster = warteAufFenster(x);
    ASSERT_FALSE(fenster.empty()) << mavo::test::liesDatei(lauf.fehler());
    ASSERT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::orange()) > 20; }));
    x.xdotool({"windowfocus", "--sync", fenster});
    x.xdotool({"key", taste});
    EXPECT_EQ(programm.warte(120s), std::optional<int>(0))
        << taste << ": " << mavo::test::liesDatei(lauf.fehler());
  }

  // With a tray Ctrl+W closes only the window.
  Lauf lauf("programm-strg-w-tray");
  XSitzung x(true);
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  const auto fenster = warteAufFenster(x);
  ASSERT_FALSE(fenster.empty()) << mavo::test::liesDatei(lauf.fehler());
  ASSERT_TRUE(XSitzung::warteBis([&] { return x.traysymbol().has_value(); }));
  x.xdotool({"windowfocus", "--sync", fenster});
  x.xdotool({"key", "ctrl+w"});
  EXPECT_TRUE(XSitzung::warteBis([&] { return x.hauptfenster().empty(); }, 120s));
  EXPECT_FALSE(programm.warte(1s));
}

// The wheel and the keys as on the desktop, through the X server: Shift with the wheel moves the home row
// under the pointer and leaves the page where it is; a tile opens the title's detail, and Escape leaves it.
TEST(Programm, UmschaltRadBewegtDieZeileUndEscapeVerlaesstDieSeite) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-rad");
  const auto regie = ersatzdienstMit42Titeln(lauf);
  test::Dienst dienst;
  XSitzung x;
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  const auto fenster = warteAufFenster(x);
  ASSERT_FALSE(fenster.empty()) << mavo::test::liesDatei(lauf.fehler());
  // The first row's title, and the tiles of the second row ("Neue Filme", more than fit) with a line
  // through them.
  const QRect titel(200, 30, 900, 40), kacheln(200, 395, 900, 220);
  const int kachelzeile = 450;
  // The home as it first stands: the rows' titles drawn, the second row's tiles from its inset on.
  std::vector<int> kanten;
  ASSERT_TRUE(XSitzung::warteBis(
      [&] {
        const auto bild = x.bildschirm();
        kanten = kachelkanten(bild, kachelzeile);
        return zeigtZeilen(bild) && pixelInFarbe(bild.copy(titel), qRgb(0, 0, 0), 60) > 50 &&
               kanten.size() >= 4 && std::abs(kanten.front() - 222) <= 2;
      },
      120s))
      << (kanten.empty() ? -1 : kanten.front()) << " " << mavo::test::liesDatei(lauf.fehler());
  const QImage start = gleichBleibend(x, titel);
  const auto ablage = [&](const QImage& bild, const char* name) {
    bild.save(QString::fromStdString((lauf.heim.wurzel / name).string()));
  };
  ablage(start, "rad-start.png");
  const auto kantenVorher = kachelkanten(start, kachelzeile);

  x.xdotool({"mousemove", "--sync", "650", "500"});
  x.xdotool({"keydown", "shift", "click", "5", "click", "5", "click", "5", "keyup", "shift"});
  // Each step waits for its change first: a slow run may not have drawn it yet.
  const auto wieIn = [&](const QRect& teil, const QImage& bild) {
    return gleichesBild(x.bildschirm().copy(teil), bild.copy(teil));
  };
  EXPECT_TRUE(XSitzung::warteBis([&] { return kachelkanten(x.bildschirm(), kachelzeile) != kantenVorher; }))
      << "the row stayed";
  EXPECT_TRUE(wieIn(titel, start)) << "the page moved";

  // The tile under the pointer opens its detail once the row stands: a click while it still glides only
  // stops it, and is given again.
  QImage seitwaerts;
  bool detail = false;
  for (int versuch = 0; versuch < 3 && !detail; ++versuch) {
    seitwaerts = gleichBleibend(x, kacheln);
    // Onto a whole tile where the row came to stand: where the wheel's glide ends depends on how its steps
    // met the animation, and the pointer may be over the gap between two tiles.
    const auto stehend = kachelkanten(seitwaerts, kachelzeile);
    const auto ganze =
        std::find_if(stehend.begin(), stehend.end(), [](int k) { return k >= 300 && k + 150 <= 1100; });
    ASSERT_NE(ganze, stehend.end()) << "no whole tile in the row";
    x.xdotool({"mousemove", "--sync", std::to_string(*ganze + 70), "500"});
    x.xdotool({"click", "1"});
    detail = XSitzung::warteBis([&] { return !wieIn(titel, start); }, 20s);
  }
  ablage(seitwaerts, "rad-seitwaerts.png");
  EXPECT_TRUE(gleichesBild(seitwaerts.copy(titel), start.copy(titel))) << "the page moved";
  ASSERT_TRUE(detail) << "no detail";
  ablage(x.bildschirm(), "rad-detail.png");
  x.xdotool({"key", "Escape"});
  EXPECT_TRUE(XSitzung::warteBis([&] { return wieIn(titel, start); })) << "still on the detail";
  EXPECT_TRUE(XSitzung::warteBis([&] { return wieIn(kacheln, seitwaerts); })) << "the row went back";
  ablage(x.bildschirm(), "rad-zurueck.png");
}

// The remembered source, as the settings file holds it now.
std::optional<std::string> gemerkteQuelle(const fs::path& einstellungen) {
  const auto text = mavo::test::liesDatei(einstellungen);
  if (text.empty()) return std::nullopt;
  const auto j = model::parse(text);
  if (!j.contains("de.tarnbek.mavo.aktiveQuelle")) return std::nullopt;
  return j.at("de.tarnbek.mavo.aktiveQuelle").get<std::string>();
}

// A new user tries the demo, starts the program again, leaves the demo by its own button for the first
// steps, connects the library by its address and starts once more: the library's home comes at once, and
// its requests reach the service every time. The service starts only before the address is typed: one
// answering on this computer from the start would be found without the first steps.
TEST(Programm, VorfuehrungNeustartAdresseNeustart) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-vorfuehrung");
  const auto regie = ersatzdienstMit42Titeln(lauf);
  std::optional<test::Dienst> dienst;
  XSitzung x;
  const fs::path einstellungen =
      fs::path(lauf.heim.werte.at("XDG_CONFIG_HOME")) / "MavoPro" / "defaults.json";
  const auto bildablage = lauf.heim.wurzel / "bilder";
  fs::create_directories(bildablage);
  const auto starte = [&] {
    auto kind =
        std::make_unique<Kind>(std::vector<std::string>{app::test::programm.string()},
                               std::vector<std::string>{x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    EXPECT_FALSE(warteAufFenster(x).empty()) << mavo::test::liesDatei(lauf.fehler());
    return kind;
  };
  const auto bibliotheksanfragen = [&] {
    return regie.anzahl("GET", "/api/hello") + regie.anzahl("GET", "/api/items");
  };

  // The first start: the first steps, and the demo tried.
  {
    auto programm = starte();
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtErsteSchritte(x.bildschirm()); }, 120s));
    x.bildschirm().save(QString::fromStdString((bildablage / "1-erste-schritte.png").string()));
    waehleAntwort(x, 2);  // "Erst einmal ausprobieren"
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 120s));
    EXPECT_EQ(gemerkteQuelle(einstellungen), "vorfuehrung");
    programm->beende();
  }

  // Started again: the demo is back, with its way out; that leads to the first steps, where the library is
  // connected by address.
  {
    auto programm = starte();
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 120s));
    x.bildschirm().save(QString::fromStdString((bildablage / "2-vorfuehrung.png").string()));
    klickeKnopf(x, vorfuehrungBeenden);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(XSitzung::warteBis(
        [&] {
          const auto bild = x.bildschirm();
          return zeigtErsteSchritte(bild) && !zeigtVorfuehrung(bild);
        },
        120s));
    EXPECT_FALSE(gemerkteQuelle(einstellungen));
    // The service starts as late as can be, just before the address is sent: the window's own try at this
    // computer, when the demo was left, found nothing (should it still run and find the service, the library
    // would come all the same).
    tippeAdresse(x, "127.0.0.1", [&] { dienst.emplace(); });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/progress-dates") >= 1; }, 120s));
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 120s));
    x.bildschirm().save(QString::fromStdString((bildablage / "3-bibliothek.png").string()));
    programm->beende();
  }

  // Started once more: the library connects by itself, and its home shows its rows.
  {
    const auto vorher = bibliotheksanfragen();
    auto programm = starte();
    EXPECT_TRUE(XSitzung::warteBis([&] { return bibliotheksanfragen() >= vorher + 2; }, 120s))
        << mavo::test::liesDatei(lauf.fehler());
    EXPECT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 120s));
    const auto bild = x.bildschirm();
    bild.save(QString::fromStdString((bildablage / "4-neustart.png").string()));
    EXPECT_FALSE(zeigtErsteSchritte(bild));
    EXPECT_FALSE(zeigtVorfuehrung(bild));
    EXPECT_FALSE(gemerkteQuelle(einstellungen));
    programm->beende();
  }
  // No QML warning on the way.
  const auto fehler = mavo::test::liesDatei(lauf.fehler());
  EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << fehler;
}

// Another user's program on this computer's port 7847, in each form a listener takes: an empty home starts
// without showing it (the first steps, an orange dot), and the address 127.0.0.1 typed there sends it
// nothing either; nothing is remembered, and once the program has ended the listener's log holds nothing of
// any try. The IPv6-only socket cannot take those IPv4 connections at all.
TEST(Programm, FremderDienstBekommtVomStartUndVomGetipptenLoopbackNichts) {
  MAVO_IM_EIGENEN_NETZ();
  const test::FremderDienst::Vorgaben faelle[] = {
      {.host = "127.0.0.1"},
      {.host = "0.0.0.0"},
      {.host = "::"},
      {.host = "::", .nurIPv6 = true},
  };
  for (const auto& wo : faelle) {
    Lauf lauf("programm-fremd");
    test::FremderDienst fremd(wo);
    const fs::path einstellungen =
        fs::path(lauf.heim.werte.at("XDG_CONFIG_HOME")) / "MavoPro" / "defaults.json";
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    ASSERT_FALSE(warteAufFenster(x).empty()) << fremd.name() << ": " << mavo::test::liesDatei(lauf.fehler());
    // The question page as it stands once the search has reported the local network out of reach.
    ASSERT_TRUE(findeRuhig(x, [](const QImage& b) { return antwort(b, 0); })) << fremd.name();
    auto bild = x.bildschirm();
    bild.save(QString::fromStdString((lauf.heim.wurzel / "start.png").string()));
    EXPECT_TRUE(zeigtErsteSchritte(bild)) << fremd.name();
    EXPECT_EQ(punktInFarbe(bild, app::test::gruen()), 0) << fremd.name();
    EXPECT_EQ(fremd.anfragen(), 0u) << fremd.name() << ": " << fremd.protokoll();
    // The start's own try fails quietly.
    EXPECT_FALSE(zeigtAdresswarnung(bild)) << fremd.name();

    tippeAdresse(x, "127.0.0.1");
    ASSERT_FALSE(HasFatalFailure()) << fremd.name();
    // The typed address was tried, and its failure is shown.
    EXPECT_TRUE(XSitzung::warteBis([&] { return zeigtAdresswarnung(x.bildschirm()); }, 120s)) << fremd.name();
    bild = x.bildschirm();
    bild.save(QString::fromStdString((lauf.heim.wurzel / "getippt.png").string()));
    EXPECT_FALSE(zeigtZeilen(bild)) << fremd.name();
    EXPECT_EQ(punktInFarbe(bild, app::test::gruen()), 0) << fremd.name();
    programm.beende();
    // Whatever the program tried or kept, early or late, has reached the log and the settings by now.
    EXPECT_EQ(fremd.anfragen(), 0u) << fremd.name() << ": " << fremd.protokoll();
    EXPECT_EQ(mavo::test::liesDatei(einstellungen).find("knownLibraries"), std::string::npos) << fremd.name();
    const auto fehler = mavo::test::liesDatei(lauf.fehler());
    EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << fehler;
  }
}

// The demo remembered from an earlier run, and on 7847 a listener that never answers: the demo comes back
// and stays, neither the start's try nor a reload puts a failure in its place.
TEST(Programm, StummerLauscherVerdraengtDieVorfuehrungNicht) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-stumm");
  const fs::path einstellungen =
      fs::path(lauf.heim.werte.at("XDG_CONFIG_HOME")) / "MavoPro" / "defaults.json";
  fs::create_directories(einstellungen.parent_path());
  mavo::test::schreibeDatei(einstellungen, R"({"de.tarnbek.mavo.aktiveQuelle":"vorfuehrung"})");
  mavo::test::StummerLauscher stumm;
  XSitzung x;
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  ASSERT_FALSE(warteAufFenster(x).empty()) << mavo::test::liesDatei(lauf.fehler());
  ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 120s));
  // Longer than any try's five seconds of waiting: the demo stays (nothing here may take its place, so a
  // slow machine can only make this see less, never fail it).
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(zeigtVorfuehrung(x.bildschirm())) << i;
  }
  klickeKnopf(x, aktualisieren);
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(zeigtVorfuehrung(x.bildschirm())) << i;
  }
  x.bildschirm().save(QString::fromStdString((lauf.heim.wurzel / "vorfuehrung.png").string()));
  EXPECT_EQ(gemerkteQuelle(einstellungen), "vorfuehrung");
  programm.beende();
  const auto fehler = mavo::test::liesDatei(lauf.fehler());
  EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << fehler;
}

// The demo tried and left; then the service on this computer starts. The status strip turns green by
// itself within the check's interval; the home's reload, and the first steps' "Erneut suchen" alike, find
// the service and show its library. Stopped again, the strip follows back to orange.
TEST(Programm, NachDerVorfuehrungFindetNeuladenDenSpaeterGestartetenDienst) {
  MAVO_IM_EIGENEN_NETZ();
  for (const char* knopf : {"Aktualisieren", "Erneut suchen"}) {
    Lauf lauf("programm-spaeter");
    const auto regie = ersatzdienstMit42Titeln(lauf);
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    ASSERT_FALSE(warteAufFenster(x).empty()) << knopf << ": " << mavo::test::liesDatei(lauf.fehler());
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtErsteSchritte(x.bildschirm()); }, 120s)) << knopf;
    waehleAntwort(x, 2);  // "Erst einmal ausprobieren"
    ASSERT_FALSE(HasFatalFailure()) << knopf;
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 120s)) << knopf;
    klickeKnopf(x, vorfuehrungBeenden);
    ASSERT_FALSE(HasFatalFailure()) << knopf;
    ASSERT_TRUE(XSitzung::warteBis(
        [&] {
          const auto bild = x.bildschirm();
          return zeigtErsteSchritte(bild) && !zeigtVorfuehrung(bild);
        },
        120s))
        << knopf;
    EXPECT_EQ(punktInFarbe(x.bildschirm(), app::test::gruen()), 0) << knopf;

    // By itself, with nothing clicked (how soon the setup model follows the service is its own tests'
    // matter, on their virtual clock).
    std::optional<test::Dienst> dienst(std::in_place);
    EXPECT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) > 20; }, 120s))
        << knopf;
    // Found by the strip's check only: the home still offers the first steps (and keeps them: nothing here
    // may replace them, so a slow machine can only make this see less, never fail it).
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(zeigtErsteSchritte(x.bildschirm())) << knopf;

    if (std::string_view(knopf) == "Aktualisieren") {
      klickeKnopf(x, aktualisieren);
    } else {
      const auto wo = findeRuhig(x, erneutSuchen);
      ASSERT_TRUE(wo) << knopf;
      klicke(x, *wo);
    }
    ASSERT_FALSE(HasFatalFailure()) << knopf;
    EXPECT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/progress-dates") >= 1; }, 120s))
        << knopf << ": " << mavo::test::liesDatei(lauf.fehler());
    EXPECT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 120s)) << knopf;
    x.bildschirm().save(QString::fromStdString((lauf.heim.wurzel / "neu-geladen.png").string()));

    dienst.reset();
    EXPECT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) == 0; }, 120s))
        << knopf;
    programm.beende();
    const auto fehler = mavo::test::liesDatei(lauf.fehler());
    EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << knopf << ": " << fehler;
  }
}

// --- The program's end delivers what the user did just before it -----------------------------------------

// The film the stand-in serves for every title: plain green, so that its picture is found on the screen.
fs::path gruenerFilm() {
  // clang-format off
  return mavo::test::medienDatei("gruen-300s.mp4", {
      "-f", "lavfi", "-i", "color=c=0x00ff00:s=160x90:r=10:d=300",
      "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=300",
      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "32k",
      "-movflags", "+faststart"});
  // clang-format on
}

// Where the player window stands (no window manager: at the screen's origin, 960 by 560).
const QRect spielerflaeche(0, 0, 960, 560);

// The title detail's play button: its frame in the darkened highlight of the focus; none while not drawn.
std::optional<QRect> abspielknopf(const QImage& bild) {
  const auto rahmen = baender(
      bild, inhalt, [](QRgb p) { return nahe(p, qRgb(33, 96, 136), 12); },
      [](const Zeilenbefund& z) { return z.anzahl >= 1; });
  for (const auto& r : rahmen)
    if (r.height() >= 15 && r.height() <= 60 && r.width() >= 60 && r.width() <= 300) return r;
  return std::nullopt;
}

// The title detail's "Weitere Möglichkeiten" at the top right of the page: its dark symbol.
std::optional<QPoint> weitereKnopf(const QImage& bild) {
  const auto symbol = baender(
      bild, QRect(1040, 35, 60, 35),
      [](QRgb p) { return qRed(p) < 100 && qGreen(p) < 100 && qBlue(p) < 100; },
      [](const Zeilenbefund& z) { return z.anzahl >= 1; });
  if (symbol.size() != 1 || symbol[0].height() < 8) return std::nullopt;
  return symbol[0].center();
}

enum class Endweg { strgQ, fensterSchliessen, sigterm };
const char* name(Endweg weg) {
  switch (weg) {
    case Endweg::strgQ:
      return "Strg+Q";
    case Endweg::fensterSchliessen:
      return "Fenster schließen";
    case Endweg::sigterm:
      return "SIGTERM";
  }
  return "?";
}

// From the home, once `kachel` finds a film's tile: its detail, the film played until `spielt` sees its
// picture (and `waehrend` has run), the player closed with Ctrl+W, the title marked as watched from the
// detail's menu, and at once the end asked for `weg`. The program's exit status.
int spieleMarkiereUndEnde(const XSitzung& x, Kind& programm, const std::string& fenster,
                          const std::function<std::optional<QPoint>(const QImage&)>& kachel,
                          const std::function<bool(const QImage&)>& spielt,
                          const std::function<void()>& waehrend, Endweg weg) {
  const auto wo = findeRuhig(x, kachel);
  EXPECT_TRUE(wo) << "no tile";
  if (!wo) return -1;
  klicke(x, *wo);
  auto knopf = findeRuhig(x, abspielknopf);
  EXPECT_TRUE(knopf) << "no play button";
  const auto weitere = weitereKnopf(x.bildschirm());
  EXPECT_TRUE(weitere) << "no menu button";
  if (!knopf || !weitere) return -1;
  const auto vorher = x.sichtbareVon(programm.pid());
  klicke(x, knopf->center());
  std::string spieler;
  EXPECT_TRUE(XSitzung::warteBis(
      [&] {
        for (const auto& f : x.sichtbareVon(programm.pid()))
          if (std::find(vorher.begin(), vorher.end(), f) == vorher.end()) spieler = f;
        if (!spieler.empty()) return spielt(x.bildschirm().copy(spielerflaeche));
        // The detail fills in as its loads come back, and what comes in below the button moves it up: a
        // click made as it moved may have gone beside it. Standing elsewhere, it is clicked again there; a
        // page whose start runs or whose player is open takes no second start.
        if (const auto jetzt = abspielknopf(x.bildschirm()); jetzt && *jetzt != *knopf) {
          if (const auto ruhig = findeRuhig(x, abspielknopf); ruhig && *ruhig != *knopf) {
            knopf = ruhig;
            klicke(x, knopf->center());
          }
        }
        return false;
      },
      120s))
      << "no picture";
  if (spieler.empty()) return -1;
  x.xdotool({"windowfocus", "--sync", spieler});
  if (waehrend) waehrend();
  x.xdotool({"key", "ctrl+w"});
  EXPECT_TRUE(XSitzung::warteBis([&] {
    const auto jetzt = x.sichtbareVon(programm.pid());
    return std::find(jetzt.begin(), jetzt.end(), spieler) == jetzt.end();
  })) << "the player stays";
  // The menu opens under the pointer with its first entry, "Als gesehen markieren", under it; Return takes
  // it.
  klicke(x, *weitere);
  EXPECT_TRUE(XSitzung::warteBis(
      [&] { return pixelInFarbe(x.bildschirm().copy(QRect(850, 35, 250, 30)), auswahl, 10) > 500; }))
      << "no menu";
  x.xdotool({"key", "Return"});
  // Taken: the menu goes. Only then is the mark asked for; an end that comes before the key is read ends
  // the program without it, as it should.
  EXPECT_TRUE(XSitzung::warteBis(
      [&] { return pixelInFarbe(x.bildschirm().copy(QRect(850, 35, 250, 30)), auswahl, 10) < 100; }))
      << "the menu stays";
  switch (weg) {
    case Endweg::strgQ:
      x.xdotool({"windowfocus", "--sync", fenster});
      x.xdotool({"key", "ctrl+q"});
      break;
    case Endweg::fensterSchliessen:
      x.schliesse(fenster);
      break;
    case Endweg::sigterm:
      return programm.beende();
  }
  return programm.warte(120s).value_or(-1);
}

// The progress reports the stand-in received, in order: the title's id and the whole seconds of each.
std::vector<std::pair<std::string, std::int64_t>> berichte(const test::Regie& regie) {
  std::vector<std::pair<std::string, std::int64_t>> aus;
  for (const auto& e : regie.eintraege()) {
    const auto pfad = e.value("pfad", std::string());
    if (e.value("methode", std::string()) != "POST" || pfad.rfind("/api/progress/", 0) != 0) continue;
    const auto query = e.value("query", std::string());
    const auto stelle = query.find("position=");
    aus.emplace_back(pfad.substr(14), std::stoll(query.substr(stelle + 9)));
  }
  return aus;
}

// Over a link whose connections take 300 ms to be made (nothing of a request reaches the library before,
// and nothing at all when the program gives up first), and then 2 s, a film is played, moved on by Right,
// and its player closed; its title is marked as watched and the program ended at once, by Ctrl+Q, by
// closing its window or by SIGTERM. The library receives the mark once and the place where the player
// closed, once, and no place twice in a row. The program ends with 0 each time.
TEST(Programm, DasEndeLiefertMarkeUndSchlussberichtUeberEineLangsameLeitung) {
  MAVO_IM_EIGENEN_NETZ();
  const auto film = gruenerFilm();
  for (const auto weg : {Endweg::strgQ, Endweg::fensterSchliessen, Endweg::sigterm}) {
    SCOPED_TRACE(name(weg));
    Lauf lauf("programm-ende");
    auto regie = ersatzdienstMit42Titeln(lauf);
    const auto port = mavo::test::freierPort();
    regie.werte["port"] = port;
    regie.werte["film"] = film.string();
    regie.schreibe();
    // The service behind the slow link, which takes the service's port.
    mavo::test::Zoegerleitung leitung(port, 300ms, 7847);
    test::Dienst dienst;
    ASSERT_TRUE(mavo::test::nimmtAn("127.0.0.1", port));
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    const auto fenster = warteAufFenster(x);
    ASSERT_FALSE(fenster.empty()) << mavo::test::liesDatei(lauf.fehler());
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 120s));
    // Where the film stands before Right: what the library heard last.
    std::int64_t vorRechts = -1;
    const int status = spieleMarkiereUndEnde(
        x, programm, fenster,
        // The first tile of the second row, "Neue Filme".
        [](const QImage& b) -> std::optional<QPoint> {
          const auto kanten = kachelkanten(b, 450);
          if (kanten.empty()) return std::nullopt;
          return QPoint(kanten.front() + 70, 500);
        },
        [](const QImage& b) { return pixelInFarbe(b, qRgb(0, 255, 0), 40) > 20000; },
        [&] {
          // Reports come every five seconds while the film plays. Paused once a report has come, Right moves
          // the paused film on and the player is closed: the new place goes to the library once, by the
          // close or, when a report named it before, by that report alone.
          EXPECT_TRUE(XSitzung::warteBis([&] { return !berichte(regie).empty(); }, 120s));
          const auto erste = berichte(regie).size();
          EXPECT_TRUE(XSitzung::warteBis([&] { return berichte(regie).size() > erste; }, 120s));
          x.xdotool({"key", "space"});
          for (const auto& [id, sekunden] : berichte(regie)) vorRechts = std::max(vorRechts, sekunden);
          x.xdotool({"key", "Right"});
          // A moment for the seek, within the film's read-ahead, to land.
          std::this_thread::sleep_for(1s);
          // The link slows down further for what comes now, beyond what the program takes to close its
          // windows when it ends: an end that gave up its requests would leave them all unsent.
          leitung.setzeVerzug(2s);
        },
        weg);
    EXPECT_EQ(status, 0) << mavo::test::liesDatei(lauf.fehler());
    EXPECT_EQ(regie.anzahl("POST", "/api/watched"), 1u);
    // The place Right went to, once.
    const auto gemeldet = berichte(regie);
    ASSERT_FALSE(gemeldet.empty());
    std::size_t nachRechts = 0;
    for (std::size_t i = 0; i < gemeldet.size(); ++i) {
      EXPECT_EQ(gemeldet[i].first, gemeldet.front().first) << "one title";
      if (i > 0) EXPECT_NE(gemeldet[i].second, gemeldet[i - 1].second) << "a place twice";
      nachRechts += gemeldet[i].second >= vorRechts + 9;
    }
    EXPECT_EQ(nachRechts, 1u) << "before Right " << vorRechts << ", last " << gemeldet.back().second;
    const auto fehler = mavo::test::liesDatei(lauf.fehler());
    EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << fehler;
  }
}

// The same in device mode, with the demo library: a title played, its player closed, the title marked as
// watched, the program ended at once in each way; the catalogue's stand.json has the title watched.
TEST(Programm, DasEndeSchreibtImGeraetebetriebDenStand) {
  MAVO_IM_EIGENEN_NETZ();
  for (const auto weg : {Endweg::strgQ, Endweg::fensterSchliessen, Endweg::sigterm}) {
    SCOPED_TRACE(name(weg));
    Lauf lauf("programm-ende-geraet");
    const fs::path einstellungen =
        fs::path(lauf.heim.werte.at("XDG_CONFIG_HOME")) / "MavoPro" / "defaults.json";
    fs::create_directories(einstellungen.parent_path());
    mavo::test::schreibeDatei(einstellungen, R"({"de.tarnbek.mavo.aktiveQuelle":"vorfuehrung"})");
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    const auto fenster = warteAufFenster(x);
    ASSERT_FALSE(fenster.empty()) << mavo::test::liesDatei(lauf.fehler());
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 120s));
    // The first row's first title, the test picture with its bars of pure yellow.
    const int status = spieleMarkiereUndEnde(
        x, programm, fenster, [](const QImage&) { return std::optional<QPoint>(QPoint(290, 190)); },
        [](const QImage& b) { return pixelInFarbe(b, qRgb(255, 255, 0), 30) > 5000; }, nullptr, weg);
    EXPECT_EQ(status, 0) << mavo::test::liesDatei(lauf.fehler());
    std::vector<fs::path> staende;
    for (const auto& e : fs::recursive_directory_iterator(lauf.heim.wurzel))
      if (e.path().filename() == "stand.json") staende.push_back(e.path());
    ASSERT_EQ(staende.size(), 1u);
    // The title played, then marked: at its end.
    const auto text = mavo::test::liesDatei(staende.front());
    const auto stand = model::parse(text);
    ASSERT_EQ(stand.size(), 1u) << text;
    const auto& eintrag = stand.begin().value();
    EXPECT_GT(eintrag.value("duration", 0.0), 0) << text;
    EXPECT_EQ(eintrag.value("position", 0.0), eintrag.value("duration", 0.0)) << text;
    const auto fehler = mavo::test::liesDatei(lauf.fehler());
    EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << fehler;
  }
}

// --- The end is bounded, and a second signal ends it at once ---------------------------------------------

// An executable where the service's program goes: installed as far as the check looks, so that it asks
// systemd whether the service runs.
void installiere(const Lauf& lauf) {
  const auto programm = lauf.heim.orte().programm;
  fs::create_directories(programm.parent_path());
  fs::copy_file("/bin/true", programm);
}

// Whether a process has ended and been reaped by its parent: no zombie of it is left either.
bool weg(pid_t pid) {
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// systemd does not answer: systemctl hangs ten minutes, ignoring SIGTERM. The check asks it from the setup
// model's work, the library page from the process's pool. Ended by SIGTERM, the program ends by itself,
// with 0, and leaves no systemctl behind.
TEST(Programm, DasEndeWartetNichtAufEinHaengendesSystemctl) {
  MAVO_IM_EIGENEN_NETZ();
  Lauf lauf("programm-ende-haengt");
  lauf.systemctl.haengeBei("show", std::chrono::minutes(10), true);
  installiere(lauf);
  XSitzung x;
  Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
  ASSERT_FALSE(warteAufFenster(x).empty()) << mavo::test::liesDatei(lauf.fehler());
  // Both hang: the check's question and the page's.
  ASSERT_TRUE(XSitzung::warteBis([&] { return lauf.systemctl.haengende().size() >= 2; }, 120s))
      << lauf.systemctl.haengende().size();
  const auto haengend = lauf.systemctl.haengende();
  ::kill(programm.pid(), SIGTERM);
  EXPECT_EQ(programm.warte(120s), std::optional<int>(0)) << mavo::test::liesDatei(lauf.fehler());
  for (const pid_t pid : haengend) EXPECT_TRUE(weg(pid)) << "systemctl left running";
}

// "Dienst anhalten" in the service pane, its systemctl hanging (ignoring SIGTERM as well), then SIGTERM:
// the end waits for the stop asked for only the time for what the user asked for, ends systemctl and the
// program ends with 0. A second SIGTERM while the end is under way (the window gone, the stop still
// waited for) ends the program at once, by SIGTERM.
TEST(Programm, DasEndeHaeltEinenHaengendenHaltNurSeineZeitUndEinZweitesSignalNicht) {
  MAVO_IM_EIGENEN_NETZ();
  for (const bool zweimal : {false, true}) {
    SCOPED_TRACE(zweimal ? "zwei Signale" : "ein Signal");
    Lauf lauf(zweimal ? "programm-ende-zweimal" : "programm-ende-halt");
    const auto regie = ersatzdienstMit42Titeln(lauf);
    test::Dienst dienst;
    lauf.systemctl.haengeBei("stop", std::chrono::minutes(10), true);
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    ASSERT_FALSE(warteAufFenster(x).empty()) << mavo::test::liesDatei(lauf.fehler());
    ASSERT_TRUE(XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) > 20; }));
    // The sidebar's "Dienst", then the footer's "Dienst anhalten" once the running service's pane is drawn.
    klicke(x, QPoint(60, 162));
    klickeKnopf(x, QRect(960, 707, 108, 22));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(XSitzung::warteBis([&] { return !lauf.systemctl.haengende().empty(); }, 120s));
    const pid_t haengend = lauf.systemctl.haengende().front();
    ::kill(programm.pid(), SIGTERM);
    if (zweimal) {
      ASSERT_TRUE(XSitzung::warteBis([&] { return x.hauptfenster().empty(); }, 120s));
      ::kill(programm.pid(), SIGTERM);
      EXPECT_EQ(programm.warte(120s), std::optional<int>(128 + SIGTERM));
    } else {
      EXPECT_EQ(programm.warte(120s), std::optional<int>(0)) << mavo::test::liesDatei(lauf.fehler());
      EXPECT_TRUE(weg(haengend)) << "systemctl left running";
    }
  }
}

// Started with nohup, the program keeps SIGHUP ignored (a closed terminal does not end it) while it
// handles SIGTERM; started plainly, SIGHUP ends it as Ctrl+Q does.
TEST(Programm, EinBeimStartUebergangenesSIGHUPBleibtUebergangen) {
  MAVO_IM_EIGENEN_NETZ();
  // The signal masks of /proc/PID/status.
  const auto maske = [](pid_t pid, const std::string& name) {
    for (const auto& z : zeilen(mavo::test::liesDatei("/proc/" + std::to_string(pid) + "/status")))
      if (z.rfind(name + ":", 0) == 0) return std::stoull(z.substr(name.size() + 1), nullptr, 16);
    return 0ull;
  };
  const auto bit = [](int signal) { return 1ull << (signal - 1); };
  for (const bool mitNohup : {true, false}) {
    SCOPED_TRACE(mitNohup ? "nohup" : "ohne");
    Lauf lauf(mitNohup ? "programm-nohup" : "programm-ohne-nohup");
    XSitzung x;
    std::vector<std::string> befehl{app::test::programm.string()};
    if (mitNohup) befehl.insert(befehl.begin(), "nohup");
    Kind programm(befehl, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    ASSERT_FALSE(warteAufFenster(x).empty()) << mavo::test::liesDatei(lauf.fehler());
    // Handled from before the window on.
    EXPECT_NE(maske(programm.pid(), "SigCgt") & bit(SIGTERM), 0u);
    EXPECT_EQ((maske(programm.pid(), "SigIgn") & bit(SIGHUP)) != 0, mitNohup);
    ::kill(programm.pid(), SIGHUP);
    if (mitNohup) {
      EXPECT_FALSE(programm.warte(2s)) << "ended by SIGHUP";
      ::kill(programm.pid(), SIGTERM);
    }
    EXPECT_EQ(programm.warte(120s), std::optional<int>(0)) << mavo::test::liesDatei(lauf.fehler());
  }
}

}  // namespace
}  // namespace mavo::app
