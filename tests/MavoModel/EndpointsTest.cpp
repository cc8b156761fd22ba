// Library addresses, known libraries and the announcement: remembering, ordering, base URLs, JSON and TXT
// forms.
#include <gtest/gtest.h>

#include <chrono>

#include "MavoModel/Endpoints.hpp"

using namespace mavo::model;
using namespace std::chrono_literals;
using Origin = ServerAddress::Origin;

namespace {

// Builds addresses and libraries with small helpers and checks them from single address to
// announcement: the text id and URL, then how a library merges, limits and orders its addresses,
// and finally the JSON and TXT forms. Most cases are tables whose rows name the rule they cover.
// Times are offsets from this fixed moment instead of the real clock, so the expected orders and
// texts do not change between runs.
const Date jetzt = dateAusSekunden2001(800'000'000);

// The defaults (discovered, no date, no network, port 7847) are also what ServerAddress values
// parsed from a TXT record are compared with further down. Port comes last because few cases
// change it.
ServerAddress adresse(std::string host, Origin o = Origin::discovered, std::optional<Date> zuletzt = {},
                      std::optional<std::string> netz = {}, std::int64_t port = 7847) {
  return ServerAddress{std::move(host), port, o, zuletzt, std::move(netz)};
}

// The id is fixed so that two libraries built here can compare equal. The dereference relies on
// the UUID text being valid.
KnownLibrary bibliothek(std::vector<ServerAddress> a) {
  return KnownLibrary{
      *LibraryID::ausText("6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11"), "Mediathek", std::move(a), {}};
}

// Reduces addresses to their ids in list order, so a sorting case can state its expectation as
// plain text.
std::vector<std::string> ids(const std::vector<ServerAddress>& a) {
  std::vector<std::string> r;
  for (const auto& x : a) r.push_back(x.id());
  return r;
}

}  // namespace

TEST(ServerAddress, IdUndIPv6) {
  EXPECT_EQ(adresse("192.168.1.20").id(), "192.168.1.20:7847");
  // The id joins host and port without brackets, even for IPv6. It serves as a label and is not
  // fit for a URL; baseURL adds the brackets.
  EXPECT_EQ(adresse("fe80::1").id(), "fe80::1:7847");
  EXPECT_TRUE(adresse("fe80::1").isIPv6());
  EXPECT_TRUE(adresse("[::1]").isIPv6());
  EXPECT_FALSE(adresse("mac.local").isIPv6());
}

TEST(ServerAddress, BaseURL) {
  // An empty url means that no base URL may be built. IPv6 hosts get brackets unless they have
  // them already, and the % before a zone name becomes %25 once: a host already holding %25en0 is
  // not encoded again. The port is written out even when it is 80.
  struct Fall {
    const char* host;
    std::int64_t port;
    std::optional<std::string> url;
  } faelle[] = {
      {"192.168.1.20", 7847, "http://192.168.1.20:7847"},
      {"fe80::1", 7847, "http://[fe80::1]:7847"},
      {"[::1]", 7847, "http://[::1]:7847"},
      {"::1", 80, "http://[::1]:80"},
      {"fe80::1%en0", 7847, "http://[fe80::1%25en0]:7847"},
      {"[fe80::1%25en0]", 7847, "http://[fe80::1%25en0]:7847"},
      {"Wohnzimmer-Mac.local", 7847, "http://Wohnzimmer-Mac.local:7847"},
      {"nas.", 1, "http://nas.:1"},
      {"localhost", 65535, "http://localhost:65535"},
      // Texts that would move the request elsewhere, or that no parser takes.
      {"evil.example/x?", 7847, std::nullopt},
      {"evil.example#", 7847, std::nullopt},
      {"user@evil.example", 7847, std::nullopt},
      {"a b", 7847, std::nullopt},
      {"mac.local:8080", 7847, std::nullopt},
      {"", 7847, std::nullopt},
      {"[::1", 7847, std::nullopt},
      {"[::1]x", 7847, std::nullopt},
      {"fe80::1%", 7847, std::nullopt},
      {"fe80::1%en0/x", 7847, std::nullopt},
      {"::g", 7847, std::nullopt},
      {"a..b", 7847, std::nullopt},
      {"10.1", 7847, std::nullopt},  // read as an IPv4 number by URL parsers
      {"256.1.1.1", 7847, std::nullopt},
      {"192.168.1.20", 70000, std::nullopt},
      {"192.168.1.20", -1, std::nullopt},
  };
  // The origin and the two empty values are passed merely to reach the port parameter.
  for (const auto& f : faelle)
    EXPECT_EQ(adresse(f.host, Origin::manual, {}, {}, f.port).baseURL(), f.url) << f.host;
}

