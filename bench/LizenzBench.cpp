// The GPL-3 page (libmpv's LizenztextView: the text read from Debian's file, laid out in a selectable
// monospaced TextEdit) from creation to its first frame, beside a plain TextEdit holding that text in the
// same font and width. Offscreen on the software scene graph, one window for all rounds. Goal: at most
// 1.3× the plain TextEdit.
#include <QtQml/qqmlextensionplugin.h>
#include <benchmark/benchmark.h>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

#include "MavoUI/Lizenzen.hpp"
#include "MavoUI/Lizenzverzeichnis.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)

namespace {

QGuiApplication& anwendung() {
  static int argc = 1;
  static char name[] = "LizenzBench";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    auto* a = new QGuiApplication(argc, argv);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    return a;
  }();
  return *app;
}

const char* const seite = R"(
import QtQuick
import Mavo.UI
LizenztextView {
    width: 800; height: 900
}
)";

// The page's layout without the page: the same width (800 less 2 × 20), font and wrapping.
const char* const vergleich = R"(
import QtQuick
Flickable {
    property alias text: feld.text
    width: 800; height: 900
    contentHeight: feld.height
    clip: true
    TextEdit {
        id: feld
        x: 20; y: 20; width: 760
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.family: "monospace"
        font.pixelSize: 10
    }
}
)";

QVariantMap gpl3Seite() {
  for (const auto& b : mavo::ui::Lizenzen::mac())
    if (b.name == "libmpv") return mavo::ui::Lizenzverzeichnis::alsMap(b);
  return {};
}

void zeichne(benchmark::State& state, const char* qml, const char* eigenschaft, const QVariant& wert) {
  anwendung();
  QQuickView fenster;
  fenster.resize(800, 900);
  fenster.show();
  QCoreApplication::processEvents();
  fenster.grabWindow();
  QQmlComponent komponente(fenster.engine());
  komponente.setData(qml, QUrl(QStringLiteral("file:///LizenzBench/Seite.qml")));
  for (auto _ : state) {
    std::unique_ptr<QObject> objekt(komponente.beginCreate(fenster.rootContext()));
    if (!objekt) {
      state.SkipWithError(komponente.errorString().toStdString().c_str());
      return;
    }
    objekt->setProperty(eigenschaft, wert);
    komponente.completeCreate();
    qobject_cast<QQuickItem*>(objekt.get())->setParentItem(fenster.contentItem());
    benchmark::DoNotOptimize(fenster.grabWindow());
    state.PauseTiming();
    objekt.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void Lizenzseite(benchmark::State& state) {
  const auto baustein = gpl3Seite();
  if (!mavo::ui::Lizenzverzeichnis::text(baustein).isValid() ||
      mavo::ui::Lizenzverzeichnis::text(baustein).isNull()) {
    state.SkipWithError("GPL-3 text not found");
    return;
  }
  zeichne(state, seite, "baustein", baustein);
}

void NurTextEdit(benchmark::State& state) {
  QFile datei(QStringLiteral("/usr/share/common-licenses/GPL-3"));
  if (!datei.open(QIODevice::ReadOnly)) {
    state.SkipWithError("GPL-3 text not found");
    return;
  }
  zeichne(state, vergleich, "text", QString::fromUtf8(datei.readAll()));
}

}  // namespace

BENCHMARK(Lizenzseite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(NurTextEdit)->Unit(benchmark::kMillisecond)->MinTime(2.0);
