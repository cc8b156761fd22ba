// `Tastenkuerzel`: the desktop's usual keys for the standard menu commands that the program keeps, on every
// window of the program: Ctrl+W closes the window in front (as its close button does, so its own closing
// steps run), Ctrl+Q ends the program (every window is asked to close first). And the desktop's habit for
// the wheel with Shift held: it turns sideways, so a row that scrolls sideways moves under the pointer
// instead of the page around it. A sideways wheel of its own needs nothing.
#pragma once

#include <QObject>

namespace mavo::app {

class Tastenkuerzel : public QObject {
  Q_OBJECT

 public:
  // Watches the application's key presses and wheel turns while it lives.
  explicit Tastenkuerzel(QObject* eltern = nullptr);
  ~Tastenkuerzel() override;

 protected:
  bool eventFilter(QObject* ziel, QEvent* ereignis) override;
};

}  // namespace mavo::app
