// A library's HLS as the player reads it, MPEG-TS beside fMP4 (the real libmpv, headless, against servers on
// 127.0.0.1): an MPEG-TS playlist plays as a timeline of its segments, each read through our own client; a
// library that hides addresses from one reader or the other (a lone CR in a tag, an attribute named twice, a
// playlist that changes after it was read, a live list, a redirecting segment, a segment that is a playlist)
// beside a second listener on another port: that listener is asked nothing, and the player plays what it
// read or fails with a sentence; a segment that comes at one byte a second or stops half-way fails with its
// sentence after the stream's deadlines, on one connection; a film whose clock wraps plays across the wrap.
#include <gtest/gtest.h>
#include <mpv/client.h>

#include <functional>

#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/TsKopf.hpp"
#include "MavoPlattform/Vorbereitung.hpp"
#include "Spielerlauf.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"

namespace mavo::plattform {
namespace {

using Ereignis = Spieler::Ereignis;
using test::Medienserver;

// The kinds of segment a library serves, with ffmpeg's playlist of the 30 s clip: "liste.m3u8" and
// "seg0" to "seg4".
struct Segmentart {
  const char* name;
  std::function<std::filesystem::path()> ordner;
  std::string endung;  // of the segments
  std::string segment(int n) const { return "seg" + std::to_string(n) + endung; }
  std::string liste() const { return test::liesDatei(ordner() / "liste.m3u8"); }
};
const Segmentart fmp4{"Fmp4", [] { return test::spielHlsFmp4(); }, ".m4s"};
const Segmentart mpegTs{"MpegTs", [] { return test::spielHlsTs(); }, ".ts"};

void ersetze(std::string& text, const std::string& was, const std::string& durch) {
  const auto p = text.find(was);
  ASSERT_NE(p, std::string::npos) << was;
  text.replace(p, was.size(), durch);
}
std::string ersetzt(std::string text, const std::string& was, const std::string& durch) {
  ersetze(text, was, durch);
  return text;
}

// The segment's EXTINF line and its address, as ffmpeg wrote them.
std::string eintrag(const Segmentart& a, int n) {
  const auto liste = a.liste();
  const auto p = liste.find("\n" + a.segment(n) + "\n");
  const auto anfang = liste.rfind("#EXTINF:", p);
  return liste.substr(anfang, p + 1 + a.segment(n).size() - anfang);
}

// Waits until the player plays on past `ab` + 8 s of the film, over a segment's end.
void spieltBis(Lauf& lauf, double ab) {
  ASSERT_TRUE(lauf.bis([&] {
    return lauf.spieler->zeit().value_or(0) >= ab + 8 || lauf.anzahl(Ereignis::fehlgeschlagen);
  })) << "time-pos "
      << lauf.eigenschaft("time-pos");
  ASSERT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << lauf.spieler->status().fehler->text;
}

// A library's MPEG-TS HLS resumed in the middle and sought back and ahead: a timeline whose segments all come
// through our client (FFmpeg would name itself "Lavf"), positions the film's own.
TEST(MpvHlsTs, SpieltAlsZeitleisteUeberUnserenClient) {
  Medienserver server;
  server.bieteOrdner("hls", test::spielHlsTs(120));
  Lauf lauf;
  lauf.spieler->lade(server.url("hls/liste.m3u8"), 60);
  ASSERT_TRUE(lauf.bis([&] {
    const auto t = lauf.spieler->zeit();
    return lauf.spieler->status().art == Spieler::Status::Art::bereit && t && *t >= 59.9 && *t < 61;
  })) << lauf.eigenschaft("time-pos");
  EXPECT_EQ(lauf.eigenschaft("path").rfind("edl://", 0), 0u);
  ASSERT_TRUE(lauf.spieler->dauer());
  EXPECT_NEAR(*lauf.spieler->dauer(), 120, 0.5);
  lauf.spieler->spiele();
  spieltBis(lauf, 60);
  for (const double ziel : {12.0, 100.0}) {
    lauf.spieler->springe(ziel);
    ASSERT_TRUE(lauf.bis([&] {
      const auto t = lauf.spieler->zeit();
      return lauf.eigenschaft("seeking") == "no" && t && *t >= ziel - 0.1 && *t < ziel + 1;
    })) << lauf.eigenschaft("time-pos");
    spieltBis(lauf, ziel);
  }
  std::size_t segmente = 0;
  for (const auto& a : server.anfragen()) {
    EXPECT_EQ(a.programm.find("Lavf"), std::string::npos) << a.pfad;
    EXPECT_LT(a.status, 300) << a.pfad;
    segmente += a.pfad.ends_with(".ts");
  }
  EXPECT_GE(segmente, 8u);
}

enum class Ausgang { spielt, scheitert, egal };

struct Versteckfall {
  const char* name;
  // Sets up the library `hier` for segments of that kind and returns the address the player is given;
  // `dort` is the second listener.
  std::function<std::string(Listendienst& hier, Listendienst& dort, const Segmentart& a)> url;
  Ausgang ausgang;
  // The sentence of a failure, where it is known.
  std::string satz;
};
struct Versteckprobe {
  Versteckfall fall;
  const Segmentart* art;
};
void PrintTo(const Versteckprobe& p, std::ostream* os) {
  *os << p.fall.name << p.art->name;
}
class MpvVersteckteAdresse : public ::testing::TestWithParam<Versteckprobe> {};

const std::string fremd = "Die Wiedergabeliste verweist auf Adressen außerhalb der Bibliothek.";
const std::string unbrauchbar = "Diese Wiedergabeliste kann der Spieler nicht abspielen.";

TEST_P(MpvVersteckteAdresse, DerZweiteLauscherBekommtNichts) {
  const auto& fall = GetParam().fall;
  const auto& art = *GetParam().art;
  Listendienst hier, dort;
  hier.ordner("", art.ordner());
  dort.ordner("", art.ordner());
  const auto url = fall.url(hier, dort, art);
  Lauf lauf;
  lauf.spieler->spiele();
  lauf.spieler->lade(url, 0);
  ASSERT_TRUE(lauf.bis([&] {
    return lauf.anzahl(Ereignis::fehlgeschlagen) > 0 || lauf.spieler->zeit().value_or(0) >= 8 ||
           lauf.anzahl(Ereignis::zuEnde) > 0;
  })) << lauf.eigenschaft("time-pos");
  const auto status = lauf.spieler->status();
  switch (fall.ausgang) {
    case Ausgang::spielt:
      EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << status.fehler->text;
      // The player reads again what it read once: a rebuild loads the same address anew.
      lauf.spieler->lade(url, 10);
      ASSERT_TRUE(lauf.bis([&] {
        return lauf.anzahl(Ereignis::fehlgeschlagen) > 0 || lauf.spieler->zeit().value_or(0) >= 16;
      })) << lauf.eigenschaft("time-pos");
      EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << lauf.spieler->status().fehler->text;
      break;
    case Ausgang::scheitert:
      ASSERT_TRUE(status.fehler) << lauf.eigenschaft("time-pos");
      if (!fall.satz.empty()) EXPECT_EQ(status.fehler->text, fall.satz);
      break;
    case Ausgang::egal:
      if (status.fehler) EXPECT_FALSE(status.fehler->text.empty());
      break;
  }
  EXPECT_TRUE(dort.pfade().empty()) << dort.pfade().front();
  lauf.schlange.laufeFuer(300ms);
  EXPECT_TRUE(dort.pfade().empty());
}

const Versteckfall versteckfaelle[] = {
    // A lone CR ends a line for FFmpeg's reader: what follows is an address of its own.
    {"EinzelnesCrInDerMedienliste",
     [](Listendienst& h, Listendienst& d, const Segmentart& a) {
       auto liste = a.liste();
       const auto e = eintrag(a, 1);
       ersetze(liste, e, ersetzt(e, "\n", "\r" + d.url(a.segment(1)) + "\n"));
       h.text("l.m3u8", liste);
       return h.url("l.m3u8");
     },
     Ausgang::scheitert, fremd},
    {"EinzelnesCrInDerHauptliste",
     [](Listendienst& h, Listendienst& d, const Segmentart&) {
       h.text("m.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=9000000\r" + d.url("liste.m3u8") +
                            "\nliste.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nliste.m3u8\n");
       return h.url("m.m3u8");
     },
     Ausgang::spielt, ""},
    // An attribute named twice: FFmpeg's reader takes the last.
    {"DoppelteUriEinerRendition",
     [](Listendienst& h, Listendienst& d, const Segmentart&) {
       h.text("m.m3u8",
              "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Ton\",DEFAULT=YES,"
              "URI=\"liste.m3u8\",URI=\"" +
                  d.url("liste.m3u8") + "\"\n#EXT-X-STREAM-INF:BANDWIDTH=1000,AUDIO=\"a\"\nliste.m3u8\n");
       return h.url("m.m3u8");
     },
     Ausgang::scheitert, unbrauchbar},
    {"DoppelteUriEinesSchluessels",
     [](Listendienst& h, Listendienst& d, const Segmentart& a) {
       h.text("l.m3u8", ersetzt(a.liste(), "#EXTINF",
                                "#EXT-X-KEY:METHOD=NONE,URI=\"k\",URI=\"" + d.url("k") + "\"\n#EXTINF"));
       return h.url("l.m3u8");
     },
     Ausgang::scheitert, fremd},
    // What FFmpeg's reader would fetch again: the player plays what it read the first time, also when it
    // loads the address anew.
    {"ListeAendertSichNachDemLesen",
     [](Listendienst& h, Listendienst& d, const Segmentart& a) {
       h.wechselnd("l.m3u8", a.liste(), ersetzt(a.liste(), a.segment(1), d.url(a.segment(1))));
       return h.url("l.m3u8");
     },
     Ausgang::spielt, ""},
    {"LaufendeListe",
     [](Listendienst& h, Listendienst& d, const Segmentart& a) {
       const auto live = ersetzt(a.liste(), "#EXT-X-ENDLIST", "");
       h.wechselnd("l.m3u8", live,
                   live + "#EXTINF:6.0,\n" + d.url(a.segment(1)) +
                       "\n#EXTINF:6.0,\nfoo://x\n#EXTINF:6.0,\nfile:///etc/passwd\n");
       return h.url("l.m3u8");
     },
     Ausgang::scheitert, unbrauchbar},
    {"Ereignisliste",
     [](Listendienst& h, Listendienst&, const Segmentart& a) {
       h.text("l.m3u8", ersetzt(a.liste(), "#EXT-X-PLAYLIST-TYPE:VOD", "#EXT-X-PLAYLIST-TYPE:EVENT"));
       return h.url("l.m3u8");
     },
     Ausgang::scheitert, unbrauchbar},
    {"SegmentLeitetUm",
     [](Listendienst& h, Listendienst& d, const Segmentart& a) {
       h.umleitung(a.segment(1), d.url(a.segment(1)));
       return h.url("liste.m3u8");
     },
     Ausgang::scheitert, statussatz(302)},
    // A segment that is a playlist by its name and bytes, naming the other port.
    {"SegmentIstEineListe",
     [](Listendienst& h, Listendienst& d, const Segmentart& a) {
       h.text("l.m3u8", ersetzt(a.liste(), a.segment(1), "x.m3u8"));
       h.text("x.m3u8",
              "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6,\n" + d.url(a.segment(1)) + "\n#EXT-X-ENDLIST\n");
       return h.url("l.m3u8");
     },
     Ausgang::egal, ""},
};

std::vector<Versteckprobe> versteckproben() {
  std::vector<Versteckprobe> r;
  for (const auto& f : versteckfaelle)
    for (const auto* a : {&fmp4, &mpegTs}) r.push_back({f, a});
  return r;
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvVersteckteAdresse, ::testing::ValuesIn(versteckproben()),
                         [](const auto& info) {
                           return std::string(info.param.fall.name) + info.param.art->name;
                         });

// A subtitle rendition is read through our own client, its playlist once, and what mpv gets is the text
// read: a hidden address, a redirect or another port in it leave the rendition unread, and the other
// listener is asked nothing.
TEST(MpvHlsUntertitel, NurGepruefterText) {
  Listendienst hier, dort;
  const auto ordner = test::spielHls();
  hier.ordner("", ordner);
  dort.ordner("", ordner);
  const auto liste = test::liesDatei(ordner / "v_0_vtt.m3u8");
  const auto erstes = liste.substr(liste.find("\nv_0") + 1, liste.find(".vtt") + 4 - liste.find("\nv_0") - 1);
  // Read as it is, on the timeline's time: a lead of 1.5 s moves "Hallo" (1 s to 4 s of the film).
  hier.wechselnd("w.m3u8", liste, ersetzt(liste, erstes, dort.url(erstes)));
  const auto text = untertitelText(hier.url("w.m3u8"), 1.5, {});
  EXPECT_TRUE(text.starts_with("WEBVTT\n\n")) << text;
  EXPECT_NE(text.find(" --> 00:00:05.5"), std::string::npos) << text;
  EXPECT_NE(text.find("\nHallo\n"), std::string::npos) << text;
  hier.text("cr.m3u8", ersetzt(liste, "\n" + erstes, "\r" + dort.url(erstes) + "\n" + erstes));
  hier.text("anderswo.m3u8", ersetzt(liste, erstes, dort.url(erstes)));
  hier.text("offen.m3u8", ersetzt(liste, "#EXT-X-ENDLIST", ""));
  hier.text("um.m3u8", ersetzt(liste, erstes, "um.vtt"));
  hier.umleitung("um.vtt", dort.url(erstes));
  for (const std::string name : {"cr.m3u8", "anderswo.m3u8", "offen.m3u8", "um.m3u8"})
    EXPECT_THROW(untertitelText(hier.url(name), 0, {}), Unbrauchbar) << name;
  EXPECT_TRUE(dort.pfade().empty()) << dort.pfade().front();
}

struct Stockfall {
  const char* name;
  std::function<void(Listendienst&, const std::string& pfad, const std::string& inhalt)> richteEin;
};
void PrintTo(const Stockfall& f, std::ostream* os) {
  *os << f.name;
}
class MpvHlsTsStockt : public ::testing::TestWithParam<Stockfall> {};

// A segment in the middle of the film that comes at one byte a second or stops half-way: the stream's
// deadlines end it (a minute to begin or without a byte, then 128 KiB/s on average), the playback fails with
// the sentence of a deadline, and the segment was asked for once.
TEST_P(MpvHlsTsStockt, ScheitertMitDemSatzDerFrist) {
  Listendienst hier;
  hier.ordner("", test::spielHlsTs());
  GetParam().richteEin(hier, "seg2.ts", test::liesDatei(test::spielHlsTs() / "seg2.ts"));
  Lauf lauf;
  lauf.spieler->lade(hier.url("liste.m3u8"), 0);
  lauf.spieler->spiele();
  ASSERT_TRUE(lauf.bis([&] { return lauf.anzahl(Ereignis::fehlgeschlagen) > 0; }, 200s))
      << lauf.eigenschaft("time-pos");
  ASSERT_TRUE(lauf.spieler->status().fehler);
  EXPECT_EQ(lauf.spieler->status().fehler->text, "Die Bibliothek hat nicht rechtzeitig geantwortet.");
  EXPECT_EQ(lauf.anzahl(Ereignis::zuEnde), 0u);
  EXPECT_LT(lauf.spieler->zeit().value_or(0), 18.5);
  const auto pfade = hier.pfade();
  EXPECT_EQ(std::count(pfade.begin(), pfade.end(), "seg2.ts"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, MpvHlsTsStockt,
    ::testing::Values(Stockfall{"EinByteJeSekunde",
                                [](Listendienst& h, const std::string& pfad, const std::string& inhalt) {
                                  h.langsam(pfad, inhalt.size());
                                }},
                      Stockfall{"HaltInDerMitte",
                                [](Listendienst& h, const std::string& pfad, const std::string& inhalt) {
                                  h.stockt(pfad, inhalt, inhalt.size() / 2);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// A film's clock as a recording keeps it: wrapping 13.7 s into the film, or beginning far from the wrap.
struct Uhrfall {
  const char* name;
  double uhr;       // where ffmpeg begins the film's clock, 1.4 s before its first picture
  bool umgestellt;  // whether mpv gets the clock moved
};
void PrintTo(const Uhrfall& f, std::ostream* os) {
  *os << f.name;
}
class MpvHlsTsUhr : public ::testing::TestWithParam<Uhrfall> {};

// Waits until the player, ready, shows the picture at `ziel`.
void landetBei(Lauf& lauf, double ziel) {
  ASSERT_TRUE(lauf.bis([&] {
    const auto t = lauf.spieler->zeit();
    return (lauf.spieler->status().art == Spieler::Status::Art::bereit &&
            lauf.eigenschaft("seeking") == "no" && t && *t >= ziel - 0.1 && *t < ziel + 1) ||
           lauf.anzahl(Ereignis::fehlgeschlagen);
  })) << "time-pos "
      << lauf.eigenschaft("time-pos");
  ASSERT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << lauf.spieler->status().fehler->text;
}

// Loaded at the beginning, before the wrap and after it, the film plays on across the wrap (or a segment's
// end after it), and from after the wrap it goes back across it; at the film's own times.
TEST_P(MpvHlsTsUhr, SpieltUeberDenUmlaufDerUhr) {
  Medienserver server;
  server.bieteOrdner("hls", test::spielHlsTsUhr(GetParam().uhr));
  const auto url = server.url("hls/liste.m3u8");
  // A film far from the wrap reaches mpv as it is.
  EXPECT_EQ(bereiteVor(url, 0, {}).uhrAb.has_value(), GetParam().umgestellt);
  for (const double start : {0.0, 10.0, 30.0}) {
    SCOPED_TRACE(start);
    Lauf lauf;
    lauf.spieler->lade(url, start);
    landetBei(lauf, start);
    ASSERT_TRUE(lauf.spieler->dauer());
    EXPECT_NEAR(*lauf.spieler->dauer(), 60, 0.5);
    lauf.spieler->spiele();
    spieltBis(lauf, std::max(start, 10.0));
    if (start == 30) {
      lauf.spieler->pausiere();
      lauf.spieler->springe(8);
      landetBei(lauf, 8);
      lauf.spieler->spiele();
      spieltBis(lauf, 8);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvHlsTsUhr,
                         ::testing::Values(Uhrfall{"UmlaufImFilm", ts::uhrBereich - 13.7 - 1.4, true},
                                           Uhrfall{"Ab1000", 1000, false}, Uhrfall{"Ab50000", 50000, false},
                                           Uhrfall{"Ab95300", 95300, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mavo::plattform
