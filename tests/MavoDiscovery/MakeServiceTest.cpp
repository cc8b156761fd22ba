// Reading a library announcement from a TXT record, and the host text of a resolved remote end.
#include <gtest/gtest.h>

#include "MavoDiscovery/LibraryBrowser.hpp"
#include "MavoDiscovery/LibraryMerger.hpp"
#include "MavoPlattform/Lokalisierung.hpp"

namespace mavo::discovery {
namespace {

using plattform::DnsSdTxt;
using Eintraege = std::vector<DnsSdTxt::Eintrag>;

// Feeds hand-written TXT entries to makeService and compares the resulting service field by field,
// then does the same for the host text made from a resolved remote end. Most cases start from a
// record that holds the two required IDs and add only the entries under test. One case carries a
// broken name on through the merger to its JSON text, and the last one checks that a service
// without an endpoint passes through the browser unchanged.
constexpr const char* lid = "5E2A2D5C-6C35-4C1B-9A1F-1D2A3B4C5D6E";
constexpr const char* iid = "11111111-2222-3333-4444-555555555555";

DnsSdTxt txt(Eintraege e) {
  return DnsSdTxt(std::move(e));
}

// The IDs come first and the extra entries follow in the order given, which matters because the
// first entry of a key counts. An extra lid would therefore not replace the one set here.
Eintraege mitIds(Eintraege weitere = {}) {
  Eintraege e{{"lid", lid}, {"iid", iid}};
  e.insert(e.end(), weitere.begin(), weitere.end());
  return e;
}

TEST(MakeService, NurIdsGibtMediathekVollstaendigVersionNullOhneAdressen) {
  // The endpoint is not derived from the record; it has to come back in the service just as it was
  // passed in.
  plattform::DnsSdEndpunkt ep{"Keller", "_mavopro._tcp", "local", 2, 0};
  auto s = detail::makeService(txt(mitIds()), ep);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->announcement.libraryID.description(), lid);
  EXPECT_EQ(s->announcement.instanceID.text(), iid);
  EXPECT_EQ(s->announcement.displayName, "Mediathek");
  EXPECT_TRUE(s->announcement.isComplete);
  EXPECT_EQ(s->announcement.version, "0");
  EXPECT_TRUE(s->addresses.empty());
  EXPECT_EQ(s->endpoint, ep);
}

TEST(MakeService, ErsatznameAusDemKatalog) {
  plattform::katalog().trageEin("library.unnamed", "Bibliothek");
  auto s = detail::makeService(txt(mitIds()), std::nullopt);
  // The catalogue is shared by all tests in the process, so the usual text goes back right after
  // the call and before the first assertion. A failing ASSERT leaves the test at once and would
  // otherwise leave the changed name to later tests.
  plattform::katalog().trageEin("library.unnamed", "Mediathek");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->announcement.displayName, "Bibliothek");
}

TEST(MakeService, OhneGueltigeIdsKeinDienst) {
  // Both IDs must be present and parse as they stand. The bad iid is one digit short in its last
  // group, and a single leading space already spoils a lid, so the IDs are not trimmed.
  const std::vector<std::pair<const char*, Eintraege>> faelle{
      {"ohne lid", {{"iid", iid}}},
      {"ohne iid", {{"lid", lid}}},
      {"lid keine UUID", {{"lid", "keine-uuid"}, {"iid", iid}}},
      {"iid keine UUID", {{"lid", lid}, {"iid", "11111111-2222-3333-4444-55555555555"}}},
      {"lid ohne Wert", {{"lid", std::nullopt}, {"iid", iid}}},
      {"lid leer", {{"lid", ""}, {"iid", iid}}},
      {"iid leer", {{"lid", lid}, {"iid", ""}}},
      {"lid mit Leerzeichen", {{"lid", std::string(" ") + lid}, {"iid", iid}}},
      {"leerer Eintrag", {}},
  };
  for (const auto& [name, eintraege] : faelle) {
    EXPECT_FALSE(detail::makeService(txt(eintraege), std::nullopt)) << name;
  }
}

