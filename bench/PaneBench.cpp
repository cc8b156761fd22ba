// The service pane offscreen (basic render loop, so each frame is built on the GUI thread): the time from a
// change of the pane's content to its next frame, for each content the setup model's steps bring, beside a
// change to an empty page (the peer). The pane's own content is a Loader switched by the step; here a
// Loader is switched the same way, over the real setup model, which has found the stand-in service on
// 127.0.0.1:7847 with 200 folders and 200 source folders, so the running view shows all 400 rows.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>

#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoModel/Settings.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

namespace {

constexpr int zeilen = 200;

// The contents by the name the harness knows them by, as the pane's steps choose them.
constexpr const char* ansicht = R"(import QtQuick
import QtQuick.Controls
import Mavo.UI
import Mavo.Server
Rectangle {
  color: palette.window
  Item {
    id: zustand
    property var rollenMeldung: undefined
    property string tmdbEingabe: ""
    property string osEingabe: ""
    property string subdlEingabe: ""
    property var zugangsMeldung: undefined
    property bool anleitungOffen: false
    property var ordnerwahl: null
    function nachher(auftrag, fertig) { return auftrag }
  }
  Component { id: leer; Item {} }
  Component { id: leer2; Item {} }
  Component { id: pruefe; Item { BusyIndicator { anchors.centerIn: parent; running: true } } }
  Component { id: plattenwahl; Plattenwahl {} }
  Component { id: richteEin; Fortschritt { text: "Dienst wird angemeldet …" } }
  Component { id: liestEin; Fortschritt { text: "Filme werden eingelesen …" } }
  Component { id: fehler; Fehleransicht { text: "Der Dienst ließ sich nicht anmelden." } }
  Component { id: zugriffFehlt; ZugriffHilfe { namen: ["Filme", "Archiv"] } }
  Component { id: laeuft; LaeuftAnsicht { fenster: zustand } }
  Component { id: zugaenge; Zugaenge { fenster: zustand } }
  Component { id: dazu; Dazu { fenster: zustand } }
  Component { id: fuss; Fuss {} }
  Loader { id: lader; anchors.fill: parent; anchors.margins: 30 }
  function zeige(name) {
    lader.sourceComponent = ({ leer: leer, leer2: leer2, pruefe: pruefe, plattenwahl: plattenwahl,
      richteEin: richteEin, liestEin: liestEin, fehler: fehler, zugriffFehlt: zugriffFehlt,
      laeuft: laeuft, zugaenge: zugaenge, dazu: dazu, fuss: fuss })[name]
  }
}
)";

struct Umgebung {
  QTemporaryDir ordner;
  std::unique_ptr<mavo::test::Bibliotheksdienst> dienst;
  std::unique_ptr<mavo::einrichtung::Einrichtung> modell;
  std::unique_ptr<mavo::ui::EinrichtungAdapter> adapter;
  std::unique_ptr<QQuickView> fenster;
  QString fehler;
};

QGuiApplication& anwendung() {
  static int argc = 1;
  static char name[] = "PaneBench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QSG_RENDER_LOOP", "basic");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    auto* a = new QGuiApplication(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    mavo::app::texte().stelleBereit();
    return a;
  }();
  return *app;
}

