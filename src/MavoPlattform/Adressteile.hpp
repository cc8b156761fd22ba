// The parts of an absolute URL that decide where a request goes: scheme, host and port. One reader for every
// module, so that what names a source, what a request is checked against and where it goes agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mavo::plattform {

struct Adressteile {
  std::string schema;  // lower case
  // As written in the text: without user information, port and IPv6 brackets, not normalised ("10.1" stays).
  std::string host;
  // The explicit port, else the scheme's default; empty when curl knows none for the scheme.
  std::string port;
};

// An absolute URL with an authority ("scheme://user@host:port/path") that curl accepts, any scheme; none
// for text that is no such URL ("nas", "http:///pfad", blanks, an empty host).
std::optional<Adressteile> adressteile(std::string_view url);

// The lower-case scheme of any URL curl accepts, with or without a host ("file:///x" gives "file").
std::optional<std::string> schemaDerAdresse(std::string_view url);

// The host of such a URL, as written; none when it is no such URL.
std::optional<std::string> hostDerAdresse(std::string_view url);

// The host of such a URL as a connection reaches it, in lower case: an IPv4 address in any of its spellings
// ("127.1", "0x7f000001") in the dotted form, an IPv6 address in brackets; none when it is no such URL.
std::optional<std::string> verbindungshost(std::string_view url);

// `ziel` (absolute, or relative as in a Location field) resolved against the absolute `basis`.
std::optional<std::string> aufgeloesteAdresse(std::string_view basis, std::string_view ziel);

}  // namespace mavo::plattform
