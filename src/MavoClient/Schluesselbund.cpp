// The memo of collation keys.
#include "MavoClient/Schluesselbund.hpp"

namespace mavo::client {

const std::string& Schluesselbund::operator()(std::string_view text) {
  if (auto it = memo_.find(text); it != memo_.end()) return it->second;
  return memo_.emplace(std::string(text), vergleich_.schluessel(text)).first->second;
}

}  // namespace mavo::client