TEST(KnownLibrary, Remember) {
  const Date frueh = jetzt - 3600s;
  // A known address is merged with the new one. Manual survives a later discovery, otherwise the
  // new origin replaces the old one, even when discovered turns into remembered. Date and network
  // are each overwritten when the new address brings them and kept when it does not: the last row
  // keeps frueh and n1 while its origin changes.
  struct Fall {
    const char* name;
    ServerAddress vorher;
    ServerAddress neu;
    ServerAddress erwartet;
  } faelle[] = {
      {"manuell bleibt manuell", adresse("a", Origin::manual, frueh, "n1"),
       adresse("a", Origin::discovered, jetzt, "n2"), adresse("a", Origin::manual, jetzt, "n2")},
      {"entdeckt wird manuell", adresse("a", Origin::discovered), adresse("a", Origin::manual),
       adresse("a", Origin::manual)},
      {"gemerkt wird entdeckt", adresse("a", Origin::remembered, frueh), adresse("a", Origin::discovered),
       adresse("a", Origin::discovered, frueh)},
      {"ohne Datum und Netz bleibt beides", adresse("a", Origin::discovered, frueh, "n1"),
       adresse("a", Origin::remembered), adresse("a", Origin::remembered, frueh, "n1")},
  };
  for (const auto& f : faelle) {
    // The changed address sits between two others, so the checks also show that it is updated in
    // place and that its neighbours stay as they were.
    auto b = bibliothek({adresse("x"), f.vorher, adresse("y")});
    b.remember(f.neu);
    // Must be an ASSERT: the lines below index up to 2 and would read past the end of a shorter
    // list.
    ASSERT_EQ(b.addresses.size(), 3u) << f.name;
    EXPECT_EQ(b.addresses[1], f.erwartet) << f.name;
    EXPECT_EQ(b.addresses[0], adresse("x")) << f.name;
    EXPECT_EQ(b.addresses[2], adresse("y")) << f.name;
  }
}

TEST(KnownLibrary, RememberNeuHintenUndNurDieErste) {
  // Two entries share host and port and differ in origin, which shows below which one was touched.
  auto b = bibliothek({adresse("a"), adresse("a", Origin::manual)});
  auto neu = adresse("b", Origin::remembered, jetzt, "n");
  b.remember(neu);
  ASSERT_EQ(b.addresses.size(), 3u);
  // An unknown address goes to the end and keeps its origin, date and network as given.
  EXPECT_EQ(b.addresses[2], neu);
  // Another port is another address.
  b.remember(adresse("a", Origin::discovered, {}, {}, 80));
  EXPECT_EQ(b.addresses.size(), 4u);
  // Duplicates from stored data: only the first is updated.
  b.remember(adresse("a", Origin::remembered, jetzt));
  EXPECT_EQ(b.addresses[0], adresse("a", Origin::remembered, jetzt));
  // The duplicate still has its manual origin and no date, so the update stopped after the first
  // match.
  EXPECT_EQ(b.addresses[1], adresse("a", Origin::manual));
}

