// The fragments of an offer, made on demand: requests that leave take their work with them, the newest
// request goes first, and the fragments made last are answered at once. Conversions of a real XviD AVI
// behind the real loopback server; the bounds of what is kept on Matroska built by hand.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

#include "BehaelterFixturen.hpp"
#include "Fragmente.hpp"
#include "MavoRemux/Fragmentwerk.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "MavoRemux/Wandelfaeden.hpp"
#include "OrtsdienstHilfen.hpp"
#include "UmpackerHilfen.hpp"
#include "Zaehlquelle.hpp"
#include "support/Hilfen.hpp"
#include "support/Warten.hpp"

using namespace mavo::remux;
using namespace mavo::remux::test;

namespace {

// `sekunden` of MPEG-4 Part 2 under the XVID tag with MP3 in AVI, which the packager converts, in segments of
// about 6 s: 40 s in six, 120 s in twenty (where a segment near the end lies far beyond where a player that
// started at the beginning can be).
std::filesystem::path xvid(int sekunden = 40) {
  using namespace fixturen;
  return mavo::test::medienDatei(
      "fragmentwerk-xvid-" + std::to_string(sekunden) + "s.avi",
      mit(quellen("testsrc2=size=160x120:rate=25", sekunden, sekunden),
          {"-c:v", "mpeg4", "-vtag", "XVID", "-g", "25", "-c:a", "libmp3lame", "-b:a", "64k"}));
}

std::filesystem::path xvidLang() {
  return xvid(120);
}

// One GET on a connection of its own, sent at once: read to its end by `antwort`, or left by `verlasse`, as
// a player closes the requests it no longer needs when the user seeks.
class Anfrage {
 public:
  Anfrage(std::uint16_t port, const std::string& pfad) : fd_(ortstest::verbinde(port, 300)) {
    ortstest::sendeAlles(fd_, "GET " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  ~Anfrage() {
    if (fd_ >= 0) ::close(fd_);
  }
  Anfrage(Anfrage&& andere) noexcept
      : fd_(std::exchange(andere.fd_, -1)), kopf_(std::exchange(andere.kopf_, {})) {}
  Anfrage(const Anfrage&) = delete;
  Anfrage& operator=(const Anfrage&) = delete;

  void verlasse() {
    ::close(fd_);
    fd_ = -1;
  }
  // Whether anything of the answer has come, without waiting.
  bool hatBegonnen() const {
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  // Waits for the status line and head.
  std::string kopf() {
    char c;
    while (kopf_.find("\r\n\r\n") == std::string::npos && ::recv(fd_, &c, 1, 0) == 1) kopf_ += c;
    return kopf_;
  }
  // Status line and head, and the body.
  std::pair<std::string, std::string> antwort() {
    auto a = kopf_ + ortstest::liesBisEnde(fd_);
    verlasse();
    return ortstest::teileAntwort(a);
  }

 private:
  int fd_;
  std::string kopf_;  // read by `kopf`
};

// The converting offer behind the server, its file read through a gate and a counting source.
struct Gewandelt {
  explicit Gewandelt(const std::filesystem::path& film = xvid())
      : zaehlquelle(std::make_shared<Zaehlquelle>(Bytes::aus(mavo::test::liesDatei(film)))) {
    dienst.starte();
    const auto basis = dienst.biete(angebot, Ortsdienst::neuerSchluessel());
    pfad = basis.substr(basis.find('/', 7));
  }

  std::shared_ptr<Zaehlquelle> zaehlquelle;
  std::shared_ptr<Schleuse> schleuse = std::make_shared<Schleuse>(zaehlquelle);
  std::shared_ptr<HLSUmpacker> umpacker = std::make_shared<HLSUmpacker>(schleuse, "avi");
  std::shared_ptr<UmpackAngebot> angebot =
      std::make_shared<UmpackAngebot>(umpacker, std::vector<UmpackAngebot::Nebendatei>{});
  Ortsdienst dienst;
  std::string pfad;  // "/KEY/"

  Anfrage frage(std::int64_t n) { return Anfrage(dienst.port(), pfad + "seg" + std::to_string(n) + ".m4s"); }
  // Asks for fragment n and leaves once its making has begun (held at the closed gate).
  void beginneUndVerlasse(std::int64_t n) {
    schleuse->schliesse();
    auto a = frage(n);
    schleuse->warteAufLeser();
    a.verlasse();
  }
  Fragmentwerk::Zaehler zaehler() const { return angebot->fragmentzaehler(); }
  std::uint64_t anfragen() const { return zaehler().gemacht + zaehler().geteilt; }
};

constexpr const char* ok = "HTTP/1.1 200 OK";

// A player that started at the film's beginning as far from the last segment as it can be: segment 0 asked
// for (a jump) and left while its making is held at the gate, then every segment after it asked for in turn
// and left before it began, and the last asked for and kept. That one follows on from the one before, so it
// is made only as the player can come near it: its making waits. Returns the request for it then.
Anfrage wartetAufDenSpieler(Gewandelt& g) {
  const auto letztes = static_cast<std::int64_t>(g.umpacker->segmente().size()) - 1;
  g.schleuse->schliesse();
  {
    auto erste = g.frage(0);
    g.schleuse->warteAufLeser();
    erste.verlasse();
    EXPECT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().verlassen == 1; }));
  }
  for (std::int64_t n = 1; n <= letztes; ++n) {
    const auto vorher = g.anfragen();
    auto a = g.frage(n);
    // Left only once asked: a request that leaves before it is read is no request.
    EXPECT_TRUE(mavo::test::bisGilt([&] { return g.anfragen() == vorher + 1; }));
    if (n == letztes) {
      // Every one in between is dropped before the gate opens, so that the last is made next.
      EXPECT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().verworfen == static_cast<std::uint64_t>(letztes - 1); }));
      g.schleuse->oeffne();
      EXPECT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().gewartet == 1; }));
      return a;
    }
    a.verlasse();
  }
  throw std::logic_error("kein Segment");
}

