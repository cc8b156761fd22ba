// The library connection against stand-in library services on loopback addresses: probing, the choice of
// the winner, the retry rules, the request form and the limit of requests at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MavoTransport/LibraryConnection.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Warten.hpp"

namespace mavo::transport {
namespace {

using namespace std::chrono_literals;
using test::Bibliotheksdienst;
using test::Dienstvorgaben;
using test::Skriptregel;

// Each test picks its own 127.0.0.x host, so several services can stand side by side. Without an
// id the tests count on the service announcing standardID(), the one bibliothek() looks for.
Dienstvorgaben vorgaben(std::string host, std::vector<Skriptregel> regeln = {},
                        std::optional<model::LibraryID> id = std::nullopt) {
  Dienstvorgaben v;
  v.host = std::move(host);
  v.anzahl = 3;
  v.regeln = std::move(regeln);
  v.libraryID = id;
  return v;
}

// Matches on method and path only; each test then sets the one behaviour it needs, such as a
// delay, a status or a closed connection.
Skriptregel regel(std::string methode, std::string pfad) {
  Skriptregel r;
  r.methode = std::move(methode);
  r.pfad = std::move(pfad);
  return r;
}

model::KnownLibrary bibliothek(std::vector<model::ServerAddress> adressen) {
  return model::KnownLibrary{Bibliotheksdienst::standardID(), "Mediathek", std::move(adressen), std::nullopt};
}

// Returns the TransportError that the call throws, or nothing if it throws none, so a comparison
// with an expected error also fails when the call succeeds. Other exceptions, such as HttpFehler,
// pass through to the test.
std::optional<TransportError> transportFehler(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const TransportError& f) {
    return f;
  }
  return std::nullopt;
}

// Method and full target of every logged request in log order, so that one comparison checks the
// number, the order and the kind of requests.
std::vector<std::string> ziele(const Bibliotheksdienst& d) {
  std::vector<std::string> aus;
  for (const auto& e : d.anfragen())
    aus.push_back(e["methode"].get<std::string>() + " " + e["ziel"].get<std::string>());
  return aus;
}

TEST(Verbindung, SchnellsteAntwortGewinntUndNurSieWirdVermerkt) {
  auto langsam = regel("GET", "/api/hello");
  // Far apart, so that a loaded machine cannot turn the order round.
  langsam.verzoegerung = 1500ms;
  auto schnell = regel("GET", "/api/hello");
  schnell.verzoegerung = 10ms;
  Bibliotheksdienst a(vorgaben("127.0.0.2", {langsam}));
  Bibliotheksdienst b(vorgaben("127.0.0.3", {schnell}));
  // The third argument is the fingerprint of the present network; the winner is expected to carry
  // it afterwards.
  LibraryConnection v(bibliothek({a.adresse(), b.adresse()}), {}, NetworkFingerprint{"10.0.1"});

  auto sieger = v.resolve();
  // The quick service stands second in the list, so the order of the addresses alone could not
  // make it win.
  EXPECT_EQ(sieger.host, "127.0.0.3");
  EXPECT_TRUE(sieger.lastSucceededAt.has_value());
  EXPECT_EQ(sieger.networkFingerprint, "10.0.1");
  EXPECT_EQ(v.activeAddress(), sieger);
  auto lib = v.snapshot();
  ASSERT_EQ(lib.addresses.size(), 2u);
  // The slow service would have answered correctly too, but only the winner gets a time and a
  // fingerprint.
  EXPECT_FALSE(lib.addresses[0].lastSucceededAt.has_value());
  EXPECT_FALSE(lib.addresses[0].networkFingerprint.has_value());
  EXPECT_EQ(lib.addresses[1].lastSucceededAt, sieger.lastSucceededAt);
  EXPECT_EQ(lib.addresses[1].networkFingerprint, "10.0.1");
  EXPECT_TRUE(lib.lastSeenAt.has_value());
}

TEST(Verbindung, AndereBibliothekZaehltAlsKeineAntwort) {
  auto fremd = *model::LibraryID::ausText("00000000-1111-2222-3333-444444444444");
  // A well-formed id that differs from the standard one: the service answers the probe properly
  // and is still the wrong library.
  Bibliotheksdienst andere(vorgaben("127.0.0.4", {}, fremd));
  Bibliotheksdienst richtige(vorgaben("127.0.0.5"));

  LibraryConnection beide(bibliothek({andere.adresse(), richtige.adresse()}), {}, std::nullopt);
  EXPECT_EQ(beide.resolve().host, "127.0.0.5");

  // With no other address left, the foreign library looks to the caller like an unreachable one,
  // not like a wrongLibrary error.
  LibraryConnection nurAndere(bibliothek({andere.adresse()}), {}, std::nullopt);
  auto f = transportFehler([&] { nurAndere.resolve(); });
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, TransportError::noReachableAddress());
  // A failed search leaves neither an active address nor a time at which the library was last
  // seen.
  EXPECT_FALSE(nurAndere.activeAddress().has_value());
  EXPECT_FALSE(nurAndere.snapshot().lastSeenAt.has_value());
}

