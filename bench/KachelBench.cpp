// A shelf row of 1,000 poster tiles (`Plakat`) with 300 × 450 JPEG posters from the stand-in service,
// scrolled 25 points a frame, beside the same strip built from plain Image and Rectangle delegates.
// Offscreen on the software scene graph. Per frame: scroll, deliver what has arrived, render (the measured
// time); then 16 ms for loads to come in, as between two frames of a display. Counters: GUI-thread CPU time
// per frame and decoded bytes per displayed pixel. Beside it, the GUI-thread time per picture: 40 tiles
// whose pictures have all arrived are brought on screen (results taken in, placeholders gone, pictures
// painted), less a plain re-render of the same window.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QThread>
#include <chrono>
#include <memory>

#include "MavoUI/NetzBildSteuerung.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)

namespace {

using mavo::test::Bibliotheksdienst;

constexpr int einzelbilder = 1200;
constexpr qreal schritt = 25;

QGuiApplication& anwendung() {
  static int argc = 1;
  static char name[] = "KachelBench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    auto* a = new QGuiApplication(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    return a;
  }();
  return *app;
}

// A poster as a library would serve it: a JPEG with gradients and detail, not a flat colour.
std::string posterJpeg() {
  QImage bild(300, 450, QImage::Format_RGB32);
  QPainter maler(&bild);
  QLinearGradient verlauf(0, 0, 300, 450);
  verlauf.setColorAt(0, QColor(40, 60, 120));
  verlauf.setColorAt(1, QColor(200, 120, 40));
  maler.fillRect(bild.rect(), verlauf);
  for (int i = 0; i < 400; ++i) {
    maler.setPen(QColor::fromHsv((i * 37) % 360, 180, 220));
    maler.drawEllipse(QPointF((i * 53) % 300, (i * 97) % 450), 3 + i % 17, 2 + i % 11);
  }
  maler.end();
  QByteArray bytes;
  QBuffer puffer(&bytes);
  puffer.open(QIODevice::WriteOnly);
  bild.save(&puffer, "JPG", 85);
  return bytes.toStdString();
}

Bibliotheksdienst& dienst() {
  static auto d = [] {
    auto d = std::make_unique<Bibliotheksdienst>();
    mavo::test::Skriptregel r;
    r.methode = "GET";
    r.pfad = "/artwork/poster/*";
    r.status = 200;
    r.koerper = posterJpeg();
    d->skripte(r);
    return d;
  }();
  return *d;
}

const char* const plakatStreifen = R"(
import QtQuick
import Mavo.UI
ListView {
    id: liste
    property string basis
    property bool mitBildern: true
    width: 1600; height: 330
    orientation: ListView.Horizontal
    spacing: 6
    model: 1000
    delegate: Plakat {
        required property int index
        breite: 150
        entry: Kacheln.aus({ title: "Film " + index, subtitle: "2020 · 1 h 50 min",
                             artworkURL: liste.mitBildern ? liste.basis + "/artwork/poster/" + index : "" })
    }
}
)";

const char* const vergleichsStreifen = R"(
import QtQuick
ListView {
    id: liste
    property string basis
    property bool mitBildern: true
    width: 1600; height: 330
    orientation: ListView.Horizontal
    spacing: 6
    model: 1000
    delegate: Column {
        required property int index
        width: 150
        spacing: 6
        Rectangle {
            width: 150; height: 225; radius: 8
            color: Qt.rgba(0, 0, 0, 0.1)
            clip: true
            Image {
                anchors.fill: parent
                source: liste.mitBildern ? liste.basis + "/artwork/poster/" + index : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                sourceSize: Qt.size(150, 225)
            }
        }
        Text { width: 150; text: "Film " + index; font.pixelSize: 10; font.bold: true; wrapMode: Text.Wrap
               maximumLineCount: 2; elide: Text.ElideRight }
        Text { width: 150; text: "2020 · 1 h 50 min"; font.pixelSize: 10; elide: Text.ElideRight }
    }
}
)";

double fadenCpuSekunden() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The network images of the delegates that exist now (delegates hang in the item tree, not the object tree).
QList<mavo::ui::NetzBildSteuerung*> steuerungen(QQuickItem* item) {
  auto aus = item->findChildren<mavo::ui::NetzBildSteuerung*>(Qt::FindDirectChildrenOnly);
  for (auto* kind : item->childItems()) aus += steuerungen(kind);
  return aus;
}

struct Lauf {
  double cpuProBild = 0;   // GUI thread, seconds per frame
  std::size_t bilder = 0;  // posters requested during the run
  double bytesProPixel = 0;
};

const char* const kachelRaster = R"(
import QtQuick
import Mavo.UI
Grid {
    id: raster
    property string basis
    property int runde: 0
    columns: 10
    spacing: 6
    Repeater {
        model: 40
        Plakat {
            required property int index
            breite: 150
            entry: Kacheln.aus({ title: "Film " + index, subtitle: "2020",
                                 artworkURL: raster.basis + "/artwork/poster/" + raster.runde + "-" + index })
        }
    }
}
)";

