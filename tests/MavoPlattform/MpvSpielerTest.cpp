// The libmpv player headless (vo=null, ao=null, speed 8) against clips served from 127.0.0.1: ready, end,
// failures, cut and held streams, start time, subtitles of files and of HLS master playlists, the drain, and
// destruction with work pending.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <atomic>
#include <clocale>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "MavoPlattform/Ausfuehrer.hpp"
#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Vorbereitung.hpp"
#include "Spielerlauf.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"
#include "support/Warten.hpp"

// libmpv 0.35 leaves a few small blocks of a load behind when the core is destroyed during playback; its
// frames carry no frame pointers, so the leak reports stop inside the library and are matched by its name.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmpv.so\n"; }

// FFmpeg hands frames between its decoder threads by reference counts and flags of its own, atomics that
// ThreadSanitizer cannot see in a library built without it: the reports in libavcodec and libavutil are
// about FFmpeg's memory, not ours (read only by a build with -fsanitize=thread).
extern "C" const char* __tsan_default_suppressions() {
  return "race:libavcodec.so\nrace:libavutil.so\n";
}

namespace mavo::plattform {
namespace {

using namespace std::chrono_literals;
using Ereignis = Spieler::Ereignis;
using test::Medienserver;

TEST(HlsHauptliste, ErkenntListenAmPfad) {
  for (const auto& [url, hls] :
       std::vector<std::pair<std::string, bool>>{{"http://h/a/master.m3u8", true},
                                                 {"http://h/a/MASTER.M3U8?x=1#f", true},
                                                 {"http://h/a/master.m3u8x", false},
                                                 {"http://h/stream?f=a.m3u8", false},
                                                 {"http://h/api/stream/abc", false}})
    EXPECT_EQ(MpvSpieler::istHlsListe(url), hls) << url;
}

TEST(MpvSpielerOrt, VerlangtDieZahlenschreibweiseC) {
  Warteschlange schlange;
  if (!std::setlocale(LC_NUMERIC, "C.UTF-8")) MAVO_OHNE_VORAUSSETZUNG("C.UTF-8 fehlt");
  EXPECT_THROW(MpvSpieler(schlange.ausfuehrer(), {"null", "null", {}}), MpvSpieler::Fehler);
  std::setlocale(LC_NUMERIC, "C");
}

// --- Playback ---------------------------------------------------------------------------------------------

TEST(MpvSpieler, SpieltEinenClipBisZumEnde) {
  Medienserver server;
  server.biete("clip.mp4", test::spielclip(30));
  Lauf lauf;
  EXPECT_EQ(lauf.spieler->status().art, Spieler::Status::Art::keins);
  lauf.spieler->lade(server.url("clip.mp4"), 0);
  EXPECT_EQ(lauf.spieler->status().art, Spieler::Status::Art::unbekannt);
  EXPECT_EQ(lauf.spieler->gang().art, Spieler::Gang::Art::pausiert);
  EXPECT_EQ(lauf.spieler->zeit(), std::nullopt);
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::bereit));
  EXPECT_EQ(lauf.spieler->status(), (Spieler::Status{Spieler::Status::Art::bereit, std::nullopt}));
  ASSERT_TRUE(lauf.spieler->dauer());
  EXPECT_NEAR(*lauf.spieler->dauer(), 30.0, 0.5);
  EXPECT_TRUE(lauf.spieler->untertitelSpuren().empty());
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->gang().art == Spieler::Gang::Art::spielt; }));
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::zuEnde));
  EXPECT_GE(*lauf.spieler->zeit(), 29.0);
  EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u);
  EXPECT_EQ(lauf.anzahl(Ereignis::bereit), 1u);
  EXPECT_EQ(server.anfragen().size(), 1u);
}

TEST(MpvSpieler, BeginntBeiDerStartzeit) {
  Medienserver server;
  server.biete("clip.mp4", test::spielclip(120));
  Lauf lauf;
  lauf.spieler->lade(server.url("clip.mp4"), 60.0);
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::bereit));
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->gang().art == Spieler::Gang::Art::spielt; }));
  ASSERT_TRUE(lauf.spieler->zeit());
  EXPECT_GE(*lauf.spieler->zeit(), 59.0);
  EXPECT_LT(*lauf.spieler->zeit(), 100.0);
  // The index comes from the front, the pictures from far into the file.
  const auto anfragen = server.anfragen();
  ASSERT_GE(anfragen.size(), 2u);
  EXPECT_GT(anfragen.back().bereichVon.value_or(0), 0);
}

struct Fehlerfall {
  const char* name;
  std::function<std::string(Medienserver&)> url;
  // The sentence: mpv's failed load, or the cause where the player knows it.
  std::string satz = "Der Titel ließ sich nicht laden.";
};
void PrintTo(const Fehlerfall& f, std::ostream* os) { *os << f.name; }
class MpvLadefehler : public ::testing::TestWithParam<Fehlerfall> {};

