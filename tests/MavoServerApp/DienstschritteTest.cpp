// The service pane through the setup model's steps, in namespaces of its own with tmpfs disks under
// /run/media/anna: the disk choice (order, free space, a disk that holds a library) and the setup's
// stages; the reading-in loop against a service that answers 503; the access help with two locked disks,
// the file manager asked over a private session bus, and the step moving on once the lock file is gone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Dienstfenster.hpp"
#include "MavoModel/Settings.hpp"
#include "MavoModel/Zugangsstand.hpp"
#include "MavoPlattform/Orte.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Umfeld.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::app {
namespace {

namespace test = einrichtung::test;
namespace fs = std::filesystem;
using app::test::Dienstfenster;
using app::test::kind;
using app::test::klicke;
using app::test::text;

const fs::path bilder = mavo::test::arbeitsordner() / "dienstschritte-bilder";

void legeMediathekAn(const fs::path& platte) {
  fs::create_directories(platte / ".mavo");
  mavo::test::schreibeDatei(platte / ".mavo" / "library.json", "{}");
}

void installiere(const einrichtung::Dienstorte& orte) {
  fs::create_directories(orte.installOrdner);
  plattform::schreibeAtomar(orte.programm, "#!/bin/sh\nexit 0\n", 0755, true);
}

// The model and its adaptor, the adaptor set for QML for the scope.
struct Modell {
  einrichtung::Einrichtung einrichtung;
  ui::EinrichtungAdapter adapter;
  explicit Modell(einrichtung::Einrichtungsvorgaben vorgaben)
      : einrichtung(ui::hauptausfuehrer(), ui::oberflaechenuhr(), std::move(vorgaben)), adapter(einrichtung) {
    ui::EinrichtungAdapter::setzeInstanz(&adapter);
  }
  ~Modell() { ui::EinrichtungAdapter::setzeInstanz(nullptr); }
};

TEST(Dienstschritte, PlattenwahlUndEinrichtung) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("dienstschritte-platten");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  test::Regie regie(heim.wurzel / "dienst");
  regie.werte["anzahl"] = 3;
  regie.werte["volumes"] = {"Gross"};
  regie.schreibe();
  // The smaller one first in the mount table: the order shown is the model's, by free space.
  const fs::path klein = "/run/media/anna/Klein";
  const fs::path gross = "/run/media/anna/Gross";
  test::haengeEin(klein, "64m");
  test::haengeEin(gross, "128m");
  const auto paket = test::machePaket(heim.wurzel / "paket", test::standinBytes());
  Modell m(test::vorgaben(heim, paket));
  Dienstfenster f;
  ASSERT_TRUE(f.bereit()) << f.fehler.toStdString();