// Runs the interface's queue until the task has ended; false when it has not within 30 s.
template <class T>
bool warte(const mavo::plattform::Aufgabe<T>& aufgabe) {
  QElapsedTimer uhr;
  uhr.start();
  while (!aufgabe.istFertig() && uhr.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return aufgabe.istFertig();
}

Umgebung& umgebung() {
  static Umgebung* u = [] {
    anwendung();
    auto* neu = new Umgebung;
    mavo::model::LibrarySettings einstellungen;
    std::vector<mavo::model::FundortSetting> fundorte;
    for (int i = 0; i < zeilen; ++i) {
      einstellungen.folders.push_back({"Ordner " + std::to_string(i), i % 2 ? "series" : "movies", true, i});
      fundorte.push_back(
          {"Fundort " + std::to_string(i), "/run/media/bench/Fundort " + std::to_string(i), true, i});
    }
    einstellungen.fundorte = std::move(fundorte);
    mavo::test::Dienstvorgaben v;
    v.port = 7847;
    v.anzahl = 100;
    mavo::test::Skriptregel regel;
    regel.methode = "GET";
    regel.pfad = "/api/settings";
    regel.status = 200;
    regel.koerper = einstellungen.alsJson().dump();
    v.regeln.push_back(regel);
    try {
      neu->dienst = std::make_unique<mavo::test::Bibliotheksdienst>(v);
    } catch (...) {
      neu->fehler = QStringLiteral("127.0.0.1:7847 ist belegt");
      return neu;
    }
    mavo::einrichtung::Einrichtungsvorgaben vorgaben;
    const std::string heim = neu->ordner.path().toStdString();
    vorgaben.umgebung = [heim](const std::string& name) -> std::optional<std::string> {
      if (name == "HOME") return heim;
      if (name == "USER") return "bench";
      return std::nullopt;
    };
    vorgaben.dienstordner.reset();
    neu->modell = std::make_unique<mavo::einrichtung::Einrichtung>(mavo::ui::hauptausfuehrer(),
                                                                   mavo::ui::oberflaechenuhr(), vorgaben);
    neu->adapter = std::make_unique<mavo::ui::EinrichtungAdapter>(*neu->modell);
    mavo::ui::EinrichtungAdapter::setzeInstanz(neu->adapter.get());
    if (!warte(neu->modell->pruefe())) {
      neu->fehler = QStringLiteral("Die Prüfung endet nicht in 30 s");
      return neu;
    }
    if (neu->adapter->schritt() != QLatin1String("laeuft") || neu->adapter->ordner()->count() != zeilen ||
        neu->adapter->fundorte()->count() != zeilen) {
      neu->fehler = QStringLiteral("Der Ersatzdienst liefert die Listen nicht");
      return neu;
    }
    const QString datei = neu->ordner.filePath(QStringLiteral("Ansicht.qml"));
    QFile f(datei);
    f.open(QIODevice::WriteOnly);
    f.write(ansicht);
    f.close();
    neu->fenster = std::make_unique<QQuickView>();
    neu->fenster->setResizeMode(QQuickView::SizeRootObjectToView);
    neu->fenster->resize(900, 760);
    neu->fenster->setSource(QUrl::fromLocalFile(datei));
    if (!neu->fenster->rootObject()) {
      neu->fehler = QStringLiteral("QML lässt sich nicht laden");
      return neu;
    }
    neu->fenster->show();
    return neu;
  }();
  return *u;
}

// Switches the harness to `name` and runs events until the next frame has been swapped; false when none was
// within 10 s.
bool zeigeBisBild(QQuickView& fenster, const char* name) {
  int bilder = 0;
  auto verbindung =
      QObject::connect(&fenster, &QQuickWindow::frameSwapped, &fenster, [&bilder] { ++bilder; });
  QMetaObject::invokeMethod(fenster.rootObject(), "zeige", Q_ARG(QVariant, QString::fromLatin1(name)));
  fenster.update();
  QElapsedTimer uhr;
  uhr.start();
  while (bilder == 0 && uhr.elapsed() < 10000) QCoreApplication::processEvents();
  QObject::disconnect(verbindung);
  return bilder > 0;
}

void wechsel(benchmark::State& state, const char* name, const char* von) {
  auto& u = umgebung();
  if (!u.fehler.isEmpty()) {
    state.SkipWithError(u.fehler.toStdString().c_str());
    return;
  }
  for (auto _ : state) {
    const bool vorher = zeigeBisBild(*u.fenster, von);
    QElapsedTimer uhr;
    uhr.start();
    if (!vorher || !zeigeBisBild(*u.fenster, name)) {
      state.SkipWithError("kein Bild in 10 s");
      break;
    }
    state.SetIterationTime(static_cast<double>(uhr.nsecsElapsed()) / 1e9);
  }
}

void Peer_LeereSeite(benchmark::State& state) {
  wechsel(state, "leer2", "leer");
}
void Pruefe(benchmark::State& state) {
  wechsel(state, "pruefe", "leer");
}
void Plattenwahl(benchmark::State& state) {
  wechsel(state, "plattenwahl", "leer");
}
void RichteEin(benchmark::State& state) {
  wechsel(state, "richteEin", "leer");
}
void LiestEin(benchmark::State& state) {
  wechsel(state, "liestEin", "leer");
}
void Fehler(benchmark::State& state) {
  wechsel(state, "fehler", "leer");
}
void ZugriffFehlt(benchmark::State& state) {
  wechsel(state, "zugriffFehlt", "leer");
}
// 200 folders with their role choice and 200 source folders with "Entfernen".
void Laeuft_200_200(benchmark::State& state) {
  wechsel(state, "laeuft", "leer");
}

// Parts of the running view alone, to see where its time goes.
void Teil_Zugaenge(benchmark::State& state) {
  wechsel(state, "zugaenge", "leer");
}
void Teil_Dazu(benchmark::State& state) {
  wechsel(state, "dazu", "leer");
}
void Teil_Fuss(benchmark::State& state) {
  wechsel(state, "fuss", "leer");
}

BENCHMARK(Peer_LeereSeite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Pruefe)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Plattenwahl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(RichteEin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(LiestEin)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Fehler)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(ZugriffFehlt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(Laeuft_200_200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Teil_Zugaenge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Teil_Dazu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(Teil_Fuss)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
