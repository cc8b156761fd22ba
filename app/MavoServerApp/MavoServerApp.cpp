// The application: models, window, tray and start-up.
#include "MavoServerApp/MavoServerApp.hpp"

#include <QApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSystemTrayIcon>
#include <QUrl>

#include "MavoServerApp/Fensterprotokoll.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Kontext.hpp"

namespace mavo::app {

namespace {
const QUrl fensterquelle(QStringLiteral("qrc:/qt-project.org/imports/Mavo/Server/qml/Fenster.qml"));
}  // namespace

MavoServerApp::MavoServerApp()
    : einrichtung_(ui::hauptausfuehrer(), ui::oberflaechenuhr()),
      appModel_({.ausfuehrer = ui::hauptausfuehrer()}),
      einrichtungAdapter_(einrichtung_),
      appModellAdapter_(appModel_),
      fensterwart_(protokollGewuenscht()) {
  texte().stelleBereit();
  ui::EinrichtungAdapter::setzeInstanz(&einrichtungAdapter_);
  ui::AppModellAdapter::setzeInstanz(&appModellAdapter_);
  ui::Kontext::setzeModell(&appModellAdapter_);
  // Whether closing the last window ends the program is decided at each close (see fensterGeschlossen).
  QGuiApplication::setQuitOnLastWindowClosed(false);
  menue_ = std::make_unique<MenueInhalt>(einrichtungAdapter_, [this] { oeffneFenster(); });
}

MavoServerApp::~MavoServerApp() {
  // Windows first: their content reads the models.
  delete fenster_.data();
  menue_.reset();
  ui::EinrichtungAdapter::setzeInstanz(nullptr);
  ui::Kontext::setzeModell(nullptr);
  ui::AppModellAdapter::setzeInstanz(nullptr);
}

void MavoServerApp::starte() {
  neuesFenster();
  fensterwart_.beiStart();
  // The status strip and the tray follow the service that starts or stops while the program runs, also
  // with the window closed.
  einrichtung_.folgeDienst();
}

void MavoServerApp::oeffneFenster() {
  if (QWindow* offen = Fensterwart::hauptfenster()) {
    offen->show();
    offen->raise();
    offen->requestActivate();
    return;
  }
  neuesFenster();
}

QQuickWindow* MavoServerApp::neuesFenster() {
  QQmlComponent komponente(&engine_, fensterquelle);
  QObject* objekt = komponente.create();
  auto* fenster = qobject_cast<QQuickWindow*>(objekt);
  if (!fenster) {
    qWarning().noquote() << komponente.errorString();
    delete objekt;
    return nullptr;
  }
  fenster_ = fenster;
  halteMindestgroesse(*fenster);
  // Closed (hidden), the window goes with its content; the models stay.
  connect(fenster, &QWindow::visibilityChanged, this, [this, fenster](QWindow::Visibility sichtbarkeit) {
    if (sichtbarkeit != QWindow::Hidden) return;
    fenster->deleteLater();
    fensterGeschlossen();
  });
  fenster->show();
  return fenster;
}

void MavoServerApp::fensterGeschlossen() {
  // Without a tray nothing would be left to reach the program with. Queued: quit() asks every open window
  // to close, and this one is still inside its own close.
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace mavo::app