  QSignalSpy beendet(&m.adapter, &ui::EinrichtungAdapter::beendet);
  m.adapter.pruefe();
  ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() == 1; }, 120000));
  ASSERT_NE(f("plattenwahl"), nullptr) << m.adapter.schritt().toStdString();
  auto* zeileGross = f("platte." + QString::fromStdString(gross.string()));
  auto* zeileKlein = f("platte." + QString::fromStdString(klein.string()));
  ASSERT_TRUE(zeileKlein);
  EXPECT_LT(zeileGross->mapToScene({0, 0}).y(), zeileKlein->mapToScene({0, 0}).y());
  // An empty tmpfs reports its whole size free: 128 MiB and 64 MiB in decimal units.
  EXPECT_EQ(text(zeileGross, "name"), "Gross");
  EXPECT_EQ(text(zeileGross, "unterzeile"), "134,2 MB frei");
  EXPECT_EQ(text(zeileKlein, "unterzeile"), "67,1 MB frei");
  EXPECT_EQ(text(zeileKlein, "knopf"), "Einrichten");
  ASSERT_TRUE(f("hinweis"));
  EXPECT_TRUE(f("hinweis")->isVisible());
  EXPECT_TRUE(text(*f.pane, "hinweis")
                  .startsWith(QStringLiteral("Angelegt wird ein Ordner „.mavo\" auf der Platte")));
  EXPECT_FALSE(f("keinePlatte")->isVisible());
  f.aufnahme(bilder, "1-zwei-platten");

  // A library on the smaller disk: marked, offered for use, no free-space line; the order stays.
  legeMediathekAn(klein);
  const auto vorher = beendet.count();
  klicke(f("nochmalNachsehen"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() > vorher; }, 120000));
  zeileKlein = f("platte." + QString::fromStdString(klein.string()));
  zeileGross = f("platte." + QString::fromStdString(gross.string()));
  ASSERT_TRUE(zeileKlein && zeileGross);
  EXPECT_EQ(text(zeileKlein, "unterzeile"), "Trägt bereits eine Mediathek");
  EXPECT_EQ(text(zeileKlein, "knopf"), "Verwenden");
  EXPECT_EQ(text(zeileGross, "knopf"), "Einrichten");
  EXPECT_LT(zeileGross->mapToScene({0, 0}).y(), zeileKlein->mapToScene({0, 0}).y());
  f.aufnahme(bilder, "2-mit-mediathek");

  // Setting up on the larger disk: the stage text changes under the same hint, then the running view.
  struct Stand {
    QString stufe;
    QString hinweis;
  };
  std::vector<Stand> staende;
  auto merke = [&] {
    if (m.adapter.schritt() != "richteEin" || !f("einrichtenAnsicht")) return;
    const Stand s{text(*f.pane, "stufe"), text(*f.pane, "hinweis")};
    if (!staende.empty() && staende.back().stufe == s.stufe) return;
    staende.push_back(s);
    f.aufnahme(bilder, "3-stufe-" + std::to_string(staende.size()));
  };
  // Queued: the pane has taken the new step by the time this runs.
  QObject::connect(&m.adapter, &ui::EinrichtungAdapter::schrittChanged, &m.adapter, merke,
                   Qt::QueuedConnection);
  klicke(kind(*zeileGross, "knopf"));
  // A second click while the setup runs does nothing.
  if (auto* nochmal = f("platte." + QString::fromStdString(gross.string()))) klicke(kind(*nochmal, "knopf"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return f("laeuftAnsicht") != nullptr; }, 120000))
      << m.adapter.schritt().toStdString() << " " << m.adapter.schrittText().toStdString();
  ASSERT_GE(staende.size(), 2u);
  EXPECT_EQ(staende.front().stufe, "Programm wird abgelegt …");
  EXPECT_EQ(staende.back().stufe, "Filme werden eingelesen …");
  for (const auto& s : staende)
    EXPECT_EQ(s.hinweis,
              "Das kann beim ersten Mal ein paar Minuten dauern — die Filme werden einmal durchgesehen.");
  std::size_t anmeldungen = 0;
  for (const auto& aufruf : systemctl.aufrufe())
    if (aufruf.find("enable --now") != std::string::npos) ++anmeldungen;
  EXPECT_EQ(anmeldungen, 1u);
  EXPECT_TRUE(fs::exists(gross / ".mavo" / "library.json"));
  f.aufnahme(bilder, "4-laeuft");
}

