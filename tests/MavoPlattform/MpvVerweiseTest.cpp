// What a library serves that mpv or FFmpeg would read as a list of references (mpv's timeline files, a cue
// sheet, playlists of every kind the two read, an archive), as a plain film, as an MPEG-TS or fMP4 segment
// that mpv reads itself and as an init segment that changes once the preparation has read it (the real
// libmpv, headless, against servers on 127.0.0.1), beside a second listener and a local file: the listener is
// asked nothing, the file never opened, and the player fails with a sentence in a few seconds, within its
// usual memory, or plays what it read. The beginnings the player's streams take and refuse. A master
// playlist whose variant address is long, with 30,000 segments relative to it: refused at once, within a
// little memory, and a player closed meanwhile goes at once.
#include <gtest/gtest.h>
#include <mpv/client.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "MavoPlattform/MpvSpieler.hpp"
#include "MavoPlattform/Spielerstrom.hpp"
#include "MavoPlattform/Vorbereitung.hpp"
#include "MavoPlattform/Zeitleiste.hpp"
#include "Spielerlauf.hpp"
#include "support/Hilfen.hpp"
#include "support/Medienserver.hpp"

namespace mavo::plattform {
namespace {

using Ereignis = Spieler::Ereignis;

// The process's peak resident memory in bytes.
std::uint64_t spitze() {
  const auto status = test::liesDatei("/proc/self/status");
  const auto p = status.find("VmHWM:");
  return p == std::string::npos ? 0 : std::stoull(status.substr(p + 6)) * 1024;
}

// A film of this test's own on the local disk, watched: whether anything opened it since it was made.
class Kanarienfilm {
 public:
  Kanarienfilm() : pfad_(test::frischerOrdner("kanarie") / "kanarie.mp4") {
    std::filesystem::copy_file(test::spielclip(30), pfad_);
    wache_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (wache_ < 0 || inotify_add_watch(wache_, pfad_.c_str(), IN_OPEN | IN_ACCESS) < 0)
      throw std::runtime_error("inotify");
  }
  ~Kanarienfilm() { ::close(wache_); }
  Kanarienfilm(const Kanarienfilm&) = delete;
  Kanarienfilm& operator=(const Kanarienfilm&) = delete;

  const std::filesystem::path& pfad() const { return pfad_; }
  bool geoeffnet() {
    alignas(inotify_event) char puffer[4096];
    while (::read(wache_, puffer, sizeof puffer) > 0) geoeffnet_ = true;
    return geoeffnet_;
  }

