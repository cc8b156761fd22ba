// The loopback server over real sockets: heads, keys, ranges, answers, limits, life cycle.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <regex>
#include <stop_token>
#include <thread>

#include "MavoRemux/Ortsdienst.hpp"
#include "OrtsdienstHilfen.hpp"
#include "support/Hilfen.hpp"
#include "support/Warten.hpp"

using namespace mavo::remux;
using namespace mavo::remux::ortstest;
using Bereich = Ortsdienst::Bereich;

namespace {

// An offer that gives the same content for every path. The lambda keeps its own copies of content
// and type, and `ausschnitt` cuts the bytes to the range the server asks for, so range tests need
// no logic of their own. The path only matters through what `Testangebot` records.
std::shared_ptr<Testangebot> inhaltAngebot(std::string inhalt, std::string typ = "video/mp4") {
  return std::make_shared<Testangebot>([inhalt, typ](const std::string&, std::optional<Bereich> b) {
    return ausschnitt(Bytes::aus(inhalt), b, typ);
  });
}

// googletest builds a new fixture for each test, so offers, counters and the port never carry over
// from one test to the next. Tests that need other deadlines, or that look at starting and
// stopping, make their own server instead.
class OrtsdienstTest : public ::testing::Test {
 protected:
  void SetUp() override { dienst.starte(); }
  std::uint16_t port() { return dienst.port(); }
  Ortsdienst dienst;
};

}  // namespace

// ----- parsing the head

struct KopfFall {
  // The head as `parse` takes it, without the empty line that ends it on the wire.
  std::string text;
  std::string methode, pfad;
  // Half-open, unlike the header: "bytes=0-1" names the bytes 0 and 1 and becomes {0, 2}.
  std::optional<Bereich> bereich;
  // `offen` is the start of a range without a usable end, `letzte` the count of a suffix range:
  // "bytes=100-" gives offen 100, "bytes=-500" gives letzte 500. Both need the total size before
  // they can become a `Bereich`.
  std::optional<std::uint64_t> offen, letzte;
};

