// What mpv reads over http(s) goes through our own client (the real libmpv, headless, against servers on
// 127.0.0.1): a film resumed and sought on few connections; servers without ranges or lengths; a redirect
// on a segment fails the load with a sentence; a player closed while it waits on a stalled segment returns
// and leaves no thread behind; servers that break off or send too slowly fail the playback with a sentence
// on a few connections.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <future>
#include <set>

#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Vorbereitung.hpp"
#include "Spielerlauf.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"

namespace mavo::plattform {
namespace {

using Ereignis = Spieler::Ereignis;
using test::Medienserver;

std::size_t faeden() {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.is_directory();
  return n;
}

// Waits until the player, ready, reports a position within a second after `ziel`.
void landet(Lauf& lauf, double ziel) {
  ASSERT_TRUE(lauf.bis([&] {
    const auto t = lauf.spieler->zeit();
    return lauf.spieler->status().art == Spieler::Status::Art::bereit &&
           lauf.eigenschaft("seeking") == "no" && t && *t >= ziel - 0.1 && *t < ziel + 1.0;
  })) << "time-pos "
      << lauf.eigenschaft("time-pos") << ", " << lauf.spieler->gang().grund.value_or("");
}

// Seeks while paused: playing at speed 8 would carry the position a second past the target within an eighth
// of a second of wall time, less than a busy machine may take to hear where the seek ended.
void springtUndLandet(Lauf& lauf, double ziel) {
  lauf.spieler->pausiere();
  lauf.spieler->springe(ziel);
  landet(lauf, ziel);
  lauf.spieler->spiele();
}

void spieltWeiter(Lauf& lauf, double ab) {
  ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->zeit().value_or(0) >= ab + 5; }))
      << "time-pos " << lauf.eigenschaft("time-pos");
  EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << lauf.spieler->status().fehler->text;
}

// A library's fMP4 HLS resumed at the middle, sought back and far ahead, each place played on across two
// segments' ends: every segment played and the init segment come through our client (FFmpeg would name
// itself "Lavf"), and the connections stay few, each reused for several requests.
TEST(MpvSpielerstrom, SetztFortUndSpringtAufWenigenVerbindungen) {
  Medienserver server;
  server.bieteOrdner("hls", test::spielHlsFmp4(120));
  // The segments (6 s each) that playing 13 s from each place reaches, whatever mpv read ahead besides.
  std::set<std::string> gespielt;
  const auto spieltUeberZweiEnden = [&](Lauf& lauf, double ab) {
    ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->zeit().value_or(0) >= ab + 13; }))
        << "time-pos " << lauf.eigenschaft("time-pos");
    EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << lauf.spieler->status().fehler->text;
    for (int n = static_cast<int>(ab) / 6; n <= static_cast<int>(ab + 13) / 6; ++n)
      gespielt.insert("hls/seg" + std::to_string(n) + ".m4s");
  };
  Lauf lauf;
  lauf.spieler->lade(server.url("hls/liste.m3u8"), 60);
  landet(lauf, 60);
  EXPECT_EQ(lauf.eigenschaft("path").rfind("edl://", 0), 0u);
  lauf.spieler->spiele();
  spieltUeberZweiEnden(lauf, 60);
  for (const double ziel : {20.0, 100.0}) {
    springtUndLandet(lauf, ziel);
    spieltUeberZweiEnden(lauf, ziel);
  }
  std::set<int> verbindungen;
  std::set<std::string> geholt;
  std::size_t segmente = 0;
  for (const auto& a : server.anfragen()) {
    EXPECT_EQ(a.programm.find("Lavf"), std::string::npos) << a.pfad;
    EXPECT_LT(a.status, 300) << a.pfad;
    verbindungen.insert(a.verbindung);
    geholt.insert(a.pfad);
    segmente += a.pfad.ends_with(".m4s");
  }
  ASSERT_EQ(gespielt.size(), 9u);
  for (const auto& s : gespielt) EXPECT_TRUE(geholt.count(s)) << s;
  EXPECT_TRUE(geholt.count("hls/init.mp4"));
  // The test server closes a connection after five requests.
  EXPECT_LE(verbindungen.size(), segmente / 2 + 4) << segmente << " Segmente";
}

struct Schlichtfall {
  const char* name;
  bool ohneLaenge;
  const char* pfad;
  double start;
};
void PrintTo(const Schlichtfall& f, std::ostream* os) {
  *os << f.name;
}
class MpvSchlichterServer : public ::testing::TestWithParam<Schlichtfall> {};