// A bounded number of addresses: beyond it the one that worked longest ago goes (never worked counts as
// oldest, the earliest learned of those first), typed ones last; a stored list of thousands shrinks at the
// next one learned.
TEST(KnownLibrary, RememberBehaeltHoechstensSechzehn) {
  const auto frueh = jetzt - std::chrono::hours(24);
  // Two addresses that have worked and one typed by hand that has not. The typed one has no date,
  // just like the thousands added next, so its origin alone must keep it.
  std::vector<ServerAddress> alle{adresse("ok-frueh", Origin::remembered, frueh),
                                  adresse("ok-jetzt", Origin::remembered, jetzt),
                                  adresse("getippt", Origin::manual)};
  // None of these has a date, so their place in the list decides which count as learned earliest.
  for (int i = 0; i < 5000; ++i) alle.push_back(adresse("n" + std::to_string(i)));
  auto b = bibliothek(alle);
  b.remember(adresse("neu"));
  // A single call brings 5004 entries down to the limit, not just one entry per call.
  ASSERT_EQ(b.addresses.size(), KnownLibrary::hoechstensAdressen);
  EXPECT_EQ(b.addresses[0].host, "ok-frueh");
  EXPECT_EQ(b.addresses[1].host, "ok-jetzt");
  EXPECT_EQ(b.addresses[2].host, "getippt");
  // Of the 16 places, three go to the entries above and one to the new address, leaving 12 for the
  // undated ones: n4988 to n4999. The survivors keep their relative order.
  EXPECT_EQ(b.addresses[3].host, "n4988");
  EXPECT_EQ(b.addresses.back().host, "neu");
  for (int i = 0; i < 20; ++i) b.remember(adresse("m" + std::to_string(i)));
  EXPECT_EQ(b.addresses[0].host, "ok-frueh");
  EXPECT_EQ(b.addresses[1].host, "ok-jetzt");
  EXPECT_EQ(b.addresses[2].host, "getippt");
  // Twenty more calls have pushed out the remaining n entries, neu, and m0 to m6. Thirteen places
  // are left beside the first three, which hold m7 to m19.
  EXPECT_EQ(b.addresses[3].host, "m7");
}

TEST(KnownLibrary, AddressesToTry) {
  const Date stunde = jetzt - 1h, woche = jetzt - 7 * 24h;
  // Three keys decide, in this order: a matching network fingerprint, then the newer success date
  // with undated addresses last, then the place in the list. A match beats a fresher date, so
  // woche precedes stunde on 192.168.1. An absent fingerprint matches nothing, not even an absent
  // network: in the second row nie stays last instead of moving to the front. With equal dates b
  // stays before d, and undated c stays before a.
  struct Fall {
    const char* name;
    std::vector<ServerAddress> adressen;
    std::optional<std::string> netz;
    std::vector<std::string> erwartet;
  } faelle[] = {
      {"leer", {}, "n", {}},
      {"ohne Netz neuester Erfolg zuerst",
       {adresse("nie"), adresse("woche", Origin::discovered, woche, "192.168.1"),
        adresse("stunde", Origin::discovered, stunde, "10.0.0")},
       std::nullopt,
       {"stunde:7847", "woche:7847", "nie:7847"}},
      {"Fingerabdruck zuerst, auch wenn älter",
       {adresse("nie"), adresse("stunde", Origin::discovered, stunde, "10.0.0"),
        adresse("woche", Origin::discovered, woche, "192.168.1")},
       "192.168.1",
       {"woche:7847", "stunde:7847", "nie:7847"}},
      {"ohne Fingerabdruck passt nie",
       {adresse("ohne", Origin::discovered, jetzt), adresse("mit", Origin::discovered, woche, "n")},
       "n",
       {"mit:7847", "ohne:7847"}},
      {"gleich gestellte behalten ihre Reihenfolge",
       {adresse("c"), adresse("a"), adresse("b", Origin::manual, stunde),
        adresse("d", Origin::manual, stunde)},
       "x",
       {"b:7847", "d:7847", "c:7847", "a:7847"}},
      {"beide passen: nach Datum",
       {adresse("alt", Origin::discovered, woche, "n"), adresse("neu", Origin::discovered, stunde, "n")},
       "n",
       {"neu:7847", "alt:7847"}},
  };
  for (const auto& f : faelle) {
    auto b = bibliothek(f.adressen);
    EXPECT_EQ(ids(b.addressesToTry(f.netz)), f.erwartet) << f.name;
    // The sorted list is a separate result; the stored order must not change, since remember uses
    // it to tell which address was learned first.
    EXPECT_EQ(b.addresses, f.adressen) << f.name;
  }
}

