// The window while a library of 50,000 items loads from the stand-in service: the home shown, the client
// model selecting the library, first without a cached copy and then (as after a restart) with one. A timer
// due every 2 ms measures how late the event loop comes back to it; the longest such stall from the select
// until the rows stand and the home shows them is the figure (goal ≤ 50 ms). The stall also holds the waits
// of the interface's thread for the render thread, which on a loaded machine with a software renderer
// dominate; so beside it the longest task posted to that thread (the models' steps, folding in rows) is timed
// on its own. And how often the rows were built (goal: once per change of their inputs). On X (started under
// xvfb-run when no display is set), with the program's render settings.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "MavoClient/AppModel.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoPlattform/Speicherhaltung.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MitXServer.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

namespace {

using namespace std::chrono_literals;

constexpr int titelzahl = 50'000;
constexpr double zielMs = 50;

// Times every task posted to the interface's thread (a queued call delivered as a meta-call event).
class Anwendung : public QGuiApplication {
 public:
  using QGuiApplication::QGuiApplication;
  bool notify(QObject* ziel, QEvent* ereignis) override {
    if (ereignis->type() != QEvent::MetaCall) return QGuiApplication::notify(ziel, ereignis);
    QElapsedTimer uhr;
    uhr.start();
    const bool aus = QGuiApplication::notify(ziel, ereignis);
    laengsteAufgabe = std::max(laengsteAufgabe, static_cast<double>(uhr.nsecsElapsed()) / 1e6);
    return aus;
  }
  double laengsteAufgabe = 0;
};

Anwendung& anwendung() {
  static int argc = 1;
  static char name[] = "LadenBench";
  static char* argv[] = {name, nullptr};
  static Anwendung* app = [] {
    // As the program does at its start.
    mavo::plattform::behalteGrosseBloecke();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    auto* a = new Anwendung(argc, argv);
    // The setup model behind `Einrichtung`, which the home reads; it does nothing until asked.
    auto* einrichtung =
        new mavo::einrichtung::Einrichtung(mavo::ui::hauptausfuehrer(), mavo::ui::oberflaechenuhr());
    mavo::ui::EinrichtungAdapter::setzeInstanz(new mavo::ui::EinrichtungAdapter(*einrichtung));
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    mavo::app::texte().stelleBereit();
    return a;
  }();
  return *app;
}

mavo::test::Bibliotheksdienst& dienst() {
  static auto* d = [] {
    mavo::test::Dienstvorgaben vorgaben;
    vorgaben.anzahl = titelzahl;
    return new mavo::test::Bibliotheksdienst(vorgaben);
  }();
  return *d;
}

// How late a timer due every 2 ms comes back: the longest gap between two of its turns, less its period.
class Stockungsmesser {
 public:
  Stockungsmesser() {
    zeitgeber_.setTimerType(Qt::PreciseTimer);
    zeitgeber_.setInterval(2);
    QObject::connect(&zeitgeber_, &QTimer::timeout, [this] {
      const double jetzt = static_cast<double>(uhr_.nsecsElapsed()) / 1e6;
      laengste_ = std::max(laengste_, jetzt - zuletzt_ - 2.0);
      if (jetzt - zuletzt_ - 2.0 > zielMs) ++ueberZiel_;
      zuletzt_ = jetzt;
    });
    uhr_.start();
    zeitgeber_.start();
  }
  double laengste() const { return laengste_; }
  int ueberZiel() const { return ueberZiel_; }

