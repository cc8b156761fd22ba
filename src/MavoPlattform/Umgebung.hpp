// Reading environment variables through one replaceable function, so tests can hand in their own values.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mavo::plattform {

// Looks up one variable; nothing when it is unset.
using Umgebung = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment (getenv).
Umgebung prozessumgebung();

}  // namespace mavo::plattform