Lauf scrolle(benchmark::State& state, const char* qml, bool mitBildern) {
  anwendung();
  const std::string basis = dienst().basis();
  dienst().leereProtokoll();
  QQuickView ansicht;
  ansicht.resize(1600, 330);
  QQmlComponent komponente(ansicht.engine());
  komponente.setData(qml, QUrl(QStringLiteral("file:///KachelBench/Streifen.qml")));
  auto* streifen = qobject_cast<QQuickItem*>(komponente.create());
  if (!streifen) {
    state.SkipWithError(komponente.errorString().toStdString().c_str());
    return {};
  }
  streifen->setProperty("basis", QString::fromStdString(basis));
  streifen->setProperty("mitBildern", mitBildern);
  streifen->setParentItem(ansicht.contentItem());
  ansicht.show();
  QCoreApplication::processEvents();
  ansicht.grabWindow();

  const double cpuAnfang = fadenCpuSekunden();
  qreal x = 0;
  for (auto _ : state) {
    const auto anfang = std::chrono::steady_clock::now();
    x += schritt;
    streifen->setProperty("contentX", x);
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(ansicht.grabWindow());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count());
    // The rest of a 60 Hz frame: workers finish requests and decodes, their results wait in the queue.
    QThread::msleep(16);
  }
  Lauf lauf;
  lauf.cpuProBild = (fadenCpuSekunden() - cpuAnfang) / static_cast<double>(state.iterations());
  lauf.bilder = dienst().anfragen("/artwork/poster/").size();

  // Decoded bytes against the pixels they are shown at, over the tiles that hold a picture now.
  double bytes = 0, pixel = 0;
  for (auto* s : steuerungen(streifen)) {
    if (!s->hatBild()) continue;
    bytes += static_cast<double>(s->bild().sizeInBytes());
    pixel += static_cast<double>(s->zielgroesse().width()) * s->zielgroesse().height();
  }
  lauf.bytesProPixel = pixel > 0 ? bytes / pixel : 0;
  delete streifen;
  return lauf;
}

void PlakatMitBildern(benchmark::State& state) {
  const Lauf l = scrolle(state, plakatStreifen, true);
  state.counters["guiCpuMsProFrame"] = l.cpuProBild * 1e3;
  state.counters["bilder"] = static_cast<double>(l.bilder);
  state.counters["bytesProAngezeigtemPixel"] = l.bytesProPixel;
}

void VergleichImageRectangle(benchmark::State& state) {
  const Lauf l = scrolle(state, vergleichsStreifen, true);
  state.counters["guiCpuMsProFrame"] = l.cpuProBild * 1e3;
  state.counters["bilder"] = static_cast<double>(l.bilder);
}

// Per round: new addresses for the 40 tiles, loads and decodes done while the GUI thread sleeps, then the
// arrival taken in and painted (measured), less a plain re-render.
void BildAnkunft(benchmark::State& state) {
  anwendung();
  QQuickView ansicht;
  ansicht.resize(1600, 1000);
  QQmlComponent komponente(ansicht.engine());
  komponente.setData(kachelRaster, QUrl(QStringLiteral("file:///KachelBench/Raster.qml")));
  std::unique_ptr<QQuickItem> raster(qobject_cast<QQuickItem*>(komponente.create()));
  if (!raster) {
    state.SkipWithError(komponente.errorString().toStdString().c_str());
    return;
  }
  raster->setProperty("basis", QString::fromStdString(dienst().basis()));
  raster->setParentItem(ansicht.contentItem());
  ansicht.show();
  double summe = 0;
  int runde = 0;
  for (auto _ : state) {
    dienst().leereProtokoll();
    raster->setProperty("runde", ++runde);
    QCoreApplication::processEvents();
    ansicht.grabWindow();
    const std::string rundenpfad = "/artwork/poster/" + std::to_string(runde) + "-";
    for (int i = 0; i < 1000 && dienst().anfragen(rundenpfad).size() < 40; ++i) QThread::msleep(10);
    QThread::msleep(1000);  // the decodes finish; their results wait in the queue
    const auto anfang = std::chrono::steady_clock::now();
    const double a0 = fadenCpuSekunden();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(ansicht.grabWindow());
    const double a = fadenCpuSekunden() - a0;
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - anfang).count());
    const double b0 = fadenCpuSekunden();
    benchmark::DoNotOptimize(ansicht.grabWindow());
    const double b = fadenCpuSekunden() - b0;
    summe += (a - b) / 40.0;
    int da = 0;
    for (auto* s : steuerungen(raster.get())) da += s->hatBild() ? 1 : 0;
    if (da != 40) {
      state.SkipWithError("not every picture arrived");
      break;
    }
  }
  state.counters["guiCpuMsProBild"] = summe * 1e3 / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BildAnkunft)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlakatMitBildern)->Iterations(einzelbilder)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VergleichImageRectangle)->Iterations(einzelbilder)->UseManualTime()->Unit(benchmark::kMillisecond);