// The reading-in view's loop on a virtual clock, watched from outside: the checks it has started
// (`pruefungen`) and the one under way (`auftrag`).
TEST(Dienstschritte, EinlesenPrueftFuenfSekundenNachDerLetztenPruefung) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("dienstschritte-einlesen");
  heim.setzeProzess();
  test::Systemctl systemctl(heim.wurzel / "systemctl");
  systemctl.antworte("show", 0, "running");
  installiere(heim.orte());
  test::Regie regie(heim.wurzel / "dienst");
  model::LibrarySettings einstellungen;
  einstellungen.folders = {{"Filme", "movies", true, 3}};
  einstellungen.fundorte = std::vector<model::FundortSetting>{{"Archiv", "/run/media/anna/Archiv", true, 3}};
  const auto einstellungsregel = model::Json{{"methode", "GET"},
                                             {"pfad", "/api/settings"},
                                             {"status", 200},
                                             {"koerper", einstellungen.alsJson().dump()}};
  regie.werte["anzahl"] = 3;
  regie.werte["volumes"] = {"Archiv"};
  regie.werte["regeln"] = model::Json::array(
      {{{"methode", "GET"}, {"pfad", "/api/library"}, {"status", 503}, {"koerper", "liest ein"}},
       einstellungsregel});
  regie.schreibe();
  test::Dienst dienst;
  Modell m(test::vorgaben(heim, std::nullopt));
  QSignalSpy beendet(&m.adapter, &ui::EinrichtungAdapter::beendet);
  // The loop's waits on a virtual clock: every check is seen to start exactly 5 s after what it follows,
  // however slowly the machine runs the checks themselves.
  plattform::VirtuelleUhr uhr{[] { QCoreApplication::processEvents(); }};
  ui::setzeOberflaechenuhr(&uhr);
  struct Zurueck {
    ~Zurueck() { ui::setzeOberflaechenuhr(nullptr); }
  } zurueck;

  // The service's GET requests of the overview so far.
  auto anfragen = [&] {
    std::size_t n = 0;
    for (const auto& e : regie.eintraege())
      if (e["methode"] == "GET" && e["pfad"] == "/api/library") ++n;
    return n;
  };

  {
    Dienstfenster f;
    ASSERT_TRUE(f.bereit()) << f.fehler.toStdString();
    m.adapter.pruefe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f("einlesenAnsicht") != nullptr; }, 120000))
        << m.adapter.schritt().toStdString();
    QPointer<QQuickItem> schleife = f("schleife");
    ASSERT_TRUE(schleife);
    ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() >= 1; }, 120000));
    // Three checks: none before 5 s have passed since the view came or the previous check ended, one at 5 s.
    for (int runde = 0; runde < 3; ++runde) {
      SCOPED_TRACE(runde);
      const auto gefragt = anfragen();
      const int gestartet = schleife->property("pruefungen").toInt();
      uhr.vorstellenSekunden(4.99);
      EXPECT_EQ(schleife->property("pruefungen").toInt(), gestartet);
      uhr.vorstellenSekunden(0.01);
      ASSERT_EQ(schleife->property("pruefungen").toInt(), gestartet + 1);
      EXPECT_NE(schleife->property("auftrag").toInt(), 0);
      ASSERT_TRUE(QTest::qWaitFor([&] { return schleife->property("auftrag").toInt() == 0; }, 120000));
      // The service saw it: one GET per check.
      EXPECT_TRUE(QTest::qWaitFor([&] { return anfragen() == gefragt + 1; }, 120000));
      EXPECT_EQ(m.adapter.schritt(), "liestEin");
    }
    // Choosing another area of the window destroys the pane, as here.
  }
  // Gone, it starts no check, however long: the adaptor numbers its tasks, and a query asked before the
  // minute and one asked after it are neighbours, so nothing was started in between.
  const int vorher = m.adapter.dienstLaeuft();
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return beendet.count() > 0 && beendet.last().at(0).toInt() == vorher; }, 120000));
  const auto weg = anfragen();
  uhr.vorstellenSekunden(60);
  EXPECT_EQ(m.adapter.dienstLaeuft(), vorher + 1);
  EXPECT_EQ(anfragen(), weg);
  EXPECT_EQ(m.adapter.schritt(), "liestEin");

  // The service answers again: a new view's loop finds it running; the lists it loads stay filled after
  // the view has left.
  regie.werte["regeln"] = model::Json::array({einstellungsregel});
  regie.schreibe();
  {
    Dienstfenster f;
    ASSERT_TRUE(f.bereit()) << f.fehler.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f("einlesenAnsicht") != nullptr; }, 120000));
    QPointer<QQuickItem> schleife = f("schleife");
    ASSERT_TRUE(schleife);
    uhr.vorstellenSekunden(5);
    const int auftrag = schleife->property("auftrag").toInt();
    ASSERT_NE(auftrag, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f("laeuftAnsicht") != nullptr; }, 120000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          for (const auto& argumente : beendet)
            if (argumente[0].toInt() == auftrag) return true;
          return false;
        },
        120000));
    EXPECT_EQ(m.adapter.schritt(), "laeuft");
    EXPECT_EQ(m.adapter.ordner()->count(), 1);
    EXPECT_EQ(m.adapter.fundorte()->count(), 1);
    EXPECT_NE(f("fundort.Archiv"), nullptr);
  }
}

// A stand-in for the desktop's file manager on the test's own session bus: records each call it gets.
class Dateimanagerattrappe : public QDBusVirtualObject {
 public:
  std::vector<QDBusMessage> aufrufe;

  bool handleMessage(const QDBusMessage& nachricht, const QDBusConnection& verbindung) override {
    if (nachricht.interface() != QLatin1String("org.freedesktop.FileManager1")) return false;
    aufrufe.push_back(nachricht);
    verbindung.send(nachricht.createReply());
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
};

TEST(Dienstschritte, FremderLauscherWirdSichtbarGenannt) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("dienstschritte-fremd");
  heim.setzeProzess();
  test::FremderDienst fremd;
  Modell m(test::vorgaben(heim, std::nullopt));
  Dienstfenster f({900, 700});
  ASSERT_TRUE(f.bereit()) << f.fehler.toStdString();
  QSignalSpy beendet(&m.adapter, &ui::EinrichtungAdapter::beendet);
  m.adapter.pruefe();
  ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() == 1; }, 120000));
  // Not the running view with the other user's folders: the failure view, its text within the window.
  EXPECT_EQ(f("laeuftAnsicht"), nullptr);
  ASSERT_NE(f("fehlerAnsicht"), nullptr) << m.adapter.schritt().toStdString();
  auto* meldung = f("meldung");
  ASSERT_TRUE(meldung);
  EXPECT_EQ(meldung->property("text").toString(), QStringLiteral("Port 7847 gehört einem anderen Benutzer"));
  EXPECT_TRUE(meldung->isVisible());
  const auto ort = meldung->mapRectToScene(meldung->boundingRect());
  EXPECT_GE(ort.top(), 0);
  EXPECT_LE(ort.bottom(), f.fenster.height());
  EXPECT_GT(ort.width(), 0);
  EXPECT_EQ(m.adapter.ordner()->rowCount(), 0);
  f.aufnahme(bilder, "fremder-lauscher");

  // Checking again asks the other user's program nothing either.
  const auto vorher = beendet.count();
  klicke(f("nochmal"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return beendet.count() > vorher; }, 120000));
  EXPECT_NE(f("fehlerAnsicht"), nullptr);
  EXPECT_EQ(fremd.protokoll().find("\"methode\""), std::string::npos) << fremd.protokoll();
}

