// The HLS offer: routes, caches and side files, and what real clients make of it behind the loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <set>
#include <thread>

#include "BehaelterFixturen.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "MavoRemux/Untertitel.hpp"
#include "OrtsdienstHilfen.hpp"
#include "UmpackerHilfen.hpp"
#include "Zaehlquelle.hpp"
#include "support/DeutscheSprache.hpp"
#include "support/Warten.hpp"

using namespace mavo::remux;
using namespace mavo::remux::test;
using mavo::test::fuehreAus;

namespace {

constexpr std::uint64_t ms = 1000000ull;

std::shared_ptr<const Datenquelle> text(const std::string& t) {
  return std::make_shared<SpeicherQuelle>(Bytes::aus(t));
}

std::string body(const Ortsdienst::Antwort& a) {
  return ortstest::koerper(a).alsText();
}

// 20 s in segments of 6.4 s, the data read through a counting source.
struct Gebaut {
  std::shared_ptr<Zaehlquelle> quelle;
  std::shared_ptr<HLSUmpacker> umpacker;
};
Gebaut gebaut() {
  std::vector<BauCluster> c;
  for (int i = 0; i < 4; ++i)
    c.push_back({static_cast<std::uint64_t>(i) * 6400,
                 {BauBlock{1, i * 6400, true, B(100, 1), std::nullopt},
                  BauBlock{2, i * 6400, true, {0x21}, std::nullopt}}});
  Gebaut g;
  g.quelle =
      std::make_shared<Zaehlquelle>(Bytes(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 20000.0)));
  g.umpacker = std::make_shared<HLSUmpacker>(g.quelle, "mkv");
  return g;
}

using UmpackAngebotTest = mavo::test::DeutscheSprache;

}  // namespace

TEST_F(UmpackAngebotTest, RoutesWithoutSubtitles) {
  auto g = gebaut();
  UmpackAngebot a(g.umpacker, {{"Film.sub", "Film.mkv", text("x")}, {"Film.idx", "Film.mkv", text("x")}});
  EXPECT_FALSE(a.hatUntertitel());
  const auto master = a.antwort("master.m3u8", std::nullopt);
  EXPECT_EQ(master.status, 200);
  EXPECT_EQ(master.inhaltstyp, "application/vnd.apple.mpegurl");
  EXPECT_EQ(body(master), body(a.antwort("media.m3u8", std::nullopt)));
  EXPECT_NE(body(master).find("#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:6.400,\nseg0.m4s\n"), std::string::npos);

  for (std::string p : {"nd0.m3u8", "nd0.vtt", "ut.m3u8", "utx.m3u8", "ut1-0-1.vtt", "segx.m4s", "seg.m4s",
                        "x", "Master.m3u8", "init.mp4/"}) {
    auto r = a.antwort(p, std::nullopt);
    EXPECT_EQ(r.status, 404) << p;
    EXPECT_EQ(r.inhaltstyp, "text/plain");
    EXPECT_TRUE(ortstest::koerper(r).empty());
    EXPECT_FALSE(r.gesamt || r.bereich);
  }
  auto kopf = a.antwort("init.mp4", std::nullopt);
  EXPECT_EQ(kopf.inhaltstyp, "video/mp4");
  EXPECT_EQ(ortstest::koerper(kopf), g.umpacker->kopf());
  // Numbers outside the plan and tracks that are no text tracks name nothing.
  ASSERT_EQ(g.umpacker->segmente().size(), 4u);
  for (std::string p : {"seg4.m4s", "seg20.m4s", "seg-1.m4s", "seg999.m4s", "ut3-0.vtt", "ut3-99.vtt"}) {
    auto r = a.antwort(p, std::nullopt);
    EXPECT_EQ(r.status, 404) << p;
    EXPECT_TRUE(ortstest::koerper(r).empty()) << p;
  }
  EXPECT_EQ(a.antwort("seg3.m4s", std::nullopt).status, 200);
}

TEST_F(UmpackAngebotTest, ASegmentThatCannotBeMadeFailsWithItsText) {
  // Segment 1 holds more than the packager's limit allows.
  std::vector<BauCluster> c;
  for (int i = 0; i < 3; ++i)
    c.push_back({static_cast<std::uint64_t>(i) * 6400,
                 {BauBlock{1, i * 6400, true, B(i == 1 ? 3000 : 100, 1), std::nullopt},
                  BauBlock{2, i * 6400, true, {0x21}, std::nullopt}}});
  auto umpacker = std::make_shared<HLSUmpacker>(
      speicher(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 20000.0)), "mkv", std::nullopt, 1000);
  UmpackAngebot a(umpacker, {});
  try {
    a.antwort("seg1.m4s", std::nullopt);
    ADD_FAILURE() << "kein Fehler";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Segment 1 ist zu groß");
  }
  EXPECT_FALSE(a.zuletzt());
  EXPECT_EQ(a.antwort("seg2.m4s", std::nullopt).status, 200);
}

