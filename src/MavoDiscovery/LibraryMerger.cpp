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
  std::vector<model::ServerAddress> adressen;
  for (const auto& adresse : service.addresses)
    if (adresse.baseURL()) adressen.push_back(adresse);
  if (it != into.end()) {
    for (const auto& adresse : adressen) it->remember(adresse);
    it->lastSeenAt = jetzt;
    it->displayName = a.displayName;
    return MergeOutcome::updatedExisting;
  }
  // A service that lists addresses, none of them usable, is no library to remember; one that lists none
  // (it may be reached through its endpoint) is.
  if (adressen.empty() && !service.addresses.empty()) return MergeOutcome::ignored;
  // A flood of addresses in one announcement keeps its last ones, as remembering them one by one would.
  if (adressen.size() > model::KnownLibrary::hoechstensAdressen)
    adressen.erase(adressen.begin(),
                   adressen.end() - static_cast<std::ptrdiff_t>(model::KnownLibrary::hoechstensAdressen));
  into.push_back(model::KnownLibrary{a.libraryID, a.displayName, std::move(adressen), jetzt});
  return MergeOutcome::addedNew;
}

}  // namespace mavo::discovery
