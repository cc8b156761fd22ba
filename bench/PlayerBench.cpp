// The player window: from a press on "Abspielen" in the title detail to the first frame drawn in the player
// window, over the stand-in service serving a 30 s H.264/AAC film, beside the peer, the mpv command showing
// one frame of the same address (mpv --no-config --vo=null --ao=null --frames=1 URL). And the next-episode
// card's lookup over 50,000 items, cached per change of the items, beside a linear scan of them. On X
// (started under xvfb-run when no display is set), OpenGL through Mesa as the program draws.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/SeriesGrouping.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Uhr.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoServerApp/Abspielsteuerung.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Titeldienst.hpp"
#include "MavoUI/Videoflaeche.hpp"
#include "MitXServer.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

namespace {

using namespace std::chrono_literals;
using mavo::app::Abspielsteuerung;

extern "C" char** environ;

int laufe(const std::vector<std::string>& argumente) {
  std::vector<char*> argv;
  for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&aktionen);
  if (rc != 0) return 127;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

QGuiApplication& anwendung() {
  static int argc = 1;
  static char name[] = "PlayerBench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    auto* a = new QGuiApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    mavo::app::texte().stelleBereit();
    return a;
  }();
  return *app;
}

bool warte(const std::function<bool()>& bedingung, std::chrono::milliseconds frist = 60s) {
  QElapsedTimer uhr;
  uhr.start();
  while (!bedingung()) {
    if (uhr.elapsed() > frist.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The stand-in with its film, the model connected to it, the detail of its first film in a window.
struct Umgebung {
  QTemporaryDir ordner;
  std::unique_ptr<mavo::test::Bibliotheksdienst> dienst;
  std::unique_ptr<mavo::plattform::Voreinstellungen> voreinstellungen;
  std::unique_ptr<mavo::client::AppModel> modell;
  std::unique_ptr<mavo::ui::AppModellAdapter> adapter;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> detail;
  std::string film;
  std::string url;
};

Umgebung& umgebung() {
  static Umgebung* u = [] {
    anwendung();
    auto* neu = new Umgebung;
    const std::string ordner = neu->ordner.path().toStdString();
    const auto datei = std::filesystem::path(ordner) / "film-30s.mp4";
    if (laufe({"ffmpeg",
               "-nostdin",
               "-y",
               "-f",
               "lavfi",
               "-i",
               "testsrc2=size=1280x720:rate=25:duration=30",
               "-f",
               "lavfi",
               "-i",
               "sine=frequency=440:duration=30",
               "-c:v",
               "libx264",
               "-preset",
               "veryfast",
               "-pix_fmt",
               "yuv420p",
               "-c:a",
               "aac",
               "-shortest",
               "-movflags",
               "+faststart",
               datei.string()}) != 0)
      throw std::runtime_error("ffmpeg konnte den Film nicht erzeugen");
    mavo::test::Dienstvorgaben vorgaben;
    vorgaben.anzahl = 3;
    vorgaben.film = datei;
    neu->dienst = std::make_unique<mavo::test::Bibliotheksdienst>(vorgaben);
    neu->voreinstellungen =
        std::make_unique<mavo::plattform::Voreinstellungen>(std::filesystem::path(ordner) / "defaults.json");
    neu->modell = std::make_unique<mavo::client::AppModel>(mavo::client::AppModel::Anschluesse{
        .ausfuehrer = mavo::ui::hauptausfuehrer(),
        .voreinstellungen = neu->voreinstellungen.get(),
        .umgebung = [ordner](const std::string&) -> std::optional<std::string> { return ordner; }});
    neu->adapter = std::make_unique<mavo::ui::AppModellAdapter>(*neu->modell);
    mavo::ui::AppModellAdapter::setzeInstanz(neu->adapter.get());
    mavo::model::KnownLibrary bibliothek;
    bibliothek.id = neu->dienst->libraryID();
    bibliothek.displayName = "Wohnzimmer";
    bibliothek.addresses = {neu->dienst->adresse()};
    neu->modell->libraries.set({bibliothek});
    neu->modell->select(bibliothek.id);
    if (!warte([&] { return neu->modell->items.get()->size() == 3; }))
      throw std::runtime_error("Der Ersatzdienst liefert keine Titel.");
    neu->film = neu->dienst->items().front().id.rawValue;
    neu->url = neu->dienst->basis() + "/stream/" + neu->film;

    neu->engine = std::make_unique<QQmlEngine>();
    QQmlComponent komponente(neu->engine.get());
    komponente.setData(
        "import QtQuick\nimport QtQuick.Window\nimport Mavo.Server\n"
        "Window { width: 1200; height: 900; visible: true; property alias seite: seite\n"
        "  DetailView { id: seite; anchors.fill: parent } }\n",
        QUrl(QStringLiteral("qrc:/playerbench/Detailfenster.qml")));
    neu->detail.reset(qobject_cast<QQuickWindow*>(komponente.create()));
    if (!neu->detail) throw std::runtime_error(komponente.errorString().toStdString());
    neu->detail->property("seite").value<QObject*>()->setProperty("mediaID",
                                                                  QString::fromStdString(neu->film));
    if (!warte([&] {
          auto* k = neu->detail->findChild<QQuickItem*>("abspielen");
          return neu->detail->isExposed() && k && k->isVisible();
        }))
      throw std::runtime_error("Die Titelseite zeigt kein \"Abspielen\".");
    return neu;
  }();
  return *u;
}

QQuickWindow* spielerfenster() {
  for (auto* w : QGuiApplication::topLevelWindows())
    if (w->objectName() == QStringLiteral("PlayerView") && w->isVisible())
      return qobject_cast<QQuickWindow*>(w);
  return nullptr;
}

// "Abspielen" to the first frame drawn; the window is closed and its player gone before the next round.
void AbspielenBisZumErstenBild(benchmark::State& state) {
  auto& u = umgebung();
  auto* knopf = u.detail->findChild<QQuickItem*>("abspielen");
  for (auto _ : state) {
    const long vorher = mavo::ui::Videoflaeche::gezeichneteBilder();
    QElapsedTimer uhr;
    uhr.start();
    QMetaObject::invokeMethod(knopf, "clicked");
    if (!warte([&] { return mavo::ui::Videoflaeche::gezeichneteBilder() > vorher; })) {
      state.SkipWithError("kein Bild");
      break;
    }
    state.SetIterationTime(static_cast<double>(uhr.nsecsElapsed()) / 1e9);
    if (auto* fenster = spielerfenster()) fenster->property("steuerung").value<Abspielsteuerung*>()->fertig();
    if (!warte([] { return !spielerfenster() && mavo::ui::Videoflaeche::lebende() == 0; })) {
      state.SkipWithError("das Fenster bleibt");
      break;
    }
  }
}
BENCHMARK(AbspielenBisZumErstenBild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void PeerMpvEinBild(benchmark::State& state) {
  auto& u = umgebung();
  for (auto _ : state) {
    QElapsedTimer uhr;
    uhr.start();
    const int rc = laufe({"mpv", "--no-config", "--vo=null", "--ao=null", "--frames=1", u.url});
    state.SetIterationTime(static_cast<double>(uhr.nsecsElapsed()) / 1e9);
    if (rc != 0) {
      state.SkipWithError("mpv scheitert");
      break;
    }
  }
}
BENCHMARK(PeerMpvEinBild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// 50,000 generated titles (a third of them episodes of five series) and a player on one episode.
struct Folgen {
  mavo::plattform::VirtuelleUhr uhr;
  std::unique_ptr<mavo::client::AppModel> modell;
  std::unique_ptr<Abspielsteuerung> steuerung;
  std::vector<mavo::model::MediaItem> items;
  mavo::model::MediaItem aktuell;
};

Folgen& folgen() {
  static Folgen* f = [] {
    anwendung();
    auto* neu = new Folgen;
    mavo::test::Dienstvorgaben vorgaben;
    vorgaben.anzahl = 50'000;
    neu->items = mavo::test::Bibliotheksdienst(vorgaben).items();
    for (std::size_t i = neu->items.size() / 2; i < neu->items.size(); ++i)
      if (neu->items[i].kind.isEpisode()) {
        neu->aktuell = neu->items[i];
        break;
      }
    neu->modell = std::make_unique<mavo::client::AppModel>(
        mavo::client::AppModel::Anschluesse{.ausfuehrer = mavo::ui::hauptausfuehrer()});
    neu->modell->items.set(mavo::client::Geteilt(neu->items));
    Abspielsteuerung::setzeFabrik([neu](const mavo::model::MediaItem& item, const std::string& url, double ab,
                                        const std::optional<mavo::model::SubtitleOption>& untertitel) {
      Abspielsteuerung::Wiedergabe w;
      w.koordinator = std::make_unique<mavo::client::PlaybackCoordinator>(
          item, url, ab, untertitel,
          std::make_unique<mavo::plattform::MpvSpieler>(
              mavo::ui::hauptausfuehrer(), mavo::plattform::MpvSpieler::Optionen{.vo = "null", .ao = "null"}),
          neu->uhr);
      return w;
    });
    neu->steuerung = std::make_unique<Abspielsteuerung>(*neu->modell, mavo::ui::titeldienst(), neu->uhr);
    neu->steuerung->setProperty("mediaID", QString::fromStdString(neu->aktuell.id.rawValue));
    neu->steuerung->setProperty("url", QStringLiteral("http://127.0.0.1:9/nirgends"));
    neu->steuerung->starte();
    Abspielsteuerung::setzeFabrik(nullptr);
    return neu;
  }();
  return *f;
}

void NaechsteFolgeGecacht(benchmark::State& state) {
  auto& f = folgen();
  if (!f.steuerung->naechste()) state.SkipWithError("keine nächste Folge");
  for (auto _ : state) benchmark::DoNotOptimize(f.steuerung->naechste());
}
BENCHMARK(NaechsteFolgeGecacht)->Unit(benchmark::kMicrosecond);

// The first lookup after a change of the items: one scan, then cached again.
void NaechsteFolgeNachAenderung(benchmark::State& state) {
  auto& f = folgen();
  for (auto _ : state) {
    state.PauseTiming();
    // A new list every time, equal or not: the cache goes by the list, not by its content.
    f.modell->items.setzeImmer(mavo::client::Geteilt(f.items));
    state.ResumeTiming();
    benchmark::DoNotOptimize(f.steuerung->naechste());
  }
}
BENCHMARK(NaechsteFolgeNachAenderung)->Unit(benchmark::kMicrosecond)->Iterations(50);

void PeerLinearerDurchlauf(benchmark::State& state) {
  auto& f = folgen();
  for (auto _ : state)
    benchmark::DoNotOptimize(mavo::client::SeriesGrouping::naechsteFolge(f.aktuell, f.items));
}
BENCHMARK(PeerLinearerDurchlauf)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return mavo::bench::mitXServer(argc, argv, "MAVO_PLAYERBENCH_XVFB");
}
