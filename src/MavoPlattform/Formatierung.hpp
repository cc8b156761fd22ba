// Our own formatter for catalogue texts: "%lld" (a whole number), "%@" (a text), "%%", and the positional
// forms "%1$lld", "%2$@". One pass; substituted values are never scanned again, and no catalogue text ever
// reaches printf.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mavo::plattform {

// The value for one placeholder: a number for "%lld", a text for "%@".
using Formatwert = std::variant<std::int64_t, std::string>;

enum class Platzhalterart { zahl, text };

// The arguments a text expects, by argument number (the first is argument 1): what every placeholder
// asks of its argument. Nothing when two placeholders ask different kinds of one argument or when an
// argument between two used ones is never named, because such a text cannot be filled in reliably.
// Any other "%" sequence is ordinary text.
std::optional<std::vector<Platzhalterart>> platzhalter(std::string_view muster);

// Fills in the placeholders from `werte` (argument n is werte[n-1]). A placeholder without a value stays
// as written; a number fills a "%@" in decimal and a text fills a "%lld" as it stands.
std::string formatiere(std::string_view muster, std::span<const Formatwert> werte);
std::string formatiere(std::string_view muster, std::initializer_list<Formatwert> werte);

}  // namespace mavo::plattform
