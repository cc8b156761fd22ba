// `Fensteraufgaben`: what the window content starts each time it is shown: one check of the setup model
// and the client's connect step (browsing, and the service on this computer while no library is known).
// The models do the work on their pools; going with the content, this only stops waiting for them.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>

namespace mavo::app {

class Fensteraufgaben : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  explicit Fensteraufgaben(QObject* eltern = nullptr);

  // The check and the connect step; with no models (a view shown alone in a test) nothing.
  Q_INVOKABLE void beimZeigen();
};

}  // namespace mavo::app
