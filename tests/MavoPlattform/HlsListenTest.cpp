// The player's reading of HLS playlists: which master and media playlists play as a timeline of their
// segments, the timeline's text, the segment of a time, and where a segment's first picture is presented
// (hand-made boxes of every form, and segments that ffmpeg wrote with B-frames).
#include <gtest/gtest.h>

#include <cstdint>

#include "MavoPlattform/HlsListen.hpp"
#include "support/Hilfen.hpp"

namespace mavo::plattform::hls {
namespace {

// The constants here are built in the order they stand in, so this base must stay above the ones
// that are put together from it.
const std::string basis = "http://127.0.0.1:4711/k/";
// The query is part of the address that relative names are resolved against, but must not show up
// in the result: init.mp4 has to become the base plus init.mp4, without ?v=1.
const std::string listenUrl = basis + "media.m3u8?v=1";

// --- Master playlists -------------------------------------------------------------------------------------

struct Variantenfall {
  const char* name;
  std::string liste;
  // Empty where the playlist must be refused, otherwise the absolute address of its media
  // playlist.
  std::optional<std::string> erwartet;
};
// GoogleTest finds this overload through the type's namespace and prints the case's name in its
// messages instead of the object's raw bytes.
void PrintTo(const Variantenfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsVariante : public ::testing::TestWithParam<Variantenfall> {};

// Both sides are optionals, so one comparison covers a refusal that should have been an address,
// the reverse, and a wrong address.
TEST_P(HlsVariante, NurEineVarianteDerEigenenHerkunft) {
  EXPECT_EQ(einzigeVariante(GetParam().liste, basis + "master.m3u8"), GetParam().erwartet);
}

const std::string kopf = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n";
// Subtitles with a playlist of their own do not stand in the way of playing; the case with this
// line and no variant shows that they do not replace one either.
const std::string untertitel =
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"ut3.m3u8\"\n";
INSTANTIATE_TEST_SUITE_P(
    Faelle, HlsVariante,
    ::testing::Values(
        Variantenfall{
            "MitUntertiteln",
            kopf + untertitel + "#EXT-X-STREAM-INF:BANDWIDTH=25000000,SUBTITLES=\"ut\"\nmedia.m3u8\n",
            basis + "media.m3u8"},
        Variantenfall{"CRLF", "#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\n../a/media.m3u8\r\n",
                      "http://127.0.0.1:4711/a/media.m3u8"},
        Variantenfall{"TonImStrom",
                      kopf + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Ton\"\n" +
                          "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nmedia.m3u8\n",
                      basis + "media.m3u8"},
        Variantenfall{"TonAlsEigeneListe",
                      kopf + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Ton\",URI=\"ton.m3u8\"\n" +
                          "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nmedia.m3u8\n",
                      std::nullopt},
        Variantenfall{"ZweiVarianten",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=2\nb.m3u8\n",
                      std::nullopt},
        Variantenfall{"FremderHost",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://127.0.0.2:4711/k/media.m3u8\n",
                      std::nullopt},
        Variantenfall{"Datei", kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd\n", std::nullopt},
        Variantenfall{"KeineVariante", kopf + untertitel, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Media playlists --------------------------------------------------------------------------------------

struct Listenfall {
  const char* name;
  std::string liste;
  // True demands exactly the two segments that the test spells out, false demands an empty result.
  // A new playable case must therefore describe those same segments and lengths.
  bool spielbar;
};
void PrintTo(const Listenfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsMedienliste : public ::testing::TestWithParam<Listenfall> {};

// Deliberately stops before the map and the end tag, so that each case can leave out, repeat or
// alter just one part of a complete playlist.
const std::string listenkopf =
    "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-"
    "SEGMENTS\n";
const std::string karte = "#EXT-X-MAP:URI=\"init.mp4\"\n";
// The names and lengths here are those of the expected value in the test below; change both
// together.
const std::string segmente = "#EXTINF:6.000,\nseg0.m4s\n#EXTINF:4.500,\nseg1.m4s\n";
// Leaving this line out is what turns the complete playlist into the refused live one.
const std::string ende = "#EXT-X-ENDLIST\n";

TEST_P(HlsMedienliste, NurVollstaendigeFmp4ListenDerEigenenHerkunft) {
  const auto liste = medienliste(GetParam().liste, listenUrl);
  if (!GetParam().spielbar) {
    EXPECT_EQ(liste, std::nullopt);
    // Leaves before the comparison below, which would read an empty optional.
    return;
  }
  ASSERT_TRUE(liste);
  EXPECT_EQ(*liste,
            (Medienliste{basis + "init.mp4", {{basis + "seg0.m4s", 6.0}, {basis + "seg1.m4s", 4.5}}}));
}

// Most refusals change one thing in the complete playlist. An EVENT list is refused even with its
// end tag, a map with the same host and port is refused because its scheme is https, and one
// length too many at the end spoils two good segments. A length must be a number above zero and
// stand before its segment.
INSTANTIATE_TEST_SUITE_P(
    Faelle, HlsMedienliste,
    ::testing::Values(
        Listenfall{"Vollstaendig", listenkopf + karte + segmente + ende, true},
        Listenfall{"CRLFUndOhneKomma",
                   "#EXTM3U\r\n#EXT-X-MAP:URI=\"init.mp4\"\r\n#EXTINF:6\r\nseg0.m4s\r\n#EXTINF:4.5,Titel\r\n"
                   "seg1.m4s\r\n#EXT-X-ENDLIST\r\n",
                   true},
        Listenfall{"AbsoluteAdressenGleicherHerkunft",
                   listenkopf + "#EXT-X-MAP:URI=\"" + basis + "init.mp4\"\n#EXTINF:6.000,\n" + basis +
                       "seg0.m4s\n#EXTINF:4.500,\n" + basis + "seg1.m4s\n" + ende,
                   true},
        Listenfall{"Live", listenkopf + karte + segmente, false},
        Listenfall{"Ereignis", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n" + karte + segmente + ende, false},
        Listenfall{"MpegTs", listenkopf + "#EXTINF:6.000,\nseg0.ts\n" + ende, false},
        Listenfall{"Byteraum",
                   listenkopf + karte + "#EXTINF:6.000,\n#EXT-X-BYTERANGE:100@0\nseg0.m4s\n" + ende, false},
        Listenfall{"KarteMitByteraum",
                   listenkopf + "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"100@0\"\n" + segmente + ende, false},
        Listenfall{"Schluessel",
                   listenkopf + "#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n" + karte + segmente + ende, false},
        Listenfall{"Bruch",
                   listenkopf + karte + "#EXTINF:6.000,\nseg0.m4s\n#EXT-X-DISCONTINUITY\n" +
                       "#EXTINF:4.500,\nseg1.m4s\n" + ende,
                   false},
        Listenfall{
            "ZweiteKarte",
            listenkopf + karte + "#EXTINF:6.000,\nseg0.m4s\n" + karte + "#EXTINF:4.500,\nseg1.m4s\n" + ende,
            false},
        Listenfall{"FremdesSegment",
                   listenkopf + karte + "#EXTINF:6.000,\nhttp://127.0.0.2:4711/k/seg0.m4s\n" + ende, false},
        Listenfall{"DateiAlsSegment", listenkopf + karte + "#EXTINF:6.000,\nfile:///etc/passwd\n" + ende,
                   false},
        Listenfall{"FremdeKarte",
                   listenkopf + "#EXT-X-MAP:URI=\"https://127.0.0.1:4711/init.mp4\"\n" + segmente + ende,
                   false},
        Listenfall{"OhneDauer", listenkopf + karte + "seg0.m4s\n" + ende, false},
        Listenfall{"DauerNull", listenkopf + karte + "#EXTINF:0,\nseg0.m4s\n" + ende, false},
        Listenfall{"DauerKeineZahl", listenkopf + karte + "#EXTINF:sechs,\nseg0.m4s\n" + ende, false},
        Listenfall{"DauerOhneSegment", listenkopf + karte + segmente + "#EXTINF:6.000,\n" + ende, false},
        Listenfall{"Leer", listenkopf + karte + ende, false},
        Listenfall{"Hauptliste", kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\nmedia.m3u8\n", false},
        Listenfall{"KeineListe", "Hallo", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain test beside the parameterised ones of the same name: those run as Faelle/HlsMedienliste,
// so the two suites do not mix their fixtures.
TEST(HlsMedienliste, SegmentEinerZeitUndBeginn) {
  // The segments begin at 0, 6 and 10.5 and the last ends at 16.5. A time on a border belongs to
  // the later segment, so 10.4 gives 1 and 10.5 gives 2; times before the start or past the end
  // are held to the first and last segment.
  const Medienliste liste{basis + "init.mp4", {{"a", 6.0}, {"b", 4.5}, {"c", 6.0}}};
  for (const auto& [zeit, segment] : std::vector<std::pair<double, std::size_t>>{
           {-1, 0}, {0, 0}, {5.999, 0}, {6, 1}, {10.4, 1}, {10.5, 2}, {16.4, 2}, {100, 2}})
    EXPECT_EQ(liste.segmentBei(zeit), segment) << zeit;
  EXPECT_EQ(liste.beginn(0), 0.0);
  // The sum of the lengths before it: 6.0 + 4.5.
  EXPECT_EQ(liste.beginn(2), 10.5);
}

TEST(HlsZeitleiste, ErsterAbschnittUmDenVorlaufLaenger) {
  // The second name holds a comma and a semicolon, which separate fields and entries in the
  // timeline's text.
  const Medienliste liste{basis + "init.mp4", {{basis + "seg0.m4s", 6.0}, {basis + "a,b;c.m4s", 4.5}}};
  // Each address is preceded by its length in bytes, so its own commas and semicolons are not read
  // as separators: 24 for the base plus 8 for init.mp4 gives 32, and 33 with a,b;c.m4s. The lead
  // goes to the first segment alone, 6 + 0.16 = 6.16, and the second stays at 4.5.
  EXPECT_EQ(zeitleiste(liste, 0.16),
            "edl://!mp4_dash,init=%32%http://127.0.0.1:4711/k/init.mp4"
            ";%32%http://127.0.0.1:4711/k/seg0.m4s,length=6.16"
            ";%33%http://127.0.0.1:4711/k/a,b;c.m4s,length=4.5");
  // A negative lead must not shorten the first segment, so its length stays 6.
  EXPECT_NE(zeitleiste(liste, -1).find("seg0.m4s,length=6;"), std::string::npos);
}

// --- The first picture of a segment -----------------------------------------------------------------------

std::string be(std::uint64_t wert, int bytes) {
  std::string r;
  // Highest byte first, as MP4 boxes store their numbers: be(90000, 4) gives 00 01 5F 90. Bits
  // above the asked width are dropped.
  for (int i = bytes - 1; i >= 0; --i) r += static_cast<char>((wert >> (8 * i)) & 0xff);
  return r;
}
std::string kasten(const std::string& typ, const std::string& inhalt) {
  // The size counts its own four bytes and the four of the type as well, so "iso6" as content
  // gives 12. The type must have exactly four characters.
  return be(inhalt.size() + 8, 4) + typ + inhalt;
}
std::string voll(int version, std::uint32_t flags) {
  // One byte of version and three of flags, which open every full box.
  return be(version, 1) + be(flags, 3);
}
// A track of an init segment: tkhd with its id, mdhd with its time scale, hdlr with its handler.
std::string spur(std::uint32_t id, std::uint32_t skala, const std::string& art, int version = 0) {
  // Version 1 stores the two times before the id or time scale in 8 bytes each instead of 4. The
  // id therefore moves from byte 12 to byte 20 of the content, and a reader that ignores the
  // version picks up zeros.
  const auto zeiten = version == 1 ? std::string(16, '\0') : std::string(8, '\0');
  const auto tkhd = kasten("tkhd", voll(version, 3) + zeiten + be(id, 4) + std::string(60, '\0'));
  const auto mdhd = kasten("mdhd", voll(version, 0) + zeiten + be(skala, 4) + std::string(8, '\0'));
  // The closing zero is added as a character of its own, because a literal "x\0" would end at that
  // zero when appended.
  const auto hdlr = kasten("hdlr", voll(0, 0) + be(0, 4) + art + std::string(12, '\0') + "x" + '\0');
  return kasten("trak", tkhd + kasten("mdia", mdhd + hdlr));
}
// One track's part of a fragment, with two samples. The trun flags decide which fields are
// written, so the same value drives both the box's header and its content.
std::string traf(std::uint32_t id, std::uint64_t tfdt, int tfdtVersion, std::uint32_t trunFlags,
                 int trunVersion, std::uint32_t versatz) {
  const auto tfhd = kasten("tfhd", voll(0, 0x20000) + be(id, 4));
  // Version 1 widens the decode time to 8 bytes, which values above 32 bits need.
  const auto dt = kasten("tfdt", voll(tfdtVersion, 0) + be(tfdt, tfdtVersion == 1 ? 8 : 4));
  std::string proben = be(2, 4);
  // The optional fields follow the sample count in this fixed order: the data offset, then the
  // flags of the first sample.
  if (trunFlags & 0x1) proben += be(0, 4);
  if (trunFlags & 0x4) proben += be(0, 4);
  // Within a sample the order is duration, size, flags, composition offset. A reader finds the
  // offset by stepping over those fields whose flag is set, so 0x800 alone puts it first and 0xf00
  // puts it 12 bytes further on.
  for (int i = 0; i < 2; ++i) {
    if (trunFlags & 0x100) proben += be(3600, 4);
    if (trunFlags & 0x200) proben += be(1000, 4);
    if (trunFlags & 0x400) proben += be(0, 4);
    // The second sample gets 0, so taking the offset from the wrong sample changes the result.
    if (trunFlags & 0x800) proben += be(i == 0 ? versatz : 0, 4);
  }
  return kasten("traf", tfhd + dt + kasten("trun", voll(trunVersion, trunFlags) + proben));
}

struct Bildfall {
  const char* name;
  std::string init;
  // Inside this struct the name hides the playlist header of the same name above.
  std::string kopf;
  std::optional<double> erwartet;
};
void PrintTo(const Bildfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsErstesBild : public ::testing::TestWithParam<Bildfall> {};

// The expected seconds are decode time plus the first sample's offset, divided by the time scale
// of the picture track.
TEST_P(HlsErstesBild, AusDekodierzeitUndVersatz) {
  const auto bild = erstesBild(GetParam().init, GetParam().kopf);
  // Must end the test on a mismatch, since the next line reads the expected value whenever there
  // is a result.
  ASSERT_EQ(bild.has_value(), GetParam().erwartet.has_value());
  if (bild) EXPECT_DOUBLE_EQ(*bild, *GetParam().erwartet);
}

// The sound track comes first and has another time scale, so taking the first track instead of the
// one with the handler "vide" gives a wrong time.
const std::string init =
    kasten("ftyp", "iso6") + kasten("moov", spur(2, 48000, "soun") + spur(1, 90000, "vide"));
// An odd decode time that would be noticed at once if it were taken for the picture's: with a
// scale of 90000 it gives about 11.1 s.
const std::string moofTon = traf(2, 999999, 0, 0x301, 0, 0);
std::string moof(const std::string& trafs) {
  return kasten("moof", kasten("mfhd", voll(0, 0) + be(7, 4)) + trafs);
}
// Traced: (540000 + 14400) / 90000 = 6.16. The long one needs more than 32 bits and a signed
// offset, (5000000000 - 40) / 1000 = 4999999.96. Without an offset field, 90000 / 90000 = 1. The
// cut one ends after 60 of 92 bytes, inside the decode time's box. A time scale of zero must give
// no result rather than a division.
INSTANTIATE_TEST_SUITE_P(
    Faelle, HlsErstesBild,
    ::testing::Values(
        Bildfall{"TonVorBild", init,
                 kasten("styp", "msdh") + moof(moofTon + traf(1, 540000, 0, 0xf01, 0, 14400)), 6.16},
        Bildfall{"LangeDekodierzeitUndNegativerVersatz", kasten("moov", spur(1, 1000, "vide", 1)),
                 moof(traf(1, 5000000000ull, 1, 0x805, 1, static_cast<std::uint32_t>(-40))), 4999999.96},
        Bildfall{"OhneVersatz", init, moof(traf(1, 90000, 0, 0x301, 0, 0)), 1.0},
        Bildfall{"MitMdatDahinter", init, moof(traf(1, 0, 0, 0x801, 0, 3600)) + kasten("mdat", "abc"), 0.04},
        Bildfall{"AbgeschnittenerMoof", init, moof(traf(1, 0, 0, 0x801, 0, 3600)).substr(0, 60),
                 std::nullopt},
        Bildfall{"OhneBildspur", kasten("moov", spur(2, 48000, "soun")), moof(moofTon), std::nullopt},
        Bildfall{"FremdeSpurImMoof", init, moof(moofTon), std::nullopt},
        Bildfall{"ZeitskalaNull", kasten("moov", spur(1, 0, "vide")), moof(traf(1, 0, 0, 0x801, 0, 3600)),
                 std::nullopt},
        Bildfall{"KeinMoov", kasten("ftyp", "iso6"), moof(traf(1, 0, 0, 0x801, 0, 3600)), std::nullopt},
        Bildfall{"Leer", "", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HlsErstesBild, HatMoofErstWennErGanzDaIst) {
  const auto m = moof(traf(1, 0, 0, 0x801, 0, 3600));
  // One byte short of the 92 that the box announces is not yet enough. The styp box in front has
  // to be stepped over to reach it.
  EXPECT_FALSE(hatMoof(kasten("styp", "msdh") + m.substr(0, m.size() - 1)));
  EXPECT_TRUE(hatMoof(kasten("styp", "msdh") + m));
}

// Segments that ffmpeg's HLS muxer wrote with B-frames: the first picture of each is where ffprobe, reading
// init and segment without the edit list, presents the first packet.
TEST(HlsErstesBild, WieFfprobeBeiSegmentenVonFfmpeg) {
  const auto ordner = test::frischerOrdner("hls-bframes");
  // A key picture every 50 pictures is one every 2 s at 25 per second, and with scene detection
  // off no others come in. The cuts asked for every 4 s thus fall exactly on key pictures, and 12
  // s give three segments.
  ASSERT_EQ(test::fuehreAus({"ffmpeg",
                             "-nostdin",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=160x120:rate=25",
                             "-t",
                             "12",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-bf",
                             "2",
                             "-g",
                             "50",
                             "-keyint_min",
                             "50",
                             "-sc_threshold",
                             "0",
                             "-f",
                             "hls",
                             "-hls_segment_type",
                             "fmp4",
                             "-hls_time",
                             "4",
                             "-hls_playlist_type",
                             "vod",
                             "-hls_segment_filename",
                             (ordner / "seg%d.m4s").string(),
                             (ordner / "liste.m3u8").string()}),
            0);
  const auto initBytes = test::liesDatei(ordner / "init.mp4");
  for (int n = 0; n < 3; ++n) {
    const auto segment = test::liesDatei(ordner / ("seg" + std::to_string(n) + ".m4s"));
    // A segment alone lacks the track descriptions, so ffprobe needs the init segment in front of
    // it.
    test::schreibeDatei(ordner / "zusammen.mp4", initBytes + segment);
    std::string ausgabe;
    // The read interval stops after a single packet, so the output is one time in seconds.
    ASSERT_EQ(test::fuehreAus({"ffprobe", "-v", "error", "-ignore_editlist", "1", "-select_streams", "v:0",
                               "-show_entries", "packet=pts_time", "-of", "csv=p=0", "-read_intervals",
                               "%+#1", (ordner / "zusammen.mp4").string()},
                              &ausgabe),
              0);
    const auto bild = erstesBild(initBytes, segment);
    ASSERT_TRUE(bild) << n;
    // ffprobe prints six decimals, hence the tolerance.
    EXPECT_NEAR(*bild, std::stod(ausgabe), 1e-6) << n;
  }
}

}  // namespace
}  // namespace mavo::plattform::hls
