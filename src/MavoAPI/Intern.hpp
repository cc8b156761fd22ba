// Helpers the request files of the library client share; not part of the module's interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MavoModel/Identifiers.hpp"
#include "MavoModel/Text.hpp"
#include "MavoTransport/LibraryConnection.hpp"

namespace mavo::api::intern {

// A media id as one path segment.
inline std::string segment(const model::MediaID& id) {
  return transport::pfadsegment(id.rawValue);
}

// The compact JSON array of the ids' texts, in order, repetitions kept.
std::string idListe(const std::vector<model::MediaID>& ids);

// UTF-8 text with every invalid byte replaced by U+FFFD.
inline std::string alsText(std::string_view bytes) {
  return model::text::utf8(model::text::codepunkte(bytes));
}

inline bool istStatus(const transport::TransportError& f, std::int64_t status) {
  return f.fall() == transport::TransportError::Fall::badResponse && f.status() == status;
}

}  // namespace mavo::api::intern
