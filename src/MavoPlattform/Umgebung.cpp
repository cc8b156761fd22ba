// The process environment as an Umgebung.
#include "MavoPlattform/Umgebung.hpp"

#include <cstdlib>

namespace mavo::plattform {

Umgebung prozessumgebung() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* wert = std::getenv(name.c_str());
    if (!wert) return std::nullopt;
    return std::string(wert);
  };
}

}  // namespace mavo::plattform
