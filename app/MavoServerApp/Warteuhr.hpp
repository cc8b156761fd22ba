// `Warteuhr`: a one-shot wait on the interface's clock (the system's monotonic clock, or a test's virtual
// one) for QML. The QML Timer follows the scene's animation clock, which a render loop may advance by whole
// frames faster than real time (a spinner on screen keeps it running); the pane's 5 s waits must be real
// seconds.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

#include "MavoPlattform/Uhr.hpp"

namespace mavo::app {

class Warteuhr : public QObject {
  Q_OBJECT
  QML_ELEMENT

  // The wait in milliseconds.
  Q_PROPERTY(int intervall READ intervall WRITE setzeIntervall NOTIFY intervallChanged)
  Q_PROPERTY(bool laeuft READ laeuft NOTIFY laeuftChanged)

 public:
  explicit Warteuhr(QObject* eltern = nullptr);

  int intervall() const { return intervall_; }
  void setzeIntervall(int ms);
  bool laeuft() const { return laeuft_; }

  // Starts the wait from now (again, if it was running).
  Q_INVOKABLE void starte();
  Q_INVOKABLE void halte();

 signals:
  void intervallChanged();
  void laeuftChanged();
  void abgelaufen();

 private:
  int intervall_ = 0;
  bool laeuft_ = false;
  plattform::Wecker wecker_;  // cancelled with the item
};

}  // namespace mavo::app
