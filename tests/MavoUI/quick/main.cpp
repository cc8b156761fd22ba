// The Qt Quick test runner of MavoUI: the module's static plugin, DejaVu Sans, and the test helper that the
// QML tests reach as `testhilfe`.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtPlugin>

#include "MavoUI/quick/Testhilfe.hpp"
#include "support/qt/QmlWaechter.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)

class Aufbau : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13)); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    mavo::test::qml::wache(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("testhilfe"), new mavo::test::Testhilfe(engine));
  }
};

// A QML warning fails the test function it came in; one outside any test function fails the run.
int main(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  Aufbau aufbau;
  const int fehler = quick_test_main_with_setup(argc, argv, "MavoUI", nullptr, &aufbau);
  return fehler != 0 ? fehler : (mavo::test::qml::ausserhalbVonTests() > 0 ? 1 : 0);
}

#include "main.moc"
