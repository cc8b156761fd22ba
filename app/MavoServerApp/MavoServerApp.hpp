// `MavoServerApp`: the application. It makes the setup model and the client model once and keeps them for
// the whole run, shows the main window "Mavo Pro Server" (made again when it was closed), keeps the tray
// menu, lets `Fensterwart` bring the window up, gives every window the keys Ctrl+W and Ctrl+Q and turns the
// wheel sideways while Shift is held. Closing the window destroys its content and its tasks; the models
// stay. With a tray the program then runs on; without one it ends.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoServerApp/Fensterwart.hpp"
#include "MavoServerApp/MenueInhalt.hpp"
#include "MavoServerApp/Tastenkuerzel.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"

namespace mavo::app {

class MavoServerApp : public QObject {
  Q_OBJECT

 public:
  // Needs the QApplication. Makes the models in their order and the tray menu; shows no window yet.
  MavoServerApp();
  ~MavoServerApp() override;

  // Shows the main window and runs the start-up fix-ups.
  void starte();

  // "Fenster öffnen": raises and activates the first window that can become main, or makes a new one.
  void oeffneFenster();

  // The main window, while one is open.
  QQuickWindow* fenster() const { return fenster_; }

 private:
  QQuickWindow* neuesFenster();
  void fensterGeschlossen();

  einrichtung::Einrichtung einrichtung_;
  client::AppModel appModel_;
  ui::EinrichtungAdapter einrichtungAdapter_;
  ui::AppModellAdapter appModellAdapter_;
  QQmlEngine engine_;
  QPointer<QQuickWindow> fenster_;
  std::unique_ptr<MenueInhalt> menue_;
  Fensterwart fensterwart_;
  Tastenkuerzel tastenkuerzel_;
};

}  // namespace mavo::app