// How long the last segment's making waits at the least, counted from the first request of
// `wartetAufDenSpieler`: from the end of segment 0, the player plays on to within `vorsprung` of its start.
std::chrono::nanoseconds fristDesLetzten(const HLSUmpacker& u) {
  const auto& plan = u.segmente();
  return std::chrono::nanoseconds(plan.back().start - (plan[0].start + plan[0].dauer) -
                                  Fragmentwerk::vorsprung);
}

// A fragment's samples without their sizes: the encoder's bytes may differ from run to run, the timing and
// the key frames may not.
std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint32_t, std::int32_t, bool>> zeitplan(
    const Bytes& fragment) {
  std::vector<std::tuple<std::uint32_t, std::uint64_t, std::uint32_t, std::int32_t, bool>> r;
  for (const auto& [spur, werte] : abtastungen(fragment))
    for (const auto& a : werte) r.emplace_back(spur, a.dekodierzeit, a.dauer, a.versatz, a.schluessel);
  return r;
}

}  // namespace

// Work that every requester has left before it began is dropped: the packager never reads those segments,
// and a later request for one of them is made as if nothing had happened.
TEST(Fragmentwerk, AbandonedRequestsAreDroppedBeforeTheyBegin) {
  Gewandelt g;
  const auto& plan = g.umpacker->segmente();
  ASSERT_GE(plan.size(), 6u);
  const auto gelesen = g.zaehlquelle->lesungen().size();
  g.schleuse->schliesse();
  auto a = g.frage(1);  // its making holds the offer's conversion thread at the gate
  g.schleuse->warteAufLeser();
  auto b = g.frage(3);
  auto c = g.frage(4);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.anfragen() == 3; }));
  b.verlasse();
  c.verlasse();
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().verworfen == 2; }));
  EXPECT_EQ(g.zaehler().verlassen, 2u);
  g.schleuse->oeffne();
  EXPECT_EQ(a.antwort().first.substr(0, 15), ok);
  const auto lesungen = g.zaehlquelle->lesungen();
  for (auto i = gelesen; i < lesungen.size(); ++i)
    EXPECT_FALSE(lesungen[i].first >= plan[3].clusterVon && lesungen[i].first < plan[5].clusterVon)
        << lesungen[i].first;

  const auto [kopf, koerper] = g.frage(3).antwort();
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_EQ(zeitplan(Bytes::aus(koerper)),
            zeitplan(HLSUmpacker(std::make_shared<DateiQuelle>(xvid()), "avi").segment(3)));
  EXPECT_EQ(g.zaehler().gemacht, 4u);
  EXPECT_EQ(g.zaehler().abgebrochen, 0u);
}

