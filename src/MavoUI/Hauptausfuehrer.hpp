// The executor and the clock of the interface: tasks posted into the Qt event loop of the application's
// thread, and the one clock whose timers run there.
#pragma once

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/Uhr.hpp"

namespace mavo::ui {

// Posts into the event loop of the thread that owns the QCoreApplication. A task posted after the
// application has gone is dropped.
plattform::Ausfuehrer hauptausfuehrer();

// The interface's clock: a system clock posting through hauptausfuehrer(), unless a test put another in.
plattform::Uhr& oberflaechenuhr();
// Puts a clock in place of the system clock (nullptr: back to it). Owner thread only, before the items
// that use it are made.
void setzeOberflaechenuhr(plattform::Uhr* uhr);

}  // namespace mavo::ui
