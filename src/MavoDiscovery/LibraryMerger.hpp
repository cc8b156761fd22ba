// Folding a discovered service into the list of known libraries, by library id.
#pragma once

#include <vector>

#include "MavoDiscovery/DiscoveredService.hpp"
#include "MavoModel/Endpoints.hpp"

namespace mavo::discovery {

struct LibraryMerger {
  enum class MergeOutcome { addedNew, updatedExisting };

  // A known id takes the service's addresses (merged by host and port), its name and the current time as
  // last seen, and keeps its place; an unknown id is appended with the addresses as listed.
  MergeOutcome merge(const DiscoveredService& service, std::vector<model::KnownLibrary>& into) const;
};

}  // namespace mavo::discovery