TEST(KnownLibrary, JsonInBeidenDatumsformen) {
  // The second address has neither date nor network, so the expected text shows those keys left
  // out instead of written as null.
  auto b = bibliothek({adresse("fe80::1", Origin::manual, dateAusSekunden2001(1.5), "n"), adresse("b")});
  EXPECT_EQ(
      alsJsonText(b),
      R"({"id":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"Mediathek","addresses":[)"
      R"({"host":"fe80::1","port":7847,"origin":"manual","lastSucceededAt":1.5,"networkFingerprint":"n"},)"
      R"({"host":"b","port":7847,"origin":"discovered"}]})");
  // With no date form given, dates are numbers of seconds since the start of 2001, and fractions
  // such as 1.5 survive the round trip.
  EXPECT_EQ(ausJsonText<std::vector<KnownLibrary>>("[" + alsJsonText(b) + "]"), std::vector{b});
  b.lastSeenAt = dateAusSekunden2001(800'000'000);
  // The same library with dates as text: 800,000,000 seconds after the start of 2001 is
  // 2026-05-09T06:13:20Z. Reader and writer must be given the same form.
  auto text = alsJsonText(b, {.datum = Datumsform::iso8601});
  EXPECT_NE(text.find(R"("lastSeenAt":"2026-05-09T06:13:20Z")"), std::string::npos) << text;
  EXPECT_EQ(ausJsonText<KnownLibrary>(text, Datumsform::iso8601).lastSeenAt, b.lastSeenAt);
  // The id is read in either letter case.
  auto klein = ausJsonText<KnownLibrary>(
      R"({"id":"6b0e6c52-3c1d-4f0a-9e55-7a1d8e0c2b11","displayName":"M","addresses":[],"x":1})");
  // The text also carries an unknown key, x, which the decoder skips without an error.
  EXPECT_EQ(klein.id, b.id);
}

TEST(KnownLibrary, JsonFehler) {
  // In order: id missing, addresses missing, an origin outside the known names, port as a string,
  // port missing. The default port of the helper above does not apply to JSON; there the port is
  // required.
  const char* faelle[] = {
      R"({"displayName":"M","addresses":[]})",
      R"({"id":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M"})",
      R"({"id":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M","addresses":[{"host":"a","port":1,"origin":"bonjour"}]})",
      R"({"id":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M","addresses":[{"host":"a","port":"1","origin":"manual"}]})",
      R"({"id":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M","addresses":[{"host":"a","origin":"manual"}]})",
  };
  for (const char* f : faelle) EXPECT_THROW(ausJsonText<KnownLibrary>(f), DecodingError) << f;
  // Written as try and catch because EXPECT_THROW cannot look at the message. FAIL covers the case
  // where nothing is thrown.
  try {
    ausJsonText<KnownLibrary>(R"({"id":"kein-uuid","displayName":"M","addresses":[]})");
    FAIL();
  } catch (const DecodingError& e) {
    // The message quotes the rejected text, so the whole wording is fixed here, German included.
    EXPECT_STREQ(e.what(), "Keine gültige UUID: kein-uuid");
  }
}