TEST_F(UmpackAngebotTest, ALargeFragmentIsStreamedWithTheSameBytes) {
  // Segment 1 is larger than one piece of the server and its frames lie in several read buffers.
  std::vector<BauCluster> c;
  for (int i = 0; i < 3; ++i) {
    BauCluster k{static_cast<std::uint64_t>(i) * 6400, {}};
    for (int j = 0; j < (i == 1 ? 5 : 1); ++j) {
      k.bloecke.push_back(BauBlock{1, i * 6400 + j * 40, j == 0,
                                   B(i == 1 ? 400000 : 100, static_cast<std::uint8_t>(j + 1)), std::nullopt});
      k.bloecke.push_back(
          BauBlock{2, i * 6400 + j * 40, true, {static_cast<std::uint8_t>(0x21 + j)}, std::nullopt});
    }
    c.push_back(std::move(k));
  }
  auto quelle =
      std::make_shared<Zaehlquelle>(Bytes(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 20000.0)));
  auto umpacker = std::make_shared<HLSUmpacker>(quelle, "mkv");
  const auto erwartet = umpacker->segment(1);
  ASSERT_GT(erwartet.size(), Ortsdienst::stueckgroesse);

  UmpackAngebot a(umpacker, {});
  // Without a range, as a body that states no length: an MP4 reader takes it front to back.
  const auto ganz = a.antwort("seg1.m4s", std::nullopt);
  EXPECT_EQ(ganz.status, 200);
  ASSERT_TRUE(std::holds_alternative<Ortsdienst::Antwort::Wachsend>(ganz.daten));
  EXPECT_FALSE(ganz.bereichsfaehig);
  EXPECT_EQ(ortstest::koerper(ganz), erwartet);
  const auto lesungen = quelle->lesungen().size();
  // Ranges that straddle the boxes and several frames, within one piece and over it; made once.
  for (const auto b :
       {Ortsdienst::Bereich{0, 2}, Ortsdienst::Bereich{100, 400100}, Ortsdienst::Bereich{300000, 1500000},
        Ortsdienst::Bereich{1000, erwartet.size() + 50}}) {
    const auto teil = a.antwort("seg1.m4s", b);
    EXPECT_EQ(teil.status, 200);
    EXPECT_EQ(teil.gesamt, erwartet.size());
    const auto bis = std::min<std::uint64_t>(b.bis, erwartet.size());
    EXPECT_EQ(teil.bereich, (Ortsdienst::Bereich{b.von, bis}));
    EXPECT_EQ(ortstest::koerper(teil), erwartet.teil(b.von, bis)) << b.von << "-" << b.bis;
  }
  EXPECT_EQ(quelle->lesungen().size(), lesungen);
  EXPECT_EQ(a.zuletzt()->second, erwartet);
}

TEST_F(UmpackAngebotTest, RecentFragmentsAreMadeOnce) {
  auto g = gebaut();
  UmpackAngebot a(g.umpacker, {});
  auto lesungen = [&] { return g.quelle->lesungen().size(); };
  const auto f = a.antwort("seg2.m4s", std::nullopt);
  EXPECT_EQ(f.inhaltstyp, "video/iso.segment");
  const auto bytes = ortstest::koerper(f);
  const auto nach1 = lesungen();
  auto teil = a.antwort("seg2.m4s", Ortsdienst::Bereich{0, 2});
  EXPECT_EQ(lesungen(), nach1);
  EXPECT_EQ(ortstest::koerper(teil), bytes.teil(0, 2));
  EXPECT_EQ(teil.gesamt, bytes.size());
  EXPECT_EQ(teil.bereich, (Ortsdienst::Bereich{0, 2}));
  // Asked again after another one, it is still kept: a segment played again after a seek is not made twice.
  ortstest::koerper(a.antwort("seg1.m4s", std::nullopt));
  const auto nach2 = lesungen();
  EXPECT_GT(nach2, nach1);
  EXPECT_EQ(ortstest::koerper(a.antwort("seg2.m4s", std::nullopt)), bytes);
  EXPECT_EQ(lesungen(), nach2);
  EXPECT_EQ(a.zuletzt()->first, 1);
  EXPECT_EQ(a.fragmenteGemacht(), 2u);
  // The init segment is made once as well.
  a.antwort("init.mp4", std::nullopt);
  const auto nach3 = lesungen();
  a.antwort("init.mp4", Ortsdienst::Bereich{0, 8});
  EXPECT_EQ(lesungen(), nach3);
}