TEST_P(MpvLadefehler, MeldetFehlgeschlagenMitMpvsFehler) {
  Medienserver server;
  server.biete("clip.mp4", test::spielclip(30));
  Lauf lauf;
  lauf.spieler->spiele();
  lauf.spieler->lade(GetParam().url(server), 0);
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::fehlgeschlagen));
  const auto status = lauf.spieler->status();
  EXPECT_EQ(status.art, Spieler::Status::Art::fehlgeschlagen);
  ASSERT_TRUE(status.fehler);
  EXPECT_EQ(status.fehler->bereich, "mpv");
  EXPECT_EQ(status.fehler->code, MPV_ERROR_LOADING_FAILED);
  // A German sentence for the user, not mpv's own words.
  EXPECT_EQ(status.fehler->text, GetParam().satz);
  EXPECT_EQ(lauf.anzahl(Ereignis::bereit), 0u);
  // Not playing: a failed load holds time still.
  EXPECT_EQ(lauf.spieler->gang().art, Spieler::Gang::Art::wartet);
  EXPECT_EQ(lauf.spieler->zeit(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, MpvLadefehler,
    ::testing::Values(Fehlerfall{"Fehlt", [](Medienserver& s) { return s.url("fehlt.mp4"); }},
                      Fehlerfall{"Verweigert",
                                 [](Medienserver& s) {
                                   s.verweigere(true);
                                   return s.url("clip.mp4");
                                 }},
                      Fehlerfall{"KeinDienst",
                                 [](Medienserver&) { return std::string("http://127.0.0.1:1/clip.mp4"); },
                                 "Die Bibliothek ist nicht erreichbar."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MpvSpieler, EinAbgeschnittenerStromIstKeinEnde) {
  Medienserver server;
  const auto clip = test::spielclip(30);
  server.biete("clip.mp4", clip);
  server.schneideBei(std::filesystem::file_size(clip) * 4 / 10, false);
  Lauf lauf;
  lauf.spieler->lade(server.url("clip.mp4"), 0);
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::fehlgeschlagen));
  EXPECT_EQ(lauf.spieler->status(),
            (Spieler::Status{Spieler::Status::Art::fehlgeschlagen,
                             Spieler::Fehler{"Der Datenstrom brach vor dem Ende ab.", "", 0}}));
  EXPECT_EQ(lauf.anzahl(Ereignis::zuEnde), 0u);
  EXPECT_LT(lauf.spieler->zeit().value_or(0), 20.0);
  EXPECT_GE(server.geschnitten(), 1u);
}

// As mpv pauses for its cache when it runs dry; and as it may stand still without pausing (it pauses only
// when its outputs ran dry as well, and was seen not to at a segment's end of a converted film), here made
// certain with its cache pause off.
struct Stillstand {
  const char* name;
  std::vector<std::pair<std::string, std::string>> optionen;
};
void PrintTo(const Stillstand& s, std::ostream* os) {
  *os << s.name;
}
class MpvGehaltenerStrom : public ::testing::TestWithParam<Stillstand> {};
INSTANTIATE_TEST_SUITE_P(Faelle, MpvGehaltenerStrom,
                         ::testing::Values(Stillstand{"MpvPausiertFuerDenCache", {}},
                                           Stillstand{"MpvStehtNurStill", {{"cache-pause", "no"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(MpvGehaltenerStrom, StocktUndLaeuftWeiter) {
  Medienserver server;
  server.biete("clip.mp4", test::spielclip(120));
  server.drossele(test::spielclipRate);
  Lauf lauf(nullptr, GetParam().optionen);
  lauf.spieler->lade(server.url("clip.mp4"), 0);
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->zeit().value_or(0) >= 2.0; }));
  server.halteOffene();
  // A busy machine may have run the cache dry before already; the held stream keeps it dry.
  const Spieler::Gang wartet{Spieler::Gang::Art::wartet, "paused-for-cache"};
  ASSERT_TRUE(lauf.bis([&] { return lauf.anzahl(Ereignis::stockt) > 0 && lauf.spieler->gang() == wartet; }));
  const double stand = *lauf.spieler->zeit();
  EXPECT_LT(stand, 110.0);
  EXPECT_EQ(server.gehalten(), 1u);
  server.gibFrei();
  ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->zeit().value_or(0) > stand + 5; }));
  EXPECT_EQ(lauf.spieler->gang().art, Spieler::Gang::Art::spielt);
  EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u);
  EXPECT_EQ(server.anfragen().size(), 1u);
}

// The position standing still while the player plays, with the whole film read (its clock leaps 1000 s
// ahead after 2 s): mpv says nothing of it, the player reports a stall once the position stood still for
// stillstandImSpiel, with no reason it could name; moved on, it plays to the end.
TEST(MpvSpieler, EineStehendeStelleImSpielIstEinStocken) {
  Medienserver server;
  server.biete("sprung.mkv", test::sprungclip(), "video/x-matroska");
  Lauf lauf;
  lauf.spieler->lade(server.url("sprung.mkv"), 0);
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::stockt)) << lauf.eigenschaft("time-pos");
  // The last picture before the leap; the first position reported as a stall.
  EXPECT_NEAR(lauf.spieler->zeit().value_or(0), 1.96, 0.05);
  EXPECT_EQ(lauf.spieler->gang(), (Spieler::Gang{Spieler::Gang::Art::wartet, std::nullopt}));
  EXPECT_EQ(lauf.eigenschaft("pause"), "no");
  EXPECT_EQ(lauf.eigenschaft("paused-for-cache"), "no");
  lauf.spieler->springe(1003);
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::zuEnde)) << lauf.eigenschaft("time-pos");
  EXPECT_EQ(lauf.anzahl(Ereignis::stockt), 1u);
  EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u);
}