// Parsing never fails: a head that makes no sense falls back to GET and "/", and a range that
// makes no sense is left out. The header's name is matched in any case, the unit "bytes" only in
// lower case, and a bare line feed does not start a new header line.
TEST(OrtsdienstParse, Table) {
  // The greatest start a range can name. As an inclusive end it cannot be used, because the
  // exclusive end would be one more and overflow; the row "bytes=5-18446744073709551615" is
  // therefore an open range from 5.
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Some rows pin down lenient results that are easy to change by accident. "bytes=7" and
  // "bytes=0-1,5-6" become open ranges from 7 and 0, since what follows the start is no usable
  // end. "bytes=x-9" counts from 0 and gives {0, 10}, while the reversed "10-5" gives nothing. Two
  // Range lines both leave their mark, {0, 2} from the first and the open start 4 from the second.
  std::vector<KopfFall> faelle = {
      {"GET /k/x HTTP/1.1\r\nRange: bytes=0-1", "GET", "/k/x", Bereich{0, 2}, {}, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=7", "GET", "/k", {}, 7, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=100-", "GET", "/k", {}, 100, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=-500", "GET", "/k", {}, {}, 500},
      {"GET /k HTTP/1.1\r\nRange: bytes=0-1,5-6", "GET", "/k", {}, 0, {}},
      {"GET /k HTTP/1.1\r\nRANGE:  bytes=3-4 \t", "GET", "/k", Bereich{3, 5}, {}, {}},
      {"GET /k HTTP/1.1\r\nRange: Bytes=0-9", "GET", "/k", {}, {}, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=x-9", "GET", "/k", Bereich{0, 10}, {}, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=10-5", "GET", "/k", {}, {}, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=5-18446744073709551615", "GET", "/k", {}, 5, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=18446744073709551615-", "GET", "/k", {}, max, {}},
      {"GET /k HTTP/1.1\r\nRange: bytes=0-1\r\nRange: bytes=4-", "GET", "/k", Bereich{0, 2}, 4, {}},
      {"GET /k HTTP/1.1\nRange: bytes=0-1", "GET", "/k", {}, {}, {}},
      {"HEAD  /a/b  HTTP/1.0", "HEAD", "/a/b", {}, {}, {}},
      {"", "GET", "/", {}, {}, {}},
      {"POST", "POST", "/", {}, {}, {}},
      {"GET /k HTTP/1.1\r\nX-Range bytes=0-1\r\nHost: a", "GET", "/k", {}, {}, {}},
  };
  for (const auto& f : faelle) {
    // Names the head in a failure message; the rows share the same expectations and could not be
    // told apart otherwise.
    SCOPED_TRACE(f.text);
    auto k = Ortsdienst::parse(f.text);
    EXPECT_EQ(k.methode, f.methode);
    EXPECT_EQ(k.pfad, f.pfad);
    EXPECT_EQ(k.bereich, f.bereich);
    EXPECT_EQ(k.bereichOffen, f.offen);
    EXPECT_EQ(k.bereichLetzte, f.letzte);
  }
  // The spaces around the target are doubled here, so this also shows that runs of spaces do not
  // shift the fields. An empty version matters later: such a peer is treated as one that takes no
  // chunks.
  EXPECT_EQ(Ortsdienst::parse("HEAD  /a/b  HTTP/1.0").version, "HTTP/1.0");
  EXPECT_EQ(Ortsdienst::parse("GET /k").version, "");
}

// ----- life cycle

TEST(OrtsdienstLeben, OfferBeforeStartFails) {
  Ortsdienst dienst;
  EXPECT_EQ(dienst.port(), 0);
  // Caught by hand instead of with EXPECT_THROW because the kind of failure is checked too; FAIL()
  // catches the case where nothing is thrown.
  try {
    dienst.biete(inhaltAngebot("x"), "abc");
    FAIL();
  } catch (const Ortsdienst::Fehler& f) {
    EXPECT_EQ(f.fall(), Ortsdienst::Fehler::Fall::nichtGestartet);
  }
}

TEST(OrtsdienstLeben, StartTwiceKeepsPortAndAddressHasKey) {
  Ortsdienst dienst;
  dienst.starte();
  auto port = dienst.port();
  ASSERT_NE(port, 0);
  // A second start must leave the listener alone, since addresses already handed out contain the
  // port.
  dienst.starte();
  EXPECT_EQ(dienst.port(), port);
  // The address ends in a slash, so a path can be appended to it directly; the server takes what
  // follows the key as the path for the offer.
  EXPECT_EQ(dienst.biete(inhaltAngebot("x"), "abc"), "http://127.0.0.1:" + std::to_string(port) + "/abc/");
}

TEST(OrtsdienstLeben, StopForgetsOffersAndClosesListenerRestartGivesNewOne) {
  Ortsdienst dienst;
  dienst.starte();
  auto port = dienst.port();
  dienst.biete(inhaltAngebot("hallo"), "k");
  // A connection accepted before the stop still gets its answer, but the offer is gone.
  int fd = verbinde(port);
  // The connection has to be accepted before the stop. `connect` already succeeds when the kernel
  // has queued the connection, and one still in the queue would go down with the listener instead
  // of getting an answer.
  ASSERT_TRUE(mavo::test::allesAngenommen(port));
  dienst.stoppe();
  // The old port is still reported after the stop, so a port other than 0 does not mean that the
  // server is running. Offering is what fails.
  EXPECT_EQ(dienst.port(), port);
  EXPECT_THROW(dienst.biete(inhaltAngebot("x"), "k"), Ortsdienst::Fehler);
  sendeAlles(fd, "GET /k/ HTTP/1.1\r\n\r\n");
  EXPECT_EQ(teileAntwort(liesBisEnde(fd)).second, "Kein Angebot\n");
  ::close(fd);
  // Leaves time for the listening socket to go away; only then does `verbinde` find nobody and
  // throw.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THROW(verbinde(port), std::runtime_error);

  // The new port is only required to be there, not to differ from or equal the old one. Offers do
  // not survive the stop, so "k" has to be offered again.
  dienst.starte();
  ASSERT_NE(dienst.port(), 0);
  dienst.biete(inhaltAngebot("wieder"), "k");
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/k/")).second, "wieder");
}

TEST(OrtsdienstLeben, FreshKeysAreRandomVersion4Uuids) {
  std::set<std::string> gesehen;
  // The fixed 4 is the UUID version; 8, 9, A or B in the fourth group are the digits whose two top
  // bits are 10, the variant. The letters must be upper case, and `regex_match` has to cover the
  // whole string.
  std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  for (int i = 0; i < 100; ++i) {
    auto s = Ortsdienst::neuerSchluessel();
    EXPECT_TRUE(std::regex_match(s, form)) << s;
    gesehen.insert(s);
  }
  // The set drops duplicates, so 100 entries mean that no key came twice.
  EXPECT_EQ(gesehen.size(), 100u);
}

// ----- answers

TEST_F(OrtsdienstTest, UnknownKeyGivesExact404) {
  // Compared byte for byte, so adding or reordering a header breaks it. The length is 12
  // characters of text plus the line feed, 13.
  const std::string erwartet =
      "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 13\r\nConnection: close\r\n\r\n"
      "Kein Angebot\n";
  EXPECT_EQ(get(port(), "/nichts/x"), erwartet);
  EXPECT_EQ(get(port(), "/"), erwartet);
  // With the query cut off this target is empty: no key and no path, but still a proper answer.
  EXPECT_EQ(get(port(), "?"), erwartet);
}

TEST_F(OrtsdienstTest, TargetGivesKeyAndPath) {
  auto angebot = inhaltAngebot("x");
  dienst.biete(angebot, "k");
  // The query is dropped, slashes before the key are skipped and exactly one slash after it is
  // taken away, so "/k//x" reaches the offer as "/x". Percent signs are passed on undecoded:
  // "%2e%2e" arrives as it was sent.
  for (auto ziel : {"/k/media.m3u8?x=1", "/k", "/k/a/b", "//k/x", "/k//x", "/k/", "/k/%2e%2e/x"})
    get(port(), ziel);
  // The records are in request order because `get` reads each response to its end before the next
  // request starts. None of the requests has a range, so each makes one call.
  std::vector<std::string> pfade;
  for (auto& [pfad, bereich] : angebot->aufrufe()) pfade.push_back(pfad);
  EXPECT_EQ(pfade, (std::vector<std::string>{"media.m3u8", "", "a/b", "x", "/x", "", "%2e%2e/x"}));
}

// The offer says 200, but its range {0, 2} covers only part of the 1000 bytes, so the server makes
// it a 206 by itself. The exclusive end 2 becomes the inclusive 1 in Content-Range, and the length
// is 2 - 0.
TEST_F(OrtsdienstTest, RangeAnswerBecomes206WithContentRange) {
  dienst.biete(std::make_shared<Testangebot>([](const std::string&, std::optional<Bereich>) {
                 Ortsdienst::Antwort a;
                 a.status = 200;
                 a.inhaltstyp = "video/mp4";
                 a.daten = Bytes::aus("ab");
                 a.gesamt = 1000;
                 a.bereich = Bereich{0, 2};
                 return a;
               }),
               "k");
  EXPECT_EQ(get(port(), "/k/x"),
            "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nAccept-Ranges: bytes\r\n"
            "Cache-Control: no-store\r\nContent-Range: bytes 0-1/1000\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nab");
}

// An offer that can answer some paths at once: "sofort" at once, "nie" only through `antwort`, "wirft" fails
// at once and so goes to `antwort` too.
class SofortAngebot : public Testangebot {
 public:
  // The prefix tells the two ways apart: a body beginning with "spaet:" came through `antwort`,
  // one beginning with "gleich:" through `sofort`.
  SofortAngebot()
      : Testangebot([](const std::string& pfad, std::optional<Bereich> b) {
          return ausschnitt(Bytes::aus("spaet:" + pfad), b, "text/plain");
        }) {}
  // Counted before the path is looked at, so refusals and throws count as well. A throw here must
  // not turn into a 500; the server is to ask `antwort` just as after an empty result.
  std::optional<Ortsdienst::Antwort> sofort(const std::string& pfad, std::optional<Bereich> b) override {
    ++sofortAufrufe;
    if (pfad == "wirft") throw std::runtime_error("nicht jetzt");
    if (pfad != "sofort") return std::nullopt;
    return ausschnitt(Bytes::aus("gleich:" + pfad), b, "text/plain");
  }
  // Atomic because the server calls `sofort` on a thread of its own while the test reads the
  // count.
  std::atomic<int> sofortAufrufe = 0;
};

TEST_F(OrtsdienstTest, AnswersAtHandSkipTheWorkerOthersFallBackToIt) {
  auto angebot = std::make_shared<SofortAngebot>();
  dienst.biete(angebot, "k");
  struct Fall {
    std::string pfad, range, koerper;
    std::size_t antwortAufrufe;  // total so far
  };
  // The third column follows from the second: "spaet:nie" without its first 3 bytes is "et:nie".
  // The last column adds up over the rows. "nie" with "bytes=3-" raises it from 1 to 3, since an
  // open range costs two calls: one to learn the total size, one for the bytes.
  for (const auto& f : std::vector<Fall>{{"sofort", "", "gleich:sofort", 0},
                                         {"sofort", "Range: bytes=2-\r\n", "eich:sofort", 0},
                                         {"sofort", "Range: bytes=-6\r\n", "sofort", 0},
                                         {"nie", "", "spaet:nie", 1},
                                         {"nie", "Range: bytes=3-\r\n", "et:nie", 3},
                                         {"wirft", "", "spaet:wirft", 4}}) {
    EXPECT_EQ(teileAntwort(get(port(), "/k/" + f.pfad, f.range)).second, f.koerper) << f.pfad << f.range;
    EXPECT_EQ(angebot->aufrufe().size(), f.antwortAufrufe) << f.pfad << f.range;
  }
  // Six requests ask at least once each. It is a lower bound because a range whose size must be
  // found first may ask more than once.
  EXPECT_GE(angebot->sofortAufrufe.load(), 6);
}

// Without a range in request and answer the status stays 200 and there is no Content-Range, yet
// Accept-Ranges still tells the player that it may ask for parts. The length 8 is "#EXTM3U" and
// its line feed.
TEST_F(OrtsdienstTest, PlainAnswerKeepsStatusAndHeaders) {
  dienst.biete(inhaltAngebot("#EXTM3U\n", "application/vnd.apple.mpegurl"), "k");
  EXPECT_EQ(get(port(), "/k/media.m3u8"),
            "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nAccept-Ranges: bytes\r\n"
            "Cache-Control: no-store\r\nContent-Length: 8\r\nConnection: close\r\n\r\n#EXTM3U\n");
}

// The offer takes only closed ranges, so for "bytes=100-" the server first asks for the single
// byte {100, 101}, learns from that answer that there are 1000 in total, and then asks for {100,
// 1000}.
TEST_F(OrtsdienstTest, OpenRangeProbesThenAsksForTheRest) {
  auto inhalt = textmuster(1000);
  auto angebot = inhaltAngebot(inhalt);
  dienst.biete(angebot, "k");
  auto [kopf, koerper] = teileAntwort(get(port(), "/k/f", "Range: bytes=100-\r\n"));
  EXPECT_NE(kopf.find("HTTP/1.1 206 Partial Content\r\n"), std::string::npos);
  EXPECT_NE(kopf.find("Content-Range: bytes 100-999/1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper, inhalt.substr(100));
  auto aufrufe = angebot->aufrufe();
  // An ASSERT, because the lines below index into the list.
  ASSERT_EQ(aufrufe.size(), 2u);
  EXPECT_EQ(aufrufe[0].second, (Bereich{100, 101}));
  EXPECT_EQ(aufrufe[1].second, (Bereich{100, 1000}));
}

TEST_F(OrtsdienstTest, SuffixRangeGivesTheLastBytes) {
  auto inhalt = textmuster(1000);
  dienst.biete(inhaltAngebot(inhalt), "k");
  auto [kopf, koerper] = teileAntwort(get(port(), "/k/f", "Range: bytes=-500\r\n"));
  EXPECT_NE(kopf.find("Content-Range: bytes 500-999/1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper, inhalt.substr(500));
  // A suffix longer than the content is cut to it, 5000 to 1000, instead of being refused or
  // letting the start run below zero. The answer still carries a Content-Range.
  auto [kopf2, koerper2] = teileAntwort(get(port(), "/k/f", "Range: bytes=-5000\r\n"));
  EXPECT_NE(kopf2.find("Content-Range: bytes 0-999/1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper2, inhalt);
}

// 1000 bytes have the positions 0 to 999, so a start of 1000 is already outside. "bytes=-0" asks
// for the last zero bytes, which no Content-Range can express. With the greatest start, even the
// end of a one-byte probe would overflow.
TEST_F(OrtsdienstTest, UnsatisfiableRangesGive416AndTheServerGoesOn) {
  dienst.biete(inhaltAngebot(textmuster(1000)), "k");
  for (auto bereich :
       {"bytes=5000-", "bytes=1000-", "bytes=1000-1005", "bytes=-0", "bytes=18446744073709551615-"}) {
    SCOPED_TRACE(bereich);
    auto [kopf, koerper] = teileAntwort(get(port(), "/k/f", std::string("Range: ") + bereich + "\r\n"));
    EXPECT_EQ(kopf.substr(0, kopf.find("\r\n")), "HTTP/1.1 416 Range Not Satisfiable");
    EXPECT_NE(kopf.find("Content-Length: 0\r\n"), std::string::npos);
    EXPECT_EQ(koerper, "");
  }
  auto [kopf, koerper] = teileAntwort(get(port(), "/k/f", "Range: bytes=5000-\r\n"));
  EXPECT_NE(kopf.find("Content-Range: bytes */1000\r\n"), std::string::npos);
  // The server must still answer after all the refusals. Each byte of `textmuster` depends on its
  // position alone, so the pattern of 3 bytes equals the first 3 of the pattern of 1000.
  EXPECT_EQ(teileAntwort(get(port(), "/k/f", "Range: bytes=0-2\r\n")).second, textmuster(3));
}

// The range {0, 0} covers the whole of an empty content, so this is no partial answer. A
// Content-Range could not say it either: its end is inclusive and would have to be -1.
TEST_F(OrtsdienstTest, EmptyContentWithoutRangeIs200) {
  dienst.biete(std::make_shared<Testangebot>([](const std::string&, std::optional<Bereich>) {
                 Ortsdienst::Antwort a;
                 a.inhaltstyp = "video/mp4";
                 a.gesamt = 0;
                 a.bereich = Bereich{0, 0};
                 return a;
               }),
               "k");
  auto antwort = get(port(), "/k/");
  EXPECT_EQ(antwort.substr(0, antwort.find("\r\n")), "HTTP/1.1 200 OK");
  EXPECT_EQ(antwort.find("Content-Range"), std::string::npos);
}

TEST_F(OrtsdienstTest, HeadGivesLengthWithoutBody) {
  dienst.biete(inhaltAngebot(textmuster(1000)), "k");
  auto [kopf, koerper] = teileAntwort(roh(port(), "HEAD /k/f HTTP/1.1\r\n\r\n"));
  EXPECT_NE(kopf.find("Content-Length: 1000\r\n"), std::string::npos);
  EXPECT_EQ(koerper, "");
  // Only the exact method counts; anything else is answered like GET.
  EXPECT_EQ(teileAntwort(roh(port(), "head /k/f HTTP/1.1\r\n\r\n")).second.size(), 1000u);
  // What follows the head is a request body. The server must neither take it for a second request
  // nor let it spoil the answer.
  EXPECT_EQ(teileAntwort(roh(port(), "POST /k/f HTTP/1.1\r\n\r\nkoerper")).second.size(), 1000u);
}

TEST_F(OrtsdienstTest, OfferStatusesAndFailures) {
  dienst.biete(std::make_shared<Testangebot>([](const std::string& pfad, std::optional<Bereich>) {
                 if (pfad == "wirf") throw std::runtime_error("Segment 9 gibt es nicht");
                 Ortsdienst::Antwort a;
                 // The path is the status to answer with, so a single offer serves all the cases.
                 // "wirf" has to be caught before this line, since `stoi` throws on it.
                 a.status = std::stoi(pfad);
                 a.inhaltstyp = "text/plain";
                 return a;
               }),
               "k");
  auto statuszeile = [&](const std::string& pfad) {
    auto a = get(port(), "/k/" + pfad);
    return a.substr(0, a.find("\r\n"));
  };
  EXPECT_EQ(statuszeile("416"), "HTTP/1.1 416 Range Not Satisfiable");
  EXPECT_EQ(statuszeile("500"), "HTTP/1.1 500 Error");
  EXPECT_EQ(statuszeile("404"), "HTTP/1.1 404 Not Found");
  // A status without a reason phrase of its own goes out with its number kept and the word
  // "Error".
  EXPECT_EQ(statuszeile("302"), "HTTP/1.1 302 Error");
  // The message of the exception becomes the body, with a line feed added: 23 characters and 1
  // make the length 24.
  EXPECT_EQ(
      get(port(), "/k/wirf"),
      "HTTP/1.1 500 Error\r\nContent-Type: text/plain\r\nContent-Length: 24\r\nConnection: close\r\n\r\n"
      "Segment 9 gibt es nicht\n");
}

TEST_F(OrtsdienstTest, StreamedBodyArrivesWhole) {
  // Not a multiple of the piece size, so the last piece is a partial one and an error in the final
  // bounds would show.
  const std::uint64_t laenge = 5 * Ortsdienst::stueckgroesse + 123;
  auto inhalt = textmuster(laenge);
  // The lambdas hold `inhalt` by reference; that works because `get` returns only when the stream
  // is over, while the string is still there.
  dienst.biete(std::make_shared<Testangebot>([&inhalt](const std::string&, std::optional<Bereich>) {
                 Ortsdienst::Antwort a;
                 a.inhaltstyp = "video/mp4";
                 // Pieces come back shorter than asked: the server asks again for the rest.
                 a.daten =
                     Ortsdienst::Antwort::Bemessen{laenge, [&inhalt](std::uint64_t von, std::uint64_t bis) {
                                                     bis = std::min(bis, von + 300000);
                                                     return Bytes::aus(inhalt.substr(von, bis - von));
                                                   }};
                 return a;
               }),
               "k");
  auto [kopf, koerper] = teileAntwort(get(port(), "/k/"));
  EXPECT_NE(kopf.find("Content-Length: " + std::to_string(laenge) + "\r\n"), std::string::npos);
  // Not EXPECT_EQ, which would print both large binary strings when they differ.
  EXPECT_TRUE(koerper == inhalt);
}

// The head with the full length is already out when the second piece fails, so the failure can no
// longer become a 500. Ending the connection before the promised length is the only sign left for
// the peer.
TEST_F(OrtsdienstTest, StreamThatFailsEndsTheConnectionShort) {
  const std::uint64_t laenge = 3 * Ortsdienst::stueckgroesse;
  dienst.biete(std::make_shared<Testangebot>([](const std::string&, std::optional<Bereich>) {
                 Ortsdienst::Antwort a;
                 a.inhaltstyp = "video/mp4";
                 a.daten =
                     Ortsdienst::Antwort::Bemessen{laenge, [](std::uint64_t von, std::uint64_t bis) {
                                                     if (von > 0) throw std::runtime_error("weg");
                                                     return Bytes(std::vector<std::uint8_t>(bis - von, 1));
                                                   }};
                 return a;
               }),
               "k");
  auto [kopf, koerper] = teileAntwort(get(port(), "/k/"));
  // The first piece, read from 0, arrives whole; the next read starts above 0 and throws. The size
  // therefore also shows that the server asks in steps of `stueckgroesse`.
  EXPECT_EQ(koerper.size(), Ortsdienst::stueckgroesse);
  EXPECT_EQ(teileAntwort(get(port(), "/nichts")).second, "Kein Angebot\n");
}

// A body made while it is sent, fed by the test: pieces are appended, then it ends or fails.
class Wachsend {
 public:
  void haenge(const std::string& teil) {
    std::vector<std::function<void()>> weiter;
    {
      std::lock_guard s(m_);
      inhalt_ += teil;
      // The callbacks are taken out under the lock but called after it is released: a callback may
      // read on at once through `lies` or `sobald`, which lock the same mutex. Swapping also means
      // that each one is called once; whoever needs more has to register again.
      weiter.swap(wartende_);
    }
    for (auto& w : weiter) w();
  }
  // Wakes the waiters for a failure as for a good end, because both are something they have to
  // learn. Without it a connection waiting for more would hang.
  void ende(bool gescheitert = false) {
    std::vector<std::function<void()>> weiter;
    {
      std::lock_guard s(m_);
      (gescheitert ? gescheitert_ : fertig_) = true;
      weiter.swap(wartende_);
    }
    for (auto& w : weiter) w();
  }
  // Waits (a minute at most) until someone waits for more of it; true once so.
  bool bisJemandWartet() {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      {
        std::lock_guard s(m_);
        if (!wartende_.empty()) return true;
      }
      if (std::chrono::steady_clock::now() >= ende) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Offered under `schluessel`, with answers that read it.
  void biete(Ortsdienst& dienst, const std::string& schluessel) {
    // The offer points back at this object, which must therefore be there for as long as requests
    // can reach it.
    dienst.biete(std::make_shared<Testangebot>(
                     [this](const std::string&, std::optional<Bereich>) { return antwort(nullptr); }),
                 schluessel);
  }
  // An answer that reads it; `halter` lives as long as the answer's stream.
  Ortsdienst::Antwort antwort(std::shared_ptr<int> halter) {
    Ortsdienst::Antwort a;
    a.inhaltstyp = "video/iso.segment";
    // This is what keeps Accept-Ranges out of the head.
    a.bereichsfaehig = false;
    Ortsdienst::Antwort::Wachsend w;
    // Three outcomes: bytes from `von` on, possibly fewer than asked; nothing when none are there
    // yet or the end is reached; a throw after a failure. The failure is checked after the bytes,
    // so all that was appended before it is still delivered.
    w.lies = [this, halter](std::uint64_t von, std::uint64_t bis) {
      std::lock_guard s(m_);
      if (von < inhalt_.size()) return Bytes::aus(inhalt_.substr(von, bis - von));
      if (gescheitert_) throw std::runtime_error("gescheitert");
      return Bytes();
    };
    // Calls `weiter` at once when there is something to read or the making is over, otherwise
    // keeps it for `haenge` or `ende`. Check and registration share one lock, so a piece appended
    // in between cannot be missed and leave the caller waiting.
    w.sobald = [this, halter](std::uint64_t von, std::function<void()> weiter) {
      {
        std::lock_guard s(m_);
        if (von >= inhalt_.size() && !fertig_ && !gescheitert_) {
          wartende_.push_back(std::move(weiter));
          return;
        }
      }
      weiter();
    };
    // Stays empty after a failure too, since `ende(true)` leaves `fertig_` unset: a body cut off
    // never gets a length that looks complete.
    w.gesamt = [this, halter]() -> std::optional<std::uint64_t> {
      std::lock_guard s(m_);
      if (!fertig_) return std::nullopt;
      return inhalt_.size();
    };
    a.daten = std::move(w);
    return a;
  }

 private:
  // Guards all the fields below; the test writes them while the server reads.
  std::mutex m_;
  std::string inhalt_;
  bool fertig_ = false, gescheitert_ = false;
  std::vector<std::function<void()>> wartende_;
};

// Reads what has come of a response until `teil` is in it.
std::string liesBis(int fd, const std::string& teil, std::string bisher = {}) {
  char puffer[4096];
  // Searches the raw response, chunk framing included, so `teil` must lie within one chunk to be
  // found. When the peer closes or the read times out, it returns what has come so far, and the
  // caller's expectations fail instead of the loop hanging.
  for (ssize_t r; bisher.find(teil) == std::string::npos && (r = ::recv(fd, puffer, sizeof puffer, 0)) > 0;)
    bisher.append(puffer, static_cast<std::size_t>(r));
  return bisher;
}

// A body of unknown length goes out in chunks as it is made, without Content-Length and, as the answer says,
// without Accept-Ranges; its end is the last chunk.
TEST_F(OrtsdienstTest, ABodyMadeWhileItIsSentGoesOutAsItComes) {
  Wachsend w;
  w.biete(dienst, "k");
  // Appended before the request, so the first read finds bytes at once; the second piece comes
  // only when the first has arrived and tests the waiting.
  w.haenge("erster Lauf|");
  const int fd = verbinde(port());
  sendeAlles(fd, "GET /k/seg0.m4s HTTP/1.1\r\n\r\n");
  auto bisher = liesBis(fd, "erster Lauf|");
  const auto [kopf, anfang] = teileAntwort(bisher);
  EXPECT_EQ(kopf.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(kopf.find("Content-Length"), std::string::npos);
  EXPECT_EQ(kopf.find("Accept-Ranges"), std::string::npos);
  EXPECT_NE(kopf.find("Transfer-Encoding: chunked"), std::string::npos);
  w.haenge("zweiter|");
  // Goes on from what was read before, so that `bisher` holds the whole response and its chunks
  // can be put together at the end.
  bisher = liesBis(fd, "zweiter|", bisher);
  w.ende();
  bisher += liesBisEnde(fd);
  ::close(fd);
  EXPECT_EQ(teileAntwort(bisher).second, "erster Lauf|zweiter|");
  EXPECT_TRUE(bisher.ends_with("0\r\n\r\n"));
}

// A peer that takes no chunks (HTTP/1.0, or a request line without a version) could not tell a body cut off
// by a failed making from a whole one: it gets the body once it is complete, with its length, and a making
// that fails gives it the 500 of a failed offer. A HEAD states the length the same way. Being woken before
// the end is no end.
TEST_F(OrtsdienstTest, ABodyMadeWhileItIsSentStatesItsLengthToAPeerWithoutChunks) {
  struct Fall {
    // The request line alone; the test appends the end of the head. The expected length is 12 for
    // "erster Lauf|" plus 8 for "zweiter|", 20 in all, or 11 and a line feed for "gescheitert".
    std::string anfrage;
    bool scheitert;
    std::string statuszeile, laenge, koerper;
  };
  for (const auto& f :
       std::vector<Fall>{{"GET /k/seg0.m4s HTTP/1.0", false, "HTTP/1.1 200 OK", "20", "erster Lauf|zweiter|"},
                         {"GET /k/seg0.m4s", false, "HTTP/1.1 200 OK", "20", "erster Lauf|zweiter|"},
                         {"HEAD /k/seg0.m4s HTTP/1.1", false, "HTTP/1.1 200 OK", "20", ""},
                         {"HEAD /k/seg0.m4s HTTP/1.0", false, "HTTP/1.1 200 OK", "20", ""},
                         {"GET /k/seg0.m4s HTTP/1.0", true, "HTTP/1.1 500 Error", "12", "gescheitert\n"},
                         {"GET /k/seg0.m4s", true, "HTTP/1.1 500 Error", "12", "gescheitert\n"},
                         {"HEAD /k/seg0.m4s HTTP/1.1", true, "HTTP/1.1 500 Error", "12", ""}}) {
    SCOPED_TRACE(f.anfrage + (f.scheitert ? " scheitert" : ""));
    Wachsend w;
    // Replaces the offer of the round before under the same key. That one points at a `Wachsend`
    // which no longer exists, so the new offer has to be in place before the request is sent.
    w.biete(dienst, "k");
    w.haenge("erster Lauf|");
    const int fd = verbinde(port());
    sendeAlles(fd, f.anfrage + "\r\n\r\n");
    // The server waits for the end; what comes before it wakes every waiter, as a maker may.
    ASSERT_TRUE(w.bisJemandWartet());
    // Wakes the server with 20 bytes present but no end. An answer sent now would carry the right
    // bytes in the good cases, but would already be a 200 in those that fail afterwards.
    w.haenge("zweiter|");
    w.ende(f.scheitert);
    const auto [kopf, koerper] = teileAntwort(liesBisEnde(fd));
    ::close(fd);
    EXPECT_EQ(kopf.substr(0, kopf.find("\r\n")), f.statuszeile);
    EXPECT_NE(kopf.find("\r\nContent-Length: " + f.laenge + "\r\n"), std::string::npos) << kopf;
    EXPECT_EQ(kopf.find("Transfer-Encoding"), std::string::npos) << kopf;
    EXPECT_EQ(koerper, f.koerper);
  }
}

// A making that fails cuts the body off without its last chunk; a peer that leaves while the body waits for
// more lets go of it.
TEST_F(OrtsdienstTest, ABodyMadeWhileItIsSentEndsShortOrIsLetGo) {
  Wachsend gescheitert;
  gescheitert.biete(dienst, "k");
  gescheitert.haenge("anfang|");
  int fd = verbinde(port());
  sendeAlles(fd, "GET /k/seg0.m4s HTTP/1.1\r\n\r\n");
  auto bisher = liesBis(fd, "anfang|");
  gescheitert.ende(true);
  bisher += liesBisEnde(fd);
  ::close(fd);
  // `ohneChunks` gives a result only when it reaches the closing chunk of length 0, so nothing
  // here means that the peer can tell the body was cut off.
  EXPECT_FALSE(ohneChunks(teileAntwort(bisher).second).has_value()) << bisher;

  Wachsend verlassen;
  auto halter = std::make_shared<int>(0);
  // Watches the answer's stream from outside without keeping it alive.
  std::weak_ptr<int> gehalten = halter;
  dienst.biete(std::make_shared<Testangebot>([&verlassen, h = std::move(halter)](
                                                 const std::string&, std::optional<Bereich>) mutable {
    // Hands the token over to the answer. A copy left in the offer, which the server still holds,
    // would keep it alive and hide whether the stream was let go.
    return verlassen.antwort(std::exchange(h, nullptr));
               }),
               "v");
  verlassen.haenge("anfang|");
  fd = verbinde(port());
  sendeAlles(fd, "GET /v/seg0.m4s HTTP/1.1\r\n\r\n");
  // Once this has arrived the server has sent everything there is and can only wait for more,
  // which is the state in which the peer leaves.
  liesBis(fd, "anfang|");
  EXPECT_FALSE(gehalten.expired());
  ::close(fd);
  const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Nothing is appended any more, so the release can come only from the server noticing the closed
  // connection. The callback still queued in `verlassen` must not hold the stream either.
  while (!gehalten.expired() && std::chrono::steady_clock::now() < ende)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(gehalten.expired());
}

// An offer may answer "bytes=0-" with the whole content, as without a range.
TEST_F(OrtsdienstTest, AnOfferMayAnswerAnOpenRangeFromZeroWithTheWhole) {
  class Ganz : public Testangebot {
   public:
    using Testangebot::Testangebot;
    // True only for 0: the whole content answers "bytes=0-" completely, while from any later start
    // it would send bytes that were not asked for.
    bool ganzStattAb(const std::string&, std::uint64_t von) const override { return von == 0; }
  };
  auto angebot = std::make_shared<Ganz>([](const std::string&, std::optional<Bereich> b) {
    return ausschnitt(Bytes::aus("0123456789"), b, "x/y");
  });
  dienst.biete(angebot, "k");
  auto [kopf, koerper] = teileAntwort(get(port(), "/k/a", "Range: bytes=0-\r\n"));
  EXPECT_EQ(kopf.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(koerper, "0123456789");
  std::tie(kopf, koerper) = teileAntwort(get(port(), "/k/a", "Range: bytes=4-\r\n"));
  EXPECT_NE(kopf.find("Content-Range: bytes 4-9/10\r\n"), std::string::npos);
  EXPECT_EQ(koerper, "456789");
  // One call for "bytes=0-", made without a range and without a probe, and two for "bytes=4-": the
  // probe and the rest.
  ASSERT_EQ(angebot->aufrufe().size(), 3u);
  EXPECT_EQ(angebot->aufrufe()[0].second, std::nullopt);
}

// Requests are counted by the extensions a player asks for and no others, under any key: a request with a
// new suffix adds nothing to what the server keeps.
TEST_F(OrtsdienstTest, CountsRequestsOnlyByKnownExtensions) {
  dienst.biete(inhaltAngebot("x"), "k");
  // Only the last extension of the path counts: "seg1.m4s?x=.vtt" is an .m4s because the query is
  // left out, "seg.m4s.x" is not, and "/k/m4s" has no dot. "/fremd/seg2.m4s" counts although it
  // gets a 404, which makes three for .m4s.
  for (const std::string pfad :
       {"/k/seg0.m4s", "/k/seg1.m4s?x=.vtt", "/fremd/seg2.m4s", "/k/media.m3u8", "/k/init.mp4",
        "/k/ut3-0.vtt", "/k/a.neu", "/fremd/b.anders", "/k/m4s", "/k/seg.m4s.x", "/k/", "/k"})
    get(port(), pfad);
  EXPECT_EQ(dienst.verbindungen(".m4s"), 3u);
  EXPECT_EQ(dienst.verbindungen(".m3u8"), 1u);
  EXPECT_EQ(dienst.verbindungen(".mp4"), 1u);
  EXPECT_EQ(dienst.verbindungen(".vtt"), 1u);
  for (const char* endung : {".neu", ".anders", ".x", "", "m4s"})
    EXPECT_EQ(dienst.verbindungen(endung), 0u) << endung;
  // The total covers all twelve requests, also those without a known extension.
  EXPECT_EQ(dienst.verbindungen(), 12u);
}

TEST_F(OrtsdienstTest, WithdrawnOfferIsGone) {
  dienst.biete(inhaltAngebot("a"), "k");
  // A second offer under a key takes the place of the first. Below, withdrawing a key that was
  // never offered must do nothing rather than throw.
  dienst.biete(inhaltAngebot("b"), "k");
  EXPECT_EQ(teileAntwort(get(port(), "/k/")).second, "b");
  dienst.ziehe("k");
  dienst.ziehe("nie-da");
  EXPECT_EQ(teileAntwort(get(port(), "/k/")).second, "Kein Angebot\n");
}

// ----- heads on raw sockets

TEST_F(OrtsdienstTest, HeadInManySmallPiecesIsRead) {
  dienst.biete(inhaltAngebot("ok"), "k");
  int fd = verbinde(port());
  std::string anfrage = "GET /k/ HTTP/1.1\r\nHost: x\r\n\r\n";
  for (char c : anfrage) {
    sendeAlles(fd, std::string(1, c));
    // Gives each byte the chance to be a read of its own, so the end of the head has to be found
    // across reads, even when it is split in the middle.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(teileAntwort(liesBisEnde(fd)).second, "ok");
  ::close(fd);
}

TEST_F(OrtsdienstTest, HeadOf16KiBWithoutEndIsClosedWithoutAnswer) {
  int fd = verbinde(port());
  // The first 21 bytes and the 16384 that follow make 16405, past the bound of 16384, with no
  // empty line among them.
  sendeAlles(fd, "GET /k/ HTTP/1.1\r\nX: " + std::string(16384, 'a'));
  bool abgelaufen = true;
  EXPECT_EQ(liesBisEnde(fd, &abgelaufen), "");
  // `liesBisEnde` returns an empty text both when the server closes and when the read times out;
  // only this flag shows that the server really closed.
  EXPECT_FALSE(abgelaufen);
  ::close(fd);
}

TEST_F(OrtsdienstTest, HeadEndingInTheChunkThatCrossesTheBoundStillCounts) {
  dienst.biete(inhaltAngebot("ok"), "k");
  int fd = verbinde(port());
  // 16380 bytes first, then the rest of the head with its end: the buffer passes 16384 in that read.
  std::string anfang = "GET /k/ HTTP/1.1\r\nX: " + std::string(16380 - 21, 'a');
  sendeAlles(fd, anfang);
  // Lets the server read the first 16380 bytes by themselves, still below the bound. The 12 that
  // follow bring it to 16392, but they also hold the end of the head, which must be looked for
  // before the size is judged.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sendeAlles(fd, "aaaaaaaa\r\n\r\n");
  EXPECT_EQ(teileAntwort(liesBisEnde(fd)).second, "ok");
  ::close(fd);
}

TEST(OrtsdienstFristen, IdleConnectionIsClosedWithoutAnswer) {
  // Far below the 10 seconds that `verbinde` allows a read, so the server closes long before the
  // client would give up.
  Ortsdienst dienst(Ortsdienst::Fristen{std::chrono::milliseconds(200), std::chrono::milliseconds(200)});
  dienst.starte();
  int fd = verbinde(dienst.port());
  sendeAlles(fd, "GET /k/ HTTP/1.1\r\n");  // never finished
  bool abgelaufen = true;
  EXPECT_EQ(liesBisEnde(fd, &abgelaufen), "");
  EXPECT_FALSE(abgelaufen);
  ::close(fd);
}

TEST(OrtsdienstFristen, PeerThatStaysOpenIsClosedAndASecondRequestGetsNothing) {
  // The first deadline is for the head, the second for the peer's close after the response. The
  // long first one makes sure that the close seen below comes from the second.
  Ortsdienst dienst(Ortsdienst::Fristen{std::chrono::milliseconds(5000), std::chrono::milliseconds(300)});
  dienst.starte();
  dienst.biete(inhaltAngebot("eins"), "k");
  int fd = verbinde(dienst.port());
  sendeAlles(fd, "GET /k/ HTTP/1.1\r\n\r\n");
  char puffer[4096];
  std::string erste;
  // Reads only up to the body instead of to the end, so that the second request goes out while the
  // server still waits for the peer to close.
  while (erste.find("eins") == std::string::npos) {
    auto n = ::recv(fd, puffer, sizeof puffer, 0);
    ASSERT_GT(n, 0);
    erste.append(puffer, static_cast<std::size_t>(n));
  }
  sendeAlles(fd, "GET /k/ HTTP/1.1\r\n\r\n");
  // Our side has ended its sending; nothing more comes, and no second answer.
  bool abgelaufen = true;
  EXPECT_EQ(liesBisEnde(fd, &abgelaufen), "");
  EXPECT_FALSE(abgelaufen);
  // Still open for the peer's close right after the response; cancelled once the wait is over (a send then
  // draws a reset).
  EXPECT_GT(::send(fd, "x", 1, MSG_NOSIGNAL), 0);
  // The first send after the server's close still succeeds and draws the reset; only a later one
  // fails, hence the repetition. MSG_NOSIGNAL makes that failure a return value instead of a
  // SIGPIPE that would end the test program.
  EXPECT_TRUE(mavo::test::bisGilt([&] { return ::send(fd, "x", 1, MSG_NOSIGNAL) < 0; }));
  ::close(fd);
}

TEST(OrtsdienstGrenze, IdlePeersBeyondTheLimitDoNotStopService) {
  Ortsdienst dienst(Ortsdienst::Fristen{std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
  dienst.starte();
  dienst.biete(inhaltAngebot("ok"), "k");
  std::vector<int> stumm;
  // More than there are slots. `verbinde` succeeds for the surplus as well, because the kernel
  // completes connections in the listen queue before the server accepts them.
  for (std::size_t i = 0; i < Ortsdienst::hoechstensVerbindungen + 20; ++i)
    stumm.push_back(verbinde(dienst.port()));
  // Waits in the listen queue until the idle ones are dropped, then gets its answer.
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/k/")).second, "ok");
  for (int fd : stumm) ::close(fd);
}

// Long deadlines, so that only fair use of the slots lets the normal request through.
Ortsdienst::Fristen langeFristen() {
  // Longer than the 10 seconds a client read waits, so an answer that came only when a deadline
  // freed a slot would arrive too late and fail the test.
  return Ortsdienst::Fristen{std::chrono::milliseconds(60000), std::chrono::milliseconds(60000)};
}

TEST(OrtsdienstGrenze, SlowPeersBeyondTheLimitGiveWayToANewOne) {
  Ortsdienst dienst(langeFristen());
  dienst.starte();
  dienst.biete(inhaltAngebot("ok"), "k");
  std::vector<int> langsam;
  for (int i = 0; i < 200; ++i) {
    langsam.push_back(verbinde(dienst.port()));
    sendeAlles(langsam.back(), "GET /k/ HTTP/1.1\r\n");  // a head that never ends
  }
  // The request and the slow peers that keep reconnecting: the request is answered within the read timeout.
  std::atomic<bool> fertig = false;
  // Keeps up the pressure while the normal request is under way: merely preferring the newest
  // connection once would not be enough, since new slow ones keep arriving behind it.
  std::thread wieder([&] {
    while (!fertig) {
      int fd = verbinde(dienst.port());
      sendeAlles(fd, "GET /k/ HTTP/1.1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      ::close(fd);
    }
  });
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/k/")).second, "ok");
  // Has to come before the join, as the thread loops until it is set.
  fertig = true;
  wieder.join();
  for (int fd : langsam) ::close(fd);
}

TEST(OrtsdienstGrenze, PeersThatNeverCloseHoldNoSlot) {
  Ortsdienst dienst(langeFristen());
  dienst.starte();
  dienst.biete(inhaltAngebot("ok"), "k");
  std::vector<int> offen;
  for (int i = 0; i < 130; ++i) {
    offen.push_back(verbinde(dienst.port()));
    sendeAlles(offen.back(), "GET /k/ HTTP/1.1\r\n\r\n");
  }
  // Every one of them has its answer (the server has shut its side) but keeps the connection open.
  for (int fd : offen) {
    bool abgelaufen = true;
    // Reading to the end works although the client has not closed, because the server shuts down
    // its sending side after the response.
    EXPECT_EQ(teileAntwort(liesBisEnde(fd, &abgelaufen)).second, "ok");
    EXPECT_FALSE(abgelaufen);
  }
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/k/")).second, "ok");
  for (int fd : offen) ::close(fd);
}

// Work of an offer that waits until the test lets it go: `antwort` answers "langsam" once `oeffne` is called;
// `schicke(n)` sends n segment requests to `key` on threads of their own, which count the "langsam" answers.
struct Sperrwerk {
  std::mutex m;
  std::condition_variable cv;
  bool frei = false;
  // Raised before the wait, so that `schicke` can tell when the offer's work is really blocked.
  std::atomic<int> wartend = 0;
  std::atomic<int> beantwortet = 0;
  std::vector<std::thread> anfragen;

  // The function keeps a pointer to this object and may block inside it, so `oeffne` has to run
  // before the object goes away. It also joins the threads, and destroying a thread that was not
  // joined ends the program.
  Testangebot::Funktion antwort() {
    return [this](const std::string&, std::optional<Bereich> b) {
      ++wartend;
      std::unique_lock s(m);
      cv.wait(s, [&] { return frei; });
      return ausschnitt(Bytes::aus("langsam"), b, "video/iso.segment");
    };
  }
  // Returns as soon as one request has reached the offer, not all n. `wartend` never goes down, so
  // a second call would not wait at all.
  void schicke(std::uint16_t port, const std::string& key, int n) {
    for (int i = 0; i < n; ++i)
      anfragen.emplace_back([this, port, key, i] {
        // `get` gives up after 10 seconds without data, so a test has to call `oeffne` within that
        // time or its requests come back empty and are not counted.
        if (teileAntwort(get(port, "/" + key + "/seg" + std::to_string(i) + ".m4s")).second == "langsam")
          ++beantwortet;
      });
    while (wartend == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void oeffne() {
    {
      std::lock_guard s(m);
      // Never set back: calls that reach the offer later, such as those queued behind busy
      // workers, pass straight through. Only therefore can the joins below finish.
      frei = true;
    }
    cv.notify_all();
    for (auto& t : anfragen) t.join();
  }
};

TEST(OrtsdienstArbeit, AnOfferThatBlocksDoesNotHoldUpTheOthers) {
  Ortsdienst dienst;
  dienst.starte();
  Sperrwerk werk;
  dienst.biete(std::make_shared<Testangebot>(werk.antwort()), "wandelt");
  dienst.biete(inhaltAngebot(textmuster(100)), "durch");
  // 32 requests to the blocking offer, like the segments of a converting one.
  werk.schicke(dienst.port(), "wandelt", 32);
  // Another offer is answered while they all wait.
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/durch/f", "Range: bytes=0-99\r\n")).second, textmuster(100));
  // Still 0 after the other offer's answer, which proves that it did not come by way of the
  // blocked work being done first.
  EXPECT_EQ(werk.beantwortet, 0);
  werk.oeffne();
  EXPECT_EQ(werk.beantwortet, 32);
}

// An offer whose workers are all taken (converting, say) still answers at once what it has at hand.
TEST(OrtsdienstArbeit, AnswersAtHandDoNotWaitBehindTheOffersOwnWork) {
  Ortsdienst dienst;
  dienst.starte();
  Sperrwerk werk;
  class Angebot : public Testangebot {
   public:
    using Testangebot::Testangebot;
    // Only the playlist is at hand; the segment requests get nothing here and go on to the
    // blocking `antwort`, where they take up the workers.
    std::optional<Ortsdienst::Antwort> sofort(const std::string& pfad, std::optional<Bereich> b) override {
      if (pfad != "media.m3u8") return std::nullopt;
      return ausschnitt(Bytes::aus("#EXTM3U\n"), b, "application/vnd.apple.mpegurl");
    }
  };
  dienst.biete(std::make_shared<Angebot>(werk.antwort()), "k");
  werk.schicke(dienst.port(), "k", 8);
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/k/media.m3u8")).second, "#EXTM3U\n");
  EXPECT_EQ(werk.beantwortet, 0);
  werk.oeffne();
  EXPECT_EQ(werk.beantwortet, 8);
}

// A body streamed out of memory (a fragment made already) is not read behind the offer's other work.
TEST(OrtsdienstArbeit, StreamsFromMemoryDoNotWaitBehindTheOffersOwnWork) {
  Ortsdienst dienst;
  dienst.starte();
  Sperrwerk werk;
  // Several pieces and a remainder, so the server has to come back for more after the first read;
  // each of these reads must get by without a worker of the offer.
  const std::uint64_t laenge = 3 * Ortsdienst::stueckgroesse + 17;
  const auto inhalt = textmuster(laenge);
  class Angebot : public Testangebot {
   public:
    Angebot(Funktion f, const std::string& inhalt) : Testangebot(std::move(f)), inhalt_(inhalt) {}
    std::optional<Ortsdienst::Antwort> sofort(const std::string& pfad, std::optional<Bereich>) override {
      if (pfad != "fertig.m4s") return std::nullopt;
      Ortsdienst::Antwort a;
      a.inhaltstyp = "video/iso.segment";
      // The closing `true` marks the body as one read from memory. Answering through `sofort`
      // alone would not do, because reading the pieces could still queue behind the blocked
      // requests.
      a.daten = Ortsdienst::Antwort::Bemessen{
          inhalt_.size(),
          [this](std::uint64_t von, std::uint64_t bis) { return Bytes::aus(inhalt_.substr(von, bis - von)); },
          true};
      return a;
    }

   private:
    // Only a reference, so the string has to live for as long as the body is being read.
    const std::string& inhalt_;
  };
  dienst.biete(std::make_shared<Angebot>(werk.antwort(), inhalt), "k");
  werk.schicke(dienst.port(), "k", 8);
  EXPECT_TRUE(teileAntwort(get(dienst.port(), "/k/fertig.m4s")).second == inhalt);
  EXPECT_EQ(werk.beantwortet, 0);
  werk.oeffne();
  EXPECT_EQ(werk.beantwortet, 8);
}

// The offer learns that a peer has closed while its answer was made, and may stop. Bytes a peer sends while
// it waits are no leaving, and a request behind one that left is answered as usual.
TEST(OrtsdienstArbeit, AnOfferLearnsWhenItsPeerLeaves) {
  class Angebot : public Ortsdienst::Angebot {
   public:
    Ortsdienst::Antwort antwort(const std::string&, std::optional<Bereich> b) override {
      return ausschnitt(Bytes::aus("da"), b, "text/plain");
    }
    Ortsdienst::Antwort antwortSolange(const std::string& pfad, std::optional<Bereich> b,
                                       std::stop_token verlassen) override {
      std::unique_lock s(m);
      ++wartend;
      cv.notify_all();
      // Comes back false only when the stop was requested while `frei` was still unset; if both
      // hold, the answer is given normally.
      if (!cv.wait(s, verlassen, [&] { return frei; })) {
        ++verlassenZahl;
        cv.notify_all();
        // Leaves the work by a throw, since there is no peer left to take an answer.
        throw std::runtime_error("verlassen");
      }
      return antwort(pfad, b);
    }
    // Until `bedingung` holds, as long as a test waits for anything.
    bool bis(const std::function<bool()>& bedingung) {
      // The condition is checked with `m` held, so it may read the plain counters, but it must not
      // lock `m` itself.
      std::unique_lock s(m);
      return cv.wait_for(s, mavo::test::geduld, bedingung);
    }
    void oeffne() {
      std::lock_guard s(m);
      frei = true;
      cv.notify_all();
    }
    std::mutex m;
    // The `_any` kind is needed because only it can wait with a stop token.
    std::condition_variable_any cv;
    int wartend = 0;
    int verlassenZahl = 0;
    bool frei = false;
  };
  Ortsdienst dienst;
  dienst.starte();
  auto angebot = std::make_shared<Angebot>();
  dienst.biete(angebot, "k");

  const int weg = verbinde(dienst.port());
  sendeAlles(weg, "GET /k/seg1.m4s HTTP/1.1\r\n\r\n");
  // The peer closes only after the offer has begun to wait; closing earlier would test a request
  // that was never started.
  ASSERT_TRUE(angebot->bis([&] { return angebot->wartend == 1; }));
  ::close(weg);
  ASSERT_TRUE(angebot->bis([&] { return angebot->verlassenZahl == 1; }));

  const int bleibt = verbinde(dienst.port());
  sendeAlles(bleibt, "GET /k/seg2.m4s HTTP/1.1\r\n\r\nnoch etwas");
  ASSERT_TRUE(angebot->bis([&] { return angebot->wartend == 2; }));
  // Extra bytes make the socket readable just as a close does. The server has to tell the two
  // apart and must not take this peer for one that has left.
  sendeAlles(bleibt, "und mehr");
  angebot->oeffne();
  const auto [kopf, koerper] = teileAntwort(liesBisEnde(bleibt));
  ::close(bleibt);
  EXPECT_EQ(kopf.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(koerper, "da");
  // `frei` is still set, so this request does not wait; it shows that the one that was abandoned
  // holds nothing up.
  EXPECT_EQ(teileAntwort(get(dienst.port(), "/k/seg3.m4s")).second, "da");
  EXPECT_EQ(angebot->verlassenZahl, 1);
}

TEST_F(OrtsdienstTest, FiveHundredParallelConnectionsAllGetTheirAnswer) {
  dienst.biete(inhaltAngebot(textmuster(20000)), "k");
  std::vector<int> fds;
  // All are connected before the first request is sent, so the server faces them all at once,
  // including those beyond its limit.
  for (int i = 0; i < 500; ++i) fds.push_back(verbinde(port()));
  for (int fd : fds) sendeAlles(fd, "GET /k/ HTTP/1.1\r\n\r\n");
  // Counted instead of checked one by one, so that a failure says how many answers were missing.
  int gut = 0;
  for (int fd : fds) {
    if (teileAntwort(liesBisEnde(fd)).second == textmuster(20000)) ++gut;
    ::close(fd);
  }
  EXPECT_EQ(gut, 500);
}

TEST_F(OrtsdienstTest, FiveHundredParallelCurls) {
  dienst.biete(inhaltAngebot(textmuster(1000)), "k");
  // `-w` prints the status of each transfer on a line of its own; the doubled backslash leaves the
  // \n for curl to interpret. At most 300 transfers run at the same time, and the others follow as
  // places come free.
  std::vector<std::string> argv{"curl", "-sS", "--parallel",     "--parallel-max",
                                "300",  "-w",  "%{http_code}\\n"};
  for (int i = 0; i < 500; ++i) {
    argv.push_back("http://127.0.0.1:" + std::to_string(port()) + "/k/" + std::to_string(i));
    // Each `-o` applies to one URL only, so every address needs its own. Otherwise its body would
    // land in the output in which the statuses are counted.
    argv.push_back("-o");
    argv.push_back("/dev/null");
  }
  std::string ausgabe;
  ASSERT_EQ(mavo::test::fuehreAus(argv, &ausgabe), 0);
  std::size_t ok = 0;
  // Moves on by 4, the length of "200\n", so that no match is counted twice.
  for (std::size_t p = 0; (p = ausgabe.find("200\n", p)) != std::string::npos; p += 4) ++ok;
  EXPECT_EQ(ok, 500u);
}