// What the offer answers without waiting reads nothing: playlists, the init segment, names that are none, and
// what it made or read before. The rest (a fragment not made, a side file not read) is left to `antwort`.
TEST_F(UmpackAngebotTest, AnswersAtHandReadNothing) {
  auto g = gebaut();
  const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nEins\n";
  UmpackAngebot a(g.umpacker, {{"Film.srt", "Film.mkv", text(srt)}});
  const auto lesungen = g.quelle->lesungen().size();
  for (std::string p : {"master.m3u8", "media.m3u8", "nd0.m3u8", "init.mp4", "x", "seg4.m4s", "seg-1.m4s",
                        "segx.m4s", "nd1.vtt", "ut1-0.vtt", "ut9.m3u8"}) {
    const auto sofort = a.sofort(p, std::nullopt);
    ASSERT_TRUE(sofort) << p;
    const auto spaeter = a.antwort(p, std::nullopt);
    EXPECT_EQ(sofort->status, spaeter.status) << p;
    EXPECT_EQ(sofort->inhaltstyp, spaeter.inhaltstyp) << p;
    EXPECT_EQ(ortstest::koerper(*sofort), ortstest::koerper(spaeter)) << p;
  }
  EXPECT_EQ(ortstest::koerper(*a.sofort("init.mp4", Ortsdienst::Bereich{0, 8})),
            g.umpacker->kopf().teil(0, 8));
  EXPECT_FALSE(a.sofort("seg1.m4s", std::nullopt));
  EXPECT_FALSE(a.sofort("nd0.vtt", std::nullopt));
  EXPECT_EQ(g.quelle->lesungen().size(), lesungen);

  const auto fragment = ortstest::koerper(a.antwort("seg1.m4s", std::nullopt));
  const auto vtt = body(a.antwort("nd0.vtt", std::nullopt));
  const auto nachher = g.quelle->lesungen().size();
  ASSERT_TRUE(a.sofort("seg1.m4s", std::nullopt));
  EXPECT_EQ(ortstest::koerper(*a.sofort("seg1.m4s", std::nullopt)), fragment);
  EXPECT_EQ(ortstest::koerper(*a.sofort("seg1.m4s", Ortsdienst::Bereich{0, 4})), fragment.teil(0, 4));
  EXPECT_FALSE(a.sofort("seg2.m4s", std::nullopt));
  ASSERT_TRUE(a.sofort("nd0.vtt", std::nullopt));
  EXPECT_EQ(body(*a.sofort("nd0.vtt", std::nullopt)), vtt);
  EXPECT_EQ(g.quelle->lesungen().size(), nachher);
  EXPECT_EQ(a.fragmenteGemacht(), 1u);
}

TEST_F(UmpackAngebotTest, SideFiles) {
  auto g = gebaut();
  const std::string srt =
      "1\n00:00:01,000 --> 00:00:02,000\nEins\n\n2\n00:00:03,000 --> 00:00:04,000\nZwei\n";
  UmpackAngebot a(g.umpacker,
                  {{"Film.de.SRT", "Film.mkv", text(srt)},
                   {"Film.sub", "Film.mkv", text(srt)},
                   {"Film.de.srt", "Film.mkv", text(srt)},
                   {"Film.forced.vtt", "Film.mkv", text("WEBVTT\n\n00:01.000 --> 00:02.000\nF\n")}});
  EXPECT_TRUE(a.hatUntertitel());
  ASSERT_EQ(a.nebendateien().size(), 3u);
  auto angebote = a.untertitelangebote();
  ASSERT_EQ(angebote.size(), 3u);
  EXPECT_EQ(angebote[0], (HLSUmpacker::Untertitelangebot{"Deutsch (Film.de.SRT)", "de", false, "nd0.m3u8"}));
  EXPECT_EQ(angebote[2], (HLSUmpacker::Untertitelangebot{"Film.forced", std::nullopt, true, "nd2.m3u8"}));
  // Each German file is named with its file.
  const auto master = body(a.antwort("master.m3u8", std::nullopt));
  EXPECT_NE(master.find("NAME=\"Deutsch (Film.de.srt)\""), std::string::npos) << master;
  EXPECT_NE(master.find("SUBTITLES=\"ut\"\nmedia.m3u8\n"), std::string::npos);

  EXPECT_EQ(body(a.antwort("nd1.m3u8", std::nullopt)),
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:20\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:20.000,"
            "\nnd1.vtt\n"
            "#EXT-X-ENDLIST\n");
  for (std::string p : {"nd-1.vtt", "nd3.vtt", "ndx.vtt", "nd3.m3u8"})
    EXPECT_EQ(a.antwort(p, std::nullopt).status, 404) << p;
  // Cues move onto the packager's time line: + vorlauf (160 ms) − nullpunkt (0).
  const auto vtt = a.antwort("nd0.vtt", std::nullopt);
  EXPECT_EQ(vtt.inhaltstyp, "text/vtt; charset=utf-8");
  EXPECT_EQ(body(vtt),
            "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n00:00:01.160 --> 00:00:02.160\nEins\n\n"
            "00:00:03.160 --> 00:00:04.160\nZwei\n\n");
  EXPECT_EQ(a.nebenVTT().size(), 1u);
}

