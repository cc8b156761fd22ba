// The program itself, each run on an X server of its own (Xvfb, no window manager) inside network
// namespaces of its own, with a home of its own and the stand-in systemctl: the one window and its sizes,
// the status dot without and with the stand-in service on 127.0.0.1:7847 (whose library the home then shows
// without typing), the window log, the tray menu driven as a user does (a click on the icon, the arrow
// keys, Return), and Shift with the wheel and Escape on the home and a detail.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MavoModel/Json.hpp"
#include "Umfeld.hpp"
#include "XSitzung.hpp"
#include "support/Hilfen.hpp"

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

// The window's id once there is exactly one (at most 30 s). Asked again and again rather than with
// --sync: on a busy machine a search can fail while another window comes or goes.
std::string warteAufFenster(const XSitzung& x) {
  std::string id;
  XSitzung::warteBis(
      [&] {
        const auto ids = x.hauptfenster();
        if (ids.size() == 1) id = ids[0];
        return !id.empty();
      },
      30s);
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

  x.xdotool({"windowsize", fenster, "700", "400"});
  EXPECT_TRUE(XSitzung::warteBis([&] { return x.groesse(fenster) == "860x560"; }, 5s)) << x.groesse(fenster);
  x.xdotool({"windowsize", fenster, "1000", "500"});
  EXPECT_TRUE(XSitzung::warteBis([&] { return x.groesse(fenster) == "1000x560"; }, 5s)) << x.groesse(fenster);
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
  EXPECT_TRUE(XSitzung::warteBis([&] { return angefragt("/api/items") > 0; }, 30s))
      << mavo::test::liesDatei(lauf.fehler());
  EXPECT_TRUE(XSitzung::warteBis([&] { return angefragt("/artwork/") > 0; }, 30s))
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
  std::this_thread::sleep_for(11s);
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

  // The menu: a click on the icon, then the arrow keys over the enabled commands.
  const auto waehle = [&](int runter) {
    x.xdotool({"mousemove", std::to_string(symbol->first), std::to_string(symbol->second), "click", "1"});
    std::this_thread::sleep_for(700ms);
    std::vector<std::string> tasten{"key"};
    for (int i = 0; i < runter; ++i) tasten.push_back("Down");
    tasten.push_back("Return");
    x.xdotool(tasten);
  };

  // The window also connects its client to this library, which asks for the overview as well: the count
  // that matters starts once the client has its titles and the check at start has ended (the count stays).
  ASSERT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/items") > 0; }, 30s));
  std::size_t vorher = 0;
  ASSERT_TRUE(XSitzung::warteBis([&] {
    const auto n = regie.anzahl("GET", "/api/library");
    std::this_thread::sleep_for(700ms);
    vorher = regie.anzahl("GET", "/api/library");
    return n == vorher && n > 0;
  }));
  waehle(2);  // Nachsehen
  EXPECT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/library") == vorher + 1; }, 10s));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(regie.anzahl("GET", "/api/library"), vorher + 1);

  // Closed, the window goes and the program stays with its tray icon.
  x.schliesse(erstes);
  ASSERT_TRUE(XSitzung::warteBis([&] { return x.hauptfenster().empty(); }, 10s));
  EXPECT_FALSE(programm.warte(500ms));

  waehle(1);  // Fenster öffnen
  const auto zweites = warteAufFenster(x);
  ASSERT_FALSE(zweites.empty());
  EXPECT_EQ(x.hauptfenster().size(), 1u);
  EXPECT_EQ(x.groesse(zweites), "1100x760");
  EXPECT_TRUE(XSitzung::warteBis([&] { return mediathekGewaehlt(x.bildschirm()); }, 10s));

  waehle(3);  // Mavo Pro Server beenden
  EXPECT_EQ(programm.warte(15s), std::optional<int>(0));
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
  EXPECT_EQ(programm.warte(15s), std::optional<int>(0)) << mavo::test::liesDatei(lauf.fehler());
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
    EXPECT_EQ(programm.warte(15s), std::optional<int>(0))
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
  EXPECT_TRUE(XSitzung::warteBis([&] { return x.hauptfenster().empty(); }, 10s));
  EXPECT_FALSE(programm.warte(1s));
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

// The home's reload button ("Aktualisieren"), at the right end of its tool bar, and the first steps'
// "Erneut suchen" on the card shown while the local network cannot be searched (no Avahi here).
const std::pair<int, int> aktualisieren{1071, 14};
const std::pair<int, int> erneutSuchen{650, 337};
// The first steps' "Auf einem Rechner", and the address field of the page it leads to.
const std::pair<int, int> aufEinemRechner{648, 426};
const std::pair<int, int> adressfeld{606, 462};

// The first steps' warning that a typed address failed, above their heading: its triangle in the orange of
// warning texts.
bool zeigtAdresswarnung(const QImage& bild) {
  return pixelInFarbe(bild.copy(200, 30, 900, 50), qRgb(138, 80, 0), 12) > 20;
}

// The picture once it has stopped changing (at most 20 s): rows whose tiles and pictures have come.
QImage ruhigesBild(const XSitzung& x) {
  QImage vorher = x.bildschirm();
  XSitzung::warteBis(
      [&] {
        std::this_thread::sleep_for(700ms);
        QImage jetzt = x.bildschirm();
        const bool gleich = jetzt == vorher;
        vorher = std::move(jetzt);
        return gleich;
      },
      20s);
  return vorher;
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
  ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 30s))
      << mavo::test::liesDatei(lauf.fehler());
  const QImage start = ruhigesBild(x);
  const auto ablage = [&](const QImage& bild, const char* name) {
    bild.save(QString::fromStdString((lauf.heim.wurzel / name).string()));
  };
  ablage(start, "rad-start.png");
  // The first row's title, and the tiles of the second row ("Neue Filme", more than fit).
  const QRect titel(200, 30, 900, 40), kacheln(200, 395, 900, 220);

  x.xdotool({"mousemove", "--sync", "650", "500"});
  x.xdotool({"keydown", "shift", "click", "5", "click", "5", "click", "5", "keyup", "shift"});
  // Each step waits for its change first: a slow run may not have drawn it yet.
  const auto wieIn = [&](const QRect& teil, const QImage& bild) {
    return gleichesBild(x.bildschirm().copy(teil), bild.copy(teil));
  };
  EXPECT_TRUE(XSitzung::warteBis([&] { return !wieIn(kacheln, start); })) << "the row stayed";
  const QImage seitwaerts = ruhigesBild(x);
  ablage(seitwaerts, "rad-seitwaerts.png");
  EXPECT_TRUE(gleichesBild(seitwaerts.copy(titel), start.copy(titel))) << "the page moved";

  x.xdotool({"click", "1"});
  EXPECT_TRUE(XSitzung::warteBis([&] { return !wieIn(titel, start); })) << "no detail";
  ablage(ruhigesBild(x), "rad-detail.png");
  x.xdotool({"key", "Escape"});
  EXPECT_TRUE(XSitzung::warteBis([&] { return wieIn(titel, start); })) << "still on the detail";
  const QImage zurueck = ruhigesBild(x);
  ablage(zurueck, "rad-zurueck.png");
  EXPECT_TRUE(gleichesBild(zurueck.copy(kacheln), seitwaerts.copy(kacheln))) << "the row went back";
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
  const auto klicke = [&](int px, int py) {
    x.xdotool({"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
  };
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
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtErsteSchritte(x.bildschirm()); }, 30s));
    x.bildschirm().save(QString::fromStdString((bildablage / "1-erste-schritte.png").string()));
    klicke(648, 585);  // "Erst einmal ausprobieren"
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 30s));
    EXPECT_EQ(gemerkteQuelle(einstellungen), "vorfuehrung");
    programm->beende();
  }

  // Started again: the demo is back, with its way out; that leads to the first steps, where the library is
  // connected by address.
  {
    auto programm = starte();
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 30s));
    x.bildschirm().save(QString::fromStdString((bildablage / "2-vorfuehrung.png").string()));
    klicke(986, 14);  // "Vorführung beenden"
    ASSERT_TRUE(XSitzung::warteBis(
        [&] {
          const auto bild = x.bildschirm();
          return zeigtErsteSchritte(bild) && !zeigtVorfuehrung(bild);
        },
        30s));
    EXPECT_FALSE(gemerkteQuelle(einstellungen));
    klicke(aufEinemRechner.first, aufEinemRechner.second);
    std::this_thread::sleep_for(1s);
    dienst.emplace();
    klicke(adressfeld.first, adressfeld.second);
    x.xdotool({"type", "--delay", "50", "127.0.0.1"});
    x.xdotool({"key", "Return"});
    ASSERT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/progress-dates") >= 1; }, 60s));
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 30s));
    x.bildschirm().save(QString::fromStdString((bildablage / "3-bibliothek.png").string()));
    programm->beende();
  }

  // Started once more: the library connects by itself, and its home shows its rows.
  {
    const auto vorher = bibliotheksanfragen();
    auto programm = starte();
    EXPECT_TRUE(XSitzung::warteBis([&] { return bibliotheksanfragen() >= vorher + 2; }, 60s))
        << mavo::test::liesDatei(lauf.fehler());
    EXPECT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 30s));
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
// nothing either; nothing is remembered. The IPv6-only socket cannot take those IPv4 connections at all.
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
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtErsteSchritte(x.bildschirm()); }, 30s)) << fremd.name();
    // Time for the start's tries to end.
    std::this_thread::sleep_for(6s);
    auto bild = x.bildschirm();
    EXPECT_TRUE(zeigtErsteSchritte(bild)) << fremd.name();
    EXPECT_EQ(punktInFarbe(bild, app::test::gruen()), 0) << fremd.name();
    EXPECT_EQ(fremd.anfragen(), 0u) << fremd.name() << ": " << fremd.protokoll();
    // The start's own try fails quietly.
    EXPECT_FALSE(zeigtAdresswarnung(bild)) << fremd.name();

    x.xdotool({"mousemove", std::to_string(aufEinemRechner.first), std::to_string(aufEinemRechner.second),
               "click", "1"});
    std::this_thread::sleep_for(1s);
    x.xdotool(
        {"mousemove", std::to_string(adressfeld.first), std::to_string(adressfeld.second), "click", "1"});
    x.xdotool({"type", "--delay", "50", "127.0.0.1"});
    x.xdotool({"key", "Return"});
    std::this_thread::sleep_for(7s);
    bild = x.bildschirm();
    bild.save(QString::fromStdString((lauf.heim.wurzel / "getippt.png").string()));
    // The typed address was tried, and its failure is shown.
    EXPECT_TRUE(zeigtAdresswarnung(bild)) << fremd.name();
    EXPECT_FALSE(zeigtZeilen(bild)) << fremd.name();
    EXPECT_EQ(fremd.anfragen(), 0u) << fremd.name() << ": " << fremd.protokoll();
    EXPECT_EQ(mavo::test::liesDatei(einstellungen).find("knownLibraries"), std::string::npos) << fremd.name();
    programm.beende();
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
  ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 30s));
  // Longer than any try's five seconds of waiting.
  for (int i = 0; i < 8; ++i) {
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(zeigtVorfuehrung(x.bildschirm())) << i;
  }
  x.xdotool(
      {"mousemove", std::to_string(aktualisieren.first), std::to_string(aktualisieren.second), "click", "1"});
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
  const std::pair<const char*, std::pair<int, int>> knoepfe[] = {{"Aktualisieren", aktualisieren},
                                                                 {"Erneut suchen", erneutSuchen}};
  for (const auto& [knopf, wo] : knoepfe) {
    Lauf lauf("programm-spaeter");
    const auto regie = ersatzdienstMit42Titeln(lauf);
    XSitzung x;
    Kind programm({app::test::programm.string()}, {x.umgebung(), ohneLeckpruefung}, lauf.fehler());
    ASSERT_FALSE(warteAufFenster(x).empty()) << knopf << ": " << mavo::test::liesDatei(lauf.fehler());
    const auto klicke = [&](std::pair<int, int> stelle) {
      x.xdotool({"mousemove", std::to_string(stelle.first), std::to_string(stelle.second), "click", "1"});
    };
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtErsteSchritte(x.bildschirm()); }, 30s)) << knopf;
    klicke({648, 585});  // "Erst einmal ausprobieren"
    ASSERT_TRUE(XSitzung::warteBis([&] { return zeigtVorfuehrung(x.bildschirm()); }, 30s)) << knopf;
    klicke({986, 14});  // "Vorführung beenden"
    ASSERT_TRUE(XSitzung::warteBis(
        [&] {
          const auto bild = x.bildschirm();
          return zeigtErsteSchritte(bild) && !zeigtVorfuehrung(bild);
        },
        30s))
        << knopf;
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(punktInFarbe(x.bildschirm(), app::test::gruen()), 0) << knopf;

    std::optional<test::Dienst> dienst(std::in_place);
    const auto gestartet = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) > 20; }, 20s))
        << knopf;
    EXPECT_LE(std::chrono::steady_clock::now() - gestartet, 12s) << knopf;
    // Found by the strip's check only: the home still offers the first steps.
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(zeigtErsteSchritte(x.bildschirm())) << knopf;

    klicke(wo);
    EXPECT_TRUE(XSitzung::warteBis([&] { return regie.anzahl("GET", "/api/progress-dates") >= 1; }, 60s))
        << knopf << ": " << mavo::test::liesDatei(lauf.fehler());
    EXPECT_TRUE(XSitzung::warteBis([&] { return zeigtZeilen(x.bildschirm()); }, 30s)) << knopf;
    x.bildschirm().save(QString::fromStdString((lauf.heim.wurzel / "neu-geladen.png").string()));

    dienst.reset();
    const auto beendet = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        XSitzung::warteBis([&] { return punktInFarbe(x.bildschirm(), app::test::gruen()) == 0; }, 20s))
        << knopf;
    EXPECT_LE(std::chrono::steady_clock::now() - beendet, 12s) << knopf;
    programm.beende();
    const auto fehler = mavo::test::liesDatei(lauf.fehler());
    EXPECT_EQ(fehler.find(".qml:"), std::string::npos) << knopf << ": " << fehler;
  }
}

}  // namespace
}  // namespace mavo::app
