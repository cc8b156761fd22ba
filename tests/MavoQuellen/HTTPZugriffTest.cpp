// Tests of the network sources' HTTP access against a bare server on 127.0.0.1: Basic authorisation, the
// Range field, the status mapping, a 200 that ignores Range, redirects and the size query.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "MavoQuellen/HTTPZugriff.hpp"
#include "RohServer.hpp"
#include "URLFehlerVon.hpp"

namespace mavo::quellen {
namespace {

using test::fehlerVon;

using test::RohAnfrage;
using test::RohServer;
using test::RohVerbindung;

// Copies by range, so NUL bytes inside the body survive the comparison with a literal.
std::string text(const remux::Bytes& b) {
  return std::string(b.begin(), b.end());
}

std::string hundertfuenfzig() {
  std::string s;
  // The letters repeat every 26 bytes, so offset 100 holds 'W' (100 % 26 = 22). A slice taken from
  // the start instead of the asked offset would therefore differ.
  for (int i = 0; i < 150; ++i) s += static_cast<char>('A' + i % 26);
  return s;
}

TEST(HTTPZugriff, BasicNurMitBenutzer) {
  // Without a user name there is no header at all, even when a password is given.
  EXPECT_TRUE(HTTPZugriff::basic("", "geheim").kopfzeilen.empty());
  // The colon is encoded even with an empty password: "u:" becomes "dTo=".
  EXPECT_EQ(HTTPZugriff::basic("u", "").kopfzeilen.at("Authorization"), "Basic dTo=");
  EXPECT_EQ(HTTPZugriff::basic("Aladdin", "open sesame").kopfzeilen.at("Authorization"),
            "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // The umlauts enter the Base64 text as their UTF-8 bytes, ö as C3 B6, not as Latin-1.
  EXPECT_EQ(HTTPZugriff::basic("jörg", "pässwort").kopfzeilen.at("Authorization"),
            "Basic asO2cmc6cMOkc3N3b3J0");
  EXPECT_EQ(HTTPZugriff::basic("u", "p").kopfzeilen.size(), 1u);
}

TEST(HTTPZugriff, AnfrageTraegtMethodeFristUndKopfzeilen) {
  HTTPZugriff z;
  z.kopfzeilen = {{"Authorization", "MediaBrowser X"}, {"X-Eins", "1"}};
  // The address is already percent-encoded and must pass through as it is: "%20" becomes neither a
  // space nor "%2520".
  auto a = z.anfrage("http://127.0.0.1:1/a%20b", "PROPFIND");
  EXPECT_EQ(a.methode, "PROPFIND");
  EXPECT_EQ(a.url, "http://127.0.0.1:1/a%20b");
  EXPECT_EQ(a.leerlauffrist, std::chrono::seconds(60));
  EXPECT_EQ(a.verbindungsfrist, std::chrono::seconds(60));
  EXPECT_FALSE(a.koerper);
  ASSERT_EQ(a.kopfzeilen.size(), 2u);
  // Field names are matched without regard to case, so this replaces "Authorization". A
  // case-sensitive match would leave three fields.
  a.setzeKopfzeile("authorization", "anders");
  EXPECT_EQ(a.kopfzeilen.size(), 2u);
}

TEST(HTTPZugriff, RangeFeldUndTeilantwort) {
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "xyz"); });
  auto z = HTTPZugriff::basic("u", "p");
  // The range is half-open, while the HTTP field names its last byte inclusively: {0, 1} is sent
  // as "bytes=0-0".
  EXPECT_EQ(text(z.lies(server.url("/f.mkv"), {0, 1})), "xyz");
  EXPECT_EQ(text(z.lies(server.url("/f.mkv"), {100, 200})), "xyz");  // shorter than asked: as sent
  auto anfragen = server.anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[0].methode, "GET");
  EXPECT_EQ(anfragen[0].feld("Range"), "bytes=0-0");
  EXPECT_EQ(anfragen[1].feld("Range"), "bytes=100-199");
  EXPECT_EQ(anfragen[1].feld("Authorization"), "Basic dTpw");
}