 private:
  QTimer zeitgeber_;
  QElapsedTimer uhr_;
  double zuletzt_ = 0;
  double laengste_ = 0;
  int ueberZiel_ = 0;
};

// The program's parts over one settings file and caches folder, like one run of the program.
struct Lauf {
  explicit Lauf(const std::filesystem::path& ordner) {
    voreinstellungen = std::make_unique<mavo::plattform::Voreinstellungen>(ordner / "defaults.json");
    const std::string o = ordner.string();
    modell = std::make_unique<mavo::client::AppModel>(mavo::client::AppModel::Anschluesse{
        .ausfuehrer = mavo::ui::hauptausfuehrer(),
        .voreinstellungen = voreinstellungen.get(),
        .umgebung = [o](const std::string&) -> std::optional<std::string> { return o; }});
    adapter = std::make_unique<mavo::ui::AppModellAdapter>(*modell);
    mavo::ui::AppModellAdapter::setzeInstanz(adapter.get());
  }
  ~Lauf() {
    fenster.reset();
    adapter.reset();
    modell.reset();
    mavo::ui::AppModellAdapter::setzeInstanz(nullptr);
    QCoreApplication::processEvents();
  }
  std::unique_ptr<mavo::plattform::Voreinstellungen> voreinstellungen;
  std::unique_ptr<mavo::client::AppModel> modell;
  std::unique_ptr<mavo::ui::AppModellAdapter> adapter;
  std::unique_ptr<QQuickView> fenster;
};

void warte(std::chrono::milliseconds dauer) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < dauer.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Selects the library in a fresh run with the home on screen; until the status is ready, the rows have not
// been built again for a second and the home has shown them for a second.
void lade(benchmark::State& state, bool mitKopie) {
  anwendung();
  auto& d = dienst();
  QTemporaryDir ordner;
  const std::filesystem::path pfad = ordner.path().toStdString();
  const mavo::model::KnownLibrary bibliothek{d.libraryID(), "Mediathek", {d.adresse()}, std::nullopt};
  if (mitKopie) {
    // One run before, which leaves the cached copy behind.
    Lauf vorher(pfad);
    vorher.modell->libraries.set({bibliothek});
    auto a = vorher.modell->select(bibliothek.id);
    QElapsedTimer uhr;
    uhr.start();
    while (!a.istFertig() && uhr.elapsed() < 120'000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!a.istFertig()) {
      state.SkipWithError("die Kopie entstand nicht in 120 s");
      return;
    }
  }
  const QString qml = QString::fromStdString((pfad / "Ansicht.qml").string());
  {
    QFile f(qml);
    f.open(QIODevice::WriteOnly);
    f.write("import QtQuick\nimport Mavo.UI\nimport Mavo.Server\n"
            "Rectangle { color: palette.window\n Pfad { id: wege }\n"
            " MediathekView { anchors.fill: parent; pfad: wege } }\n");
  }
  double laengste = 0, gesamt = 0, laengsteAufgabe = 0;
  int ueberZiel = 0, aufbauten = 0;
  for (auto _ : state) {
    Lauf lauf(pfad);
    lauf.modell->libraries.set({bibliothek});
    lauf.fenster = std::make_unique<QQuickView>();
    lauf.fenster->setResizeMode(QQuickView::SizeRootObjectToView);
    lauf.fenster->resize(1100, 760);
    lauf.fenster->setSource(QUrl::fromLocalFile(qml));
    if (!lauf.fenster->rootObject()) {
      state.SkipWithError("QML lässt sich nicht laden");
      return;
    }
    lauf.fenster->show();
    warte(1s);
    auto* regale = lauf.adapter->regale();
    const int vorher = regale->aufbauten();
    QElapsedTimer uhr;
    uhr.start();
    Stockungsmesser messer;
    anwendung().laengsteAufgabe = 0;
    auto* ansicht = lauf.fenster->rootObject()->findChild<QObject*>(QStringLiteral("MediathekView"));
    if (!ansicht) {
      state.SkipWithError("keine MediathekView");
      return;
    }
    auto a = lauf.modell->select(bibliothek.id);
    int stand = -1;
    QElapsedTimer ruhe, gezeigt;
    while (uhr.elapsed() < 120'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (regale->aufbauten() != stand) {
        stand = regale->aufbauten();
        ruhe.start();
      }
      // The home is made a slice per frame after the rows stand; its making belongs to the load.
      if (!gezeigt.isValid() && ansicht->property("zustand").toString() == QLatin1String("inhalt"))
        gezeigt.start();
      if (a.istFertig() && ruhe.elapsed() > 1000 && gezeigt.isValid() && gezeigt.elapsed() > 1000) break;
    }
    if (!a.istFertig() || lauf.modell->status.get() != mavo::client::AppModel::Status::ready()) {
      state.SkipWithError("nicht bereit");
      return;
    }
    if (!gezeigt.isValid()) {
      state.SkipWithError("die Startseite erschien nicht in 120 s");
      return;
    }
    gesamt = std::max(gesamt, static_cast<double>(uhr.elapsed() - ruhe.elapsed()));
    laengste = std::max(laengste, messer.laengste());
    laengsteAufgabe = std::max(laengsteAufgabe, anwendung().laengsteAufgabe);
    ueberZiel += messer.ueberZiel();
    aufbauten = std::max(aufbauten, regale->aufbauten() - vorher);
  }
  state.counters["laengsteStockung_ms"] = laengste;
  state.counters["laengsteAufgabe_ms"] = laengsteAufgabe;
  state.counters["stockungenUeberZiel"] = ueberZiel;
  state.counters["bisZeilenStehen_ms"] = gesamt;
  state.counters["zeilenaufbauten"] = aufbauten;
  state.SetLabel(std::string(laengste <= zielMs ? "erfüllt" : "verfehlt") + ": Ziel längste Stockung ≤ 50 ms");
}

void LadenOhneKopie(benchmark::State& state) {
  lade(state, false);
}
BENCHMARK(LadenOhneKopie)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void LadenMitKopie(benchmark::State& state) {
  lade(state, true);
}
BENCHMARK(LadenMitKopie)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return mavo::bench::mitXServer(argc, argv, "MAVO_LADENBENCH_XVFB");
}
