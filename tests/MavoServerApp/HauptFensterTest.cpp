// The service pane over the real setup model and the stand-in service, in a network of its own: the
// running view's counts, rows, address and QR code, a role change answered and unanswered, a key handed
// over and found nowhere on disk, and "Dienst anhalten" leading to the disk choice; the same at text size
// 200 %.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "Dienstfenster.hpp"
#include "MavoModel/Settings.hpp"
#include "MavoPlattform/Prozentkodierung.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Einstellungen.hpp"
#include "MavoUI/Einstieg.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Textmass.hpp"
#include "Umfeld.hpp"
#include "XSitzung.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::app {
namespace {

namespace test = einrichtung::test;
namespace fs = std::filesystem;

using app::test::kind;
using app::test::klicke;
using app::test::text;

model::Json regel(const std::string& methode, const std::string& pfad, int status,
                  const std::string& koerper) {
  return {{"methode", methode}, {"pfad", pfad}, {"status", status}, {"koerper", koerper}};
}

// Whether any file below `ordner` holds `gesucht`.
bool findeIn(const fs::path& ordner, const std::string& gesucht) {
  std::string ausgabe;
  return test::laufe({"grep", "-rqF", "--", gesucht, ordner.string()}, &ausgabe) == 0;
}

// The adapter as the QML instance while the test runs; taken back also when an assertion ends it early.
struct Angemeldet {
  explicit Angemeldet(ui::EinrichtungAdapter& adapter) { ui::EinrichtungAdapter::setzeInstanz(&adapter); }
  ~Angemeldet() { ui::EinrichtungAdapter::setzeInstanz(nullptr); }
  Angemeldet(const Angemeldet&) = delete;
  Angemeldet& operator=(const Angemeldet&) = delete;
};

TEST(HauptFenster, LaufendeAnsicht) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("hauptfenster-laeuft");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  model::LibrarySettings einstellungen;
  einstellungen.folders = {{"Serien", "series", true, 3}};
  einstellungen.fundorte = std::vector<model::FundortSetting>{{"Archiv", "/run/media/anna/Archiv", true, 37}};
  regie.werte["anzahl"] = 12345;
  regie.werte["volumes"] = {"Archiv", "archiv"};
  regie.werte["regeln"] =
      model::Json::array({regel("GET", "/api/settings", 200, einstellungen.alsJson().dump())});
  regie.schreibe();
  test::Dienst dienst;

  auto vorgaben = test::vorgaben(heim, std::nullopt);
  vorgaben.schnittstellen = [] {
    return std::vector<einrichtung::Netzschnittstelle>{{"lo", AF_INET, "127.0.0.1"},
                                                       {"eth0", AF_INET, "10.0.0.5"}};
  };
  einrichtung::Einrichtung einrichtung(ui::hauptausfuehrer(), ui::oberflaechenuhr(), std::move(vorgaben));
  ui::EinrichtungAdapter adapter(einrichtung);
  Angemeldet angemeldet(adapter);
  {
    QQmlEngine engine;
    QQuickWindow fenster;
    fenster.resize(900, 1400);
    QQmlComponent komponente(
        &engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Mavo/Server/qml/Dienst/HauptFenster.qml")));
    std::unique_ptr<QQuickItem> pane(qobject_cast<QQuickItem*>(komponente.create()));
    ASSERT_TRUE(pane) << komponente.errorString().toStdString();
    pane->setParentItem(fenster.contentItem());
    pane->setSize({900, 1400});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));