TEST_F(UmpackAngebotTest, SideFilesAreReadUpTo8MiB) {
  auto g = gebaut();
  std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nEins\n\n";
  srt.resize(UmpackAngebot::nebendateiHoechstens, '\n');
  srt += "2\n00:00:03,000 --> 00:00:04,000\nDahinter\n";
  auto quelle = std::make_shared<Zaehlquelle>(Bytes::aus(srt));
  UmpackAngebot a(g.umpacker, {{"Film.srt", "Film.mkv", quelle}});
  const auto vtt = body(a.antwort("nd0.vtt", std::nullopt));
  EXPECT_NE(vtt.find("Eins"), std::string::npos);
  EXPECT_EQ(vtt.find("Dahinter"), std::string::npos);
  EXPECT_EQ(quelle->gelesen(), UmpackAngebot::nebendateiHoechstens);
}

// ---- The real server and real clients ----

namespace {

struct Dienst {
  Ortsdienst ortsdienst;
  std::string basis;
  Dienst(std::shared_ptr<Ortsdienst::Angebot> angebot) {
    ortsdienst.starte();
    basis = ortsdienst.biete(std::move(angebot), Ortsdienst::neuerSchluessel());
  }
};

std::shared_ptr<UmpackAngebot> angebot(const std::filesystem::path& film,
                                       std::vector<UmpackAngebot::Nebendatei> neben = {}) {
  auto u =
      std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(film), film.extension().string().substr(1));
  return std::make_shared<UmpackAngebot>(u, std::move(neben));
}

std::string curl(const std::string& url) {
  std::string aus;
  EXPECT_EQ(fuehreAus({"curl", "-sS", "--fail", url}, &aus), 0) << url;
  return aus;
}

// The cue blocks of a WebVTT document, without its header.
std::string cues(const std::string& vtt) {
  auto p = vtt.find("\n\n");
  return p == std::string::npos ? "" : vtt.substr(p + 2);
}

struct Fall {
  std::string name;
  std::function<std::filesystem::path()> datei;
  std::string ton;
  double dauer = 0;  // s; 0: ffprobe's duration of the file (a streamed file has none)
};

void PrintTo(const Fall& f, std::ostream* os) {
  *os << f.name;
}

class EchteKlienten : public ::testing::TestWithParam<Fall> {};

}  // namespace

