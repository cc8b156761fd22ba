// Folding a discovered service into the list of known libraries, by library id.
#pragma once

#include <vector>

#include "MavoDiscovery/DiscoveredService.hpp"
#include "MavoModel/Endpoints.hpp"

namespace mavo::discovery {

struct LibraryMerger {
  // ignored: an unknown library whose service lists addresses, none of which a request could go to; nothing
  // is added.
  enum class MergeOutcome { addedNew, updatedExisting, ignored };

  // Only addresses with a base URL count: a host that is no name or IP literal ("user:pw@10.0.0.1",
  // "10.0.0.2/evil", "10.1") is never stored. A known id takes the service's addresses (merged by host and
  // port, at most KnownLibrary::hoechstensAdressen kept), its name and the current time as last seen, and
  // keeps its place; an unknown id is appended with them as listed, unless all it listed was unusable.
  MergeOutcome merge(const DiscoveredService& service, std::vector<model::KnownLibrary>& into) const;
};

}  // namespace mavo::discovery