    QSignalSpy beendet(&adapter, &ui::EinrichtungAdapter::beendet);
    adapter.pruefe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kind(*pane, "laeuftAnsicht") != nullptr; }, 120000))
        << adapter.schritt().toStdString();
    auto& p = *pane;
    EXPECT_EQ(text(p, "laeuftText"), "Läuft.");
    EXPECT_EQ(text(p, "titelzahl"), "12.345 Titel");

    // "Archiv" shows once, as the source folder; "archiv" is another name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return kind(p, "fundort.Archiv") != nullptr; }, 120000))
        << adapter.fundorte()->count() << " Fundorte, " << adapter.ordner()->count() << " Ordner";
    EXPECT_EQ(kind(p, "platte.Archiv"), nullptr);
    ASSERT_NE(kind(p, "platte.archiv"), nullptr);
    EXPECT_EQ(text(kind(p, "platte.archiv"), "unterzeile"), "Platte der Mediathek");
    EXPECT_EQ(text(kind(p, "fundort.Archiv"), "unterzeile"), "37 Titel · /run/media/anna/Archiv");
    EXPECT_EQ(text(kind(p, "fundort.Archiv"), "entfernen"), "Entfernen");

    auto* adresse = kind(p, "adresse");
    ASSERT_TRUE(adresse);
    EXPECT_TRUE(adresse->isVisible());
    EXPECT_EQ(adresse->property("text").toString(), "10.0.0.5:7847");
    EXPECT_TRUE(adresse->property("selectByMouse").toBool());

    // The QR code reads as the store address.
    auto* qr = kind(p, "qr");
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->width(), 96);
    {
      const QImage aufnahme = fenster.grabWindow();
      const QPointF ecke = qr->mapToScene({0, 0});
      const QImage ausschnitt =
          aufnahme.copy(QRect(ecke.toPoint(), QSize(96, 96)).adjusted(-20, -20, 20, 20))
              .scaled(96 * 4 + 160, 96 * 4 + 160, Qt::KeepAspectRatio, Qt::FastTransformation);
      const auto datei = heim.wurzel / "qr.png";
      ASSERT_TRUE(ausschnitt.save(QString::fromStdString(datei.string())));
      std::string gelesen;
      test::laufe({"zbarimg", "--raw", "-q", datei.string()}, &gelesen);
      while (!gelesen.empty() && gelesen.back() == '\n') gelesen.pop_back();
      EXPECT_EQ(gelesen, ui::Einstieg::appStoreAdresse());
    }

    // A role change that the service takes: the request, then no message.
    auto* zeile = kind(p, "ordner.Serien");
    ASSERT_TRUE(zeile);
    EXPECT_TRUE(kind(*zeile, "rolle.series")->property("checked").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() == 1; }, 120000));  // the first check
    klicke(kind(*zeile, "rolle.movies"));
    // Ended, with its reload of the lists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() == 2; }, 120000));
    EXPECT_FALSE(kind(p, "rollenMeldung")->isVisible());
    EXPECT_EQ(regie.anzahl("POST", "/api/settings/folder"), 1u);
    model::Json letzte;
    for (const auto& e : regie.eintraege())
      if (e["pfad"] == "/api/settings/folder") letzte = e;
    EXPECT_NE(letzte["query"].get<std::string>().find("name=Serien"), std::string::npos) << letzte.dump();
    EXPECT_NE(letzte["query"].get<std::string>().find("role=movies"), std::string::npos) << letzte.dump();

    // Unanswered: the orange message, and the stored role stays chosen.
    regie.werte["stumm"] = true;
    regie.schreibe();
    zeile = kind(p, "ordner.Serien");
    klicke(kind(*zeile, "rolle.movies"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kind(p, "rollenMeldung")->isVisible(); }, 120000))
        << regie.anzahl("POST", "/api/settings/folder") << " "
        << pane->property("rollenMeldung").toString().toStdString() << " " << adapter.schritt().toStdString();
    EXPECT_EQ(text(p, "rollenMeldung"), "Der Dienst antwortet nicht.");
    zeile = kind(p, "ordner.Serien");
    EXPECT_TRUE(kind(*zeile, "rolle.series")->property("checked").toBool());
    EXPECT_FALSE(kind(*zeile, "rolle.movies")->property("checked").toBool());
    regie.werte["stumm"] = false;
    regie.schreibe();

    // A key with a trailing blank goes as typed; accepted, the field empties; it lands in no file here.
    const std::string schluessel = "Mavo-Testschluessel-7f3a9c ";
    pane->setProperty("tmdbEingabe", QString::fromStdString(schluessel));
    auto* tmdb = kind(p, "zugang.tmdb");
    ASSERT_TRUE(tmdb);
    EXPECT_TRUE(kind(*tmdb, "hinterlegen")->isEnabled());
    klicke(kind(*tmdb, "hinterlegen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->property("tmdbEingabe").toString().isEmpty(); }, 120000));
    EXPECT_TRUE(kind(*tmdb, "feld")->property("text").toString().isEmpty());
    model::Json gesendet;
    for (const auto& e : regie.eintraege())
      if (e["pfad"] == "/api/settings/tmdb") gesendet = e;
    EXPECT_EQ(gesendet["koerper"], schluessel);
    EXPECT_FALSE(findeIn(heim.heim, "Mavo-Testschluessel-7f3a9c"));

    // Adding a folder through a chooser that answers at once (undefined `antwort`: cancelled). Accepted, the
    // pane waits with the model's text and comes back to the running view; the same folder again is
    // refused by the service, and its answer stands in the box while the view stays.
    QQmlComponent wahlvorlage(&engine);
    wahlvorlage.setData(
        "import QtQuick\nQtObject { property var antwort; property int gefragt: 0\n"
        "  function waehle(fertig) { ++gefragt; if (antwort !== undefined) fertig(antwort) } }",
        QUrl());
    std::unique_ptr<QObject> wahl(wahlvorlage.create());
    ASSERT_TRUE(wahl) << wahlvorlage.errorString().toStdString();
    pane->setProperty("ordnerwahl", QVariant::fromValue(wahl.get()));
    const std::string neu = "/run/media/anna/Platte 2/Neu & #1";
    wahl->setProperty("antwort", QString::fromStdString(neu));
    klicke(kind(p, "ordnerWaehlen"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kind(p, "einrichtenAnsicht") != nullptr; }, 120000));
    EXPECT_EQ(text(p, "stufe"), "Filme werden eingelesen …");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kind(p, "laeuftAnsicht") != nullptr; }, 120000))
        << adapter.schritt().toStdString();
    ASSERT_EQ(regie.anzahl("POST", "/api/fundort"), 1u);
    for (const auto& e : regie.eintraege())
      if (e["pfad"] == "/api/fundort") EXPECT_EQ(e["query"], "pfad=" + plattform::prozentkodiert(neu));

    klicke(kind(p, "ordnerWaehlen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kind(p, "meldungskasten")->isVisible(); }, 120000));
    EXPECT_EQ(text(p, "meldung"), "Der Ordner ist schon aufgenommen.");
    EXPECT_EQ(regie.anzahl("POST", "/api/fundort"), 2u);
    EXPECT_NE(kind(p, "laeuftAnsicht"), nullptr);

    wahl->setProperty("antwort", QVariant());
    klicke(kind(p, "ordnerWaehlen"));
    EXPECT_EQ(wahl->property("gefragt").toInt(), 3);
    // A check started after the click has ended: the cancelled choice sent nothing before it.
    const int pruefung = adapter.pruefe();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& argumente : beendet)
            if (argumente[0].toInt() == pruefung) return true;
          return false;
        },
        mavo::test::geduldMs));
    EXPECT_EQ(regie.anzahl("POST", "/api/fundort"), 2u);
    pane->setProperty("ordnerwahl", QVariant());

    // Stopping: no dialog, the stop through systemctl, then the disk choice. The stand-in runs beside the
    // stand-in systemctl, so it falls silent here as the stopped service would.
    regie.werte["stumm"] = true;
    regie.schreibe();
    klicke(kind(p, "anhalten"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return kind(p, "plattenwahl") != nullptr; }, 120000))
        << adapter.schritt().toStdString();
    bool gestoppt = false;
    for (const auto& aufruf : systemctl.aufrufe())
      gestoppt = gestoppt || aufruf.find("--user stop de.tarnbek.mavo.server.service") != std::string::npos;
    EXPECT_TRUE(gestoppt) << ::testing::PrintToString(systemctl.aufrufe());
    EXPECT_EQ(kind(p, "laeuftAnsicht"), nullptr);
  }
}

