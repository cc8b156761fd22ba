/*
 * Splits captured output at newlines and keeps, in order, the lines in which one regular
 * expression finds a typical QML engine message.
 */
#include "support/QmlWarnungen.hpp"

#include <regex>

namespace mavo::test {

bool istQmlWarnung(std::string_view zeile) {
  // Static, so the expression is compiled once and not for each line.
  static const std::regex muster(
      R"(\.qml:[0-9]+|ReferenceError|TypeError|RangeError|SyntaxError|[Bb]inding loop|[Pp]olish loop|)"
      R"(Cannot assign|Unable to assign|is not a function|Cannot read propert|is not a type|is not installed|)"
      R"(QQmlComponent|QQmlApplicationEngine failed)");
  return std::regex_search(zeile.begin(), zeile.end(), muster);
}

std::vector<std::string> qmlWarnungen(std::string_view text) {
  std::vector<std::string> aus;
  while (!text.empty()) {
    const auto ende = text.find('\n');
    const auto zeile = text.substr(0, ende);
    if (istQmlWarnung(zeile)) aus.emplace_back(zeile);
    // A last line without a newline has been tested by now.
    if (ende == std::string_view::npos) break;
    text.remove_prefix(ende + 1);
  }
  return aus;
}

}  // namespace mavo::test
