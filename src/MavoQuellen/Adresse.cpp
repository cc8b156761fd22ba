// The host of a source address, read the way a URL parser reads it.
#include "MavoQuellen/Adresse.hpp"

namespace mavo::quellen {

namespace {

// Cuts the host out of an address step by step: check the scheme, require "//", isolate the
// authority, then drop user data and port. Any step that fails ends in nullopt.
bool istSchemaZeichen(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

}  // namespace

std::optional<std::string> hostDerAdresse(std::string_view url) {
  const auto doppelpunkt = url.find(':');
  if (doppelpunkt == std::string_view::npos || doppelpunkt == 0) return std::nullopt;
  const auto schema = url.substr(0, doppelpunkt);
  if (!((schema[0] >= 'a' && schema[0] <= 'z') || (schema[0] >= 'A' && schema[0] <= 'Z')))
    return std::nullopt;
  for (char c : schema)
    if (!istSchemaZeichen(c)) return std::nullopt;
  auto rest = url.substr(doppelpunkt + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  // Cutting here first keeps an "@" or ":" in the path or query from being taken for part of the
  // authority.
  auto autoritaet = rest.substr(0, rest.find_first_of("/?#"));
  // The last "@" counts, so an earlier one stays in the user data.
  if (const auto at = autoritaet.rfind('@'); at != std::string_view::npos) autoritaet.remove_prefix(at + 1);
  std::string_view host;
  if (autoritaet.starts_with('[')) {
    const auto zu = autoritaet.find(']');
    if (zu == std::string_view::npos) return std::nullopt;
    host = autoritaet.substr(1, zu - 1);
  } else {
    // "nas:8080" gives "nas"; without a colon, rfind returns npos and the whole text stays.
    host = autoritaet.substr(0, autoritaet.rfind(':'));
  }
  for (char c : host)
    if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
  if (host.empty()) return std::nullopt;
  return std::string(host);
}

}  // namespace mavo::quellen
