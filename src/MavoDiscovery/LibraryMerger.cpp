// Folding discovered services into the known libraries.
#include "MavoDiscovery/LibraryMerger.hpp"

#include <algorithm>
#include <chrono>

namespace mavo::discovery {

LibraryMerger::MergeOutcome LibraryMerger::merge(const DiscoveredService& service,
                                                 std::vector<model::KnownLibrary>& into) const {
  const auto& a = service.announcement;
  auto jetzt = std::chrono::system_clock::now();
  auto it = std::find_if(into.begin(), into.end(),
                         [&](const model::KnownLibrary& k) { return k.id == a.libraryID; });
  if (it != into.end()) {
    for (const auto& adresse : service.addresses) it->remember(adresse);
    it->lastSeenAt = jetzt;
    it->displayName = a.displayName;
    return MergeOutcome::updatedExisting;
  }
  into.push_back(model::KnownLibrary{a.libraryID, a.displayName, service.addresses, jetzt});
  return MergeOutcome::addedNew;
}

}  // namespace mavo::discovery