TEST(MakeService, Felder) {
  struct Fall {
    const char* was;
    Eintraege weitere;
    std::string name;
    bool vollstaendig;
    std::string version;
  };
  // Only the value 0 marks a library as incomplete; "false", an empty value or a missing one leave
  // it complete. Empty names and versions fall back like absent ones, but a name with spaces at
  // its ends is kept untrimmed. Keys match without regard to case. A byte that is not valid UTF-8,
  // here 0xFF, turns into U+FFFD, the three bytes EF BF BD.
  const std::vector<Fall> faelle{
      {"full 0", {{"full", "0"}}, "Mediathek", false, "0"},
      {"full false", {{"full", "false"}}, "Mediathek", true, "0"},
      {"full 1", {{"full", "1"}}, "Mediathek", true, "0"},
      {"full leer", {{"full", ""}}, "Mediathek", true, "0"},
      {"full ohne Wert", {{"full", std::nullopt}}, "Mediathek", true, "0"},
      {"Name und Version", {{"name", "Wohnzimmer"}, {"ver", "2.4.1"}}, "Wohnzimmer", true, "2.4.1"},
      {"Name unverändert", {{"name", "  Ökö Film  "}}, "  Ökö Film  ", true, "0"},
      {"leerer Name", {{"name", ""}, {"ver", ""}}, "Mediathek", true, "0"},
      {"Schlüssel ohne Fall", {{"NAME", "Keller"}, {"Full", "0"}}, "Keller", false, "0"},
      {"erster Eintrag zählt", {{"name", "Erster"}, {"name", "Zweiter"}}, "Erster", true, "0"},
      {"ungültiges UTF-8", {{"name", "Film\xff"}}, "Film\xEF\xBF\xBD", true, "0"},
  };
  for (const auto& f : faelle) {
    auto s = detail::makeService(txt(mitIds(f.weitere)), std::nullopt);
    ASSERT_TRUE(s) << f.was;
    EXPECT_EQ(s->announcement.displayName, f.name) << f.was;
    EXPECT_EQ(s->announcement.isComplete, f.vollstaendig) << f.was;
    EXPECT_EQ(s->announcement.version, f.version) << f.was;
  }
}

TEST(MakeService, AdressenGetrimmtMitStandardport) {
  struct Fall {
    const char* addr;
    std::vector<std::string> hosts;
  };
  const std::vector<Fall> faelle{
      {"10.0.1.5, ,10.0.1.6", {"10.0.1.5", "10.0.1.6"}},
      {"192.168.1.20, fe80::1,,", {"192.168.1.20", "fe80::1"}},
      {"\t10.0.0.1\t", {"10.0.0.1"}},
      {"a,a", {"a", "a"}},
      {" , ", {}},
      {"", {}},
  };
  for (const auto& f : faelle) {
    auto s = detail::makeService(txt(mitIds({{"addr", f.addr}})), std::nullopt);
    ASSERT_TRUE(s) << f.addr;
    // An ASSERT, because the loop below indexes the addresses by the expected count.
    ASSERT_EQ(s->addresses.size(), f.hosts.size()) << f.addr;
    for (std::size_t i = 0; i < f.hosts.size(); ++i) {
      EXPECT_EQ(s->addresses[i].host, f.hosts[i]);
      EXPECT_EQ(s->addresses[i].port, MavoService::defaultPort);
      EXPECT_EQ(s->addresses[i].origin, model::ServerAddress::Origin::discovered);
      EXPECT_FALSE(s->addresses[i].lastSucceededAt);
      EXPECT_FALSE(s->addresses[i].networkFingerprint);
    }
  }
}

TEST(MakeService, NameAusDemNetzLaesstSichSpeichern) {
  // C3 must be followed by a continuation byte and 28 is none, a lone 80 continues nothing, and FE
  // never occurs in UTF-8. Without the replacement in makeService these bytes would travel through
  // the merge into the stored name.
  auto s = detail::makeService(txt(mitIds({{"name", "\xc3\x28kaputt\x80"}, {"ver", "\xfe"}})), std::nullopt);
  ASSERT_TRUE(s);
  std::vector<model::KnownLibrary> bekannt;
  LibraryMerger{}.merge(*s, bekannt);
  EXPECT_NO_THROW(model::alsText(bekannt.front().alsJson()));
}

TEST(Describe, OhneZoneUndInKlammernAlsAdresse) {
  using Art = plattform::DnsSdGegenstelle::Art;
  EXPECT_EQ(detail::describe({Art::ipv4, "10.0.1.5", 7847}), "10.0.1.5");
  EXPECT_EQ(detail::describe({Art::ipv6, "fe80::1%eth0", 7847}), "fe80::1");
  EXPECT_EQ(detail::describe({Art::ipv6, "::1", 7847}), "::1");
  // The zone after the percent sign is cut off, and the IPv6 host is kept without brackets;
  // baseURL adds them, since the colons would otherwise run into the port.
  model::ServerAddress a{detail::describe({Art::ipv6, "fe80::1%3", 8000}), 8000,
                         model::ServerAddress::Origin::discovered, std::nullopt, std::nullopt};
  EXPECT_EQ(a.baseURL(), "http://[fe80::1]:8000");
}

TEST(Resolve, OhneEndpunktUnveraendert) {
  auto s = detail::makeService(txt(mitIds({{"addr", "10.0.1.5"}})), std::nullopt);
  ASSERT_TRUE(s);
  LibraryBrowser browser;
  EXPECT_EQ(browser.resolve(*s, 5.0), *s);
}

}  // namespace
}  // namespace mavo::discovery
