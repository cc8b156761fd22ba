// What counts as a message of the QML engine in a program's or a test's output. Any such message is a fault:
// the tests that see one fail with it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mavo::test {

// Whether one line of output is a warning or error of the QML engine: a place in a .qml file, a JavaScript
// error, a binding or polish loop, a failed assignment or call.
bool istQmlWarnung(std::string_view zeile);

// The lines of `text` that are QML warnings, in order.
std::vector<std::string> qmlWarnungen(std::string_view text);

}  // namespace mavo::test
