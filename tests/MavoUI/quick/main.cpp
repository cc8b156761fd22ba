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

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)

class Aufbau : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() { QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13)); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("testhilfe"), new mavo::test::Testhilfe(engine));
  }
};

QUICK_TEST_MAIN_WITH_SETUP(MavoUI, Aufbau)

#include "main.moc"
