// Folding discovered services into the known libraries.
#include <gtest/gtest.h>

#include "MavoDiscovery/LibraryMerger.hpp"

namespace mavo::discovery {
namespace {

using model::ServerAddress;
using Origin = ServerAddress::Origin;

// Builds services by hand, folds them into a plain vector of known libraries and checks both the
// returned outcome and what the vector holds afterwards. The vector is the only state carried from
// one merge to the next, so several tests use a fresh merger for each call. Services come from one
// helper that fixes the library ID, which makes repeated merges within a test meet the same entry.
ServerAddress adresse(std::string host, std::int64_t port, Origin o = Origin::discovered) {
  return ServerAddress{std::move(host), port, o, std::nullopt, std::nullopt};
}

// The library ID is the same for each service built here, whatever its name or addresses, so a
// second merge hits the existing entry. The parse result is dereferenced unchecked, so the literal
// must stay a valid ID.
DiscoveredService dienst(std::string name, std::vector<ServerAddress> adressen) {
  auto id = *model::LibraryID::ausText("5E2A2D5C-6C35-4C1B-9A1F-1D2A3B4C5D6E");
  return DiscoveredService{model::ServiceAnnouncement{id, std::move(name), model::Uuid{}, true, "1"},
                           std::move(adressen), std::nullopt};
}

TEST(LibraryMerger, ZweimalGibtNeuDannAktualisiertUndEinenEintrag) {
  std::vector<model::KnownLibrary> bekannt;
  auto s = dienst("Keller", {adresse("10.0.1.5", 7847), adresse("10.0.1.5", 7847)});
  LibraryMerger m;
  EXPECT_EQ(m.merge(s, bekannt), LibraryMerger::MergeOutcome::addedNew);
  ASSERT_EQ(bekannt.size(), 1u);
  EXPECT_EQ(bekannt[0].addresses.size(), 2u);  // a new entry takes the list as it is
  EXPECT_TRUE(bekannt[0].lastSeenAt);
  // The same service again matches by library ID. Both of its addresses are already stored, so the
  // list stays at two instead of growing to four.
  EXPECT_EQ(m.merge(s, bekannt), LibraryMerger::MergeOutcome::updatedExisting);
  ASSERT_EQ(bekannt.size(), 1u);
  EXPECT_EQ(bekannt[0].addresses.size(), 2u);
}

TEST(LibraryMerger, BekannteBibliothekWirdAktualisiert) {
  auto alt = std::chrono::system_clock::now() - std::chrono::hours(24);
  auto andere = model::KnownLibrary{model::LibraryID{}, "Andere", {}, std::nullopt};
  auto s = dienst("Neuer Name", {adresse("10.0.1.5", 7847), adresse("10.0.1.9", 7847)});
  // The entry shares only the ID with the service; its name differs, so a match by name would add
  // a third library. It sits behind another library to show that the merge searches past the first
  // element.
  model::KnownLibrary eintrag{s.announcement.libraryID,
                              "Alter Name",
                              {adresse("10.0.1.5", 7847, Origin::manual), adresse("192.168.0.2", 7847)},
                              alt};
  std::vector<model::KnownLibrary> bekannt{andere, eintrag};

  EXPECT_EQ(LibraryMerger{}.merge(s, bekannt), LibraryMerger::MergeOutcome::updatedExisting);
  ASSERT_EQ(bekannt.size(), 2u);
  EXPECT_EQ(bekannt[0], andere);
  const auto& e = bekannt[1];
  EXPECT_EQ(e.displayName, "Neuer Name");
  ASSERT_TRUE(e.lastSeenAt);
  EXPECT_GT(*e.lastSeenAt, alt);
  ASSERT_EQ(e.addresses.size(), 3u);
  EXPECT_EQ(e.addresses[0].host, "10.0.1.5");
  EXPECT_EQ(e.addresses[0].origin, Origin::manual);  // typed by hand, stays so
  EXPECT_EQ(e.addresses[1].host, "192.168.0.2");     // no longer announced, kept
  EXPECT_EQ(e.addresses[2].host, "10.0.1.9");
}

TEST(LibraryMerger, HandAdresseMachtEntdeckteZuManuell) {
  auto s = dienst("Keller", {adresse("10.0.1.5", 7847)});
  std::vector<model::KnownLibrary> bekannt;
  LibraryMerger{}.merge(s, bekannt);
  // The reverse of the case above: a discovered address is stored first and the manual one arrives
  // later. Manual wins in either order, and the entry is not doubled.
  LibraryMerger{}.merge(dienst("Keller", {adresse("10.0.1.5", 7847, Origin::manual)}), bekannt);
  ASSERT_EQ(bekannt[0].addresses.size(), 1u);
  EXPECT_EQ(bekannt[0].addresses[0].origin, Origin::manual);
}

// Hosts that no request could go to never reach the known libraries; a library that listed only such hosts
// is not added at all, and one known library keeps a bounded number of addresses.
TEST(LibraryMerger, FeindlicheUndZahlloseAdressenHaeufenSichNichtAn) {
  std::vector<model::KnownLibrary> bekannt;
  LibraryMerger m;
  // One host each with user info, a path, a shortened IPv4 form and a space.
  const std::vector<ServerAddress> feindlich{adresse("user:pw@10.0.0.1", 7847),
                                             adresse("10.0.0.2/evil", 7847), adresse("10.1", 7847),
                                             adresse("a b", 7847)};
  EXPECT_EQ(m.merge(dienst("Keller", feindlich), bekannt), LibraryMerger::MergeOutcome::ignored);
  EXPECT_TRUE(bekannt.empty());

  auto gemischt = feindlich;
  gemischt.push_back(adresse("10.0.1.5", 7847));
  EXPECT_EQ(m.merge(dienst("Keller", gemischt), bekannt), LibraryMerger::MergeOutcome::addedNew);
  ASSERT_EQ(bekannt.size(), 1u);
  ASSERT_EQ(bekannt[0].addresses.size(), 1u);
  EXPECT_EQ(bekannt[0].addresses[0].host, "10.0.1.5");
  // The library is known by now, so the outcome is an update even though no announced host is
  // usable, and the good address survives.
  EXPECT_EQ(m.merge(dienst("Keller", feindlich), bekannt), LibraryMerger::MergeOutcome::updatedExisting);
  EXPECT_EQ(bekannt[0].addresses.size(), 1u);

  for (int i = 0; i < 5000; ++i)
    m.merge(
        dienst("Keller", {adresse("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250), 7847)}),
        bekannt);
  EXPECT_EQ(bekannt[0].addresses.size(), model::KnownLibrary::hoechstensAdressen);
  EXPECT_EQ(bekannt[0].addresses.back().host, "10.2.19.249");  // the newest stays
}

}  // namespace
}  // namespace mavo::discovery