// Until the first picture after a seek the player reads only a little ahead, so that what it fetches goes to
// that picture; once the picture is there (mpv's word of it taken on the owner thread) and it plays, as far
// as the options say (here 30 s, not the whole film). At 60 s of a two-minute playlist of 6 s segments,
// paused to look.
TEST(MpvSpieler, LiestErstNachDemErstenBildWeitVoraus) {
  Listendienst hier;
  hier.ordner("", test::spielHlsFmp4(120));
  Warteschlange schlange;
  MpvSpieler spieler(schlange.ausfuehrer(), {"null", "null", {{"cache-secs", "30"}}});
  bool bereit = false;
  const auto b = spieler.beobachte(Ereignis::bereit, [&] { bereit = true; });
  auto eigenschaft = [&](const char* name) {
    char* wert = mpv_get_property_string(spieler.handle(), name);
    std::string r = wert ? wert : "<keine>";
    mpv_free(wert);
    return r;
  };
  auto zahl = [&](const char* name) {
    const auto w = eigenschaft(name);
    return w == "<keine>" ? -1.0 : std::stod(w);
  };
  auto ruht = [&] { return eigenschaft("demuxer-cache-idle") == "yes"; };
  // The highest segment asked for from the `ab`-th request on.
  auto hoechstes = [&](std::size_t ab) {
    int r = -1;
    const auto pfade = hier.pfade();
    for (auto i = ab; i < pfade.size(); ++i)
      if (pfade[i].starts_with("seg") && pfade[i].ends_with(".m4s"))
        r = std::max(r, std::stoi(pfade[i].substr(3)));
    return r;
  };
  // Until `bedingung` holds of mpv's state, which changes without an event: drained a slice at a time.
  auto bisDass = [&](const std::function<bool()>& bedingung) {
    const auto ende = std::chrono::steady_clock::now() + 90s;
    while (!bedingung() && std::chrono::steady_clock::now() < ende) schlange.laufeFuer(20ms);
    return bedingung();
  };
  // Played a moment (mpv reads on as its decoder takes packets), then paused until mpv reads no more.
  auto spieltAn = [&](double bis) {
    spieler.spiele();
    EXPECT_TRUE(bisDass([&] { return zahl("time-pos") >= bis; }));
    spieler.pausiere();
    EXPECT_TRUE(bisDass([&] { return ruht() && zahl("demuxer-cache-duration") >= 20; }))
        << eigenschaft("demuxer-cache-duration");
  };
  spieler.lade(hier.url("liste.m3u8"), 0);
  ASSERT_TRUE(schlange.laufeBis([&] { return bereit; }, 90s));
  spieltAn(1);
  EXPECT_LE(hoechstes(0), 6);

  const auto vorher = hier.pfade().size();
  spieler.springe(60);
  // mpv seeks and shows the picture on its own threads; its word of the picture waits in the queue.
  // Judged once: the cache's rest may end a moment later, as the decoder takes the packets before the target.
  auto dort = [&] { return ruht() && zahl("time-pos") >= 59.9 && zahl("demuxer-cache-time") >= 60.5; };
  const auto ende = std::chrono::steady_clock::now() + 60s;
  bool erreicht = false;
  while (!(erreicht = dort()) && std::chrono::steady_clock::now() < ende) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(erreicht) << eigenschaft("time-pos") << " " << eigenschaft("demuxer-cache-time");
  EXPECT_EQ(hoechstes(vorher), 10);

  spieltAn(61);
  EXPECT_GE(hoechstes(vorher), 13);
  EXPECT_LE(hoechstes(vorher), 16);
}

TEST(MpvSpieler, UntertitelEinerDateiNachTrackListe) {
  Medienserver server;
  server.biete("film.mkv", test::spielMkv(20), "video/x-matroska");
  Lauf lauf;
  lauf.spieler->lade(server.url("film.mkv"), 0);
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::bereit));
  const auto spuren = lauf.spieler->untertitelSpuren();
  ASSERT_EQ(spuren.size(), 2u);
  EXPECT_EQ(spuren[0].sprache, "ger");
  EXPECT_EQ(spuren[1].sprache, "eng");
  lauf.spieler->waehleUntertitel(1);
  ASSERT_TRUE(lauf.bis([&] { return lauf.eigenschaft("current-tracks/sub/lang") == "eng"; }));
  lauf.spieler->waehleUntertitel(std::nullopt);
  ASSERT_TRUE(lauf.bis([&] { return lauf.eigenschaft("sid") == "no"; }));
}

