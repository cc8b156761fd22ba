// Start-up fix-ups of the main window and the timed window logs.
#include "MavoServerApp/Fensterwart.hpp"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "MavoServerApp/Fensterprotokoll.hpp"

namespace mavo::app {

// Brings the main window to a usable size and to the front. beiStart runs richteHer at once and
// again after 400 ms; each run logs first, if asked to, so the log shows the window before passeAn
// changes it. The timers have this object as their context and do not fire once it is gone.
Fensterwart::Fensterwart(bool protokoll, QObject* eltern) : QObject(eltern), protokoll_(protokoll) {}

void Fensterwart::beiStart() {
  richteHer();
  QTimer::singleShot(400, this, [this] { richteHer(); });
  if (!protokoll_) return;
  for (const int ms : {2000, 5000, 10000}) {
    QTimer::singleShot(ms, this, [ms] {
      schreibeFehlerausgabe(ueberschrift(ms / 1000.0));
      protokolliereFenster();
    });
  }
}

QWindow* Fensterwart::hauptfenster() {
  for (QWindow* fenster : QGuiApplication::topLevelWindows())
    if (ebene(*fenster) == 0 && kannMain(*fenster)) return fenster;
  return nullptr;
}

void Fensterwart::passeAn(QWindow& fenster) {
  const QRect rahmen = fenster.frameGeometry();
  // Either side is enough: a frame of 880×700 is too narrow, and its content becomes 900×620, so
  // the height shrinks too.
  if (rahmen.width() >= mindestgroesse.width() && rahmen.height() >= mindestgroesse.height()) return;
  fenster.resize(mindestgroesse);
  const QScreen* schirm = fenster.screen();
  if (!schirm) return;
  // Centred as a frame: the window manager's margins around the content count.
  const QMargins raender = fenster.frameMargins();
  // With margins of 1 left, right and below and 30 above, the frame is 902×651; on a free area of
  // 1920×1080 at (0, 0) it goes to (509, 214).
  const QSize ganz = mindestgroesse.grownBy(raender);
  const QRect flaeche = schirm->availableGeometry();
  fenster.setFramePosition(QPoint(flaeche.x() + (flaeche.width() - ganz.width()) / 2,
                                  flaeche.y() + (flaeche.height() - ganz.height()) / 2));
}

void Fensterwart::richteHer() {
  if (protokoll_) protokolliereFenster();
  QWindow* fenster = hauptfenster();
  if (!fenster) return;
  passeAn(*fenster);
  fenster->raise();
  fenster->requestActivate();
}

void halteMindestgroesse(QWindow& fenster) {
  const auto pruefe = [f = &fenster] {
    const QSize mindest = f->minimumSize();
    if (f->width() >= mindest.width() && f->height() >= mindest.height()) return;
    // Only the short side grows: 800×700 with a minimum of 900×620 becomes 900×700. The resize
    // sets off this check again, which then finds nothing to do.
    f->resize(f->size().expandedTo(mindest));
  };
  QObject::connect(&fenster, &QWindow::widthChanged, &fenster, pruefe);
  QObject::connect(&fenster, &QWindow::heightChanged, &fenster, pruefe);
}

}  // namespace mavo::app
