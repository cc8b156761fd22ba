// The player's reading of HLS playlists: the variants and subtitle renditions of master playlists, which
// media playlists play as a timeline of their segments, and the segment of a time.
#include <gtest/gtest.h>

#include "MavoPlattform/HlsListe.hpp"

namespace mavo::plattform::hls {
namespace {

const std::string basis = "http://127.0.0.1:4711/k/";
const std::string listenUrl = basis + "media.m3u8?v=1";

// --- Master playlists -------------------------------------------------------------------------------------

struct Variantenfall {
  const char* name;
  std::string liste;
  std::optional<std::string> erwartet;
};
void PrintTo(const Variantenfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsVariante : public ::testing::TestWithParam<Variantenfall> {};

TEST_P(HlsVariante, WieEinSpielerDerEigenenHerkunft) {
  const auto haupt = hauptliste(GetParam().liste, basis + "master.m3u8");
  const auto* v = waehleVariante(haupt);
  EXPECT_EQ(v ? v->url : std::nullopt, GetParam().erwartet);
}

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
        Variantenfall{"KeineVariante", kopf + utRendition, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The sound of the chosen variant: its group's renditions with playlists of their own, the default first.
TEST(HlsVariante, TonDerGruppeMitDemStandardVorn) {
  const auto haupt = hauptliste(
      kopf + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"English\",LANGUAGE=\"en\",URI=\"en.m3u8\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=YES,URI=\"de."
          "m3u8\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"Fremd\",URI=\"http://127.0.0.2:4711/f.m3u8\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"ImStrom\"\n" +
          "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"b\",NAME=\"Andere\",URI=\"b.m3u8\"\n" +
          "#EXT-X-STREAM-INF:BANDWIDTH=1,AUDIO=\"a\"\nmedia.m3u8\n",
      basis + "master.m3u8");
  ASSERT_EQ(haupt.varianten.size(), 1u);
  const auto ton = tonDerVariante(haupt, haupt.varianten[0]);
  ASSERT_EQ(ton.size(), 2u);
  EXPECT_EQ(ton[0]->name, "Deutsch");
  EXPECT_TRUE(ton[0]->standard);
  EXPECT_EQ(ton[0]->url, basis + "de.m3u8");
  EXPECT_EQ(ton[1]->sprache, "en");
  EXPECT_TRUE(tonDerVariante(haupt, Variante{}).empty());
}

// --- Subtitle renditions of master playlists --------------------------------------------------------------

struct Untertitelfall {
  const char* name;
  std::string liste;
  std::vector<Untertitel> erwartet;
};
void PrintTo(const Untertitelfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsUntertitel : public ::testing::TestWithParam<Untertitelfall> {};

TEST_P(HlsUntertitel, ListetUntertitelMitAbsoluterAdresse) {
  EXPECT_EQ(untertitel(hauptliste(GetParam().liste, "http://127.0.0.1:4711/k/master.m3u8?v=1")),
            GetParam().erwartet);
}

const std::string rest = "#EXT-X-STREAM-INF:BANDWIDTH=1,SUBTITLES=\"ut\"\nmedia.m3u8\n";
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
  bool spielbar;
};
void PrintTo(const Listenfall& f, std::ostream* os) {
  *os << f.name;
}
class HlsMedienliste : public ::testing::TestWithParam<Listenfall> {};

const std::string listenkopf =
    "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:6\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-INDEPENDENT-"
    "SEGMENTS\n";
const std::string karte = "#EXT-X-MAP:URI=\"init.mp4\"\n";
const std::string segmente = "#EXTINF:6.000,\nseg0.m4s\n#EXTINF:4.500,\nseg1.m4s\n";
const std::string ende = "#EXT-X-ENDLIST\n";

TEST_P(HlsMedienliste, NurVollstaendigeFmp4ListenDerEigenenHerkunft) {
  const auto liste = medienliste(GetParam().liste, listenUrl);
  if (!GetParam().spielbar) {
    EXPECT_EQ(liste, std::nullopt);
    return;
  }
  ASSERT_TRUE(liste);
  EXPECT_EQ(*liste,
            (Medienliste{basis + "init.mp4", {{basis + "seg0.m4s", 6.0}, {basis + "seg1.m4s", 4.5}}}));
}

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

TEST(HlsMedienliste, SegmentEinerZeitUndBeginn) {
  const Medienliste liste{basis + "init.mp4", {{"a", 6.0}, {"b", 4.5}, {"c", 6.0}}};
  for (const auto& [zeit, segment] : std::vector<std::pair<double, std::size_t>>{
           {-1, 0}, {0, 0}, {5.999, 0}, {6, 1}, {10.4, 1}, {10.5, 2}, {16.4, 2}, {100, 2}})
    EXPECT_EQ(liste.segmentBei(zeit), segment) << zeit;
  EXPECT_EQ(liste.beginn(0), 0.0);
  EXPECT_EQ(liste.beginn(2), 10.5);
}

}  // namespace
}  // namespace mavo::plattform::hls
