// File-name extensions.
#include "MavoQuellen/Pfadendung.hpp"

#include "MavoModel/Text.hpp"

namespace mavo::quellen {

namespace {

// Where the extension's dot stands, or npos. Trailing slashes do not count as a component.
std::size_t punkt(std::string_view pfad) {
  while (!pfad.empty() && pfad.back() == '/') pfad.remove_suffix(1);
  // With no slash the component starts at 0; otherwise it starts just after the last slash.
  const auto schnitt = pfad.rfind('/');
  const std::size_t anfang = schnitt == std::string_view::npos ? 0 : schnitt + 1;
  const auto p = pfad.rfind('.');
  // In "a.b/Film" the last dot lies before the component, and in ".srt" it is its first character;
  // neither counts, nor does a dot at the end.
  if (p == std::string_view::npos || p <= anfang || p + 1 == pfad.size()) return std::string_view::npos;
  return p;
}

}  // namespace

std::string_view pfadendung(std::string_view pfad) {
  while (!pfad.empty() && pfad.back() == '/') pfad.remove_suffix(1);
  // The slashes had to go here too, since punkt trims only its own copy: "Film.mkv/" would
  // otherwise give "mkv/".
  const auto p = punkt(pfad);
  return p == std::string_view::npos ? std::string_view() : pfad.substr(p + 1);
}

std::string_view ohnePfadendung(std::string_view pfad) {
  const auto p = punkt(pfad);
  return p == std::string_view::npos ? pfad : pfad.substr(0, p);
}

std::string kleineEndung(std::string_view pfad) {
  return model::text::klein(pfadendung(pfad));
}

}  // namespace mavo::quellen