// A resume as the player makes it: it reads the head of the segment it starts in up to its first fragment
// header and leaves, then its MP4 reader asks for the whole of it from the first byte on. The offer's
// creation converted nothing, and only that one segment is converted, once; its answer does not offer
// ranges, so that the reader takes it front to back.
TEST(Fragmentwerk, AResumeConvertsTheOneSegmentItStartsIn) {
  Gewandelt g;
  EXPECT_EQ(g.umpacker->gewandelteBilder(), 0u);
  {
    const int fd = ortstest::verbinde(g.dienst.port(), 300);
    ortstest::sendeAlles(fd, "GET " + g.pfad + "seg4.m4s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string kopf;
    char puffer[4096];
    for (ssize_t r; kopf.find("moof") == std::string::npos && (r = ::recv(fd, puffer, sizeof puffer, 0)) > 0;)
      kopf.append(puffer, static_cast<std::size_t>(r));
    ::close(fd);
    ASSERT_NE(kopf.find("moof"), std::string::npos);
  }
  const auto [kopf, koerper] =
      ortstest::teileAntwort(ortstest::get(g.dienst.port(), g.pfad + "seg4.m4s", "Range: bytes=0-\r\n"));
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_EQ(kopf.find("Accept-Ranges"), std::string::npos);
  EXPECT_EQ(kopf.find("Content-Range"), std::string::npos);
  const auto werte = abtastungen(Bytes::aus(koerper));
  ASSERT_TRUE(werte.count(1));
  EXPECT_EQ(zeitplan(Bytes::aus(koerper)),
            zeitplan(HLSUmpacker(std::make_shared<DateiQuelle>(xvid()), "avi").segment(4)));
  EXPECT_EQ(g.zaehler().gemacht, 1u);
  EXPECT_EQ(g.zaehler().abgebrochen, 0u);
  EXPECT_EQ(g.umpacker->gewandelteBilder(), werte.at(1).size());
}

// Work that has begun and whose only requester has gone stops once the player asks for another segment (it
// has sought away): the newer request overtakes the work the player read ahead and is made next; the left
// one, asked for again later, is converted afresh and gets what a packager of its own makes of it.
TEST(Fragmentwerk, ALeftConversionStopsForARequestElsewhereAndIsMadeAgainWhenAsked) {
  Gewandelt g;
  g.beginneUndVerlasse(2);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().verlassen == 1; }));
  auto b = g.frage(4);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.anfragen() == 2; }));
  g.schleuse->oeffne();
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().abgebrochen == 1; }));
  EXPECT_EQ(b.antwort().first.substr(0, 15), ok);
  EXPECT_FALSE(g.angebot->sofort("seg2.m4s", std::nullopt));

  const auto [kopf, koerper] = g.frage(2).antwort();
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_EQ(zeitplan(Bytes::aus(koerper)),
            zeitplan(HLSUmpacker(std::make_shared<DateiQuelle>(xvid()), "avi").segment(2)));
  // The one that follows on converts on from there.
  const auto [kopf3, koerper3] = g.frage(3).antwort();
  EXPECT_EQ(kopf3.substr(0, 15), ok);
  EXPECT_FALSE(koerper3.empty());
  EXPECT_EQ(g.zaehler().gemacht, 4u);
  EXPECT_EQ(g.zaehler().verworfen, 0u);
}