TEST(MpvSpieler, UntertitelEinerHauptlisteWerdenEinmalGelesenUndHinzugefuegt) {
  Medienserver server;
  server.bieteOrdner("hls", test::spielHls());
  const auto ordner = test::frischerOrdner("hauptliste");
  test::schreibeDatei(ordner / "master.m3u8",
                      "#EXTM3U\n"
                      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Fremd\",LANGUAGE=\"en\","
                      "URI=\"http://127.0.0.2:9/x.m3u8\"\n"
                      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch\",LANGUAGE=\"de\","
                      "URI=\"v_0_vtt.m3u8\"\n"
                      "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=320x240,SUBTITLES=\"ut\"\n"
                      "v_0.m3u8\n");
  server.biete("hls/master.m3u8", ordner / "master.m3u8", "application/vnd.apple.mpegurl");
  Lauf lauf;
  const auto url = server.url("hls/master.m3u8");
  const auto gelesen = [&](const std::string& pfad) {
    const auto anfragen = server.anfragen();
    return std::count_if(anfragen.begin(), anfragen.end(), [&](const auto& a) { return a.pfad == pfad; });
  };
  std::vector<std::size_t> hauptlisten;
  for (int runde = 0; runde < 2; ++runde) {
    const auto vorher = gelesen("hls/master.m3u8");
    lauf.ereignisse.clear();
    lauf.spieler->lade(url, runde * 6.0);
    ASSERT_TRUE(lauf.bisEreignis(Ereignis::bereit));
    EXPECT_EQ(lauf.spieler->untertitelSpuren(), (std::vector<Spieler::Untertitelspur>{{"Deutsch", "de"}}));
    lauf.spieler->waehleUntertitel(0);
    ASSERT_TRUE(lauf.bis([&] { return lauf.eigenschaft("current-tracks/sub/title") == "Deutsch"; }));
    EXPECT_EQ(lauf.eigenschaft("current-tracks/sub/lang"), "de");
    hauptlisten.push_back(gelesen("hls/master.m3u8") - vorher);
    // The cues on the film's times: "Hallo" from 1 s to 4 s.
    lauf.spieler->springe(2.5);
    ASSERT_TRUE(lauf.bis([&] { return lauf.eigenschaft("sub-text") == "Hallo"; }))
        << lauf.eigenschaft("sub-text") << " @ " << lauf.eigenschaft("time-pos");
    lauf.spieler->springe(4.5);
    ASSERT_TRUE(lauf.bis([&] { return lauf.eigenschaft("sub-text").empty(); }))
        << lauf.eigenschaft("sub-text") << " @ " << lauf.eigenschaft("time-pos");
  }
  // The player reads the master playlist on the first load only; mpv never reads it.
  EXPECT_EQ(hauptlisten, (std::vector<std::size_t>{1, 0}));
  EXPECT_GE(gelesen("hls/v_0_vtt.m3u8"), 2);
}

// A subtitle rendition that cannot be read (a segment missing, or one that does not come in time) is not
// shown: the player says which and why, and the title plays on.
TEST(MpvSpieler, EinUnlesbarerUntertitelWirdGemeldet) {
  struct Fall {
    const char* name;
    std::function<void(Listendienst&)> segment;
    std::string grund;
  };
  for (const auto& f :
       std::vector<Fall>{{"fehlt", [](Listendienst&) {}, "Die Bibliothek antwortete mit dem Status 404."},
                         {"zu langsam", [](Listendienst& d) { d.langsam("hls/ut0.vtt", 100); },
                          "Die Bibliothek hat nicht rechtzeitig geantwortet."}}) {
    SCOPED_TRACE(f.name);
    Listendienst dienst;
    dienst.ordner("hls/", test::spielHls());
    dienst.text(
        "hls/master.m3u8",
        "#EXTM3U\n"
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"ut.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=320x240,SUBTITLES=\"ut\"\n"
        "v_0.m3u8\n");
    dienst.text("hls/ut.m3u8",
                "#EXTM3U\n#EXT-X-TARGETDURATION:30\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:30.000,\nut0.vtt\n"
                "#EXT-X-ENDLIST\n");
    f.segment(dienst);
    Lauf lauf;
    lauf.spieler->lade(dienst.url("hls/master.m3u8"), 0);
    ASSERT_TRUE(lauf.bisEreignis(Ereignis::bereit));
    EXPECT_FALSE(lauf.spieler->untertitelFehler());
    lauf.spieler->waehleUntertitel(0);
    ASSERT_TRUE(lauf.bisEreignis(Ereignis::untertitelFehlt));
    EXPECT_EQ(lauf.spieler->untertitelFehler(),
              "Die Untertitel „Deutsch“ ließen sich nicht laden. " + f.grund);
    lauf.spieler->spiele();
    ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->zeit().value_or(0) > 2; }));
    EXPECT_EQ(lauf.anzahl(Ereignis::untertitelFehlt), 1u);
    EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u);
    EXPECT_EQ(lauf.spieler->status().art, Spieler::Status::Art::bereit);
  }
}