TEST(Verbindung, UngueltigeAnkuendigungenZaehlenNicht) {
  // A success status without any body is no announcement.
  auto leer = regel("GET", "/api/hello");
  leer.status = 204;
  auto ohneInstanz = regel("GET", "/api/hello");
  ohneInstanz.status = 200;
  // The body names the right library, so the id cannot be the reason for refusing this answer.
  ohneInstanz.koerper = R"({"libraryID":")" + Bibliotheksdienst::standardID().description() +
                        R"(","displayName":"x","isComplete":true,"version":"1"})";
  Bibliotheksdienst a(vorgaben("127.0.0.6", {leer}));
  Bibliotheksdienst b(vorgaben("127.0.0.7", {ohneInstanz}));
  // A host that cannot form a URL counts as not answering.
  model::ServerAddress kaputt{"bad host/x", 80, model::ServerAddress::Origin::manual, std::nullopt,
                              std::nullopt};
  LibraryConnection v(bibliothek({a.adresse(), b.adresse(), kaputt}), {}, std::nullopt);
  // With all three addresses refused for different reasons, the search ends in the ordinary error
  // and not in one about parsing or the URL.
  EXPECT_EQ(transportFehler([&] { v.resolve(); }), TransportError::noReachableAddress());
}

TEST(Verbindung, OhneAdressenWirdNichtsGesendet) {
  LibraryConnection v(bibliothek({}), {}, std::nullopt);
  EXPECT_EQ(transportFehler([&] { v.resolve(); }), TransportError::noReachableAddress());
  // Without an active address perform() has to search first, so it passes on the error of the
  // search.
  EXPECT_EQ(transportFehler([&] { v.perform("api/library"); }), TransportError::noReachableAddress());
}

// Services at 127.0.0.<ab>, <ab + 1>, ... that never answer the probe; their addresses go to `adressen`.
std::vector<std::unique_ptr<Bibliotheksdienst>> stummeDienste(int anzahl, int ab,
                                                              std::vector<model::ServerAddress>& adressen) {
  auto stumm = regel("GET", "/api/hello");
  stumm.haengen = true;
  std::vector<std::unique_ptr<Bibliotheksdienst>> dienste;
  for (int i = 0; i < anzahl; ++i) {
    dienste.push_back(
        std::make_unique<Bibliotheksdienst>(vorgaben("127.0.0." + std::to_string(ab + i), {stumm})));
    adressen.push_back(dienste.back()->adresse());
  }
  return dienste;
}

TEST(Verbindung, AchtStummeAdressenGebenNachDerProbezeitAuf) {
  std::vector<model::ServerAddress> adressen;
  const auto dienste = stummeDienste(8, 20, adressen);
  LibraryConnection v(bibliothek(adressen), {}, std::nullopt);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(transportFehler([&] { v.resolve(); }), TransportError::noReachableAddress());
  auto dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // All probes run at once, so one probe time-out bounds the whole search: one after another, or in
  // smaller groups, they would take a whole probe time more. The upper bound leaves that much room for a
  // loaded machine and the sanitizers.
  const double probezeit = TransportConfiguration{}.probeTimeout;
  // The lower bound shows that the search waits for silent peers through the whole probe time; 0.2
  // seconds are allowed for inexact timers.
  EXPECT_GE(dauer, probezeit - 0.2);
  EXPECT_LT(dauer, 2 * probezeit);
  // Exactly one probe each: a silent address is not asked a second time within a search.
  for (const auto& d : dienste) EXPECT_EQ(d->anfragen("/api/hello").size(), 1u);
}