// A player that has read a segment's head asks for the whole of it next: the work its first request left a
// moment before goes on for the second instead of being converted again.
TEST(Fragmentwerk, ALeftConversionAskedForAgainGoesOn) {
  Gewandelt g;
  g.beginneUndVerlasse(2);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().verlassen == 1; }));
  auto b = g.frage(2);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.anfragen() == 2; }));
  g.schleuse->oeffne();
  const auto [kopf, koerper] = b.antwort();
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_EQ(zeitplan(Bytes::aus(koerper)),
            zeitplan(HLSUmpacker(std::make_shared<DateiQuelle>(xvid()), "avi").segment(2)));
  EXPECT_EQ(g.zaehler().gemacht, 1u);
  EXPECT_EQ(g.zaehler().geteilt, 1u);
  EXPECT_EQ(g.zaehler().abgebrochen, 0u);
}

// A request shared by another keeps the work: only when the last requester of a fragment leaves is it given
// up.
TEST(Fragmentwerk, WorkIsKeptWhileOneRequesterStays) {
  Gewandelt g;
  g.schleuse->schliesse();
  auto a = g.frage(1);
  g.schleuse->warteAufLeser();
  auto b = g.frage(2);
  auto c = g.frage(2);
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.anfragen() == 3; }));
  b.verlasse();
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().verlassen == 1; }));
  g.schleuse->oeffne();
  EXPECT_EQ(a.antwort().first.substr(0, 15), ok);
  const auto [kopf, koerper] = c.antwort();
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_FALSE(koerper.empty());
  EXPECT_EQ(g.zaehler().gemacht, 2u);
  EXPECT_EQ(g.zaehler().geteilt, 1u);
  EXPECT_EQ(g.zaehler().verworfen, 0u);
  EXPECT_EQ(g.zaehler().abgebrochen, 0u);
}

// Converting waits for the player on its own: another offer on the same segment thread has its first segment
// made and answered meanwhile, while the waiting making has still given nothing.
TEST(Fragmentwerk, AnotherOffersSegmentIsMadeWhileAConversionWaitsForThePlayer) {
  Gewandelt g(xvidLang());
  // Offers take the places in turn: this many later, the other offer's segments are made on the same one.
  std::vector<std::shared_ptr<UmpackAngebot>> dazwischen;
  for (std::size_t i = 1; i < Wandelfaeden::prozess().anzahl(); ++i)
    dazwischen.push_back(std::make_shared<UmpackAngebot>(
        std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(xvid()), "avi"),
        std::vector<UmpackAngebot::Nebendatei>{}));
  auto andere = std::make_shared<UmpackAngebot>(
      std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(xvid()), "avi"),
      std::vector<UmpackAngebot::Nebendatei>{});
  const auto basis = g.dienst.biete(andere, Ortsdienst::neuerSchluessel());

  auto wartet = wartetAufDenSpieler(g);
  const auto [kopf, koerper] =
      ortstest::teileAntwort(ortstest::get(g.dienst.port(), basis.substr(basis.find('/', 7)) + "seg0.m4s"));
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_EQ(zeitplan(Bytes::aus(koerper)),
            zeitplan(HLSUmpacker(std::make_shared<DateiQuelle>(xvid()), "avi").segment(0)));
  EXPECT_FALSE(wartet.hatBegonnen());
  EXPECT_EQ(g.zaehler().gewartet, 1u);
  EXPECT_EQ(andere->fragmentzaehler().gewartet, 0u);
}