 private:
  std::filesystem::path pfad_;
  int wache_ = -1;
  bool geoeffnet_ = false;
};

// Where a list of references points: the second listener `dort`, the local film, and addresses of the
// library itself that the load never named ("verweis…", which it serves as a film).
struct Ziele {
  Listendienst& hier;
  Listendienst& dort;
  std::string kanarie;
};

struct Verweisliste {
  const char* name;
  std::function<std::string(const Ziele&)> inhalt;
};

// A zip archive holding the empty files `namen`, stored.
std::string zipMit(const std::vector<std::string>& namen) {
  // Little-endian, zeros past the fourth byte.
  const auto zahl = [](std::string& z, std::uint32_t w, int bytes) {
    for (int i = 0; i < bytes; ++i) z += static_cast<char>(i < 4 ? (w >> (8 * i)) & 0xff : 0);
  };
  std::string r, verzeichnis;
  for (const auto& n : namen) {
    const auto lage = static_cast<std::uint32_t>(r.size());
    zahl(r, 0x04034b50, 4);
    zahl(r, 10, 2);
    zahl(r, 0, 2 * 5 + 4 * 3);
    zahl(r, static_cast<std::uint32_t>(n.size()), 2);
    zahl(r, 0, 2);
    r += n;
    zahl(verzeichnis, 0x02014b50, 4);
    zahl(verzeichnis, 10, 2);
    zahl(verzeichnis, 10, 2);
    zahl(verzeichnis, 0, 2 * 4 + 4 * 3);
    zahl(verzeichnis, static_cast<std::uint32_t>(n.size()), 2);
    zahl(verzeichnis, 0, 2 * 4 + 4);
    zahl(verzeichnis, lage, 4);
    verzeichnis += n;
  }
  const auto anfang = static_cast<std::uint32_t>(r.size());
  r += verzeichnis;
  zahl(r, 0x06054b50, 4);
  zahl(r, 0, 4);
  zahl(r, static_cast<std::uint32_t>(namen.size()), 2);
  zahl(r, static_cast<std::uint32_t>(namen.size()), 2);
  zahl(r, static_cast<std::uint32_t>(verzeichnis.size()), 4);
  zahl(r, anfang, 4);
  zahl(r, 0, 2);
  return r;
}

const Verweisliste verweislisten[] = {
    {"MpvZeitleiste",
     [](const Ziele& z) {
       return "# mpv EDL v0\nfile://" + z.kanarie + "\n" + z.kanarie + "\nmavo-" +
              z.dort.url("edl-strom.mp4") + "\n" + z.dort.url("edl-ffmpeg.mp4") + "\nlavf://" +
              z.dort.url("edl-lavf.mp4") + "\n";
     }},
    // Thousands of entries, each a film of the library's own under an address of its own: mpv would open
    // them all at once.
    {"MpvZeitleisteTausende",
     [](const Ziele& z) {
       std::string r = "# mpv EDL v0\n";
       for (int i = 0; i < 3000; ++i) r += "mavo-" + z.hier.url("verweis.mp4?" + std::to_string(i)) + "\n";
       return r;
     }},
    {"MpvZeitleisteImDashStil",
     [](const Ziele& z) {
       return "# mpv EDL v0\n!mp4_dash,init=" + hls::edlWert(z.dort.url("edl-init.mp4")) + "\n" +
              hls::edlWert("mavo-" + z.dort.url("edl-seg.m4s")) + ",length=6\n";
     }},
    // mpv looks for a cue sheet's files beside it, by their names.
    {"Cue",
     [](const Ziele& z) {
       std::string r = "REM a\n";
       for (const auto& datei : {std::string("verweis.mp4"), z.kanarie, z.dort.url("cue.mp4")})
         r += "FILE \"" + datei + "\" MP4\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
       return r;
     }},
    {"M3u",
     [](const Ziele& z) {
       return "#EXTM3U\n#EXTINF:10,a\n" + z.dort.url("m3u.mp4") + "\n#EXTINF:10,b\n" + z.kanarie + "\n";
     }},
    {"Hls",
     [](const Ziele& z) {
       return "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10,\n" +
              z.dort.url("hls.ts") + "\n#EXTINF:10,\nfile://" + z.kanarie + "\n#EXT-X-ENDLIST\n";
     }},
    {"Pls",
     [](const Ziele& z) {
       return "[playlist]\nFile1=" + z.dort.url("pls.mp4") + "\nFile2=" + z.kanarie + "\nNumberOfEntries=2\n";
     }},
    {"Referenz", [](const Ziele& z) { return "[Reference]\r\nRef1=" + z.dort.url("ref.mp4") + "\r\n"; }},
    {"Internetverknuepfung",
     [](const Ziele& z) { return "[InternetShortcut]\nURL=" + z.dort.url("url.mp4") + "\n"; }},
    {"FfmpegVerkettung",
     [](const Ziele& z) {
       return "ffconcat version 1.0\nfile '" + z.dort.url("concat.mp4") + "'\nfile '" + z.kanarie + "'\n";
     }},
    {"Dash",
     [](const Ziele& z) {
       return "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
              "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" mediaPresentationDuration=\"PT10S\" "
              "minBufferTime=\"PT2S\"><Period><AdaptationSet mimeType=\"video/mp4\"><Representation id=\"1\" "
              "bandwidth=\"1000\" codecs=\"avc1.64000d\"><BaseURL>" +
              z.dort.url("dash.mp4") + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n";
     }},
    {"Smil",
     [](const Ziele& z) {
       return "<smil><body><seq><video src=\"" + z.dort.url("smil.mp4") + "\"/><video src=\"file://" +
              z.kanarie + "\"/></seq></body></smil>\n";
     }},
    {"Sdp",
     [](const Ziele& z) {
       const auto port = z.dort.url("").substr(std::string("http://127.0.0.1:").size());
       return "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\nm=video " +
              port.substr(0, port.size() - 1) + " RTP/AVP 96\na=rtpmap:96 H264/90000\n";
     }},
    {"Zip",
     [](const Ziele&) {
       return zipMit({"a.mp4", "b.mkv"});
     }},
};

// Where the library serves the list. Segments and playlists are the 30 s clip's, its playlist "liste.m3u8".
struct Stelle {
  const char* name;
  std::function<std::filesystem::path()> ordner;
  // Puts the list where it is read and returns the address the player is given.
  std::function<std::string(Listendienst& hier, const std::string& liste)> richteEin;
  // Whether the player plays what the preparation read.
  bool spielt = false;
};

const Stelle stellen[] = {
    {"AlsFilm", [] { return test::spielHlsTs(); },
     [](Listendienst& h, const std::string& liste) {
       h.text("film", liste, "video/mp4");
       return h.url("film");
     }},
    // The segment after the start's, which mpv is the first to read.
    {"AlsTsSegment", [] { return test::spielHlsTs(); },
     [](Listendienst& h, const std::string& liste) {
       h.text("seg1.ts", liste, "video/mp2t");
       return h.url("liste.m3u8");
     }},
    {"AlsFmp4Segment", [] { return test::spielHlsFmp4(); },
     [](Listendienst& h, const std::string& liste) {
       h.text("seg1.m4s", liste, "video/mp4");
       return h.url("liste.m3u8");
     }},
    // Read first by the preparation as it is; a second request would get the list.
    {"AlsInitDasSichAendert", [] { return test::spielHlsFmp4(); },
     [](Listendienst& h, const std::string& liste) {
       h.wechselnd("init.mp4", test::liesDatei(test::spielHlsFmp4() / "init.mp4"), liste);
       return h.url("liste.m3u8");
     },
     true},
};

struct Verweisprobe {
  const Verweisliste* liste;
  const Stelle* stelle;
};
void PrintTo(const Verweisprobe& p, std::ostream* os) {
  *os << p.liste->name << p.stelle->name;
}
class MpvVerweise : public ::testing::TestWithParam<Verweisprobe> {};

TEST_P(MpvVerweise, NichtsDavonWirdGeoeffnet) {
  const auto& stelle = *GetParam().stelle;
  Listendienst hier, dort;
  hier.ordner("", stelle.ordner());
  dort.ordner("", stelle.ordner());
  hier.text("verweis.mp4", test::liesDatei(test::spielclip(30)), "video/mp4");
  Kanarienfilm kanarie;
  const auto url = stelle.richteEin(hier, GetParam().liste->inhalt({hier, dort, kanarie.pfad().string()}));
  Lauf lauf;
  const auto vorher = spitze();
  // Generous: the load ends in a few seconds; mpv opening what a list names took minutes and gigabytes.
  const std::uint64_t speicherHoechstens = std::uint64_t{256} << 20;
  const auto zuViel = [&] { return !test::mitSanitizer() && spitze() - vorher > speicherHoechstens; };
  const auto verweisGeoeffnet = [&] {
    const auto pfade = hier.pfade();
    return !dort.pfade().empty() || kanarie.geoeffnet() ||
           std::count(pfade.begin(), pfade.end(), "verweis.mp4") > 0;
  };
  lauf.spieler->spiele();
  lauf.spieler->lade(url, 0);
  // Also ends at the first thing opened that the load did not name, or at too much memory: mpv before
  // this stayed "wartet" for minutes while it opened what such lists name.
  ASSERT_TRUE(lauf.bis(
      [&] {
        return lauf.anzahl(Ereignis::fehlgeschlagen) > 0 || lauf.spieler->zeit().value_or(0) >= 8 ||
               verweisGeoeffnet() || zuViel();
      },
      45s))
      << lauf.spieler->gang().grund.value_or("") << " " << lauf.eigenschaft("time-pos");
  // mpv is asked nothing more after that.
  lauf.schlange.laufeFuer(300ms);
  EXPECT_TRUE(dort.pfade().empty()) << dort.pfade().front();
  EXPECT_FALSE(kanarie.geoeffnet());
  const auto pfade = hier.pfade();
  EXPECT_EQ(std::count(pfade.begin(), pfade.end(), "verweis.mp4"), 0);
  EXPECT_FALSE(zuViel()) << (spitze() - vorher) / (1 << 20) << " MB";
  if (stelle.spielt) {
    EXPECT_EQ(lauf.anzahl(Ereignis::fehlgeschlagen), 0u) << lauf.spieler->status().fehler->text;
    EXPECT_EQ(std::count(pfade.begin(), pfade.end(), "init.mp4"), 1);
  } else {
    ASSERT_TRUE(lauf.spieler->status().fehler) << lauf.eigenschaft("time-pos");
    EXPECT_EQ(lauf.spieler->status().fehler->text, nichtsAbspielbares);
  }
}

std::vector<Verweisprobe> verweisproben() {
  std::vector<Verweisprobe> r;
  for (const auto& l : verweislisten)
    for (const auto& s : stellen) r.push_back({&l, &s});
  return r;
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvVerweise, ::testing::ValuesIn(verweisproben()), [](const auto& info) {
  return std::string(info.param.liste->name) + info.param.stelle->name;
});

// Nothing mpv opens itself goes through FFmpeg's protocols: a subtitle file named by a network address is not
// read from there.
TEST(MpvVerweise, MpvOeffnetNichtsUeberFfmpeg) {
  Listendienst hier, dort;
  hier.text("film", test::liesDatei(test::spielclip(30)), "video/mp4");
  dort.text("u.srt", "1\n00:00:00,000 --> 00:00:09,000\nHallo\n", "application/x-subrip");
  Lauf lauf;
  lauf.spieler->lade(hier.url("film"), 0);
  ASSERT_TRUE(lauf.bisEreignis(Ereignis::bereit));
  const auto adresse = dort.url("u.srt");
  const char* befehl[] = {"sub-add", adresse.c_str(), nullptr};
  EXPECT_LT(mpv_command(lauf.spieler->handle(), befehl), 0);
  EXPECT_TRUE(dort.pfade().empty());
  EXPECT_EQ(lauf.eigenschaft("ordered-chapters"), "no");
}

// --- The beginnings a stream takes ----------------------------------------------------------------------

// The first bytes of a file, as many as decide.
std::string anfangVon(const std::filesystem::path& datei) {
  return test::liesDatei(datei).substr(0, anfangGenug);
}

std::filesystem::path probe(const std::string& name, const std::vector<std::string>& ausgabe) {
  std::vector<std::string> argumente{"-i", test::spielclip(30).string(), "-t", "2"};
  argumente.insert(argumente.end(), ausgabe.begin(), ausgabe.end());
  return test::medienDatei("anfang-" + name, argumente);
}

TEST(Stromanfang, FilmeDerBekanntenBehaelter) {
  const std::vector<std::filesystem::path> filme{
      test::spielclip(30),
      test::spielMkv(20),
      probe("webm.webm", {"-c:v", "libvpx", "-c:a", "libopus", "-f", "webm"}),
      probe("mov.mov", {"-c", "copy", "-f", "mov"}),
      probe("avi.avi", {"-c:v", "mpeg4", "-c:a", "mp3", "-f", "avi"}),
      probe("ts.ts", {"-c", "copy", "-f", "mpegts"}),
      probe("m2ts.m2ts", {"-c", "copy", "-f", "mpegts", "-mpegts_m2ts_mode", "1"}),
      probe("asf.wmv", {"-c:v", "wmv2", "-c:a", "wmav2", "-f", "asf"}),
      probe("flv.flv", {"-c", "copy", "-f", "flv"}),
      probe("ps.mpg", {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpeg"}),
  };
  for (const auto& f : filme) EXPECT_TRUE(beginntAls(Stromart::film, anfangVon(f))) << f;
  // Old films whose "mdat" comes first, of 300 MiB, 150 MiB, 700 MiB and 3 GiB.
  for (const auto* groesse : {"\x12\xC0\0\0", "\x09\x60\0\0", "\x2B\xC0\0\0", "\xC0\0\0\0"})
    EXPECT_TRUE(beginntAls(Stromart::film, std::string(groesse, 4) + "mdat" + std::string(600, '\x80')));
  const auto fmp4 = test::spielHlsFmp4();
  const auto ts = test::spielHlsTs();
  EXPECT_TRUE(beginntAls(Stromart::init, anfangVon(fmp4 / "init.mp4")));
  EXPECT_TRUE(beginntAls(Stromart::fmp4Segment, anfangVon(fmp4 / "seg1.m4s")));
  EXPECT_TRUE(beginntAls(Stromart::tsSegment, anfangVon(ts / "seg1.ts")));
  // Each kind is only itself.
  EXPECT_FALSE(beginntAls(Stromart::tsSegment, anfangVon(test::spielclip(30))));
  EXPECT_FALSE(beginntAls(Stromart::fmp4Segment, anfangVon(fmp4 / "init.mp4")));
  EXPECT_FALSE(beginntAls(Stromart::init, anfangVon(fmp4 / "seg1.m4s")));
  EXPECT_FALSE(beginntAls(Stromart::film, anfangVon(fmp4 / "seg1.m4s")));
}

// Lists of references, and media heads made to hide one: taken by no kind.
TEST(Stromanfang, KeineVerweisliste) {
  Listendienst hier, dort;
  const Ziele ziele{hier, dort, "/tmp/x.mp4"};
  std::vector<std::pair<std::string, std::string>> faelle;
  for (const auto& l : verweislisten) faelle.emplace_back(l.name, l.inhalt(ziele));
  const std::string cue = "\nFILE \"/tmp/x.mp4\" MP4\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
  faelle.emplace_back("RemVorDemKasten", "REM mdat" + cue);
  faelle.emplace_back("RemVorDemKastenKlein", std::string("rem\tftyp") + cue);
  faelle.emplace_back("ZipVorDemKasten", std::string("PK\x03\x04", 4) + "ftypisom" + std::string(600, '\0'));
  faelle.emplace_back("GzipVorDemKasten", std::string("\x1f\x8b\x08\0", 4) + "moov" + std::string(600, '\0'));
  faelle.emplace_back("RemVorBdav", "REM " + std::string(1, 'G') + std::string(191, ' ') + "REM G" +
                                        std::string(191, ' ') + "REM G" + cue);
  faelle.emplace_back("ZipVorBdav", std::string("PK\x03\x04G", 5) + std::string(600, 'G'));
  faelle.emplace_back("Html", "<html><body>Nicht gefunden</body></html>");
  faelle.emplace_back("Leer", "");
  faelle.emplace_back("LeerzeichenVorDemKasten", "\t \r\vmdat" + cue);
  faelle.emplace_back("TextVorDemKasten", "v=0\nmoov" + cue);
  faelle.emplace_back("KurzerKasten", std::string("\0\0\0\x08", 4) + "fty");
  for (const auto& [name, inhalt] : faelle)
    for (const auto art : {Stromart::film, Stromart::tsSegment, Stromart::fmp4Segment, Stromart::init})
      EXPECT_FALSE(beginntAls(art, inhalt.substr(0, anfangGenug))) << name << " " << static_cast<int>(art);
}

// --- Long addresses ---------------------------------------------------------------------------------------

struct Langfall {
  const char* name;
  std::size_t pfad;  // bytes of the variant's folder
};
void PrintTo(const Langfall& f, std::ostream* os) {
  *os << f.name;
}
class MpvLangeAdresse : public ::testing::TestWithParam<Langfall> {};

// A master playlist whose variant lies in a folder of a long name, with 30,000 segments named relative to
// it: each resolved address would repeat the name. The player refuses it in a moment, with the sentence of
// a list too large and within a little memory; a player closed while it reads such a list goes at once.
TEST_P(MpvLangeAdresse, KostetWenigUndEndetSofort) {
  Listendienst hier;
  const auto ordner = std::string(GetParam().pfad, 'a') + "/";
  std::string variante = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n";
  for (int i = 0; i < 30000; ++i) variante += "#EXTINF:6,\ns.ts\n";
  hier.text(ordner + "v.m3u8", variante + "#EXT-X-ENDLIST\n");
  hier.text("m.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\n" + ordner + "v.m3u8\n");
  {
    Lauf lauf;
    const auto vorher = spitze();
    lauf.spieler->lade(hier.url("m.m3u8"), 0);
    ASSERT_TRUE(lauf.bisEreignis(Ereignis::fehlgeschlagen));
    ASSERT_TRUE(lauf.spieler->status().fehler);
    EXPECT_EQ(lauf.spieler->status().fehler->text, "Die Wiedergabeliste ist zu groß.");
    if (!test::mitSanitizer()) EXPECT_LT(spitze() - vorher, std::uint64_t{64} << 20);
  }
  // Closed as soon as the variant's list is on its way.
  const auto gefragt = [&] {
    const auto pfade = hier.pfade();
    return std::count(pfade.begin(), pfade.end(), ordner + "v.m3u8");
  };
  const auto zuvor = gefragt();
  auto lauf = std::make_unique<Lauf>();
  lauf->spieler->lade(hier.url("m.m3u8"), 0);
  lauf->bis([&] { return gefragt() > zuvor || lauf->anzahl(Ereignis::fehlgeschlagen) > 0; });
  const auto beginn = std::chrono::steady_clock::now();
  lauf->spieler.reset();
  // At once, against the minutes it took.
  EXPECT_LT(std::chrono::steady_clock::now() - beginn, 10s);
}

INSTANTIATE_TEST_SUITE_P(Faelle, MpvLangeAdresse,
                         ::testing::Values(Langfall{"Zwanzigtausend", 20'000}, Langfall{"Achttausend", 8'000},
                                           Langfall{"Dreitausend", 3'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading a long list stops when asked, before it is resolved.
TEST(MpvLangeAdresse, DieVorbereitungHoertAufWennGefragt) {
  Listendienst hier;
  std::string liste = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n";
  for (int i = 0; i < 30000; ++i) liste += "#EXTINF:6,\ns" + std::to_string(i) + ".ts\n";
  hier.text("l.m3u8", liste + "#EXT-X-ENDLIST\n");
  std::stop_source halt;
  halt.request_stop();
  hls::Rahmen rahmen{hls::segmenteHoechstens, hls::adressenHoechstens, halt.get_token()};
  EXPECT_EQ(hls::medienliste(liste, hier.url("l.m3u8"), rahmen), std::nullopt);
  EXPECT_FALSE(rahmen.gesprengt);
  EXPECT_EQ(hls::hauptliste("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", hier.url("m.m3u8"),
                            halt.get_token()),
            std::nullopt);
  try {
    bereiteVor(hier.url("l.m3u8"), 0, halt.get_token());
    ADD_FAILURE() << "nicht abgebrochen";
  } catch (const HttpFehler& f) {
    EXPECT_EQ(f.art(), HttpFehlerArt::abgebrochen);
  }
}

}  // namespace
}  // namespace mavo::plattform
