// mavo-start-peer: the peer of the start-up benchmark, a minimal Qt Quick program with one window of the
// application's size, drawn through OpenGL like the application's.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

int main(int argc, char** argv) {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(import QtQuick
import QtQuick.Controls
ApplicationWindow { title: "Mavo Start Peer"; width: 1100; height: 760; visible: true
    Label { anchors.centerIn: parent; text: "Peer" } })");
  return QGuiApplication::exec();
}
