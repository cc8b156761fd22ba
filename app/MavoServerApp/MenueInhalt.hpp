// `MenueInhalt`: the tray icon ("film.stack", tooltip "Mavo Pro Server") and its menu: a line that says what
// the library service is doing, "Fenster öffnen", "Nachsehen" and "Mavo Pro Server beenden". Quitting ends
// this program only; the service keeps running.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <string>

#include "MavoEinrichtung/Schritt.hpp"

class QAction;

namespace mavo::ui {
class EinrichtungAdapter;
}

namespace mavo::app {

class MenueInhalt : public QObject {
  Q_OBJECT

 public:
  // `fensterOeffnen` brings up the main window, making one when there is none.
  MenueInhalt(ui::EinrichtungAdapter& einrichtung, std::function<void()> fensterOeffnen,
              QObject* eltern = nullptr);
  ~MenueInhalt() override;

  // The status line for a step; the step's payload texts never show.
  static std::string statuszeile(const einrichtung::Schritt& schritt);

  QMenu& menue() { return menue_; }
  QSystemTrayIcon& symbol() { return symbol_; }
  QAction* statusAktion() const { return status_; }
  QAction* oeffnenAktion() const { return oeffnen_; }
  QAction* nachsehenAktion() const { return nachsehen_; }
  QAction* beendenAktion() const { return beenden_; }

 private:
  void zeigeStatus();

  ui::EinrichtungAdapter& einrichtung_;
  QMenu menue_;
  QSystemTrayIcon symbol_;
  QAction* status_ = nullptr;
  QAction* oeffnen_ = nullptr;
  QAction* nachsehen_ = nullptr;
  QAction* beenden_ = nullptr;
};

// The tray icon drawn from our symbol set, in the palette's text colour.
QIcon traysymbol(const QString& name);

}  // namespace mavo::app