TEST(ServiceAnnouncement, Json) {
  // Keys stand in the order the writer uses, because the text is compared as a whole after the
  // round trip.
  const std::string gut =
      R"({"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"Mediathek",)"
      R"("instanceID":"11111111-2222-4333-8444-555555555555","isComplete":true,"version":"1.4"})";
  // The announcement holds no dates, so reading with iso8601 and writing with the default form
  // still gives the same text.
  auto a = ausJsonText<ServiceAnnouncement>(gut, Datumsform::iso8601);
  EXPECT_EQ(a.displayName, "Mediathek");
  EXPECT_TRUE(a.isComplete);
  EXPECT_EQ(alsJsonText(a), gut);
  auto b = a;
  b.instanceID = Uuid::zufaellig();
  // The instance id takes part in equality: two announcements of the same library with different
  // instance ids are different.
  EXPECT_NE(a, b);

  // In order: version missing, isComplete as a string, a malformed instanceID, a shortened
  // libraryID, displayName missing.
  const char* schlecht[] = {
      R"({"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M","instanceID":"11111111-2222-4333-8444-555555555555","isComplete":true})",
      R"({"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M","instanceID":"11111111-2222-4333-8444-555555555555","isComplete":"true","version":"1"})",
      R"({"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","displayName":"M","instanceID":"nein","isComplete":true,"version":"1"})",
      R"({"libraryID":"6B0E6C52","displayName":"M","instanceID":"11111111-2222-4333-8444-555555555555","isComplete":true,"version":"1"})",
      R"({"libraryID":"6B0E6C52-3C1D-4F0A-9E55-7A1D8E0C2B11","instanceID":"11111111-2222-4333-8444-555555555555","isComplete":false,"version":"1"})",
  };
  for (const char* s : schlecht) EXPECT_THROW(ausJsonText<ServiceAnnouncement>(s), DecodingError) << s;
}

TEST(ServiceAnnouncement, TxtFormen) {
  // These short names are what one device publishes and another looks up, so changing a value
  // breaks discovery between builds that disagree. The literals are repeated here to make such a
  // change show up.
  EXPECT_EQ(ServiceAnnouncement::bonjourType, "_mavopro._tcp");
  EXPECT_EQ(ServiceAnnouncement::TXTKey::libraryID, "lid");
  EXPECT_EQ(ServiceAnnouncement::TXTKey::displayName, "name");
  EXPECT_EQ(ServiceAnnouncement::TXTKey::instanceID, "iid");
  EXPECT_EQ(ServiceAnnouncement::TXTKey::isComplete, "full");
  EXPECT_EQ(ServiceAnnouncement::TXTKey::version, "ver");
  EXPECT_EQ(ServiceAnnouncement::TXTKey::addresses, "addr");

  // Exactly "0" means incomplete. Everything else tried here counts as complete, including
  // "false", "00" and the empty text.
  for (const char* w : {"1", "yes", "true", "false", "", "00"})
    EXPECT_TRUE(ServiceAnnouncement::istVollstaendig(w)) << w;
  EXPECT_FALSE(ServiceAnnouncement::istVollstaendig("0"));

  // Split at commas, trimmed, empty pieces dropped: the two trailing commas add nothing. Each
  // address takes port 7847 and the origin discovered, as the comparison with the helper's
  // defaults shows.
  auto a = ServiceAnnouncement::adressen("192.168.1.20, fe80::1,,");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0], adresse("192.168.1.20"));
  EXPECT_EQ(a[1], adresse("fe80::1"));
  EXPECT_TRUE(ServiceAnnouncement::adressen("").empty());
  EXPECT_TRUE(ServiceAnnouncement::adressen(" , \t,").empty());
  // Tabs are trimmed like spaces, and repeated hosts are kept; this step removes no duplicates.
  EXPECT_EQ(ids(ServiceAnnouncement::adressen("\ta ,a")), (std::vector<std::string>{"a:7847", "a:7847"}));
}