// The running pane at text size 200 %, as wide as beside the sidebar in the window's first size, in
// "Hell", "Dunkel" and "Schwarz": every text at the size and whole (folder names, role buttons, counts
// grouped as in German, the keys), each drawing kept; the way to the keys scrolls them into view.
TEST(HauptFenster, LaufendeAnsichtBeiDoppelterTextgroesse) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("hauptfenster-textgroesse");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  model::LibrarySettings einstellungen;
  einstellungen.folders = {{"Serien", "series", true, 3334}, {"Filme", "movies", true, 12345},
                           {"Gemischtes", "unknown", false, 7}};
  einstellungen.fundorte = std::vector<model::FundortSetting>{{"Archiv", "/run/media/anna/Archiv", true, 12345}};
  regie.werte["anzahl"] = 50000;
  regie.werte["volumes"] = {"Archiv", "Platte"};
  regie.werte["regeln"] =
      model::Json::array({regel("GET", "/api/settings", 200, einstellungen.alsJson().dump())});
  regie.schreibe();
  test::Dienst dienst;

  auto vorgaben = test::vorgaben(heim, std::nullopt);
  vorgaben.schnittstellen = [] {
    return std::vector<einrichtung::Netzschnittstelle>{{"lo", AF_INET, "127.0.0.1"},
                                                       {"eth0", AF_INET, "10.0.0.5"}};
  };
  einrichtung::Einrichtung einrichtung(ui::hauptausfuehrer(), ui::oberflaechenuhr(), std::move(vorgaben));
  ui::EinrichtungAdapter adapter(einrichtung);
  Angemeldet angemeldet(adapter);
  auto& erscheinung = ui::Einstellungen::instanz();
  erscheinung.setzeMassstab(2);
  // The appearance and the text size back to their defaults also when an assertion ends the test early.
  struct Zurueck {
    ui::Einstellungen& erscheinung;
    ~Zurueck() {
      erscheinung.setzeAppearance(QStringLiteral("system"));
      erscheinung.setzeMassstab(1);
    }
  } zurueck{erscheinung};
  {
    QQmlEngine engine;
    QQuickWindow fenster;
    fenster.resize(894, 760);
    QQmlComponent komponente(&engine);
    komponente.setData("import QtQuick\nimport Mavo.UI\nimport Mavo.Server\n"
                       "Erscheinungsbild { HauptFenster { objectName: \"pane\"; anchors.fill: parent } }",
                       QUrl(QStringLiteral("qrc:/textgroesse.qml")));
    std::unique_ptr<QQuickItem> wurzel(qobject_cast<QQuickItem*>(komponente.create()));
    ASSERT_TRUE(wurzel) << komponente.errorString().toStdString();
    wurzel->setParentItem(fenster.contentItem());
    wurzel->setSize({894, 760});
    fenster.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenster));
    auto& w = *wurzel;

    QSignalSpy beendet(&adapter, &ui::EinrichtungAdapter::beendet);
    adapter.pruefe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kind(w, "ordner.Gemischtes") != nullptr; }, 120000))
        << adapter.schritt().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kind(w, "fundort.Archiv") != nullptr; }, 120000));
    EXPECT_EQ(text(w, "titelzahl"), "50.000 Titel");
    EXPECT_EQ(text(kind(w, "fundort.Archiv"), "unterzeile"), "12.345 Titel · /run/media/anna/Archiv");
    EXPECT_EQ(text(kind(w, "ordner.Filme"), "zahl"), "12.345 Titel");
    EXPECT_EQ(text(kind(w, "ordner.Gemischtes"), "zahl"), "7 Titel · geraten");

    // The list entry by entry, each at the top: only what is on screen is made and checked.
    auto* liste = kind(w, "rolle");
    ASSERT_TRUE(liste);
    const int eintraege = liste->property("count").toInt();
    ASSERT_GT(eintraege, 8);
    std::set<std::string> geprueft;
    for (const char* art : {"light", "dark", "black"}) {
      erscheinung.setzeAppearance(QString::fromLatin1(art));
      for (int seite = 0; seite < eintraege; ++seite) {
        QMetaObject::invokeMethod(liste, "positionViewAtIndex", Q_ARG(int, seite), Q_ARG(int, 1 /* Beginning */));
        // The entry made; the grab lays out and draws the window itself.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
              QQuickItem* eintrag = nullptr;
              QMetaObject::invokeMethod(liste, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, eintrag),
                                        Q_ARG(int, seite));
              return eintrag != nullptr;
            },
            mavo::test::geduldMs))
            << art << ", Eintrag " << seite;
        const QImage bild = fenster.grabWindow();
        const QString name = QStringLiteral("textgroesse-dienst-laeuft-%1-%2.png").arg(art).arg(seite);
        bild.save(QString::fromStdString((heim.wurzel / name.toStdString()).string()));
        if (const QByteArray ordner = qgetenv("MAVO_TESTBILDER"); !ordner.isEmpty())
          bild.save(QString::fromLocal8Bit(ordner) + u'/' + name);
        const QStringList maengel = mavo::test::textmaengel(&w, 2);
        EXPECT_TRUE(maengel.isEmpty()) << art << ", Eintrag " << seite << ":\n" << maengel.join(u'\n').toStdString();
        // A folder's three roles, each word whole.
        if (auto* zeile = kind(w, "ordner.Serien"); zeile && zeile->isVisible()) {
          geprueft.insert(art);
          for (const char* rolle : {"rolle.series", "rolle.movies", "rolle.unknown"}) {
            auto* knopf = kind(*zeile, rolle);
            ASSERT_TRUE(knopf) << rolle;
            EXPECT_GE(knopf->width(), knopf->implicitWidth()) << rolle;
          }
        }
      }
    }
    EXPECT_EQ(geprueft.size(), 3u);

    // The keys asked for from elsewhere: their section comes into view.
    liste->setProperty("contentY", 0);
    auto* pane = kind(w, "pane");
    ASSERT_TRUE(pane);
    QMetaObject::invokeMethod(pane, "zeigeZugaenge");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto* kopf = kind(w, "zugaenge");
          if (!kopf || !kopf->isVisible()) return false;
          const qreal y = kopf->mapToItem(liste, {0, 0}).y();
          return y >= -1 && y < liste->height() / 2;
        },
        mavo::test::geduldMs))
        << "Zugänge bei " << (kind(w, "zugaenge") ? kind(w, "zugaenge")->mapToItem(liste, {0, 0}).y() : -1.0)
        << " in einer Liste von " << liste->height();
  }
}

}  // namespace
}  // namespace mavo::app
