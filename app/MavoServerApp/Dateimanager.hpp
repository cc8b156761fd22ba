// Showing a file in the desktop's file manager: the common org.freedesktop.FileManager1 interface on the
// session bus, with the file selected.
#pragma once

#include <QString>

namespace mavo::app {

// Hands a file:// address to the file manager. The answer is not awaited: a file manager that is missing
// or refuses leaves nothing the user could act on.
void zeigeImDateimanager(const QString& uri);

}  // namespace mavo::app