// The owner thread's queue as the player sees it: what was posted to it, what of that ran, and the most that
// ever waited at once.
struct Zaehlschlange {
  std::atomic<int> gepostet = 0, gelaufen = 0, hoechstens = 0;
  int wartend() const { return gepostet - gelaufen; }
  std::function<Ausfuehrer(Warteschlange&)> huelle() {
    return [this](Warteschlange& schlange) -> Ausfuehrer {
      return [this, &schlange](std::function<void()> aufgabe) {
        const int jetzt = ++gepostet - gelaufen;
        for (int h = hoechstens; jetzt > h && !hoechstens.compare_exchange_weak(h, jetzt);) {
        }
        schlange.poste([this, a = std::move(aufgabe)] {
          ++gelaufen;
          a();
        });
      };
    };
  }
};

// Destroying the player must be safe whatever is still on its way to the owner thread: each case brings the
// player to its phase and fails where it does not get there; once the player is gone, what the queue still
// holds runs and reports nothing.
struct Abrissfall {
  const char* name;
  std::function<void(Lauf&, Medienserver&, const Zaehlschlange&)> vorher;
  // What else must hold then.
  std::function<void(Medienserver&)> danach = nullptr;
};
void PrintTo(const Abrissfall& f, std::ostream* os) { *os << f.name; }
class MpvAbriss : public ::testing::TestWithParam<Abrissfall> {};

TEST_P(MpvAbriss, ZerstoerenMitAnstehenderArbeit) {
  Medienserver server;
  server.biete("clip.mp4", test::spielclip(30));
  server.bieteOrdner("hls", test::spielHls());
  Zaehlschlange zaehler;
  auto lauf = std::make_unique<Lauf>(zaehler.huelle());
  GetParam().vorher(*lauf, server, zaehler);
  if (HasFatalFailure()) return;
  const auto gemeldet = lauf->ereignisse;
  lauf->spieler.reset();
  // The queue outlives the player.
  lauf->schlange.arbeiteAb();
  lauf->schlange.laufeFuer(200ms);
  EXPECT_EQ(zaehler.wartend(), 0);
  EXPECT_EQ(lauf->ereignisse, gemeldet);
  if (GetParam().danach) GetParam().danach(server);
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvAbriss,
                         ::testing::Values(
                             // The load's first news waits in the queue, none of it run.
                             Abrissfall{"GleichNachDemLaden",
                                        [](Lauf& l, Medienserver& s, const Zaehlschlange& z) {
                                          l.spieler->lade(s.url("clip.mp4"), 0);
                                          l.spieler->spiele();
                                          ASSERT_TRUE(test::bisGilt([&] { return z.wartend() > 0; }));
                                          EXPECT_EQ(z.gelaufen, 0);
                                        }},
                             // Playing, with news of the playback waiting.
                             Abrissfall{"BeimSpielen",
                                        [](Lauf& l, Medienserver& s, const Zaehlschlange& z) {
                                          l.spieler->lade(s.url("clip.mp4"), 0);
                                          l.spieler->spiele();
                                          ASSERT_TRUE(
                                              l.bis([&] { return l.spieler->zeit().value_or(0) > 1.0; }));
                                          ASSERT_TRUE(test::bisGilt([&] { return z.wartend() > 0; }));
                                          EXPECT_EQ(l.ereignisse, std::vector{Ereignis::bereit});
                                        }},
                             // Two loads whose playlists are on their way, their bodies held by the server;
                             // the player's end does not wait for the server to let them go.
                             Abrissfall{"WaehrendDieHauptlisteGeholtWird",
                                        [](Lauf& l, Medienserver& s, const Zaehlschlange&) {
                                          s.halteAlle();
                                          l.spieler->lade(s.url("hls/v_0.m3u8"), 0);
                                          l.spieler->lade(s.url("hls/v_0_vtt.m3u8"), 0);
                                          ASSERT_TRUE(test::bisGilt([&] { return s.gehalten() == 2; }));
                                        },
                                        [](Medienserver& s) { EXPECT_EQ(s.gehalten(), 2u); }},
                             // An observer of the ready load destroys the player in the middle of the drain.
                             Abrissfall{"EinBeobachterZerstoertIhn",
                                        [](Lauf& l, Medienserver& s, const Zaehlschlange&) {
                                          l.beobachtungen.push_back(l.spieler->beobachte(
                                              Ereignis::bereit, [&l] { l.spieler.reset(); }));
                                          l.spieler->lade(s.url("clip.mp4"), 0);
                                          ASSERT_TRUE(l.bis([&] { return !l.spieler; }));
                                          EXPECT_EQ(l.ereignisse, std::vector{Ereignis::bereit});
                                        }}),
                         [](const auto& info) { return std::string(info.param.name); });

