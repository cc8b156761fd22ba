// Where the module's files lie among the program's resources.
#pragma once

namespace mavo::ui {

// The QML module's resource folder: the QML files under "qml/", the symbols under "symbole/".
inline constexpr char modulordner[] = ":/qt-project.org/imports/Mavo/UI/";

}  // namespace mavo::ui