TEST(Dienstschritte, ZugriffHilfeMitZweiPlatten) {
  MAVO_IM_EIGENEN_NETZ();
  test::Heim heim("dienstschritte-zugriff");
  heim.setzeProzess();
  // A session bus of the test's own, before anything in this process asks for one; its socket in a short
  // folder, since a deep build folder makes the path longer than a Unix socket's.
  const mavo::test::KurzerOrdner busordner("bus");
  const auto bus = busordner / "bus";
  mavo::test::Hintergrund busdienst(
      {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus.string()});
  mavo::test::bisGiltMitEreignissen([&] { return fs::exists(bus); });
  if (!fs::exists(bus)) MAVO_OHNE_VORAUSSETZUNG("dbus-daemon startet nicht");
  const QString adresse = QStringLiteral("unix:path=") + QString::fromStdString(bus.string());
  qputenv("DBUS_SESSION_BUS_ADDRESS", adresse.toUtf8());
  Dateimanagerattrappe dateimanager;
  {
    auto verbindung = QDBusConnection::connectToBus(adresse, QStringLiteral("dateimanager"));
    ASSERT_TRUE(verbindung.isConnected()) << verbindung.lastError().message().toStdString();
    ASSERT_TRUE(
        verbindung.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &dateimanager));
    ASSERT_TRUE(verbindung.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  }

  test::Systemctl systemctl(heim.wurzel / "systemctl");
  systemctl.antworte("show", 0, "running");
  const auto orte = heim.orte();
  installiere(orte);
  const fs::path a = "/run/media/anna/A";
  const fs::path b = "/run/media/anna/B";
  for (const auto& platte : {a, b}) {
    test::haengeEin(platte, "4m");
    legeMediathekAn(platte);
  }
  fs::create_directories(orte.zugang.parent_path());
  model::Zugangsstand{std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now()),
                      {a.string(), b.string()}}
      .schreibe(orte.zugang);
  Modell m(test::vorgaben(heim, std::nullopt));
  {
    Dienstfenster f;
    ASSERT_TRUE(f.bereit()) << f.fehler.toStdString();
    m.adapter.pruefe();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f("zugriffHilfe") != nullptr; }, 120000))
        << m.adapter.schritt().toStdString();
    EXPECT_EQ(text(*f.pane, "erklaerung"),
              "Der Dienst darf A, B nicht lesen. Die Mediathek ist unversehrt — es fehlt nur die Erlaubnis.");
    // One button only: there are no settings to open.
    QStringList knoepfe;
    for (auto* item : f("zugriffHilfe")->findChildren<QQuickItem*>())
      if (item->inherits("QQuickAbstractButton")) knoepfe << item->property("text").toString();
    EXPECT_EQ(knoepfe, QStringList{QStringLiteral("mavo-server im Dateimanager zeigen")});
    f.aufnahme(bilder, "zugriff-fehlt");

    klicke(f("zeigen"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dateimanager.aufrufe.empty(); }, 120000));
    const auto& aufruf = dateimanager.aufrufe.front();
    EXPECT_EQ(aufruf.member(), "ShowItems");
    ASSERT_EQ(aufruf.arguments().size(), 2);
    const QString erwartet = QUrl::fromLocalFile(QString::fromStdString(orte.programm.string())).toString();
    EXPECT_TRUE(erwartet.endsWith(QStringLiteral("/MavoPro/bin/mavo-server")));
    EXPECT_EQ(aufruf.arguments()[0].toStringList(), QStringList{erwartet});
    EXPECT_EQ(aufruf.arguments()[1].toString(), QString());

    // The lock file gone, the loop's next check moves the pane on.
    auto* schleife = f("schleife");
    ASSERT_TRUE(schleife);
    const int vorher = schleife->property("pruefungen").toInt();
    int gesehen = vorher;
    fs::remove(orte.zugang);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          if (auto* s = f("schleife"); s && f("zugriffHilfe")) gesehen = s->property("pruefungen").toInt();
          return f("einlesenAnsicht") != nullptr;
        },
        mavo::test::geduldMs))
        << m.adapter.schritt().toStdString();
    EXPECT_LE(gesehen, vorher + 1);
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("dateimanager"));
}

}  // namespace
}  // namespace mavo::app