// A server that answers every range with the whole body, with or without its length: the player starts far
// in (read over), seeks back (read again from the start) and plays on. Where the length is unknown mpv reads
// only forward, as it did from FFmpeg's http: a playlist's segments still resume, a plain file plays from its
// start and seeks back within what the player holds.
TEST_P(MpvSchlichterServer, SpieltSetztFortUndSpringtZurueck) {
  Medienserver server;
  server.bieteOrdner("hls", test::spielHlsFmp4());
  server.biete("hinten.mp4", test::medienDatei("spielclip-index-hinten-30s.mp4",
                                               {"-i", test::spielclip(30).string(), "-c", "copy"}));
  server.biete("vorn.mp4", test::spielclip(30));
  server.ohneBereiche(GetParam().ohneLaenge);
  Lauf lauf;
  const double start = GetParam().start;
  lauf.spieler->lade(server.url(GetParam().pfad), start);
  landet(lauf, start);
  lauf.spieler->spiele();
  spieltWeiter(lauf, start);
  springtUndLandet(lauf, 2);
  spieltWeiter(lauf, 2);
  for (const auto& a : server.anfragen()) EXPECT_EQ(a.status, 200) << a.pfad;
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvSchlichterServer,
                         ::testing::Values(Schlichtfall{"ListeOhneBereiche", false, "hls/liste.m3u8", 15},
                                           Schlichtfall{"ListeOhneLaenge", true, "hls/liste.m3u8", 15},
                                           Schlichtfall{"DateiOhneBereiche", false, "hinten.mp4", 15},
                                           Schlichtfall{"DateiOhneLaenge", true, "vorn.mp4", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A segment that redirects elsewhere fails the load with a sentence; the other origin is asked nothing.
TEST(MpvSpielerstrom, EineUmleitungBeimSegmentScheitertMitMeldung) {
  Listendienst hier, dort;
  hier.ordner("", test::spielHlsFmp4());
  hier.umleitung("seg2.m4s", dort.url("seg2.m4s"));
  dort.ordner("", test::spielHlsFmp4());
  Lauf lauf;
  lauf.spieler->lade(hier.url("liste.m3u8"), 0);
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::fehlgeschlagen)) << lauf.eigenschaft("time-pos");
  ASSERT_TRUE(lauf.spieler->status().fehler);
  EXPECT_EQ(lauf.spieler->status().fehler->text, statussatz(302));
  EXPECT_EQ(lauf.anzahl(Ereignis::zuEnde), 0u);
  EXPECT_TRUE(dort.pfade().empty()) << dort.pfade().front();
}

// A player closed while mpv waits on a segment that comes at one byte a second returns long before any
// deadline of the fetch would end the wait, and leaves none of its threads behind.
TEST(MpvSpielerstrom, SchliessenBeimLangsamenSegmentKehrtZurueck) {
  Listendienst hier;
  hier.ordner("", test::spielHlsFmp4());
  hier.langsam("seg1.m4s", 1 << 20);
  // The shared worker pool starts its threads on demand and keeps them: one load first.
  {
    Lauf vorab;
    vorab.spieler->lade(hier.url("liste.m3u8"), 0);
    ASSERT_TRUE(vorab.bisEreignis(Ereignis::bereit));
  }
  const auto vorher = faeden();
  auto lauf = std::make_unique<Lauf>();
  lauf->spieler->lade(hier.url("liste.m3u8"), 0);
  lauf->spieler->spiele();
  const auto pfade = [&] { return hier.pfade(); };
  ASSERT_TRUE(lauf->bis([&] {
    const auto p = pfade();
    return std::find(p.begin(), p.end(), "seg1.m4s") != p.end();
  }));
  // Closed on a thread of its own, so that a close that hangs fails the test instead of holding it; the
  // owner's queue waits meanwhile, as the owner thread would be the one closing.
  std::promise<void> zu;
  std::unique_ptr<MpvSpieler> spieler = std::move(lauf->spieler);
  std::thread schliesser([&] {
    spieler.reset();
    zu.set_value();
  });
  // The fetch's own deadlines would end it only after a minute.
  const bool rechtzeitig = zu.get_future().wait_for(30s) == std::future_status::ready;
  schliesser.join();
  EXPECT_TRUE(rechtzeitig);
  lauf.reset();
  test::bisGilt([&] { return faeden() <= vorher; });
  EXPECT_LE(faeden(), vorher);
}

// --- A library that breaks off -----------------------------------------------------------------------------

// Where the fault is: the second segment of a library's fMP4 timeline (the preparation reads only the first
// one's head), or a plain film's address.
struct Stoerweg {
  const char* name;
  const char* adresse;
  const char* gestoert;
};
struct Stoerfall {
  const char* name;
  // Sets the fault on the file, `groesse` bytes long.
  std::function<void(Medienserver&, std::uint64_t groesse)> stoere;
  std::string satz;
  // The stream's own deadline for the fault, and time for a busy machine.
  std::chrono::seconds frist;
};
void PrintTo(const std::tuple<Stoerweg, Stoerfall>& f, std::ostream* os) {
  *os << std::get<0>(f).name << std::get<1>(f).name;
}
class MpvStoerung : public ::testing::TestWithParam<std::tuple<Stoerweg, Stoerfall>> {};

// A server that breaks off half-way, or sends too slowly: the playback fails with its sentence within the
// stream's deadlines, mpv does not pass over the gap to play on after it, and the broken file is asked for
// on a few connections only (a server without ranges is asked again from the start, never for ever).
TEST_P(MpvStoerung, ScheitertMitSatzAufWenigenVerbindungen) {
  const auto& [weg, fall] = GetParam();
  Medienserver server;
  server.bieteOrdner("hls", test::spielHlsFmp4());
  server.biete("clip.mp4", test::spielclip(30));
  const std::string gestoert = weg.gestoert;
  const auto datei = gestoert == "clip.mp4" ? test::spielclip(30) : test::spielHlsFmp4() / "seg1.m4s";
  server.stoereNur(gestoert);
  fall.stoere(server, std::filesystem::file_size(datei));
  Lauf lauf;
  lauf.spieler->lade(server.url(weg.adresse), 0);
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bis([&] { return lauf.anzahl(Ereignis::fehlgeschlagen) > 0; }, fall.frist))
      << "time-pos " << lauf.eigenschaft("time-pos");
  ASSERT_TRUE(lauf.spieler->status().fehler);
  EXPECT_EQ(lauf.spieler->status().fehler->text, fall.satz);
  EXPECT_EQ(lauf.anzahl(Ereignis::zuEnde), 0u);
  // Nothing after the gap was asked for.
  std::set<int> verbindungen;
  std::size_t anfragen = 0;
  for (const auto& a : server.anfragen()) {
    EXPECT_NE(a.pfad, "hls/seg2.m4s");
    if (a.pfad != gestoert) continue;
    ++anfragen;
    verbindungen.insert(a.verbindung);
  }
  EXPECT_GE(anfragen, 1u);
  EXPECT_LE(anfragen, 6u);
  EXPECT_LE(verbindungen.size(), 6u);
}