TEST(HTTPZugriff, LaengereTeilantwortUnveraendert) {
  // Ten bytes answer a range of four. The body of a 206 is handed on uncut, so a caller cannot
  // rely on the length it asked for.
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "0123456789"); });
  EXPECT_EQ(text(HTTPZugriff{}.lies(server.url("/f"), {0, 4})), "0123456789");
}

TEST(HTTPZugriff, LeererBereichOhneAnfrage) {
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "x"); });
  // An empty range has no inclusive form (it would read "bytes=5-4"), so it is answered without a
  // request. The handler would send "x", which would show up in the result.
  EXPECT_TRUE(HTTPZugriff{}.lies(server.url("/f"), {5, 5}).empty());
  EXPECT_TRUE(server.anfragen().empty());
}

TEST(HTTPZugriff, GanzeDateiStattBereich) {
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(200, hundertfuenfzig()); });
  HTTPZugriff z;
  // A 200 carries the file from byte 0, so the client cuts out the range itself. Here 150 bytes
  // against {100, 200} leave the last 50.
  EXPECT_EQ(text(z.lies(server.url("/f"), {100, 200})), hundertfuenfzig().substr(100));
  EXPECT_EQ(text(z.lies(server.url("/f"), {10, 14})), hundertfuenfzig().substr(10, 4));
  // A start beyond the end of the file gives an empty result, not an error.
  EXPECT_TRUE(z.lies(server.url("/f"), {300, 400}).empty());
}

// The server sends 2 GiB, generated as it goes; the read must stop after the few bytes it wants.
TEST(HTTPZugriff, GanzeDateiWirdNachDemBereichAbgebrochen) {
  // The shift is done in 64 bits, because 2 << 30 does not fit a 32-bit int.
  constexpr std::uint64_t gesamt = std::uint64_t{2} << 30;
  // Atomic because the handler may still be counting when the test reads it. It is declared before
  // the server, whose handler holds a reference to it, and so is destroyed after it.
  std::atomic<std::uint64_t> gesendet{0};
  RohServer server([&](const RohAnfrage&, RohVerbindung& v) {
    if (!v.sende("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: " + std::to_string(gesamt) +
                 "\r\n\r\n"))
      return;
    std::string block(64 << 10, '\0');
    for (std::uint64_t pos = 0; pos < gesamt; pos += block.size()) {
      // The pattern has a period of 251, which does not divide the 64 KiB block, so a wrong offset
      // shows. Bytes 1000 to 1015 hold 247 to 250 and then 0 to 11.
      for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((pos + i) % 251);
      if (!v.sende(block)) return;
      gesendet += block.size();
    }
  });
  auto daten = HTTPZugriff{}.lies(server.url("/gross.mkv"), {1000, 1016});
  // Must stop the test on failure, since the loop below indexes 16 bytes.
  ASSERT_EQ(daten.size(), 16u);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(daten[i], (1000 + i) % 251);
  // What the kernel buffers on both sides may still be sent; nothing near the whole answer.
  EXPECT_LT(gesendet.load(), std::uint64_t{64} << 20);
}

TEST(HTTPZugriff, StatusZuordnung) {
  struct Fall {
    int status;
    URLFehlerArt art;
  };
  // Only 401 and 403 ask for credentials. A 204 is a success in HTTP but still an error here, and
  // a 416 is not turned into an empty result.
  for (auto [status, art] :
       {Fall{401, URLFehlerArt::userAuthenticationRequired},
        Fall{403, URLFehlerArt::userAuthenticationRequired}, Fall{404, URLFehlerArt::badServerResponse},
        Fall{416, URLFehlerArt::badServerResponse}, Fall{500, URLFehlerArt::badServerResponse},
        Fall{204, URLFehlerArt::badServerResponse}}) {
    RohServer server([status](const RohAnfrage&, RohVerbindung& v) { v.antworte(status, "nein"); });
    EXPECT_EQ(fehlerVon([&] { HTTPZugriff{}.lies(server.url("/f"), {0, 10}); }), art) << status;
  }
}

TEST(HTTPZugriff, FehlertextOhneGeheimnis) {
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(401, "geheim-im-koerper"); });
  try {
    // Puts a secret in each place an error text could draw on: user, password, query and, from the
    // handler above, the response body.
    HTTPZugriff::basic("benutzer", "streng-geheim").lies(server.url("/f?token=abc"), {0, 1});
    FAIL();
  } catch (const std::exception& e) {
    std::string was = e.what();
    for (auto teil : {"streng-geheim", "benutzer", "abc", "geheim-im-koerper", "127.0.0.1"})
      EXPECT_EQ(was.find(teil), std::string::npos) << was;
  }
}

