// Percent-encoding of text for URL path segments and query components.
#pragma once

#include <string>
#include <string_view>

namespace mavo::plattform {

// Keeps only the unreserved characters (letters, digits, "-", ".", "_", "~") and writes every other byte as
// %XX with upper-case hex digits: a blank becomes "%20", and "+", "&", "=", "/", "?", "#" and "%" are
// encoded, so the result stands safely as one path segment or as one query name or value.
std::string prozentkodiert(std::string_view text);

// A path whose "/" stay separators: each segment between them is encoded with prozentkodiert.
std::string prozentkodierterPfad(std::string_view pfad);

}  // namespace mavo::plattform