// A jump moves where the player can be: a making that waits for the player goes on at once, long before its
// wait would have ended.
TEST(Fragmentwerk, AJumpWakesAConversionThatWaitsForThePlayer) {
  Gewandelt g(xvidLang());
  const auto letztes = static_cast<std::int64_t>(g.umpacker->segmente().size()) - 1;
  const auto frist = fristDesLetzten(*g.umpacker);
  ASSERT_GT(frist, std::chrono::seconds(60));
  const auto beginn = std::chrono::steady_clock::now();
  auto wartet = wartetAufDenSpieler(g);
  // To the segment before: the player can be at the start of the waiting one as soon as that is made.
  auto sprung = g.frage(letztes - 1);
  EXPECT_EQ(wartet.kopf().substr(0, 15), ok);
  EXPECT_LT(std::chrono::steady_clock::now() - beginn, frist);
  const auto [kopf, koerper] = wartet.antwort();
  EXPECT_EQ(zeitplan(Bytes::aus(koerper)),
            zeitplan(HLSUmpacker(std::make_shared<DateiQuelle>(xvidLang()), "avi").segment(letztes)));
  EXPECT_EQ(sprung.antwort().first.substr(0, 15), ok);
}

// Work whose player has gone while it waits for the player does not wait on: it stops once its grace is over,
// without another request to end it.
TEST(Fragmentwerk, AConversionWaitingForAPlayerThatLeftStopsAfterItsGrace) {
  Gewandelt g(xvidLang());
  auto wartet = wartetAufDenSpieler(g);
  const auto abgebrochen = g.zaehler().abgebrochen;
  wartet.verlasse();
  ASSERT_TRUE(mavo::test::bisGilt([&] { return g.zaehler().abgebrochen == abgebrochen + 1; }));
  // The offer goes on with what is asked next.
  const auto [kopf, koerper] = g.frage(2).antwort();
  EXPECT_EQ(kopf.substr(0, 15), ok);
  EXPECT_FALSE(koerper.empty());
}

namespace {

struct Reihenfolge {
  std::string name;
  std::vector<std::int64_t> anfragen;  // asked one after another while the conversion thread is busy
  std::int64_t zuletzt = 0;            // the one made last
};

void PrintTo(const Reihenfolge& f, std::ostream* os) {
  *os << f.name;
}

class NeuesteZuerst : public ::testing::TestWithParam<Reihenfolge> {};

}  // namespace

// While one conversion runs, the others wait; the one asked for last is made first, so the one asked for
// first of them is made last. A request that joins waiting work makes it the newest.
TEST_P(NeuesteZuerst, TheNewestRequestIsMadeFirst) {
  const auto& fall = GetParam();
  Gewandelt g;
  g.schleuse->schliesse();
  std::vector<Anfrage> anfragen;
  anfragen.reserve(fall.anfragen.size() + 1);
  anfragen.push_back(g.frage(1));
  g.schleuse->warteAufLeser();
  for (const auto n : fall.anfragen) {
    const auto vorher = g.anfragen();
    anfragen.push_back(g.frage(n));
    ASSERT_TRUE(mavo::test::bisGilt([&] { return g.anfragen() == vorher + 1; }));
  }
  g.schleuse->oeffne();
  for (auto& a : anfragen) EXPECT_EQ(a.antwort().first.substr(0, 15), ok);
  ASSERT_TRUE(g.angebot->zuletzt());
  EXPECT_EQ(g.angebot->zuletzt()->first, fall.zuletzt);
}

INSTANTIATE_TEST_SUITE_P(Fragmentwerk, NeuesteZuerst,
                         ::testing::Values(Reihenfolge{"zweiDann", {3, 5}, 3},
                                           Reihenfolge{"dreiDann", {2, 3, 5}, 2},
                                           Reihenfolge{"erneutGefragt", {3, 5, 3}, 5}));

