// The host of a source address: what names a source by its server and what tells an address from other text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mavo::quellen {

// The host of an absolute URL with an authority ("scheme://user@host:port/path"), without the brackets of an
// IPv6 literal; none when the text has no scheme, no authority or an empty host ("nas", "http:///pfad").
std::optional<std::string> hostDerAdresse(std::string_view adresse);

}  // namespace mavo::quellen