const std::string abgebrochen = "Der Datenstrom brach vor dem Ende ab.";
const std::string zuLangsam = "Die Bibliothek hat nicht rechtzeitig geantwortet.";
const auto stromfrist = vorbereitung::segmentFrist + 45s;

INSTANTIATE_TEST_SUITE_P(
    Faelle, MpvStoerung,
    ::testing::Combine(
        ::testing::Values(Stoerweg{"Zeitleiste", "hls/liste.m3u8", "hls/seg1.m4s"},
                          Stoerweg{"Datei", "clip.mp4", "clip.mp4"}),
        ::testing::Values(Stoerfall{"OhneBereicheAbgeschnitten",
                                    [](Medienserver& s, std::uint64_t groesse) {
                                      s.ohneBereiche(true);
                                      s.schneideBei(groesse / 2, false);
                                    },
                                    abgebrochen, 45s},
                          Stoerfall{"OhneBereicheMitFalscherLaenge",
                                    [](Medienserver& s, std::uint64_t groesse) {
                                      s.ohneBereiche(false);
                                      s.schneideBei(groesse / 2, false);
                                    },
                                    abgebrochen, 45s},
                          Stoerfall{"EinByteJeSekunde", [](Medienserver& s, std::uint64_t) { s.drossele(1); },
                                    zuLangsam, stromfrist},
                          Stoerfall{"StocktHalbwegs",
                                    [](Medienserver& s, std::uint64_t groesse) { s.stockeBei(groesse / 2); },
                                    zuLangsam, stromfrist})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

}  // namespace
}  // namespace mavo::plattform
