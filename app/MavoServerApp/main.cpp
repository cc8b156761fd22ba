// mavo-pro-server: the application's entry. It reads no arguments.
#include <QtQml/qqmlextensionplugin.h>

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <clocale>

#include "MavoPlattform/Speicherhaltung.hpp"
#include "MavoServerApp/Endsignal.hpp"
#include "MavoServerApp/MavoServerApp.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

int main(int, char** argv) {
  mavo::plattform::behalteGrosseBloecke();
  // The player draws libmpv through OpenGL inside the window's scene.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  // A QApplication, not a QGuiApplication: the tray menu is a widget.
  // Only the program's name: no argument reaches Qt either.
  static int anzahl = 1;
  QApplication anwendung(anzahl, argv);
  // libmpv needs C number formatting; Qt has set the locale from the environment.
  std::setlocale(LC_NUMERIC, "C");
  // The program name, not the window title: Qt names a hidden helper window after the application.
  QApplication::setApplicationName(QStringLiteral("mavo-pro-server"));
  QApplication::setDesktopFileName(QStringLiteral("mavo-pro-server"));
  // A logout or `systemctl --user stop` ends the program as Ctrl+Q does; declared first, so that it outlives
  // the models' end.
  mavo::app::Endsignal endsignal;
  mavo::app::MavoServerApp programm;
  programm.starte();
  return QApplication::exec();
}
