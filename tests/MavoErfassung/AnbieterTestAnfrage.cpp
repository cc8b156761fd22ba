// The providers' request routine against a local server: retry schedule on the test clock, throttling with
// Retry-After, 404 as nothing, statuses thrown at once, undecodable bodies, cancellation and time-outs.
#include <gtest/gtest.h>

#include <future>

#include "support/AnbieterTestServer.hpp"
#include "MavoErfassung/ProviderRequest.hpp"

namespace mavo::erfassung {
namespace {

using namespace std::chrono_literals;
using test::Testserver;
using test::Testuhr;
using Sekunden = std::chrono::duration<double>;

// The target type for the typed form of the request: `wert` is mandatory and must be an integer,
// while further fields are ignored.
struct Zahl {
  std::int64_t wert = 0;
  static Zahl ausJson(const model::Json& j) {
    return {model::pflicht<std::int64_t>(model::objekt(j), "wert")};
  }
};

// Turns durations into plain numbers, so that expected schedules can be written as lists: 500 ms
// becomes 0.5.
std::vector<double> inSekunden(const std::vector<std::chrono::nanoseconds>& d) {
  std::vector<double> r;
  for (auto x : d) r.push_back(Sekunden(x).count());
  return r;
}

// Catches only MetadataError; a transport error passes through and fails the test. When nothing is
// thrown, the failure is recorded and a placeholder returned, because the fatal FAIL() cannot be
// used in a function that returns a value.
MetadataError metadataFehler(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const MetadataError& e) {
    return e;
  }
  ADD_FAILURE() << "kein MetadataError";
  return MetadataError::keinBild();
}

class Anfrageroutine : public ::testing::Test {
 protected:
  // Declared before the server, which holds a pointer to it: members are destroyed in reverse
  // order, so the clock outlives the server.
  Testuhr uhr;
  Testserver server{&uhr};
  plattform::HttpClient client;