TEST_P(EchteKlienten, FfprobeFfmpegAndMpvReadTheMasterPlaylist) {
  const auto film = GetParam().datei();
  Dienst d(angebot(film,
                   {{"Film.de.srt", film.filename().string(), std::make_shared<DateiQuelle>(srtDeutsch())}}));
  const auto url = d.basis + "master.m3u8";

  std::string probe;
  ASSERT_EQ(fuehreAus({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name:format=duration", "-of",
                       "default=nw=1", url},
                      &probe),
            0);
  EXPECT_NE(probe.find("codec_name=h264\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=" + GetParam().ton + "\n"), std::string::npos) << probe;
  const auto p = probe.find("duration=");
  ASSERT_NE(p, std::string::npos);
  double dauer = GetParam().dauer;
  if (dauer == 0) {
    std::string lokal;
    fuehreAus({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", film.string()},
              &lokal);
    dauer = std::stod(lokal);
  }
  EXPECT_NEAR(std::stod(probe.substr(p + 9)), dauer, 0.5) << probe;

  EXPECT_EQ(fuehreAus({"ffmpeg", "-v", "error", "-xerror", "-i", url, "-f", "null", "-"}), 0);

  std::string ausgabe;
  EXPECT_EQ(fuehreAus({"mpv", "--no-config", "--vo=null", "--ao=null", "--untimed", "--ao-null-untimed",
                       "--ytdl=no", "--load-scripts=no", "--msg-level=all=info", "--term-status-msg=", url},
                      &ausgabe),
            0);
  EXPECT_NE(ausgabe.find("Exiting... (End of file)"), std::string::npos) << ausgabe;
}

INSTANTIATE_TEST_SUITE_P(Umpacker, EchteKlienten,
                         ::testing::Values(Fall{"mkvH264Ac3", mkvH264Ac3MitUntertiteln, "ac3"},
                                           Fall{"mkvH264Aac", mkvH264Aac, "aac"},
                                           Fall{"aviMpeg4Mp3", aviMpeg4Mp3, "aac"},
                                           Fall{"wmvWmv2Wma2", wmvWmv2Wma2, "aac"},
                                           Fall{"wmvGestreamt", wmvGestreamt, "aac", 3.0},
                                           Fall{"mpgMpeg2Mp2", mpgMpeg2Mp2, "aac"}),
                         [](const auto& info) { return info.param.name; });

TEST_F(UmpackAngebotTest, MasterLinesAndCuesOfAFilmWithSubtitles) {
  const auto film = mkvH264Ac3MitUntertiteln();
  auto a = angebot(film, {{"Film.de.SRT", "Film.mkv", std::make_shared<DateiQuelle>(srtDeutsch())},
                          {"Film.sub", "Film.mkv", std::make_shared<DateiQuelle>(srtDeutsch())}});
  Dienst d(a);
  EXPECT_EQ(
      curl(d.basis + "master.m3u8"),
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch "
      "(Forced)\",AUTOSELECT=YES,DEFAULT=NO,FORCED=YES,"
      "LANGUAGE=\"de\",URI=\"ut3.m3u8\"\n"
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Englisch\",AUTOSELECT=YES,DEFAULT=NO,FORCED=NO,"
      "LANGUAGE=\"en\",URI=\"ut4.m3u8\"\n"
      // ffmpeg tags a track without a language "und": the tag stays.
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Untertitel 5\",AUTOSELECT=YES,DEFAULT=NO,FORCED=NO,"
      "LANGUAGE=\"und\",URI=\"ut5.m3u8\"\n"
      // A side file beside the embedded tracks: named with its file.
      "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch (Film.de.SRT)\",AUTOSELECT=YES,DEFAULT=NO,"
      "FORCED=NO,LANGUAGE=\"de\",URI=\"nd0.m3u8\"\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=25000000,RESOLUTION=160x120,SUBTITLES=\"ut\"\nmedia.m3u8\n");

  // The cues of all segments together are the source's cues moved onto the presentation time line. ffmpeg
  // started the file's time line at the first key frame (the zero point), so the embedded cues lie there
  // + vorlauf, while a side file's cues move by vorlauf − nullpunkt.
  const auto quelle = Untertitel::zeilen(Bytes::aus(mavo::test::liesDatei(srtDeutsch())).span(), "srt");
  auto verschoben = [&](std::uint64_t plus, std::uint64_t minus) {
    auto r = quelle;
    for (auto& z : r) {
      z.start = z.start + plus - minus;
      z.ende = z.ende + plus - minus;
    }
    return cues(Untertitel::webVTT(r));
  };
  const auto vorlauf = a->umpacker()->vorlauf(), nullpunkt = a->umpacker()->nullpunkt();
  std::string alle;
  for (std::size_t n = 0; n < a->umpacker()->segmente().size(); ++n)
    alle += cues(curl(d.basis + "ut3-" + std::to_string(n) + ".vtt"));
  EXPECT_EQ(alle, verschoben(vorlauf, 0));
  EXPECT_EQ(cues(curl(d.basis + "nd0.vtt")), verschoben(vorlauf, nullpunkt));
  EXPECT_EQ(curl(d.basis + "ut3--0.vtt"), curl(d.basis + "ut3-0.vtt"));
  const auto ass = curl(d.basis + "ut5-0.vtt");
  EXPECT_NE(ass.find("Schräg, mit Komma"), std::string::npos) << ass;

  // Numbers outside the plan: 404 through the server as well.
  for (std::string p : {"seg999.m4s", "seg-1.m4s", "ut3-99.vtt"}) {
    std::string kopf;
    fuehreAus({"curl", "-sS", "-D-", d.basis + p}, &kopf);
    EXPECT_EQ(kopf.substr(0, 12), "HTTP/1.1 404") << p;
  }
}

// ---- Requests while segments are being made ----

namespace {

// 30 s of MPEG-4 Part 2 in AVI, which the packager converts, in five segments.
std::filesystem::path aviMpeg4Lang() {
  using namespace fixturen;
  return mavo::test::medienDatei(
      "umpackangebot-xvid-30s.avi",
      mit(quellen("testsrc2=size=160x120:rate=25", 30, 30),
          {"-c:v", "mpeg4", "-vtag", "XVID", "-g", "25", "-c:a", "libmp3lame", "-b:a", "64k"}));
}

// A request whose answer may take as long as the test holds the work back.
std::string holeGeduldig(std::uint16_t port, const std::string& pfad) {
  const int fd = ortstest::verbinde(port, 600);
  ortstest::sendeAlles(fd, "GET " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  auto antwort = ortstest::liesBisEnde(fd);
  ::close(fd);
  return antwort;
}

// Counts the requests that reach the offer's `antwortSolange`, that is a worker of the server.
class GezaehltesAngebot : public UmpackAngebot {
 public:
  using UmpackAngebot::UmpackAngebot;
  Ortsdienst::Antwort antwortSolange(const std::string& pfad, std::optional<Ortsdienst::Bereich> bereich,
                                     std::stop_token verlassen) override {
    {
      std::lock_guard s(m_);
      ++angekommen_;
    }
    cv_.notify_all();
    return UmpackAngebot::antwortSolange(pfad, bereich, std::move(verlassen));
  }
  void warteAuf(int n) {
    std::unique_lock s(m_);
    cv_.wait(s, [&] { return angekommen_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int angekommen_ = 0;
};

}  // namespace

TEST_F(UmpackAngebotTest, PlaylistsAndTheInitSegmentDoNotWaitBehindConversions) {
  auto schleuse = std::make_shared<Schleuse>(std::make_shared<DateiQuelle>(aviMpeg4Lang()));
  auto u = std::make_shared<HLSUmpacker>(schleuse, "avi");
  ASSERT_TRUE(u->wandeltBild());
  ASSERT_GE(u->segmente().size(), 4u);
  auto a = std::make_shared<GezaehltesAngebot>(u, std::vector<UmpackAngebot::Nebendatei>{});
  Dienst d(a);
  const auto port = d.ortsdienst.port();
  const auto pfad = d.basis.substr(d.basis.find('/', 7));

  // Four segments asked for, as many as the server works on for one offer at once; their conversions cannot
  // end while the gate holds their reads.
  schleuse->schliesse();
  std::atomic<int> fertig{0};
  std::vector<std::string> segmente(4);
  std::vector<std::thread> anfragen;
  for (int n = 0; n < 4; ++n)
    anfragen.emplace_back([&, n] {
      segmente[static_cast<std::size_t>(n)] = holeGeduldig(port, pfad + "seg" + std::to_string(n) + ".m4s");
      ++fertig;
    });
  a->warteAuf(4);
  schleuse->warteAufLeser();

  const auto medien = ortstest::teileAntwort(ortstest::get(port, pfad + "media.m3u8"));
  const auto master = ortstest::teileAntwort(ortstest::get(port, pfad + "master.m3u8"));
  const auto kopf = ortstest::teileAntwort(ortstest::get(port, pfad + "init.mp4"));
  EXPECT_EQ(fertig, 0);
  EXPECT_EQ(medien.first.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_EQ(
      medien.second,
      u->wiedergabeliste([](std::int64_t n) { return "seg" + std::to_string(n) + ".m4s"; }, "init.mp4"));
  EXPECT_EQ(master.second, medien.second);
  EXPECT_EQ(Bytes::aus(kopf.second), u->kopf());

  schleuse->oeffne();
  for (auto& t : anfragen) t.join();
  for (const auto& s : segmente) {
    const auto [k, koerper] = ortstest::teileAntwort(s);
    EXPECT_EQ(k.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_FALSE(koerper.empty());
  }
  EXPECT_EQ(a->fragmenteGemacht(), 4u);
}

// Conversions run on the offer's own conversion thread, whichever thread asks: the allocator keeps their
// memory in that thread's arena only.
TEST_F(UmpackAngebotTest, SegmentsThatConvertAreMadeOnOneThread) {
  auto schleuse = std::make_shared<Schleuse>(std::make_shared<DateiQuelle>(aviMpeg4Lang()));
  UmpackAngebot a(std::make_shared<HLSUmpacker>(schleuse, "avi"), {});
  schleuse->leser();
  std::set<std::thread::id> fragende;
  for (int n = 1; n < 4; ++n) {
    std::thread t(
        [&] { EXPECT_EQ(a.antwort("seg" + std::to_string(n) + ".m4s", std::nullopt).status, 200); });
    fragende.insert(t.get_id());
    t.join();
  }
  const auto leser = schleuse->leser();
  ASSERT_EQ(leser.size(), 1u);
  EXPECT_FALSE(fragende.count(*leser.begin()));
  EXPECT_NE(*leser.begin(), std::this_thread::get_id());
  EXPECT_EQ(a.fragmenteGemacht(), 3u);
}

namespace {

struct Gleichzeitig {
  std::string name;
  std::function<std::shared_ptr<HLSUmpacker>(std::shared_ptr<const Datenquelle>)> umpacker;
  std::function<std::shared_ptr<const Datenquelle>()> quelle;
  std::int64_t segment = 0;
  std::string fehler;  // empty: the fragment is made
};

void PrintTo(const Gleichzeitig& f, std::ostream* os) {
  *os << f.name;
}

class GleichzeitigeAnfragen : public ::testing::TestWithParam<Gleichzeitig> {};

// Three segments of 6.4 s; segment 1 holds 3000 bytes of video.
std::shared_ptr<const Datenquelle> dreiSegmente() {
  std::vector<BauCluster> c;
  for (int i = 0; i < 3; ++i)
    c.push_back({static_cast<std::uint64_t>(i) * 6400,
                 {BauBlock{1, i * 6400, true, B(i == 1 ? 3000 : 100, 1), std::nullopt},
                  BauBlock{2, i * 6400, true, {0x21}, std::nullopt}}});
  return speicher(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 20000.0));
}

}  // namespace

// Requests for one fragment that arrive while it is being made wait for it and take the same bytes, or the
// same failure: it is made once.
TEST_P(GleichzeitigeAnfragen, MakeTheFragmentOnce) {
  const auto& fall = GetParam();
  auto schleuse = std::make_shared<Schleuse>(fall.quelle());
  auto u = fall.umpacker(schleuse);
  UmpackAngebot a(u, {});
  const std::string name = "seg" + std::to_string(fall.segment) + ".m4s";

  schleuse->schliesse();
  constexpr int anzahl = 4;
  std::vector<std::string> ergebnisse(anzahl);
  auto frage = [&](int i) {
    try {
      ergebnisse[static_cast<std::size_t>(i)] = ortstest::koerper(a.antwort(name, std::nullopt)).alsText();
    } catch (const std::exception& e) {
      ergebnisse[static_cast<std::size_t>(i)] = std::string("Fehler: ") + e.what();
    }
  };
  std::vector<std::thread> anfragen;
  anfragen.emplace_back(frage, 0);
  schleuse->warteAufLeser();
  for (int i = 1; i < anzahl; ++i) anfragen.emplace_back(frage, i);
  // Until the later ones wait for the first one's fragment (bounded, so that a fault fails instead of
  // hanging).
  for (int i = 0; i < 60000 && a.fragmenteGeteilt() < anzahl - 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(a.fragmenteGeteilt(), static_cast<std::uint64_t>(anzahl - 1));
  EXPECT_EQ(schleuse->meisteWartende(), 1);
  schleuse->oeffne();
  for (auto& t : anfragen) t.join();

  EXPECT_EQ(a.fragmenteGemacht(), 1u);
  for (const auto& e : ergebnisse) EXPECT_EQ(e, ergebnisse[0]);
  if (fall.fehler.empty()) {
    EXPECT_EQ(ergebnisse[0].rfind("Fehler: ", 0), std::string::npos) << ergebnisse[0];
    EXPECT_FALSE(ergebnisse[0].empty());
    ASSERT_TRUE(a.zuletzt());
    EXPECT_EQ(a.zuletzt()->second.alsText(), ergebnisse[0]);
  } else {
    EXPECT_EQ(ergebnisse[0], "Fehler: " + fall.fehler);
    EXPECT_FALSE(a.zuletzt());
  }
  // Once made, the next request takes the last fragment; a failed one is tried again.
  frage(0);
  EXPECT_EQ(a.fragmenteGemacht(), fall.fehler.empty() ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(
    UmpackAngebot, GleichzeitigeAnfragen,
    ::testing::Values(Gleichzeitig{"gewandelt",
                                   [](std::shared_ptr<const Datenquelle> q) {
                                     auto u = std::make_shared<HLSUmpacker>(std::move(q), "avi");
                                     EXPECT_TRUE(u->wandeltBild());
                                     return u;
                                   },
                                   [] { return std::make_shared<DateiQuelle>(aviMpeg4Lang()); }, 2, ""},
                      Gleichzeitig{"durchgereicht",
                                   [](std::shared_ptr<const Datenquelle> q) {
                                     return std::make_shared<HLSUmpacker>(std::move(q), "mkv");
                                   },
                                   dreiSegmente, 1, ""},
                      Gleichzeitig{"scheitert",
                                   [](std::shared_ptr<const Datenquelle> q) {
                                     return std::make_shared<HLSUmpacker>(std::move(q), "mkv", std::nullopt,
                                                                          1000);
                                   },
                                   dreiSegmente, 1, "Segment 1 ist zu groß"}),
    [](const auto& info) { return info.param.name; });

// ---- Subtitles while a conversion waits for the player ----

namespace {

// 72 s with the German SRT track, in three segments (key frames at 0, 8 and 68 s): the second is converted
// as far as the player can have come, so its making waits for it for most of a minute.
std::filesystem::path mitUntertiteln(const std::string& name, const std::vector<std::string>& codecs) {
  using namespace fixturen;
  auto argumente = quellen("testsrc2=size=160x120:rate=10", 72, 72, 44100);
  argumente.insert(argumente.end(),
                   {"-i", srtDeutsch().string(), "-map", "0:v", "-map", "1:a", "-map", "2",
                    "-force_key_frames", "0,8,68", "-c:s", "srt", "-metadata:s:s:0", "language=deu"});
  return mavo::test::medienDatei("umpackangebot-" + name + "-ut.mkv", mit(argumente, codecs));
}

struct Wandelfall {
  std::string name;
  std::function<std::filesystem::path()> datei;
  bool bild = false, ton = false;  // what the packager converts
};

void PrintTo(const Wandelfall& f, std::ostream* os) {
  *os << f.name;
}

class UntertitelBeimWandeln : public ::testing::TestWithParam<Wandelfall> {};

// A request sent at once and read later.
int sende(std::uint16_t port, const std::string& pfad) {
  const int fd = ortstest::verbinde(port, 600);
  ortstest::sendeAlles(fd, "GET " + pfad + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  return fd;
}

}  // namespace

// A player that starts at the beginning, chooses a subtitle and reads all its segments while the segment
// after the first is converted only as fast as it can be played: each subtitle segment is answered while that
// conversion still waits for the player, though as many requests as the server serves at once for one offer
// wait for the first run of the segment after it, and holds what a packager that waits for nothing gives.
TEST_P(UntertitelBeimWandeln, AnswerWithoutWaitingForTheConversion) {
  const auto film = GetParam().datei();
  auto a = angebot(film);
  const auto& u = *a->umpacker();
  ASSERT_EQ(u.wandeltBild(), GetParam().bild);
  ASSERT_EQ(u.wandeltTon(), GetParam().ton);
  ASSERT_EQ(u.segmente().size(), 3u);
  ASSERT_EQ(u.textspuren().size(), 1u);
  const auto spur = std::to_string(u.textspuren()[0].nummer);
  Dienst d(a);
  const auto port = d.ortsdienst.port();
  const auto pfad = d.basis.substr(d.basis.find('/', 7));

  const auto [kopf0, segment0] = ortstest::teileAntwort(ortstest::get(port, pfad + "seg0.m4s"));
  ASSERT_EQ(kopf0.substr(0, 15), "HTTP/1.1 200 OK");
  const int segment1 = sende(port, pfad + "seg1.m4s");
  ASSERT_TRUE(mavo::test::bisGilt([&] { return a->fragmentzaehler().gewartet >= 1; }));
  std::vector<int> danach;
  for (int i = 0; i < 4; ++i) danach.push_back(sende(port, pfad + "seg2.m4s"));
  ASSERT_TRUE(mavo::test::bisGilt([&] { return a->fragmentzaehler().geteilt >= 3; }));

  HLSUmpacker frei(std::make_shared<DateiQuelle>(film), "mkv");
  for (std::int64_t n = 0; n < 3; ++n) {
    const auto name = "ut" + spur + "-" + std::to_string(n) + ".vtt";
    const auto [kopf, vtt] = ortstest::teileAntwort(ortstest::get(port, pfad + name));
    EXPECT_EQ(kopf.substr(0, 15), "HTTP/1.1 200 OK") << name;
    EXPECT_EQ(vtt, frei.untertitelSegment(u.textspuren()[0].nummer, n)) << name;
  }
  // Segment 1 is still being made: the last fragment made is segment 0.
  ASSERT_TRUE(a->zuletzt());
  EXPECT_EQ(a->zuletzt()->first, 0);
  for (const int fd : danach) ::close(fd);
  ::close(segment1);
}

INSTANTIATE_TEST_SUITE_P(
    UmpackAngebot, UntertitelBeimWandeln,
    ::testing::Values(Wandelfall{"mp3Ton",
                                 [] {
                                   return mitUntertiteln(
                                       "h264-mp3", {"-c:v", "libx264", "-preset", "ultrafast", "-x264-params",
                                                    "keyint=1000:min-keyint=1000:scenecut=0", "-c:a",
                                                    "libmp3lame", "-b:a", "32k"});
                                 },
                                 false, true},
                      Wandelfall{"mpeg4Bild",
                                 [] {
                                   return mitUntertiteln("mpeg4-aac",
                                                         {"-c:v", "mpeg4", "-g", "1000", "-sc_threshold",
                                                          "1000000000", "-c:a", "aac", "-b:a", "32k"});
                                 },
                                 true, false}),
    [](const auto& info) { return info.param.name; });