// A redirect to another origin arrives without the credentials; one on the same origin keeps them.
TEST(HTTPZugriff, UmleitungInAndereHerkunftOhneAnmeldung) {
  // One target differs in host, the next only in port; both have to count as another origin. They
  // are declared before the server because its handler refers to them.
  RohServer fremd([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "fremd"); }, "127.0.0.2");
  RohServer andererPort([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "port"); });
  RohServer server([&](const RohAnfrage& a, RohVerbindung& v) {
    if (a.ziel == "/fremd") v.antworte(302, "", {"Location: " + fremd.url("/ziel")});
    if (a.ziel == "/port") v.antworte(302, "", {"Location: " + andererPort.url("/ziel")});
    if (a.ziel == "/hier") v.antworte(302, "", {"Location: /ziel"});
    if (a.ziel == "/ziel") v.antworte(206, "hier");
  });
  auto z = HTTPZugriff::basic("u", "p");
  // The body tells which server answered. It is five bytes for a range of four, since a 206 is not
  // cut.
  EXPECT_EQ(text(z.lies(server.url("/fremd"), {0, 4})), "fremd");
  EXPECT_EQ(text(z.lies(server.url("/port"), {0, 4})), "port");
  EXPECT_EQ(text(z.lies(server.url("/hier"), {0, 4})), "hier");

  ASSERT_EQ(fremd.anfragen().size(), 1u);
  EXPECT_FALSE(fremd.anfragen()[0].feld("Authorization"));
  // Only the credentials are dropped on the way; the range still reaches the new target.
  EXPECT_EQ(fremd.anfragen()[0].feld("Range"), "bytes=0-3");
  ASSERT_EQ(andererPort.anfragen().size(), 1u);
  EXPECT_FALSE(andererPort.anfragen()[0].feld("Authorization"));
  auto eigene = server.anfragen();
  // The three reads plus the followed "/ziel", which comes last because "/hier" was read last.
  ASSERT_EQ(eigene.size(), 4u);
  EXPECT_EQ(eigene[3].ziel, "/ziel");
  EXPECT_EQ(eigene[3].feld("Authorization"), "Basic dTpw");
}

TEST(HTTPZugriff, GroesseAusHead) {
  RohServer server([](const RohAnfrage& a, RohVerbindung& v) {
    EXPECT_EQ(a.methode, "HEAD");
    // The header is written by hand, so that a length is announced without a body. The value does
    // not fit 32 bits.
    if (a.ziel == "/mit")
      v.sende("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 123456789012\r\n\r\n");
    if (a.ziel == "/ohne") v.sende("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    if (a.ziel == "/verboten") v.antworte(401, "");
    if (a.ziel == "/fehlt") v.antworte(404, "");
  });
  HTTPZugriff z;
  EXPECT_EQ(z.groesse(server.url("/mit")), 123456789012u);
  // A missing Content-Length is reported as 0, not as an error.
  EXPECT_EQ(z.groesse(server.url("/ohne")), 0u);
  // Unlike a ranged read, the size query does not single out a 401: each refusal is a bad server
  // response.
  EXPECT_EQ(fehlerVon([&] { z.groesse(server.url("/verboten")); }), URLFehlerArt::badServerResponse);
  EXPECT_EQ(fehlerVon([&] { z.groesse(server.url("/fehlt")); }), URLFehlerArt::badServerResponse);
}

TEST(HTTPZugriff, AbbruchIstDerFehlerDesClients) {
  std::stop_source quelle;
  // Stopped before the read starts. The server would answer properly, so the exception can only
  // come from the stop, and it arrives as the client's own type, not as a URLFehler.
  quelle.request_stop();
  RohServer server([](const RohAnfrage&, RohVerbindung& v) { v.antworte(206, "x"); });
  EXPECT_THROW(HTTPZugriff{}.lies(server.url("/f"), {0, 1}, quelle.get_token()), plattform::HttpFehler);
}

}  // namespace
}  // namespace mavo::quellen