// However many events mpv has for the player, one drain at most waits in the queue.
TEST(MpvSpieler, HoechstensEinLeerenWartet) {
  Medienserver server;
  server.biete("clip.mp4", test::spielclip(30));
  Zaehlschlange zaehler;
  Lauf lauf(zaehler.huelle());
  {
    // A second client of the same core, which hears the load begin as the player's own does, and whose
    // settings the player's own observes.
    const std::unique_ptr<mpv_handle, void (*)(mpv_handle*)> zeuge(
        mpv_create_client(lauf.spieler->handle(), "zeuge"), &mpv_destroy);
    ASSERT_TRUE(zeuge);
    lauf.spieler->lade(server.url("clip.mp4"), 0);
    lauf.spieler->spiele();
    // Nobody drains: mpv's news piles up, the load's start and then two changes of pause, each of which
    // wakes the player.
    ASSERT_TRUE(
        test::bisGilt([&] { return mpv_wait_event(zeuge.get(), 0.1)->event_id == MPV_EVENT_START_FILE; }));
    for (int pause : {1, 0}) ASSERT_GE(mpv_set_property(zeuge.get(), "pause", MPV_FORMAT_FLAG, &pause), 0);
    EXPECT_EQ(zaehler.gelaufen, 0);
    EXPECT_EQ(zaehler.wartend(), 1);
  }
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::zuEnde));
  EXPECT_EQ(zaehler.hoechstens.load(), 1);
  EXPECT_GT(zaehler.gepostet.load(), 1);
}

}  // namespace
}  // namespace mavo::plattform

