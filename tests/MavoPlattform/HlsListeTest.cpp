// The player's reading of HLS playlists: the variants and subtitle renditions of master playlists, which
// media playlists play as a timeline of their segments, and the segment of a time. Lines end where FFmpeg's
// reader ends them, and a tag that names an attribute twice is not read, so that no address hides. What is
// built of a list is bounded by its bytes, and a reading stops when asked.
#include <gtest/gtest.h>

#include "MavoPlattform/HlsListe.hpp"

namespace mavo::plattform::hls {
namespace {

const std::string basis = "http://127.0.0.1:4711/k/";
// The query belongs to the list alone: "seg0.ts" resolved against this address gives basis +
// "seg0.ts", without "?v=1".
const std::string listenUrl = basis + "media.m3u8?v=1";

// --- Master playlists -------------------------------------------------------------------------------------

struct Variantenfall {
  // Also becomes the name of the test instance, so it has to be unique in its suite and consist of
  // characters GoogleTest accepts there.
  const char* name;
  std::string liste;
  // nullopt stands for a list that can be read but offers no variant to play, which is different
  // from a list that cannot be read.
  std::optional<std::string> erwartet;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It puts the case's short name in messages instead of the struct's contents.
void PrintTo(const Variantenfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsVariante : public ::testing::TestWithParam<Variantenfall> {};

TEST_P(HlsVariante, WieEinSpielerDerEigenenHerkunft) {
  const auto haupt = hauptliste(GetParam().liste, basis + "master.m3u8");
  // Holds for the cases that expect nullopt too: a foreign address costs the variant, not the
  // whole master playlist.
  ASSERT_TRUE(haupt);
  const auto* v = waehleVariante(*haupt);
  EXPECT_EQ(v ? v->url : std::nullopt, GetParam().erwartet);
}

// Ends with a newline, as the other building blocks do, so the cases can join tags to it directly.
const std::string kopf = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n";
const std::string utRendition =
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"ut3.m3u8\"\n";
INSTANTIATE_TEST_SUITE_P(
    Faelle, HlsVariante,
    ::testing::Values(
        Variantenfall{
            "MitUntertiteln",
            kopf + utRendition + "#EXT-X-STREAM-INF:BANDWIDTH=25000000,SUBTITLES=\"ut\"\nmedia.m3u8\n",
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
                      basis + "media.m3u8"},
        Variantenfall{"ZweiVariantenDieGroessteBandbreite",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=2\na.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=1\nb.m3u8\n",
                      basis + "a.m3u8"},
        Variantenfall{"GleicheBandbreiteDasGroessereBild",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=320x240\na.m3u8\n" +
                          "#EXT-X-STREAM-INF:BANDWIDTH=2,RESOLUTION=640x360\nb.m3u8\n",
                      basis + "b.m3u8"},
        Variantenfall{"DieBessereAnderswo",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=9\nhttp://127.0.0.2:4711/k/b.m3u8\n" +
                          "#EXT-X-STREAM-INF:BANDWIDTH=1\na.m3u8\n",
                      basis + "a.m3u8"},
        Variantenfall{"FremderHost",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\nhttp://127.0.0.2:4711/k/media.m3u8\n",
                      std::nullopt},
        Variantenfall{"Datei", kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\nfile:///etc/passwd\n", std::nullopt},
        // A lone CR ends the tag's line: the address after it is the variant's, and it lies elsewhere.
        Variantenfall{"EinzelnesCR",
                      kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\rhttp://127.0.0.2:4711/k/v.m3u8\nmedia.m3u8\n",
                      std::nullopt},
        Variantenfall{"NurCR", "#EXTM3U\r#EXT-X-STREAM-INF:BANDWIDTH=1\rmedia.m3u8\r", basis + "media.m3u8"},
        Variantenfall{"KeineVariante", kopf + utRendition, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound of the chosen variant: its group's renditions with playlists of their own, the default first.
TEST(HlsVariante, TonDerGruppeMitDemStandardVorn) {
  // Of the five sound renditions two remain: "Fremd" lies on another host, "ImStrom" has no URI
  // and so no playlist of its own, and "Andere" belongs to group "b" while the variant names "a".
  const auto haupt = hauptliste(
      kopf + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\",LANGUAGE=\"en\",URI=\"en.m3u8\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=YES,URI=\"de."
          "m3u8\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Fremd\",URI=\"http://127.0.0.2:4711/f.m3u8\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"ImStrom\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"b\",NAME=\"Andere\",URI=\"b.m3u8\"\n" +
          "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nmedia.m3u8\n",
      basis + "master.m3u8");
  ASSERT_TRUE(haupt);
  // The next line indexes the first variant, so the test has to stop here if there is none.
  ASSERT_EQ(haupt->varianten.size(), 1u);
  const auto ton = tonDerVariante(*haupt, haupt->varianten[0]);
  ASSERT_EQ(ton.size(), 2u);
  // "Deutsch" comes second in the list; DEFAULT=YES moves it ahead of "English".
  EXPECT_EQ(ton[0]->name, "Deutsch");
  EXPECT_TRUE(ton[0]->standard);
  EXPECT_EQ(ton[0]->url, basis + "de.m3u8");
  EXPECT_EQ(ton[1]->sprache, "en");
  // A default-constructed Variante gets no sound, although the list does hold renditions.
  EXPECT_TRUE(tonDerVariante(*haupt, Variante{}).empty());
}

// An attribute named twice: one reader takes the first, another the last; the tag is not read at all, and
// a master playlist with such a tag not at all.
TEST(HlsVariante, EinDoppeltesAttributMachtDieListeUnlesbar) {
  EXPECT_EQ(attribute("URI=\"a\",TYPE=AUDIO,URI=\"b\""), std::nullopt);
  // A comma inside quotes belongs to the value and does not start a new attribute, and the quotes
  // themselves are taken off.
  EXPECT_EQ(attribute("URI=\"a,b\",TYPE=AUDIO"),
            (std::map<std::string, std::string>{{"TYPE", "AUDIO"}, {"URI", "a,b"}}));
  // A flawless variant follows the doubled tag and would make a readable list by itself. The
  // nullopt therefore shows that the tag rejects the whole list and is not merely skipped. NAME
  // and BANDWIDTH are here because a repeated attribute counts even where it holds no address.
  for (const std::string tag :
       {"#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"T\",URI=\"t.m3u8\",URI=\"http://127.0.0.2:4711/"
        "t.m3u8\"\n",
        "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"a\",NAME=\"T\",NAME=\"U\",URI=\"t.m3u8\"\n",
        "#EXT-X-STREAM-INF:BANDWIDTH=1,BANDWIDTH=2\nb.m3u8\n"})
    EXPECT_EQ(hauptliste(kopf + tag + "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nmedia.m3u8\n",
                         basis + "master.m3u8"),
              std::nullopt)
        << tag;
}

// A library named by an address in another spelling than a connection uses ("127.1" for 127.0.0.1): its
// relative addresses are its own.
TEST(HlsVariante, DieHerkunftWieEineVerbindungSieErreicht) {
  EXPECT_EQ(herkunft("http://127.1:4711/k/a.m3u8"), "http://127.0.0.1:4711");
  EXPECT_EQ(herkunft("http://127.1:4711/k/a.m3u8"), herkunft("http://127.0.0.1:4711/x"));
  // Origins are compared as strings, so scheme and host are put in lower case and the missing port
  // is filled in with HTTP's 80.
  EXPECT_EQ(herkunft("HTTP://LocalHost/x"), "http://localhost:80");
  EXPECT_NE(herkunft("http://127.0.0.2:4711/"), herkunft("http://127.1:4711/"));
  // The result carries the normalised host, not the spelling of the list's address.
  EXPECT_EQ(eigeneAdresse("http://127.1:4711/k/liste.m3u8", "seg0.ts"), "http://127.0.0.1:4711/k/seg0.ts");
  EXPECT_EQ(eigeneAdresse("http://0x7f000001:4711/k/liste.m3u8", "http://127.0.0.1:4711/a.ts"),
            "http://127.0.0.1:4711/a.ts");
  // The host is the same, but port 4712 makes it another origin.
  EXPECT_EQ(eigeneAdresse("http://127.1:4711/k/liste.m3u8", "http://127.0.0.1:4712/a.ts"), std::nullopt);
  // The same normalisation has to reach the segments through medienliste, not just through a
  // direct call of eigeneAdresse.
  const auto liste =
      medienliste("#EXTM3U\n#EXTINF:6,\nseg0.ts\n#EXT-X-ENDLIST\n", "http://127.1:4711/k/l.m3u8");
  ASSERT_TRUE(liste);
  EXPECT_EQ(liste->segmente.front().url, "http://127.0.0.1:4711/k/seg0.ts");
}

// --- Subtitle renditions of master playlists --------------------------------------------------------------

struct Untertitelfall {
  const char* name;
  std::string liste;
  // Compared in the order of the list. Empty means that no subtitle is offered, not that the
  // reading failed.
  std::vector<Untertitel> erwartet;
};
void PrintTo(const Untertitelfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsUntertitel : public ::testing::TestWithParam<Untertitelfall> {};

TEST_P(HlsUntertitel, ListetUntertitelMitAbsoluterAdresse) {
  const auto haupt = hauptliste(GetParam().liste, "http://127.0.0.1:4711/k/master.m3u8?v=1");
  // Passes for "KeineListe" as well, whose text is no playlist: hauptliste returns a value with
  // nothing in it. A value alone therefore does not prove that a master playlist was read, whereas
  // medienliste answers nullopt for such text.
  ASSERT_TRUE(haupt);
  EXPECT_EQ(untertitel(*haupt), GetParam().erwartet);
}

// A variant that closes the lists, so the subtitle tags stand in an otherwise ordinary master
// playlist.
const std::string rest = "#EXT-X-STREAM-INF:BANDWIDTH=1,SUBTITLES=\"ut\"\nmedia.m3u8\n";
// The comma in "Deutsch, SDH" is part of the name, and a missing LANGUAGE leaves the language
// unset. A rendition without GROUP-ID is still listed. In the foreign case host, port and scheme
// each differ once, and "//example.org" takes over the scheme but names another host. The quote
// opened before "Kaputt" closes only after "URI=", so that tag yields no subtitle, yet the list
// around it stays readable.
INSTANTIATE_TEST_SUITE_P(
    Faelle, HlsUntertitel,
    ::testing::Values(
        Untertitelfall{
            "RelativInReihenfolge",
            kopf +
                "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch, SDH\",LANGUAGE=\"de\","
                "URI=\"ut3.m3u8\"\n"
                "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Untertitel 5\",URI=\"../a/ut5.m3u8\"\n" +
                rest,
            {{"Deutsch, SDH", "de", "http://127.0.0.1:4711/k/ut3.m3u8"},
             {"Untertitel 5", std::nullopt, "http://127.0.0.1:4711/a/ut5.m3u8"}}},
        Untertitelfall{
            "CRLFUndAbsolutGleicherHerkunft",
            kopf +
                "#EXT-X-MEDIA:URI=\"http://127.0.0.1:4711/x/en.m3u8\",TYPE=SUBTITLES,NAME=\"English\","
                "LANGUAGE=\"en\"\r\n" +
                rest,
            {{"English", "en", "http://127.0.0.1:4711/x/en.m3u8"}}},
        Untertitelfall{"FremdeHerkunftFaelltWeg",
                       kopf +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"A\",URI=\"http://127.0.0.2:4711/a.m3u8\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"B\",URI=\"http://127.0.0.1:4712/b.m3u8\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"C\",URI=\"https://127.0.0.1:4711/c.m3u8\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"D\",URI=\"file:///etc/passwd\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"E\",URI=\"//example.org/e.m3u8\"\n" + rest,
                       {}},
        Untertitelfall{"AndereArtenUndUnvollstaendige",
                       kopf + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Ton\",URI=\"ton.m3u8\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"OhneAdresse\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,URI=\"ohne-name.m3u8\"\n" +
                           "#EXT-X-MEDIA:TYPE=SUBTITLES,NAME=\"Kaputt,URI=\"x.m3u8\n" + rest,
                       {}},
        Untertitelfall{"KeineListe", "kein Text einer Liste", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Media playlists --------------------------------------------------------------------------------------

struct Listenfall {
  const char* name;
  std::string liste;
  // False means that medienliste refuses the whole list; `ts` is then not looked at.
  bool spielbar;
  // Of MPEG-TS segments ("seg0.ts", "seg1.ts"), without an init segment.
  bool ts = false;
};
void PrintTo(const Listenfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsMedienliste : public ::testing::TestWithParam<Listenfall> {};

// The media cases are put together from this block and the four below, mostly by leaving out or
// replacing one, so that a refusal points to that one change.
const std::string listenkopf =
    "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-"
    "SEGMENTS\n";
const std::string karte = "#EXT-X-MAP:URI=\"init.mp4\"\n";
// 6.0 and 4.5 are exact in binary floating point, so the parsed durations can be compared with ==
// further down.
const std::string segmente = "#EXTINF:6.000,\nseg0.m4s\n#EXTINF:4.500,\nseg1.m4s\n";
const std::string ende = "#EXT-X-ENDLIST\n";
const std::string tsSegmente = "#EXTINF:6.000,\nseg0.ts\n#EXTINF:4.500,\nseg1.ts\n";

// The playable cases all lead to one of two results, fMP4 or MPEG-TS, however the list is spelled:
// line ends, a missing comma, a title or absolute addresses must leave no trace.
TEST_P(HlsMedienliste, NurVollstaendigeListenDerEigenenHerkunft) {
  const auto liste = medienliste(GetParam().liste, listenUrl);
  if (!GetParam().spielbar) {
    EXPECT_EQ(liste, std::nullopt);
    return;
  }
  ASSERT_TRUE(liste);
  // An MPEG-TS list has no init segment, which Medienliste shows by an empty first address.
  if (GetParam().ts)
    EXPECT_EQ(*liste, (Medienliste{"", {{basis + "seg0.ts", 6.0}, {basis + "seg1.ts", 4.5}}}));
  else
    EXPECT_EQ(*liste,
              (Medienliste{basis + "init.mp4", {{basis + "seg0.m4s", 6.0}, {basis + "seg1.m4s", 4.5}}}));
}

// One unsuitable entry refuses the whole list here, while a master playlist only loses that
// variant. EVENT is refused even with an end tag, and a second map even if it equals the first.
// METHOD=NONE is accepted, but not together with a URI. Version and target duration may be
// missing, as the CRLF case shows. The length 52 in "Nul" is needed because a string built from
// the literal alone would stop at the NUL: 14 characters of tag, the NUL, 28 of address, a
// newline, "seg0.ts" and a newline.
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
        Listenfall{"MpegTs", listenkopf + tsSegmente + ende, true, true},
        Listenfall{"MpegTsLive", listenkopf + tsSegmente, false},
        Listenfall{"MpegTsEreignis", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n" + tsSegmente + ende, false},
        Listenfall{"NurCR", "#EXTM3U\r#EXTINF:6.000,\rseg0.ts\r#EXTINF:4.5\rseg1.ts\r#EXT-X-ENDLIST\r", true,
                   true},
        Listenfall{"BlankAmEnde",
                   listenkopf + "#EXTINF:6.000, \nseg0.ts \t\n#EXTINF:4.500,\nseg1.ts\f\n" + ende, true,
                   true},
        // A lone CR or a NUL ends the tag's line: the address after it is a segment, and it lies elsewhere.
        Listenfall{"EinzelnesCR",
                   listenkopf + "#EXTINF:6.000,\rhttp://127.0.0.2:4711/k/x.ts\nseg0.ts\n" + ende, false},
        Listenfall{
            "Nul",
            listenkopf + std::string("#EXTINF:6.000,\0http://127.0.0.2:4711/k/x.ts\nseg0.ts\n", 52) + ende,
            false},
        Listenfall{"OhneSchluessel", listenkopf + "#EXT-X-KEY:METHOD=NONE\n" + tsSegmente + ende, true, true},
        Listenfall{
            "OhneSchluesselMitAdresse",
            listenkopf + "#EXT-X-KEY:METHOD=NONE,URI=\"http://127.0.0.2:4711/k\"\n" + tsSegmente + ende,
            false},
        Listenfall{"SchluesselDoppelt",
                   listenkopf + "#EXT-X-KEY:METHOD=NONE,METHOD=AES-128\n" + tsSegmente + ende, false},
        Listenfall{"KarteMitZweiterAdresse",
                   listenkopf + "#EXT-X-MAP:URI=\"init.mp4\",URI=\"http://127.0.0.2:4711/i.mp4\"\n" +
                       segmente + ende,
                   false},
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

// More segments than the bound: none, read no further than that.
TEST(HlsMedienliste, HoechstensSoVieleSegmente) {
  const auto liste = listenkopf + tsSegmente + ende;
  // The bound is inclusive: two segments pass with 2 and are refused with 1.
  EXPECT_TRUE(medienliste(liste, listenUrl, 2));
  EXPECT_EQ(medienliste(liste, listenUrl, 1), std::nullopt);
  // Strictly more, so it answers true just where the bound of medienliste refuses this list: for
  // 1, but not for 2.
  EXPECT_TRUE(mehrSegmenteAls(liste, 1));
  EXPECT_FALSE(mehrSegmenteAls(liste, 2));
}

// Addresses are bounded by the list's bytes: one too long with the list's own address, or all of them
// together past the frame's bytes, make no list, and the frame tells it was its size; a master playlist's
// variant too long has no address, and the list says why.
TEST(HlsMedienliste, AdressenHoechstensSoLang) {
  // The limit applies to the length of the list's address plus that of the entry, not to the
  // resolved address. This entry fills the sum exactly.
  const std::string passt(adresseHoechstens - listenUrl.size(), 'a');
  EXPECT_EQ(eigeneAdresse(listenUrl, passt), basis + passt);
  // One character over the sum. The resolved address would still be under the limit, as the 14
  // characters of "media.m3u8?v=1" are replaced and not kept.
  EXPECT_EQ(eigeneAdresse(listenUrl, passt + "a"), std::nullopt);
  Rahmen rahmen;
  EXPECT_EQ(medienliste(listenkopf + "#EXTINF:6,\n" + passt + "a\n" + ende, listenUrl, rahmen), std::nullopt);
  EXPECT_TRUE(rahmen.gesprengt);
  // seg0.ts and seg1.ts: 31 bytes each.
  const auto liste = listenkopf + tsSegmente + ende;
  // medienliste leaves its verdict in the frame, so it is cleared before the next reading;
  // otherwise `gesprengt` would still be true from the one above.
  rahmen = {};
  // Exactly enough: basis has 24 characters and "seg0.ts" has 7, which makes 31 for one address
  // and 62 for both.
  rahmen.zeichen = 62;
  EXPECT_TRUE(medienliste(liste, listenUrl, rahmen));
  EXPECT_FALSE(rahmen.gesprengt);
  // One short: the first address fits and leaves 30 for the second, which needs 31. The list is
  // refused as a whole, not cut after its first segment.
  rahmen.zeichen = 61;
  EXPECT_EQ(medienliste(liste, listenUrl, rahmen), std::nullopt);
  EXPECT_TRUE(rahmen.gesprengt);
  rahmen = {};
  EXPECT_EQ(medienliste(listenkopf + tsSegmente + "#EXTINF:6,\nhttp://127.0.0.2:4711/a.ts\n" + ende,
                        listenUrl, rahmen),
            std::nullopt);
  // The refusal came from the foreign address and not from the size, so the flag stays false and a
  // caller can tell the two apart.
  EXPECT_FALSE(rahmen.gesprengt);
  // Two characters over the sum of the lengths. Unlike a media playlist, the master playlist is
  // still returned, and `zuLang` records why its only variant cannot be chosen.
  const auto haupt = hauptliste(kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\n" + passt + "aa\n", listenUrl);
  ASSERT_TRUE(haupt);
  EXPECT_EQ(waehleVariante(*haupt), nullptr);
  EXPECT_TRUE(haupt->zuLang);
}

// A reading stopped ends with nothing.
TEST(HlsMedienliste, EndetWennGestoppt) {
  std::stop_source halt;
  // Requested before the readings begin, so the outcome does not depend on timing or a second
  // thread.
  halt.request_stop();
  Rahmen rahmen;
  rahmen.halt = halt.get_token();
  // This list is playable without the stop, so nullopt can only come from the token.
  EXPECT_EQ(medienliste(listenkopf + tsSegmente + ende, listenUrl, rahmen), std::nullopt);
  // A stopped reading must not look like a list that was too large.
  EXPECT_FALSE(rahmen.gesprengt);
  EXPECT_EQ(hauptliste(kopf + "#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", basis + "m.m3u8", halt.get_token()),
            std::nullopt);
  // The addresses are all of the list's own origin, yet a stopped check answers false: the result
  // is true only after a completed reading.
  EXPECT_FALSE(alleAdressenEigen(listenkopf + tsSegmente + ende, listenUrl, halt.get_token()));
}

TEST(HlsMedienliste, SegmentEinerZeitUndBeginn) {
  // The segments start at 0, 6 and 10.5, and the list ends at 16.5.
  const Medienliste liste{basis + "init.mp4", {{"a", 6.0}, {"b", 4.5}, {"c", 6.0}}};
  // A segment includes its start and excludes its end, so 5.999 is still in the first and 6
  // already in the second, just as 10.4 and 10.5 fall on either side of the next border. Times
  // outside the list are clamped: -1 gives the first segment and 100 the last, so the index is
  // valid for this list.
  for (const auto& [zeit, segment] : std::vector<std::pair<double, std::size_t>>{
           {-1, 0}, {0, 0}, {5.999, 0}, {6, 1}, {10.4, 1}, {10.5, 2}, {16.4, 2}, {100, 2}})
    EXPECT_EQ(liste.segmentBei(zeit), segment) << zeit;
  EXPECT_EQ(liste.beginn(0), 0.0);
  // The sum of the durations before it, 6.0 + 4.5. It agrees with segmentBei, which assigns 10.5
  // to this same segment.
  EXPECT_EQ(liste.beginn(2), 10.5);
}

}  // namespace
}  // namespace mavo::plattform::hls
