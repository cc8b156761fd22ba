// The library home over a library of 50,000 items from the stand-in service: the time to build the rows
// again after one change of the client model (and how often the shelves are built per change), and the frame
// times while the home scrolls for 10 s, beside the peer, a plain ListView of 50,000 rectangles scrolled the
// same way. On X (started under xvfb-run when no display is set), basic render loop, so every frame is
// built and swapped on the GUI thread and its time is the time between two swaps.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
constexpr auto rolldauer = 10s;
constexpr qreal schritt = 12;  // points per frame

struct Umgebung {
  QTemporaryDir ordner;
  std::unique_ptr<mavo::test::Bibliotheksdienst> dienst;
  std::unique_ptr<mavo::plattform::Voreinstellungen> voreinstellungen;
  std::unique_ptr<mavo::client::AppModel> modell;
  std::unique_ptr<mavo::ui::AppModellAdapter> adapter;
  // Titles marked as watched so far, over all repetitions: each change marks one more.
  std::size_t gesehen = 0;
};

QGuiApplication& anwendung() {
  static int argc = 1;
  static char name[] = "HomeBench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    // As the program does at its start.
    mavo::plattform::behalteGrosseBloecke();
    qputenv("QSG_RENDER_LOOP", "basic");
    auto* a = new QGuiApplication(argc, argv);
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

// The stand-in's 50,000 items in the model as a connection leaves them: items, artwork base, a continue
// list of ten titles, status ready.
Umgebung& umgebung() {
  static Umgebung* u = [] {
    anwendung();
    auto* neu = new Umgebung;
    mavo::test::Dienstvorgaben vorgaben;
    vorgaben.anzahl = titelzahl;
    neu->dienst = std::make_unique<mavo::test::Bibliotheksdienst>(vorgaben);
    neu->voreinstellungen = std::make_unique<mavo::plattform::Voreinstellungen>(
        std::filesystem::path(neu->ordner.path().toStdString()) / "defaults.json");
    const std::string ordner = neu->ordner.path().toStdString();
    neu->modell = std::make_unique<mavo::client::AppModel>(mavo::client::AppModel::Anschluesse{
        .ausfuehrer = mavo::ui::hauptausfuehrer(),
        .voreinstellungen = neu->voreinstellungen.get(),
        .umgebung = [ordner](const std::string&) -> std::optional<std::string> { return ordner; }});
    neu->adapter = std::make_unique<mavo::ui::AppModellAdapter>(*neu->modell);
    mavo::ui::AppModellAdapter::setzeInstanz(neu->adapter.get());
    auto items = neu->dienst->items();
    std::vector<mavo::model::ContinueEntry> weiter;
    for (std::size_t i = 0; i < 10 && i < items.size(); ++i) weiter.push_back({items[i * 97], 600, 3000});
    auto& m = *neu->modell;
    m.artworkBase.set(neu->dienst->basis());
    m.items.set(mavo::client::Geteilt(std::move(items)));
    m.continueWatching.set(mavo::client::Geteilt(std::move(weiter)));
    m.status.set(mavo::client::AppModel::Status::ready());
    QCoreApplication::processEvents();
    return neu;
  }();
  return *u;
}

void ZeilenNachEinerAenderung(benchmark::State& state) {
  auto& u = umgebung();
  auto* regale = u.adapter->regale();
  const auto ids = u.dienst->items();
  const int vorher = regale->aufbauten();
  int aenderungen = 0;
  for (auto _ : state) {
    // One title more marked as watched: one change of one of the ten inputs.
    if (u.gesehen >= ids.size()) {
      state.SkipWithError("alle Titel sind schon gesehen");
      break;
    }
    auto anteile = *u.modell->watchFractions.get();
    anteile[ids[u.gesehen++].id.description()] = 1.0;
    const int stand = regale->aufbauten();
    QElapsedTimer uhr;
    uhr.start();
    u.modell->watchFractions.set(mavo::client::Geteilt(std::move(anteile)));
    while (regale->aufbauten() == stand && uhr.elapsed() < 10000) QCoreApplication::processEvents();
    if (regale->aufbauten() == stand) {
      state.SkipWithError("die Zeilen wurden in 10 s nicht neu gebaut");
      break;
    }
    state.SetIterationTime(static_cast<double>(uhr.nsecsElapsed()) / 1e9);
    ++aenderungen;
  }
  state.counters["shelves_je_aenderung"] =
      static_cast<double>(regale->aufbauten() - vorher) / std::max(1, aenderungen);
  state.counters["zeilen"] = regale->count();
}
BENCHMARK(ZeilenNachEinerAenderung)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

int lebendeKacheln(QQuickItem* wurzel) {
  int n = 0;
  for (auto* kind : wurzel->childItems()) {
    if (kind->objectName().startsWith(QLatin1String("kachel:"))) ++n;
    n += lebendeKacheln(kind);
  }
  return n;
}

// Runs the event loop until `fertig` holds or `frist` has passed; whether it holds.
template <class Bedingung>
bool warteBis(Bedingung fertig, std::chrono::milliseconds frist) {
  QElapsedTimer uhr;
  uhr.start();
  while (!fertig()) {
    if (uhr.elapsed() >= frist.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Scrolls the list named `startseite` in the view for 10 s, one step per frame, wrapping at its end. The
// home makes its list a slice per frame once the rows are there, so the list is looked for until it is
// shown with its rows.
void rolle(benchmark::State& state, const QByteArray& qml, bool kachelnZaehlen) {
  anwendung();
  QTemporaryDir ordner;
  const QString datei = ordner.filePath(QStringLiteral("Ansicht.qml"));
  QFile f(datei);
  f.open(QIODevice::WriteOnly);
  f.write(qml);
  f.close();
  for (auto _ : state) {
    QQuickView fenster;
    fenster.setResizeMode(QQuickView::SizeRootObjectToView);
    fenster.resize(1100, 760);
    fenster.setSource(QUrl::fromLocalFile(datei));
    if (!fenster.rootObject()) {
      state.SkipWithError("QML lässt sich nicht laden");
      return;
    }
    fenster.show();
    if (!warteBis([&] { return fenster.isExposed(); }, 10s)) {
      state.SkipWithError("das Fenster wurde in 10 s nicht gezeigt");
      return;
    }
    QQuickItem* liste = nullptr;
    const bool steht = warteBis(
        [&] {
          liste = fenster.rootObject()->findChild<QQuickItem*>(QStringLiteral("startseite"));
          return liste && liste->isVisible() && liste->property("count").toInt() > 0;
        },
        60s);
    if (!steht) {
      state.SkipWithError(liste ? "die Liste zeigt in 60 s keine Zeilen" : "keine Liste in 60 s");
      return;
    }
    // Let the first pictures settle before timing.
    warteBis([] { return false; }, 1500ms);

    std::vector<double> zeiten;
    int hoechstensKacheln = 0;
    QElapsedTimer uhr, gesamt;
    bool erstes = true;
    QObject::connect(&fenster, &QQuickWindow::frameSwapped, &fenster, [&] {
      if (!erstes) zeiten.push_back(static_cast<double>(uhr.nsecsElapsed()) / 1e6);
      erstes = false;
      // Counting walks every item of the view; it is the benchmark's work, not the frame's.
      if (kachelnZaehlen) hoechstensKacheln = std::max(hoechstensKacheln, lebendeKacheln(liste));
      uhr.restart();
      // The list's range, with its margins and a header above its first row.
      const qreal anfang = liste->property("originY").toReal() - liste->property("topMargin").toReal();
      const qreal ende = liste->property("originY").toReal() + liste->property("contentHeight").toReal() +
                         liste->property("bottomMargin").toReal() - liste->height();
      const qreal y = liste->property("contentY").toReal() + schritt;
      liste->setProperty("contentY", y > ende ? anfang : y);
      fenster.update();
    });
    gesamt.start();
    fenster.update();
    while (gesamt.elapsed() < std::chrono::milliseconds(rolldauer).count()) QCoreApplication::processEvents();
    QObject::disconnect(&fenster, &QQuickWindow::frameSwapped, nullptr, nullptr);
    // Without frames the percentiles would read as goals met.
    if (zeiten.size() < 100) {
      state.SkipWithError("in 10 s kamen keine 100 Bilder");
      return;
    }
    std::sort(zeiten.begin(), zeiten.end());
    const auto anteil = [&](double p) {
      return zeiten[std::min(zeiten.size() - 1, static_cast<std::size_t>(p * zeiten.size()))];
    };
    state.counters["bilder"] = static_cast<double>(zeiten.size());
    state.counters["p50_ms"] = anteil(0.5);
    state.counters["p99_ms"] = anteil(0.99);
    if (kachelnZaehlen) state.counters["lebende_kacheln"] = hoechstensKacheln;
  }
}

void RollenMediathek(benchmark::State& state) {
  umgebung();
  rolle(state,
        "import QtQuick\nimport Mavo.UI\nimport Mavo.Server\n"
        "Rectangle { color: palette.window\n Pfad { id: wege }\n"
        " MediathekView { anchors.fill: parent; pfad: wege } }\n",
        true);
}
BENCHMARK(RollenMediathek)->Iterations(1)->Unit(benchmark::kMillisecond);

void RollenPeer(benchmark::State& state) {
  rolle(state,
        "import QtQuick\n"
        "Rectangle { color: \"white\"\n"
        " ListView { objectName: \"startseite\"; anchors.fill: parent; model: 50000\n"
        "  delegate: Rectangle { width: ListView.view.width; height: 40; color: index % 2 ? \"#eee\" : "
        "\"#ddd\" } } }\n",
        false);
}
BENCHMARK(RollenPeer)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return mavo::bench::mitXServer(argc, argv, "MAVO_HOMEBENCH_XVFB");
}