namespace mavo::plattform {
namespace {

// --- Broken and hostile libraries -------------------------------------------------------------------------

// The process's peak resident memory in bytes.
std::uint64_t spitze() {
  const auto status = test::liesDatei("/proc/self/status");
  const auto p = status.find("VmHWM:");
  return p == std::string::npos ? 0 : std::stoull(status.substr(p + 6)) * 1024;
}

// A complete fMP4 media playlist of the library's own segments, one line changed by `aendere`.
std::string fmp4Liste(const std::function<void(std::string&)>& aendere = nullptr) {
  auto liste = test::liesDatei(test::spielHlsFmp4() / "liste.m3u8");
  if (aendere) aendere(liste);
  return liste;
}
void ersetze(std::string& text, const std::string& was, const std::string& durch) {
  const auto p = text.find(was);
  ASSERT_NE(p, std::string::npos) << was;
  text.replace(p, was.size(), durch);
}

struct Feindfall {
  const char* name;
  // Sets up the library `hier` and returns the address the player is given; `dort` is another origin.
  std::function<std::string(Listendienst& hier, Listendienst& dort)> url;
};
void PrintTo(const Feindfall& f, std::ostream* os) { *os << f.name; }
class MpvFeindlicheListe : public ::testing::TestWithParam<Feindfall> {};

// Whatever the library serves, the player fails within seconds with a sentence of its own, asks no other
// origin anything, holds its memory and never ends the process.
TEST_P(MpvFeindlicheListe, ScheitertMitMeldungOhneFremdeAnfrage) {
  Listendienst hier, dort;
  hier.ordner("", test::spielHlsFmp4());
  const auto url = GetParam().url(hier, dort);
  Lauf lauf;
  const auto vorher = spitze();
  lauf.spieler->spiele();
  lauf.spieler->lade(url, 0);
  // Every fetch of the preparation ends within 5 s: the failure comes within a few of them, also on a busy
  // machine, long before a fetch of mpv's would give up (a minute).
  ASSERT_TRUE(lauf.bis([&] { return lauf.anzahl(Ereignis::fehlgeschlagen) > 0; }, 45s))
      << lauf.spieler->gang().grund.value_or("");
  const auto status = lauf.spieler->status();
  ASSERT_TRUE(status.fehler);
  EXPECT_FALSE(status.fehler->text.empty());
  EXPECT_EQ(lauf.anzahl(Ereignis::bereit), 0u);
  EXPECT_TRUE(dort.pfade().empty()) << dort.pfade().front();
  if (!test::mitSanitizer()) EXPECT_LT(spitze() - vorher, std::uint64_t{48} << 20);
  // mpv itself is asked nothing more once the load failed.
  lauf.schlange.laufeFuer(300ms);
  EXPECT_TRUE(dort.pfade().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, MpvFeindlicheListe,
    ::testing::Values(
        Feindfall{"FremdesSchema",
                  [](Listendienst& h, Listendienst&) {
                    h.text("l.m3u8",
                           fmp4Liste([](auto& l) { ersetze(l, "seg1.m4s", "foo://bar/seg1.m4s"); }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"FfmpegVorDerAdresse",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("l.m3u8", fmp4Liste([&](auto& l) {
                             ersetze(l, "seg1.m4s", "ffmpeg://" + d.url("seg1.m4s"));
                           }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"SegmentAnderswo",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("l.m3u8", fmp4Liste([&](auto& l) { ersetze(l, "seg1.m4s", d.url("seg1.m4s")); }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"InitAnderswo",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("l.m3u8", fmp4Liste([&](auto& l) { ersetze(l, "init.mp4", d.url("init.mp4")); }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"Edl",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("l.m3u8",
                           fmp4Liste([&](auto& l) { ersetze(l, "seg1.m4s", "edl://" + d.url("a.mp4")); }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"Av",
                  [](Listendienst& h, Listendienst&) {
                    h.text("l.m3u8",
                           fmp4Liste([](auto& l) { ersetze(l, "seg0.m4s", "av://lavfi:testsrc"); }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"Lavfi",
                  [](Listendienst& h, Listendienst&) {
                    h.text("l.m3u8", fmp4Liste([](auto& l) { ersetze(l, "seg1.m4s", "lavfi://testsrc"); }));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"TsSegmentAnderswo",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("l.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\nok/a.ts\n#EXTINF:6,\n" +
                                         d.url("b.ts") + "\n#EXT-X-ENDLIST\n");
                    return h.url("l.m3u8");
                  }},
        Feindfall{"TsMitSchluesselAnderswo",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("l.m3u8", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + d.url("k") +
                                         "\"\n#EXTINF:6,\nok/a.ts\n#EXT-X-ENDLIST\n");
                    return h.url("l.m3u8");
                  }},
        Feindfall{"VarianteAnderswo",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("m.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n" + d.url("v.m3u8") + "\n");
                    return h.url("m.m3u8");
                  }},
        Feindfall{"VarianteAv",
                  [](Listendienst& h, Listendienst&) {
                    h.text("m.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nav://lavfi:testsrc\n");
                    return h.url("m.m3u8");
                  }},
        Feindfall{"TsTonAnderswo",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("v.m3u8", "#EXTM3U\n#EXTINF:6,\nok/a.ts\n#EXT-X-ENDLIST\n");
                    h.text("m.m3u8", "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"T\",URI=\"" +
                                         d.url("t.m3u8") +
                                         "\"\n#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nv.m3u8\n");
                    return h.url("m.m3u8");
                  }},
        Feindfall{"ListeUmgeleitet",
                  [](Listendienst& h, Listendienst& d) {
                    h.umleitung("l.m3u8", d.url("l.m3u8"));
                    return h.url("l.m3u8");
                  }},
        Feindfall{"AdresseIstEineListe",
                  [](Listendienst& h, Listendienst& d) {
                    h.text("stream/1", "#EXTM3U\n" + d.url("a.mp4") + "\n" + d.url("b.mp4") + "\n",
                           "audio/x-mpegurl");
                    return h.url("stream/1");
                  }},
        Feindfall{"HundertMegabyte",
                  [](Listendienst& h, Listendienst&) {
                    h.gross("l.m3u8", std::size_t{100} << 20);
                    return h.url("l.m3u8");
                  }},
        Feindfall{"ListeEinByteJeSekunde",
                  [](Listendienst& h, Listendienst&) {
                    h.langsam("l.m3u8", 4096);
                    return h.url("l.m3u8");
                  }},
        Feindfall{"SegmentEinByteJeSekunde",
                  [](Listendienst& h, Listendienst&) {
                    h.text("l.m3u8", fmp4Liste([](auto& l) { ersetze(l, "seg0.m4s", "langsam.m4s"); }));
                    h.langsam("langsam.m4s", 1 << 20);
                    return h.url("l.m3u8");
                  }},
        // The head of the segment where playback starts: once begun, it must be in within 5 s, also when
        // nothing more comes.
        Feindfall{"SegmentEinByteDannStille",
                  [](Listendienst& h, Listendienst&) {
                    h.stockt("seg0.m4s", test::liesDatei(test::spielHlsFmp4() / "seg0.m4s"), 1);
                    return h.url("liste.m3u8");
                  }},
        Feindfall{"TsSegmentEinByteDannStille",
                  [](Listendienst& h, Listendienst&) {
                    h.ordner("", test::spielHlsTs());
                    h.stockt("seg0.ts", test::liesDatei(test::spielHlsTs() / "seg0.ts"), 1);
                    return h.url("liste.m3u8");
                  }},
        Feindfall{"TsSegmentEinByteJeSekunde",
                  [](Listendienst& h, Listendienst&) {
                    h.ordner("", test::spielHlsTs());
                    h.langsam("seg0.ts", 1 << 20);
                    return h.url("liste.m3u8");
                  }},
        // 300,000 segments in 4 MB: more than the player takes.
        Feindfall{"VieleSegmente",
                  [](Listendienst& h, Listendienst&) {
                    std::string liste = "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\"\n";
                    for (int i = 0; i < 300000; ++i) liste += "#EXTINF:1,\na\n";
                    h.text("l.m3u8", liste + "#EXT-X-ENDLIST\n");
                    return h.url("l.m3u8");
                  }},
        Feindfall{"TsKeinTransportstrom",
                  [](Listendienst& h, Listendienst&) {
                    h.text("l.m3u8", "#EXTM3U\n#EXTINF:6,\na.ts\n#EXT-X-ENDLIST\n");
                    h.text("a.ts", std::string(4096, 'x'), "video/mp2t");
                    return h.url("l.m3u8");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The preparation of a library's fMP4 playlist reads the head of the one segment where playback starts, and
// a start within a picture before a segment's key frame begins at that key frame, in the segment after.
TEST(MpvVorbereitung, LiestNurDasSegmentDesStarts) {
  Listendienst hier;
  hier.ordner("", test::spielHlsFmp4());
  struct Fall {
    double start;
    std::optional<double> beginn;
    std::vector<std::string> segmente;
  };
  for (const auto& f : {Fall{0, std::nullopt, {"seg0.m4s"}}, Fall{13.5, std::nullopt, {"seg2.m4s"}},
                        Fall{11.9, std::nullopt, {"seg1.m4s"}}, Fall{11.97, 12.0, {"seg2.m4s"}}}) {
    const auto vorher = hier.pfade().size();
    const auto v = bereiteVor(hier.url("liste.m3u8"), f.start, {});
    EXPECT_TRUE(v.ziel.starts_with("edl://!mp4_dash,init=")) << f.start;
    EXPECT_EQ(v.start, f.beginn) << f.start;
    EXPECT_GE(v.versatz, 0.0);
    EXPECT_LT(v.versatz, 0.5);
    std::vector<std::string> segmente;
    const auto pfade = hier.pfade();
    for (auto i = vorher; i < pfade.size(); ++i)
      if (pfade[i].ends_with(".m4s")) segmente.push_back(pfade[i]);
    EXPECT_EQ(segmente, f.segmente) << f.start;
  }
}

// The same for a library's MPEG-TS: only the start's segment is read, and its lead is where ffmpeg's
// transport stream begins (1.4 s, and the sound's priming in front of the first picture).
TEST(MpvVorbereitung, LiestVonMpegTsNurDasSegmentDesStarts) {
  Listendienst hier;
  hier.ordner("", test::spielHlsTs());
  for (const auto& [start, segment] :
       std::vector<std::pair<double, std::string>>{{0, "seg0.ts"}, {13.5, "seg2.ts"}}) {
    const auto vorher = hier.pfade().size();
    const auto v = bereiteVor(hier.url("liste.m3u8"), start, {});
    EXPECT_TRUE(v.ziel.starts_with("edl://!mp4_dash;%")) << v.ziel.substr(0, 60);
    EXPECT_NE(v.ziel.find("mavo-http://"), std::string::npos);
    EXPECT_GE(v.versatz, 1.4);
    EXPECT_LT(v.versatz, 1.45);
    const auto pfade = hier.pfade();
    EXPECT_EQ(std::vector<std::string>(pfade.begin() + static_cast<std::ptrdiff_t>(vorher), pfade.end()),
              (std::vector<std::string>{"liste.m3u8", segment}));
  }
}

// A library addressed in another spelling of its IP address, whose playlist names its segments relative to
// it, and a playlist of sound alone: both play.
TEST(MpvVorbereitung, AndereSchreibweiseUndTonAllein) {
  Listendienst hier;
  hier.ordner("", test::spielHlsFmp4());
  const auto ton = test::spielHlsFmp4Ton();
  hier.ordner("ton/", ton);
  const auto port = hier.url("").substr(std::string("http://127.0.0.1:").size());
  for (const auto& url : {"http://127.1:" + port + "liste.m3u8", hier.url("ton/liste.m3u8")}) {
    Lauf lauf;
    lauf.spieler->lade(url, 7);
    ASSERT_TRUE(lauf.bis([&] {
      return lauf.anzahl(Ereignis::bereit) + lauf.anzahl(Ereignis::fehlgeschlagen) > 0;
    })) << url;
    ASSERT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u)
        << url << ": " << lauf.spieler->status().fehler->text;
    lauf.spieler->spiele();
    ASSERT_TRUE(lauf.bis([&] { return lauf.spieler->zeit().value_or(0) >= 12; })) << url;
    EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << url;
  }
}

#ifdef MAVO_HLS_PLAY
// The tool plays a library's address as the application does, one line a second; a playlist it cannot play
// ends it with "fehlgeschlagen" and status 1, never by a signal.
TEST(MpvHlsPlay, SpieltEineAdresseUndScheitertMitStatus) {
  Listendienst hier, dort;
  hier.ordner("", test::spielHlsFmp4());
  std::string ausgabe;
  // As the application's own runs: OpenSSL keeps a block per thread that first used it (curl's set-up on a
  // pool thread) until that thread ends, which the process's pool threads do only after the leak check; the
  // player's own leaks are checked in this process.
  const auto hlsPlay = [](std::vector<std::string> argumente, std::string* ausgabe) {
    argumente.insert(argumente.begin(), {"env", "ASAN_OPTIONS=detect_leaks=0", MAVO_HLS_PLAY});
    return test::fuehreAus(argumente, ausgabe);
  };
  ASSERT_EQ(hlsPlay({hier.url("liste.m3u8"), "--start", "24"}, &ausgabe), 0) << ausgabe;
  // The first line that knows a position (a loaded run needs a few seconds to get there) is at the start.
  EXPECT_TRUE(std::regex_search(ausgabe, std::regex("(^|\n)[0-9]+ 24\\.[0-9]{3} (bereit|spielt)\n")))
      << ausgabe;
  EXPECT_FALSE(std::regex_search(ausgabe, std::regex("(^|\n)[0-9]+ ([0-9]|1[0-9]|2[0-3])\\."))) << ausgabe;
  EXPECT_NE(ausgabe.find(" zuEnde\n"), std::string::npos) << ausgabe;
  hier.text("l.m3u8", fmp4Liste([&](auto& l) { ersetze(l, "seg1.m4s", "foo://bar/seg1.m4s"); }));
  ASSERT_EQ(hlsPlay({hier.url("l.m3u8"), "--seek", "9"}, &ausgabe), 1) << ausgabe;
  EXPECT_NE(ausgabe.find(" fehlgeschlagen\n"), std::string::npos) << ausgabe;
}
#endif

}  // namespace
}  // namespace mavo::plattform