TEST(Verbindung, AbbruchWaehrendDerSucheGibtKeineErreichbareAdresse) {
  auto stumm = regel("GET", "/api/hello");
  stumm.haengen = true;
  Bibliotheksdienst d(vorgaben("127.0.0.8", {stumm}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  std::stop_source halt;
  // Waits until the probe is in the service's log, so the stop falls into the running search and
  // not before it. The thread is declared after the service and the stop source and is joined
  // before they go.
  std::jthread abbrecher([&] {
    while (d.anfragen().empty()) std::this_thread::sleep_for(1ms);
    halt.request_stop();
  });
  // A stopped search is reported as finding no address; a stopped request, by contrast, gives
  // cancelled().
  EXPECT_EQ(transportFehler([&] { v.resolve(halt.get_token()); }), TransportError::noReachableAddress());
}

TEST(Verbindung, GeschlosseneVerbindungBeiGetZweimalMitNeuerSucheDazwischen) {
  auto zu = regel("GET", "/api/ding");
  zu.schliessen = true;
  // The rule closes the connection once and is then used up, so the second attempt meets the rule
  // added below.
  zu.mal = 1;
  Bibliotheksdienst d(vorgaben("127.0.0.1", {zu}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  auto s = test::Skriptregel{};
  s.methode = "GET";
  s.pfad = "/api/ding";
  s.status = 200;
  s.koerper = "gut";
  d.skripte(s);
  // No repeat flag is given: a GET is sent again by default after a closed connection.
  EXPECT_EQ(v.perform("api/ding"), "gut");
  // The first probe comes from the missing active address. The second shows that the repeat does
  // not simply reuse the old address but searches again.
  EXPECT_EQ(ziele(d),
            (std::vector<std::string>{"GET /api/hello", "GET /api/ding", "GET /api/hello", "GET /api/ding"}));
}

TEST(Verbindung, PostOhneErlaubnisWirdNichtWiederholt) {
  auto zu = regel("POST", "/api/ding");
  zu.schliessen = true;
  Bibliotheksdienst d(vorgaben("127.0.0.1", {zu}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  // A missing flag and an explicit false have to act alike for a POST, which may already have
  // taken effect when the connection closes.
  for (std::optional<bool> flag : {std::optional<bool>{}, std::optional<bool>{false}}) {
    d.leereProtokoll();
    EXPECT_THROW(v.perform("api/ding", {}, "POST", std::nullopt, flag), plattform::HttpFehler);
    // Counts only the requests to this path, because the first round also logs the probe of the
    // first search.
    EXPECT_EQ(d.anfragen("/api/ding").size(), 1u);
  }
  // With permission it is sent again, at a freshly resolved address.
  d.leereProtokoll();
  // The rule has no limit, so the second attempt is closed as well and the error reaches the
  // caller: there is one repeat, not a loop.
  EXPECT_THROW(v.perform("api/ding", {}, "POST", std::nullopt, true), plattform::HttpFehler);
  // The log opens with the POST and not with a probe, so the address was still active after the
  // failures above.
  EXPECT_EQ(ziele(d), (std::vector<std::string>{"POST /api/ding", "GET /api/hello", "POST /api/ding"}));
}

TEST(Verbindung, StatusAusserhalbVon2xxWirdNieWiederholt) {
  Bibliotheksdienst d(vorgaben("127.0.0.1"));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  // Searching beforehand and clearing the log in each round leaves only the requests of perform()
  // to compare.
  v.resolve();
  // Even an explicit permission to repeat changes nothing here, as the server has answered and
  // only a broken connection is a reason to try again.
  for (std::optional<bool> flag : {std::optional<bool>{}, std::optional<bool>{true}}) {
    d.leereProtokoll();
    EXPECT_EQ(transportFehler([&] { v.perform("api/gibtsnicht", {}, "GET", std::nullopt, flag); }),
              TransportError::badResponse(404));
    EXPECT_EQ(ziele(d), std::vector<std::string>{"GET /api/gibtsnicht"});
  }
  // The active address stays after a status.
  EXPECT_TRUE(v.activeAddress().has_value());
}

TEST(Verbindung, ZweiteSucheOhneAntwortLaesstKeineAktiveAdresse) {
  auto zu = regel("GET", "/api/ding");
  zu.schliessen = true;
  auto danachStumm = regel("GET", "/api/hello");
  danachStumm.status = 500;
  Bibliotheksdienst d(vorgaben("127.0.0.1", {zu}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  v.resolve();
  // Set only after the first search has succeeded, so that just the search between the two
  // attempts fails.
  d.skripte(danachStumm);
  // The caller sees the error of the second search, not the closed connection that led to it.
  EXPECT_EQ(transportFehler([&] { v.perform("api/ding"); }), TransportError::noReachableAddress());
  // The address that worked before is dropped as well, so the next request has to search afresh.
  EXPECT_FALSE(v.activeAddress().has_value());
}

TEST(Verbindung, FormDerAnfrage) {
  auto leer = regel("POST", "/api/leer");
  leer.status = 200;
  Bibliotheksdienst d(vorgaben("127.0.0.1", {leer}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  v.resolve();
  d.leereProtokoll();
  // Leading and trailing "/" give one leading "/" and none at the end; query items sorted by name.
  v.perform("/api/items/", {{"offset", "0"}, {"limit", "2"}});
  v.perform("api/items", {}, "GET");
  v.perform("api/watched", {{"value", "1"}}, "POST", std::string(R"(["a"])"));
  v.perform("api/leer", {}, "POST", std::string());
  auto log = d.anfragen();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0]["ziel"], "/api/items?limit=2&offset=0");
  EXPECT_EQ(log[1]["ziel"], "/api/items");
  // Without a body no content type is sent.
  EXPECT_FALSE(log[1]["kopfzeilen"].contains("Content-Type"));
  // The type is the same for each body: the JSON text here is sent as plain text too.
  EXPECT_EQ(log[2]["kopfzeilen"]["Content-Type"], "text/plain; charset=utf-8");
  EXPECT_EQ(log[2]["koerper"], R"(["a"])");
  // An empty string is still a body, unlike std::nullopt, and so brings the content type with it.
  EXPECT_EQ(log[3]["kopfzeilen"]["Content-Type"], "text/plain; charset=utf-8");
  EXPECT_EQ(log[3]["koerper"], "");
}

TEST(Verbindung, WerteAlsEinPfadsegmentUndAlsQueryKodiert) {
  Bibliotheksdienst d(vorgaben("127.0.0.1"));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  v.resolve();
  d.leereProtokoll();
  EXPECT_THROW(v.perform("api/item/" + pfadsegment("..")), TransportError);
  EXPECT_THROW(v.perform("api/item/" + pfadsegment("a/b?c#d%e")), TransportError);
  v.perform("api/genre", {{"name", "Krimi & Co=1+2/?#%"}});
  auto log = d.anfragen();
  ASSERT_EQ(log.size(), 3u);
  // Sent as plain dots, ".." could be resolved as a step upwards and change the path. The result
  // is not encoded a second time to "%252E", so perform() takes the path as given and the caller
  // has to encode its segments.
  EXPECT_EQ(log[0]["ziel"], "/api/item/%2E%2E");
  EXPECT_EQ(log[1]["ziel"], "/api/item/a%2Fb%3Fc%23d%25e");
  // Query values, in contrast, are encoded by perform() itself. The plus sign becomes %2B because
  // many servers read a bare one as a space, and "&" and "=" would otherwise split the value.
  EXPECT_EQ(log[2]["ziel"], "/api/genre?name=Krimi%20%26%20Co%3D1%2B2%2F%3F%23%25");
}

TEST(Verbindung, LeereAntwortMit204) {
  Bibliotheksdienst d(vorgaben("127.0.0.1"));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  // An answer without content is a success and gives an empty string, not an error.
  EXPECT_EQ(v.perform("api/progress/x", {}, "DELETE"), "");
}

TEST(Verbindung, AbgebrochenerErsterVersuchWirdNichtWiederholt) {
  auto stumm = regel("GET", "/api/haengt");
  stumm.haengen = true;
  Bibliotheksdienst d(vorgaben("127.0.0.1", {stumm}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  v.resolve();
  std::stop_source halt;
  // Stops only when the request has arrived, so it is a running attempt that is broken off.
  std::jthread abbrecher([&] {
    while (d.anfragen("/api/haengt").empty()) std::this_thread::sleep_for(1ms);
    halt.request_stop();
  });
  // The repeat flag is true, so nothing but the stop itself can hold back a second attempt.
  EXPECT_EQ(
      transportFehler([&] { v.perform("api/haengt", {}, "GET", std::nullopt, true, halt.get_token()); }),
      TransportError::cancelled());
  EXPECT_EQ(d.anfragen("/api/haengt").size(), 1u);
}

TEST(Verbindung, HoechstensVierAnfragenZugleich) {
  auto stumm = regel("GET", "/api/haengt");
  stumm.haengen = true;
  Bibliotheksdienst d(vorgaben("127.0.0.1", {stumm}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  v.resolve();
  std::stop_source halt;
  std::atomic<int> abgebrochen{0};
  {
    // The block joins all seven threads at its closing brace, so the counter is final when it is
    // read below. The counter and the stop source stand outside because the threads use them by
    // reference.
    std::vector<std::jthread> anfragen;
    // Seven requests for four slots: four hang at the service and three wait inside the
    // connection.
    for (int i = 0; i < 7; ++i)
      anfragen.emplace_back([&] {
        try {
          v.perform("api/haengt", {}, "GET", std::nullopt, std::nullopt, halt.get_token());
        } catch (const TransportError& f) {
          // Counts only cancelled requests, so another kind of TransportError would leave the sum
          // below seven.
          if (f.fall() == TransportError::Fall::cancelled) ++abgebrochen;
        }
      });
    EXPECT_TRUE(test::bisGilt([&] { return d.anfragen("/api/haengt").size() >= 4; }));
    // However long they wait, no fifth goes out.
    std::this_thread::sleep_for(300ms);
    // The count is taken before the stop, while all four slots are still held.
    EXPECT_EQ(d.anfragen("/api/haengt").size(), 4u);
    halt.request_stop();
  }
  // Waiting for a free slot ends like a cancelled load.
  EXPECT_EQ(abgebrochen.load(), 7);
  // The slots freed by the stop are not used by the three waiting requests; these end without
  // having been sent.
  EXPECT_EQ(d.anfragen("/api/haengt").size(), 4u);
}

// A peer that answers without HTTP gives badResponse(-1), and the request is not sent again.
TEST(Verbindung, AntwortOhneHttpIstBadResponseOhneWiederholung) {
  // Three peers that are no usable HTTP server: a greeting of another protocol, a status line
  // whose code is not a number, and a run of control bytes.
  for (const std::string& roh : std::vector<std::string>{"SSH-2.0-OpenSSH_9.2\r\n", "HTTP/1.1 abc\r\n\r\n",
                                                         std::string(100, '\x01')}) {
    auto fremd = regel("GET", "/api/ding");
    fremd.roh = roh;
    Bibliotheksdienst d(vorgaben("127.0.0.1", {fremd}));
    LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
    v.resolve();
    d.leereProtokoll();
    // Repeating is allowed and the method is GET, yet the strange answer counts as an answer and
    // ends the request at once.
    EXPECT_EQ(transportFehler([&] { v.perform("api/ding", {}, "GET", std::nullopt, true); }),
              TransportError::badResponse(-1));
    EXPECT_EQ(ziele(d), std::vector<std::string>{"GET /api/ding"});
  }
}

// An answer beyond the caller's cap ends the request once that much has come; it is not sent again.
TEST(Verbindung, ZuGrosseAntwortEndetOhneWiederholung) {
  auto gross = regel("GET", "/api/gross");
  gross.status = 200;
  // 3 MiB of body, between the two caps used below: 1 MiB is too small for it and 4 MiB is enough.
  gross.koerper = std::string(std::size_t{3} << 20, '0');
  Bibliotheksdienst d(vorgaben("127.0.0.1", {gross}));
  LibraryConnection v(bibliothek({d.adresse()}), {}, std::nullopt);
  v.resolve();
  d.leereProtokoll();
  // Written out with try and catch because the error is an HttpFehler, which transportFehler()
  // does not catch, and its kind has to be checked.
  try {
    v.perform("api/gross", {}, "GET", std::nullopt, true, {}, std::size_t{1} << 20);
    ADD_FAILURE() << "kein Fehler";
  } catch (const plattform::HttpFehler& f) {
    EXPECT_EQ(f.art(), plattform::HttpFehlerArt::zuGross);
  }
  EXPECT_EQ(ziele(d), std::vector<std::string>{"GET /api/gross"});
  // The same answer under the larger cap arrives whole, so it was the cap and not the answer that
  // ended the first request.
  EXPECT_EQ(v.perform("api/gross", {}, "GET", std::nullopt, std::nullopt, {}, std::size_t{4} << 20).size(),
            std::size_t{3} << 20);
}

// Thousands of stored addresses: a bounded number of probes at once, and the search ends within the probe
// time-out whatever is left unprobed.
TEST(Verbindung, FuenftausendAdressenEndenInDerProbezeit) {
  std::vector<model::ServerAddress> adressen;
  // These come first in the list and keep their connections open without answering, so they hold
  // on to the probe slots.
  const auto dienste = stummeDienste(20, 40, adressen);
  for (int i = 0; i < 5000; ++i)
    adressen.push_back({"127.0.1." + std::to_string(i % 250), 1 + i / 250,
                        model::ServerAddress::Origin::discovered, std::nullopt, std::nullopt});
  TransportConfiguration konfiguration;
  // Set here so that the time bound below follows from the same value that the connection uses.
  konfiguration.probeTimeout = 3.0;
  LibraryConnection v(bibliothek(adressen), konfiguration, std::nullopt);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(transportFehler([&] { v.resolve(); }), TransportError::noReachableAddress());
  auto dauer = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // One probe time, not one for each group of probes (the bound is a whole probe time wide).
  EXPECT_LT(dauer, 2 * konfiguration.probeTimeout);
  std::size_t geprobt = 0;
  for (const auto& d : dienste) geprobt += d->anfragen("/api/hello").size();
  // Silent services hold their slots for the whole probe time, so no later address is probed; on a slow
  // machine not every one of the first probes has reached its service before the time is up.
  EXPECT_GE(geprobt, 1u);
  EXPECT_LE(geprobt, LibraryConnection::hoechstensProben) << "the first ones hold every probe slot";

  // The library's own address first in the order (it worked last) is found among them.
  Bibliotheksdienst echt(vorgaben("127.0.0.1"));
  auto gut = echt.adresse();
  // The address is appended as the very last of 5021 and is the only one with a time of success.
  // It can be found in time only if the search puts addresses that worked before at the front.
  gut.lastSucceededAt = std::chrono::system_clock::now();
  adressen.push_back(gut);
  LibraryConnection w(bibliothek(adressen), konfiguration, std::nullopt);
  EXPECT_EQ(w.resolve().host, "127.0.0.1");
}

TEST(Pfadsegment, GueltigeKennungenBleibenGleich) {
  // A run of 64 letters, as long as a SHA-256 in hex, has to pass through unchanged.
  const std::string id(64, 'a');
  EXPECT_EQ(pfadsegment(id), id);
  EXPECT_EQ(pfadsegment("nordlicht2"), "nordlicht2");
  // One or two dots alone have a meaning of their own in a path and are encoded; three dots are an
  // ordinary name and stay.
  EXPECT_EQ(pfadsegment("."), "%2E");
  EXPECT_EQ(pfadsegment(".."), "%2E%2E");
  EXPECT_EQ(pfadsegment("..."), "...");
  EXPECT_EQ(pfadsegment("a/b?c"), "a%2Fb%3Fc");
  // A space becomes %20 and not "+", which in a path would stand for itself.
  EXPECT_EQ(pfadsegment("Anna Berg"), "Anna%20Berg");
}

TEST(TransportFehler, TexteUndGleichheit) {
  // what() returns a C string, so the texts are compared with STREQ; EXPECT_EQ would compare
  // pointers.
  EXPECT_STREQ(TransportError::badResponse(503).what(), "Unerwartete Antwort (503).");
  EXPECT_STREQ(TransportError::badResponse(-1).what(), "Unerwartete Antwort (-1).");
  EXPECT_STREQ(TransportError::noReachableAddress().what(), "Die Bibliothek ist gerade nicht erreichbar.");
  EXPECT_STREQ(TransportError::cancelled().what(), "Abgebrochen.");
  // The two ids differ only in their last digit. The expected one is passed first, while the
  // message names the found one first, so swapped arguments would show.
  auto erwartet = *model::LibraryID::ausText("00000000-0000-0000-0000-00000000000A");
  auto gefunden = *model::LibraryID::ausText("00000000-0000-0000-0000-00000000000B");
  EXPECT_STREQ(
      TransportError::wrongLibrary(erwartet, gefunden).what(),
      "Unter dieser Adresse antwortet eine andere Bibliothek (00000000-0000-0000-0000-00000000000B statt "
      "00000000-0000-0000-0000-00000000000A).");
  EXPECT_EQ(TransportError::badResponse(404), TransportError::badResponse(404));
  // Equality covers the status code as well as the kind of error, which the comparisons with
  // badResponse(404) and badResponse(-1) above rely on.
  EXPECT_FALSE(TransportError::badResponse(404) == TransportError::badResponse(500));
  EXPECT_FALSE(TransportError::cancelled() == TransportError::noReachableAddress());
}

}  // namespace
}  // namespace mavo::transport
