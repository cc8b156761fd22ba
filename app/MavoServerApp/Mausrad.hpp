// `Mausrad`: the desktop's habit for the wheel with Shift held: it turns sideways, so a row that scrolls
// sideways moves under the pointer instead of the page around it. A sideways wheel of its own needs nothing.
#pragma once

#include <QObject>

namespace mavo::app {

class Mausrad : public QObject {
  Q_OBJECT

 public:
  // Watches the application's wheel events while it lives.
  explicit Mausrad(QObject* eltern = nullptr);
  ~Mausrad() override;

 protected:
  bool eventFilter(QObject* ziel, QEvent* ereignis) override;
};

}  // namespace mavo::app