// Newer requests go first, but not for ever: one passed over twice goes next, the oldest of such first.
TEST(Fragmentwerk, AnOldRequestComesInTurnWhileNewerOnesKeepComing) {
  struct Fall {
    std::vector<std::pair<std::uint64_t, std::size_t>>
        wartend;  // each its newest request and times passed over
    std::size_t naechster;
  };
  const Fall faelle[] = {
      {{{1, 0}}, 0},
      {{{1, 0}, {3, 0}, {2, 0}}, 1},
      {{{1, 1}, {3, 0}, {2, 1}}, 1},
      {{{1, 2}, {3, 0}, {2, 1}}, 0},
      {{{4, 2}, {3, 0}, {2, 3}}, 2},
      {{{1, 2}, {2, 2}, {3, 0}}, 0},
  };
  for (const auto& f : faelle) {
    std::vector<std::shared_ptr<Fragmentwerk::Auftrag>> wartend;
    for (const auto& [folge, uebergangen] : f.wartend) {
      auto a = std::make_shared<Fragmentwerk::Auftrag>();
      a->folge = folge;
      a->uebergangen = uebergangen;
      wartend.push_back(a);
    }
    EXPECT_EQ(Fragmentwerk::naechster(wartend), f.naechster) << f.wartend.size();
  }
}

// The fragments made last are answered by the server at once, while a conversion waits; beyond the few kept,
// the oldest has to be made again.
TEST(Fragmentwerk, KeptFragmentsAreAnsweredWhileAConversionWaits) {
  Gewandelt g;
  std::map<std::int64_t, std::string> gemacht;
  for (std::int64_t n = 1; n <= 4; ++n) {
    const auto [kopf, koerper] = g.frage(n).antwort();
    ASSERT_EQ(kopf.substr(0, 15), ok);
    gemacht[n] = koerper;
  }
  g.schleuse->schliesse();
  auto wartet = g.frage(5);
  g.schleuse->warteAufLeser();
  for (std::int64_t n = 1; n <= 4; ++n) {
    const auto [kopf, koerper] = g.frage(n).antwort();
    EXPECT_EQ(kopf.substr(0, 15), ok) << n;
    EXPECT_EQ(koerper, gemacht[n]) << n;
  }
  EXPECT_EQ(g.zaehler().gemacht, 5u);
  g.schleuse->oeffne();
  EXPECT_EQ(wartet.antwort().first.substr(0, 15), ok);
  EXPECT_FALSE(g.angebot->sofort("seg1.m4s", std::nullopt));
  for (const std::string n : {"seg2.m4s", "seg3.m4s", "seg4.m4s", "seg5.m4s"})
    EXPECT_TRUE(g.angebot->sofort(n, std::nullopt)) << n;
}

namespace {

// Reads into fresh storage, as a file does: each fragment of it holds its own read buffer.
class KopierQuelle : public Datenquelle {
 public:
  explicit KopierQuelle(Bytes daten) : innen_(std::move(daten)) {}
  std::uint64_t groesse() const override { return innen_.groesse(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    return Bytes::kopie(innen_.lies(von, laenge).span());
  }

 private:
  SpeicherQuelle innen_;
};

struct Grenzfall {
  std::string name;
  // From the bytes of storage that each of segments 0 to 3 holds.
  std::function<Fragmentwerk::Grenzen(const std::vector<std::uint64_t>&)> grenzen;
  std::set<std::int64_t> gehalten;  // after segments 0 to 3, made in order
};

void PrintTo(const Grenzfall& f, std::ostream* os) {
  *os << f.name;
}

class Gehalten : public ::testing::TestWithParam<Grenzfall> {};

// Four segments of about a megabyte each, read as a file is read.
std::shared_ptr<HLSUmpacker> vierMegabyte() {
  constexpr std::uint64_t ms = 1000000ull;
  std::vector<BauCluster> c;
  for (int i = 0; i < 4; ++i)
    c.push_back({static_cast<std::uint64_t>(i) * 6400,
                 {BauBlock{1, i * 6400, true, B(1000000, static_cast<std::uint8_t>(i + 1)), std::nullopt},
                  BauBlock{2, i * 6400, true, {0x21}, std::nullopt}}});
  return std::make_shared<HLSUmpacker>(
      std::make_shared<KopierQuelle>(Bytes(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 25600.0))),
      "mkv");
}

// The storage a fragment keeps alive: each read buffer it refers to counts once, whole.
std::uint64_t gehalteneBytes(const Bytefolge& f) {
  std::set<const void*> gesehen;
  std::uint64_t r = 0;
  for (const auto& t : f.teile())
    if (gesehen.insert(t.speicher()).second) r += t.speichergroesse();
  return r;
}

}  // namespace

