// mavo-pro-server: the application's entry. It reads no arguments.
#include <QtQml/qqmlextensionplugin.h>

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "MavoPlattform/Arbeiterpool.hpp"
#include "MavoPlattform/Aufgabe.hpp"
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
  int status = 0;
  {
    mavo::app::MavoServerApp programm;
    programm.starte();
    status = QApplication::exec();
  }
  // The models have ended, each within its time. Work that outlived its bound (a call that ignores its stop)
  // may still hold a worker: the pools' destructors would wait for it, and it could meet statics already
  // destroyed. What the user asked for is on disk by now (written atomically), so the process then ends
  // without its destructors.
  const auto frist = std::chrono::steady_clock::now() + mavo::plattform::Werkbank::abbruchfrist;
  if (!mavo::plattform::Arbeiterpool::standard().ruht(frist) ||
      mavo::plattform::Werkbank::zurueckgelasseneArbeiten() > 0) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}