  std::optional<std::string> hole(const std::string& pfad, std::stop_token halt = {}) {
    // The 5 is the time limit in seconds for an attempt. Passing the test clock's wait function
    // means that pauses between attempts are recorded instead of slept through.
    return ProviderRequest::hole(server.url(pfad), client, 5, {}, halt, uhr.warten());
  }
};

TEST_F(Anfrageroutine, DreimalDienstNichtVerfuegbar) {
  // A single status answers every attempt, so all three get 503.
  server.folge("/x", {503});
  auto e = metadataFehler([&] { hole("/x"); });
  EXPECT_EQ(e.fall(), MetadataError::Fall::dienstAntwortetNicht);
  EXPECT_EQ(e.status(), 503);
  EXPECT_STREQ(e.what(), "Der Anbieter antwortete mit 503.");
  EXPECT_TRUE(e.istVoruebergehend());
  std::vector<std::chrono::nanoseconds> zeiten;
  for (const auto& a : server.anfragen()) zeiten.push_back(a.zeit);
  // The times follow from the waits: the first request at 0, the second after 1 s, the third after
  // 3 s more, at 4. There is no wait after the last attempt.
  EXPECT_EQ(inSekunden(zeiten), (std::vector<double>{0, 1, 4}));
  EXPECT_EQ(inSekunden(uhr.waits()), (std::vector<double>{1, 3}));
}

TEST_F(Anfrageroutine, NachEinem503KommtDerKoerper) {
  // The statuses are served in order, so the second attempt succeeds after the first pause of 1 s.
  server.folge("/x", {503, 200}, R"({"wert":7})");
  EXPECT_EQ(hole("/x"), R"({"wert":7})");
  EXPECT_EQ(inSekunden(uhr.waits()), (std::vector<double>{1}));
}

TEST_F(Anfrageroutine, RetryAfterWirdGelesenUndBegrenzt) {
  struct Fall {
    std::string feld;
    std::vector<double> waits;
  };
  // Each case lists the throttling wait and then the usual 1 s before the second attempt. Values
  // above 10 are cut to 10, also "inf" and the overflowing "1e400". Dates, words and "nan" fall
  // back to 2. Zero and negative values add no throttling wait, leaving only the 1. Hexadecimal is
  // read too: 0x1.8p1 is 1.5 times 2, so 3.
  const std::vector<Fall> faelle{
      {"30", {10, 1}},     {"0.5", {0.5, 1}},  {"Wed, 21 Oct 2015 07:28:00 GMT", {2, 1}},
      {"bald", {2, 1}},    {"0", {1}},         {"-3", {1}},
      {"0x1.8p1", {3, 1}}, {"inf", {10, 1}},   {"-inf", {1}},
      {"nan", {2, 1}},     {"1e400", {10, 1}}, {"-1e400", {1}},
  };
  for (const auto& f : faelle) {
    // A clock and server per case, so that waits and request counts start from nothing each time.
    Testuhr u;
    Testserver s{&u};
    s.folge("/x", {429, 200}, R"({"wert":1})", f.feld);
    EXPECT_EQ(ProviderRequest::hole(s.url("/x"), client, 5, {}, {}, u.warten()), R"({"wert":1})") << f.feld;
    EXPECT_EQ(inSekunden(u.waits()), f.waits) << f.feld;
    EXPECT_EQ(s.anzahl(), 2u);
  }
}

TEST_F(Anfrageroutine, DreimalGedrosselt) {
  server.folge("/x", {429});
  auto e = metadataFehler([&] { hole("/x"); });
  EXPECT_STREQ(e.what(), "Der Anbieter drosselt gerade (429).");
  EXPECT_TRUE(e.istVoruebergehend());
  EXPECT_EQ(server.anzahl(), 3u);
  // Without a Retry-After each 429 costs 2 s, also the third, after which the error is thrown. The
  // usual pauses of 1 and 3 lie between the attempts: 2, 1, 2, 3, 2.
  EXPECT_EQ(inSekunden(uhr.waits()), (std::vector<double>{2, 1, 2, 3, 2}));
}

TEST_F(Anfrageroutine, NichtGefundenIstNichtsNachEinerAnfrage) {
  server.folge("/x", {404});
  EXPECT_EQ(hole("/x"), std::nullopt);
  EXPECT_EQ((ProviderRequest::hole<Zahl>(server.url("/x"), client, 5, {}, {}, uhr.warten())).has_value(),
            false);
  // One request from each of the two calls above: a 404 is a final answer and is not retried.
  EXPECT_EQ(server.anzahl(), 2u);
  EXPECT_TRUE(uhr.waits().empty());
}

TEST_F(Anfrageroutine, AndereStatusWerdenSofortGeworfen) {
  // 201 and 204 are in the list because only 200 counts as success, not the whole 2xx range.
  for (int status : {401, 403, 204, 304, 400, 201}) {
    Testuhr u;
    Testserver s{&u};
    s.folge("/x", {status});
    auto e = metadataFehler([&] { ProviderRequest::hole(s.url("/x"), client, 5, {}, {}, u.warten()); });
    EXPECT_EQ(e.status(), status);
    EXPECT_EQ(std::string(e.what()), "Der Anbieter antwortete mit " + std::to_string(status) + ".");
    EXPECT_EQ(e.errorDescription(), std::string(e.what()));
    EXPECT_FALSE(e.istVoruebergehend());
    EXPECT_EQ(s.anzahl(), 1u) << status;
    EXPECT_TRUE(u.waits().empty());
  }
}

TEST_F(Anfrageroutine, KoerperDerFalschenGestaltIstMinusZwei) {
  // In turn: no JSON at all, a string where a number belongs, an array instead of an object, the
  // mandatory field missing, and an object cut off before its closing brace.
  for (std::string koerper :
       {"kein json", R"({"wert":"sieben"})", R"([1,2])", R"({"anders":1})", "{\"wert\":1"}) {
    Testserver s;
    s.folge("/x", {200}, koerper);
    auto e =
        metadataFehler([&] { ProviderRequest::hole<Zahl>(s.url("/x"), client, 5, {}, {}, uhr.warten()); });
    EXPECT_EQ(e.status(), -2) << koerper;
    EXPECT_STREQ(e.what(), "Der Anbieter antwortete mit -2.");
    EXPECT_FALSE(e.istVoruebergehend());
    // The data form hands the body over unchanged.
    EXPECT_EQ(ProviderRequest::hole(s.url("/x"), client, 5, {}, {}, uhr.warten()), koerper);
  }
  server.folge("/gut", {200}, R"({"wert":42,"mehr":true})");
  EXPECT_EQ(ProviderRequest::hole<Zahl>(server.url("/gut"), client, 5, {}, {}, uhr.warten())->wert, 42);
}

TEST_F(Anfrageroutine, KeineHttpAdresseIstMinusEins) {
  // An address that is not http fails with the code -1 instead of an HTTP status, and the empty
  // list of waits shows that it is not tried again.
  auto e =
      metadataFehler([&] { ProviderRequest::hole("file:///etc/hostname", client, 5, {}, {}, uhr.warten()); });
  EXPECT_EQ(e.status(), -1);
  EXPECT_STREQ(e.what(), "Der Anbieter antwortete mit -1.");
  EXPECT_TRUE(uhr.waits().empty());
}

TEST_F(Anfrageroutine, KopfzeilenKommenAn) {
  server.folge("/x", {200}, "{}");
  ProviderRequest::hole(server.url("/x"), client, 5, {{"User-Agent", "MavoPro/0.2"}, {"X-Probe", "eins"}}, {},
                        uhr.warten());
  auto a = server.anfragen().at(0);
  EXPECT_EQ(a.kopfzeile("User-Agent"), "MavoPro/0.2");
  EXPECT_EQ(a.kopfzeile("X-Probe"), "eins");
}

TEST_F(Anfrageroutine, AbbruchWaehrendDesWartensEndetSofort) {
  server.folge("/x", {503});
  std::stop_source quelle;
  // The stop is requested from inside the first wait, which places the cancellation exactly
  // between two attempts without depending on thread timing.
  uhr.beimWarten = [&](std::stop_token) { quelle.request_stop(); };
  try {
    hole("/x", quelle.get_token());
    FAIL() << "kein Fehler";
  } catch (const plattform::HttpFehler& f) {
    // Cancellation surfaces as the transport's own error, not as a MetadataError, so callers can
    // tell it from a provider's failure.
    EXPECT_EQ(f.art(), plattform::HttpFehlerArt::abgebrochen);
  }
  EXPECT_EQ(server.anzahl(), 1u);
  // The interrupted wait is still recorded, but no second request follows it.
  EXPECT_EQ(uhr.waits().size(), 1u);
}

TEST_F(Anfrageroutine, AbgebrochenVorDemSendenSchicktNichts) {
  server.folge("/x", {200});
  std::stop_source quelle;
  // Stopped before the call, so the token has to be checked ahead of the first request; the server
  // must see none.
  quelle.request_stop();
  EXPECT_THROW(hole("/x", quelle.get_token()), plattform::HttpFehler);
  EXPECT_EQ(server.anzahl(), 0u);
  EXPECT_TRUE(uhr.waits().empty());
}

TEST_F(Anfrageroutine, DreiZeitueberschreitungenGebenDenTransportfehler) {
  server.server.Get("/langsam", [&](const httplib::Request&, httplib::Response& res) {
    // Far longer than the 0.2 s limit below, so each attempt runs into its time-out.
    server.schlafe(1500ms);
    res.set_content("{}", "application/json");
  });
  try {
    ProviderRequest::hole(server.url("/langsam"), client, 0.2, {}, {}, uhr.warten());
    FAIL() << "kein Fehler";
  } catch (const plattform::HttpFehler& f) {
    EXPECT_EQ(f.art(), plattform::HttpFehlerArt::zeitueberschreitung);
  }
  EXPECT_EQ(server.anzahl(), 3u);
  // Time-outs follow the same schedule as a 503, but after the third attempt the transport error
  // itself comes out instead of a MetadataError.
  EXPECT_EQ(inSekunden(uhr.waits()), (std::vector<double>{1, 3}));
}

TEST_F(Anfrageroutine, KeineVerbindungWirdDreimalVersucht) {
  std::string adresse;
  {
    // The server lives just long enough to supply an address; once the block ends, nothing listens
    // there and connecting fails.
    Testserver weg;
    adresse = weg.url("/x");
  }
  EXPECT_THROW(ProviderRequest::hole(adresse, client, 5, {}, {}, uhr.warten()), plattform::HttpFehler);
  EXPECT_EQ(inSekunden(uhr.waits()), (std::vector<double>{1, 3}));
}

TEST(Anbieterwarten, AbbruchBeendetEchteWartezeit) {
  std::stop_source quelle;
  // Uses the real wait, not the test clock. The stop may arrive before or during the sleep, and
  // both must end it. get() would also rethrow an exception, so this shows that a cancelled wait
  // returns normally.
  auto fertig = std::async(std::launch::async, [&] { schlafe(std::chrono::hours(1), quelle.get_token()); });
  quelle.request_stop();
  fertig.get();  // returns at once instead of after an hour
  // A negative duration returns without waiting, and an empty token, which can never be stopped,
  // is accepted.
  schlafe(-5s, {});
  schlafe(1ms, {});
}

TEST(MetadataFehler, TexteUndVoruebergehend) {
  auto bild = MetadataError::imageUnavailable("https://bilder.test/a b.jpg");
  EXPECT_STREQ(bild.what(), "Bild nicht abrufbar: https://bilder.test/a b.jpg");
  EXPECT_EQ(bild.url(), "https://bilder.test/a b.jpg");
  EXPECT_FALSE(bild.istVoruebergehend());
  EXPECT_STREQ(MetadataError::keinBild().what(), "Die Antwort war kein Bild.");
  EXPECT_FALSE(MetadataError::keinBild().istVoruebergehend());
  // The values sit on the boundaries: 429 and everything tested from 500 up is temporary, with 600
  // showing that there is no cut at 599. 499, 404 and the negative codes for a bad address or body
  // are permanent.
  for (auto [status, voruebergehend] : std::vector<std::pair<int, bool>>{{429, true},
                                                                         {500, true},
                                                                         {599, true},
                                                                         {600, true},
                                                                         {499, false},
                                                                         {404, false},
                                                                         {-1, false},
                                                                         {-2, false}})
    EXPECT_EQ(MetadataError::dienstAntwortetNicht(status).istVoruebergehend(), voruebergehend) << status;
}

}  // namespace
}  // namespace mavo::erfassung