// The newest fragment is kept unless the count is nought (a caller that asks for each once), older ones as
// far as the count and the bytes of the storage they hold allow.
TEST_P(Gehalten, KeptFragmentsStayWithinTheirBounds) {
  const auto& fall = GetParam();
  std::vector<std::uint64_t> bytes;
  {
    auto u = vierMegabyte();
    ASSERT_EQ(u->segmente().size(), 4u);
    for (std::int64_t n = 0; n < 4; ++n) bytes.push_back(gehalteneBytes(u->segmentteile(n)));
  }
  for (const auto b : bytes) ASSERT_GE(b, 1000000u);

  auto u = vierMegabyte();
  auto werk = std::make_shared<Fragmentwerk>(u, Wandelfaeden::prozess().platz(), fall.grenzen(bytes));
  std::map<std::int64_t, Fragmentwerk::Fragment> gemacht;
  for (std::int64_t n = 0; n < 4; ++n) gemacht[n] = werk->fragment(n);
  std::set<std::int64_t> gehalten;
  for (std::int64_t n = 0; n < 4; ++n) {
    const auto f = werk->gehalten(n);
    if (!f) continue;
    gehalten.insert(n);
    EXPECT_EQ(f, gemacht[n]);
  }
  EXPECT_EQ(gehalten, fall.gehalten);
  if (fall.gehalten.empty()) {
    EXPECT_FALSE(werk->zuletzt());
  } else {
    ASSERT_TRUE(werk->zuletzt());
    EXPECT_EQ(werk->zuletzt()->first, 3);
  }
  // What is kept is answered without asking the packager again.
  for (const auto n : fall.gehalten) EXPECT_EQ(werk->fragment(n), gemacht[n]);
  EXPECT_EQ(werk->zaehler().gemacht, 4u);
}

INSTANTIATE_TEST_SUITE_P(Fragmentwerk, Gehalten,
                         ::testing::Values(Grenzfall{"vorgabe",
                                                     [](const auto&) {
                                                       return Fragmentwerk::standardGrenzen;
                                                     },
                                                     {0, 1, 2, 3}},
                                           Grenzfall{"zweiStueck",
                                                     [](const auto&) {
                                                       return Fragmentwerk::Grenzen{2, 1ull << 30};
                                                     },
                                                     {2, 3}},
                                           Grenzfall{"bytesFuerZwei",
                                                     [](const auto& b) {
                                                       return Fragmentwerk::Grenzen{10, b[3] + b[2]};
                                                     },
                                                     {2, 3}},
                                           Grenzfall{"einByteZuWenigFuerZwei",
                                                     [](const auto& b) {
                                                       return Fragmentwerk::Grenzen{10, b[3] + b[2] - 1};
                                                     },
                                                     {3}},
                                           Grenzfall{"zuKleinFuerEines",
                                                     [](const auto&) {
                                                       return Fragmentwerk::Grenzen{10, 100};
                                                     },
                                                     {3}},
                                           Grenzfall{"keines",
                                                     [](const auto&) {
                                                       return Fragmentwerk::Grenzen{0, 1ull << 30};
                                                     },
                                                     {}}));
