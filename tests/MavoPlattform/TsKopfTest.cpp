// Reading the head of an MPEG-TS segment as the player does: its tables, the kinds of its streams and where
// their first PES packets are presented, compared with what FFmpeg's reader presents of segments that ffmpeg
// wrote (pictures and sound, B-frames, sound alone), read in pieces as they come; and what is no transport
// stream. The clock as mpv gets it near its wrap: which films are moved, and the moved bytes as FFmpeg reads
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "MavoPlattform/TsKopf.hpp"
#include "support/Hilfen.hpp"

namespace mavo::plattform::ts {
namespace {

// The time stamps of the first `n` packets of a kind ("v", "a") as FFmpeg's reader gives them.
std::vector<double> zeitenVonFfprobe(const std::filesystem::path& datei, const std::string& art,
                                     std::size_t n) {
  std::string ausgabe;
  if (test::fuehreAus({"ffprobe", "-v", "quiet", "-select_streams", art, "-show_entries", "packet=pts", "-of",
                       "csv=p=0", datei.string()},
                      &ausgabe) != 0)
    throw std::runtime_error("ffprobe las " + datei.string() + " nicht");
  std::vector<double> r;
  std::istringstream zeilen(ausgabe);
  for (std::string z; r.size() < n && std::getline(zeilen, z);)
    if (!z.empty() && z != "N/A") r.push_back(std::stod(z) / 90000.0);
  return r;
}

// ffmpeg's HLS of 12 s in segments of 2 s, with B-frames, pictures and sound in each segment; and the same
// sound alone.
std::filesystem::path segmente(const std::string& name, const std::vector<std::string>& kodierung) {
  const auto ordner = test::arbeitsordner() / "medien" / name;
  if (std::filesystem::exists(ordner / "s.m3u8")) return ordner;
  std::filesystem::create_directories(ordner.parent_path());
  const auto tmp = test::frischerOrdner(name);
  std::vector<std::string> args{"ffmpeg",       "-nostdin",
                                "-hide_banner", "-loglevel",
                                "error",        "-y",
                                "-f",           "lavfi",
                                "-i",           "testsrc2=size=160x120:rate=25",
                                "-f",           "lavfi",
                                "-i",           "sine=frequency=440:sample_rate=48000",
                                "-t",           "12"};
  args.insert(args.end(), kodierung.begin(), kodierung.end());
  args.insert(args.end(), {"-f", "hls", "-hls_time", "2", "-hls_playlist_type", "vod",
                           "-hls_segment_filename", (tmp / "s%d.ts").string(), (tmp / "s.m3u8").string()});
  if (test::fuehreAus(args) != 0) throw std::runtime_error("ffmpeg konnte " + name + " nicht erzeugen");
  test::legeErstesAb(tmp, ordner);
  return ordner;
}

std::filesystem::path mitBild() {
  return segmente("ts-kopf-bild", {"-map",        "0:v",      "-map",          "1:a", "-c:v",     "libx264",
                                   "-preset",     "veryfast", "-bf",           "3",   "-g",       "50",
                                   "-keyint_min", "50",       "-sc_threshold", "0",   "-pix_fmt", "yuv420p",
                                   "-c:a",        "aac",      "-b:a",          "64k"});
}
std::filesystem::path nurTon() {
  return segmente("ts-kopf-ton", {"-map", "1:a", "-c:a", "aac", "-b:a", "64k"});
}

// Read in pieces of 1000 bytes, as they come in: the head tells enough before the segment's end.
Kopf gelesen(const std::string& segment, std::size_t* bis = nullptr) {
  Kopf k;
  std::size_t n = 0;
  while (n < segment.size() && !k.genug(std::string_view(segment).substr(0, n))) n += 1000;
  if (n >= segment.size()) k.genug(segment);
  if (bis) *bis = n;
  return k;
}

TEST(TsKopf, ErstesBildUndErsterTonWieFfmpegSieZeigt) {
  for (const char* name : {"s0.ts", "s1.ts", "s4.ts"}) {
    const auto datei = mitBild() / name;
    const auto segment = test::liesDatei(datei);
    std::size_t bis = 0;
    const auto k = gelesen(segment, &bis);
    EXPECT_LT(bis, segment.size()) << name;
    EXPECT_TRUE(k.hat("vide"));
    EXPECT_TRUE(k.hat("soun"));
    const auto bilder = zeitenVonFfprobe(datei, "v", bilderHoechstens);
    ASSERT_FALSE(bilder.empty());
    ASSERT_TRUE(k.erstePraesentation("vide")) << name;
    EXPECT_NEAR(*k.erstePraesentation("vide"), *std::min_element(bilder.begin(), bilder.end()), 1e-6) << name;
    ASSERT_TRUE(k.ersteDauer("vide"));
    EXPECT_NEAR(*k.ersteDauer("vide"), 0.04, 1e-6);
  }
  // The first segment begins where ffmpeg's stream begins: 1.4 s on the clock, the sound first.
  const auto k = gelesen(test::liesDatei(mitBild() / "s0.ts"));
  ASSERT_TRUE(k.erstePraesentation("vide"));
  EXPECT_GE(*k.erstePraesentation("vide"), 1.4);
  const auto toene = zeitenVonFfprobe(mitBild() / "s0.ts", "a", 1);
  ASSERT_EQ(toene.size(), 1u);
  EXPECT_NEAR(*k.erstePraesentation("soun"), toene[0], 1e-6);
}

TEST(TsKopf, TonAllein) {
  const auto datei = nurTon() / "s2.ts";
  const auto k = gelesen(test::liesDatei(datei));
  EXPECT_FALSE(k.hat("vide"));
  EXPECT_EQ(k.erstePraesentation("vide"), std::nullopt);
  const auto toene = zeitenVonFfprobe(datei, "a", 1);
  ASSERT_EQ(toene.size(), 1u);
  ASSERT_TRUE(k.erstePraesentation("soun"));
  EXPECT_NEAR(*k.erstePraesentation("soun"), toene[0], 1e-6);
}

// One packet by hand: PID, payload start, and a payload of PAT, PMT or PES behind a table pointer.
std::string paket(std::uint16_t pid, const std::string& nutzlast) {
  std::string p = {'\x47', static_cast<char>(0x40 | (pid >> 8)), static_cast<char>(pid & 0xff), '\x10'};
  p += nutzlast;
  p.resize(paketGroesse, '\xff');
  return p;
}
std::string pat(std::uint16_t pmt) {
  return std::string("\x00\x00\xb0\x0d\x00\x01\xc1\x00\x00\x00\x01", 11) +
         static_cast<char>(0xe0 | (pmt >> 8)) + static_cast<char>(pmt & 0xff) + std::string(4, '\0');
}
std::string pmt(std::uint8_t typ, std::uint16_t pid) {
  return std::string("\x00\x02\xb0\x12\x00\x01\xc1\x00\x00\xe1\x00\xf0\x00", 13) + static_cast<char>(typ) +
         static_cast<char>(0xe0 | (pid >> 8)) + static_cast<char>(pid & 0xff) + std::string("\xf0\x00", 2) +
         std::string(4, '\0');
}
std::string pes(std::uint64_t pts) {
  std::string p("\x00\x00\x01\xe0\x00\x00\x80\x80\x05", 9);
  p += static_cast<char>(0x21 | ((pts >> 29) & 0x0e));
  p += static_cast<char>((pts >> 22) & 0xff);
  p += static_cast<char>(0x01 | ((pts >> 14) & 0xfe));
  p += static_cast<char>((pts >> 7) & 0xff);
  p += static_cast<char>(0x01 | ((pts << 1) & 0xfe));
  return p;
}

// Time stamps on both sides of the clock's wrap: the earliest is the one before it.
TEST(TsKopf, UeberDenUmlaufDerUhr) {
  constexpr std::uint64_t ende = std::uint64_t{1} << 33;
  std::string segment = paket(0, pat(0x100)) + paket(0x100, pmt(0x1b, 0x101));
  for (const std::uint64_t pts : {ende - 1800, ende - 3600, std::uint64_t{1800}, std::uint64_t{0}})
    segment += paket(0x101, pes(pts));
  Kopf k;
  k.genug(segment);
  ASSERT_TRUE(k.erstePraesentation("vide"));
  EXPECT_NEAR(*k.erstePraesentation("vide"), (ende - 3600) / 90000.0, 1e-9);
  EXPECT_NEAR(*k.ersteDauer("vide"), 0.02, 1e-9);
}

// FFmpeg's readers read the last minute before the wrap as lying before 0. A film is moved only where it
// begins before the wrap (a lead below 0 too) or reaches that last minute, with room to spare; moved, it
// begins at `spielraum` and its times run on across the wrap.
TEST(TsUhr, UmgestelltNurNaheDemUmlauf) {
  EXPECT_NEAR(wieGelesen(uhrBereich - 59), -59, 1e-6);
  EXPECT_NEAR(wieGelesen(uhrBereich - 61), uhrBereich - 61, 1e-6);
  EXPECT_NEAR(wieGelesen(-1), -1, 1e-6);
  EXPECT_NEAR(wieGelesen(uhrBereich + 2), 2, 1e-6);
  EXPECT_NEAR(wieGelesen(-uhrBereich - 70), uhrBereich - 70, 1e-6);
  struct Fall {
    double anfang, dauer;
    bool umgestellt;
  };
  for (const auto& f : std::vector<Fall>{{0, 3600, false},
                                         {1.4, 60, false},
                                         {1000, 60, false},
                                         {50000, 7200, false},
                                         {95300, 60, false},
                                         {uhrBereich + 1.4, 60, false},
                                         {95320, 60, true},
                                         {uhrBereich - 13.7, 60, true},
                                         {uhrBereich - 0.5, 60, true},
                                         {-0.5, 60, true}}) {
    const auto u = Umstellung::fuer(f.anfang, f.dauer);
    EXPECT_EQ(u.ab.has_value(), f.umgestellt) << f.anfang << " + " << f.dauer;
    const double beginn = f.umgestellt ? Umstellung::spielraum : wieGelesen(f.anfang);
    for (const double t : {0.0, f.dauer / 2, f.dauer})
      EXPECT_NEAR(u.zeit(f.anfang + t), beginn + t, 1e-4) << f.anfang << " + " << t;
  }
}

// The raw time stamps (PTS, DTS) of every packet, as FFmpeg's reader finds them without its own correction.
std::vector<std::string> roheZeiten(const std::filesystem::path& datei) {
  std::string ausgabe;
  if (test::fuehreAus({"ffprobe", "-v", "quiet", "-correct_ts_overflow", "0", "-show_entries",
                       "packet=pts,dts", "-of", "csv=p=0", datei.string()},
                      &ausgabe) != 0)
    throw std::runtime_error("ffprobe las " + datei.string() + " nicht");
  std::vector<std::string> r;
  std::istringstream zeilen(ausgabe);
  for (std::string z; std::getline(zeilen, z);) {
    while (!z.empty() && z.back() == ',') z.pop_back();
    if (!z.empty()) r.push_back(z);
  }
  return r;
}

// The PCR of each packet that carries one.
std::vector<std::uint64_t> pcrs(const std::string& segment) {
  std::vector<std::uint64_t> r;
  for (std::size_t i = 0; i + paketGroesse <= segment.size(); i += paketGroesse) {
    const auto* p = reinterpret_cast<const unsigned char*>(segment.data() + i);
    if ((p[3] & 0x20) && p[4] >= 7 && (p[5] & 0x10))
      r.push_back(std::uint64_t{p[6]} << 25 | std::uint64_t{p[7]} << 17 | std::uint64_t{p[8]} << 9 |
                  std::uint64_t{p[9]} << 1 | p[10] >> 7);
  }
  return r;
}

// ffmpeg's segments of a film whose clock wraps 5 s in (B-frames, sound), every packet moved as mpv gets
// them: each time stamp and PCR moved back by the same ticks, modulo the range, and nothing else changed
// (moving on by the rest of the range gives the bytes back); FFmpeg reads the moved segments without a wrap.
TEST(TsUhr, BewegtJedenZeitstempelUndSonstNichts) {
  const auto ordner = segmente("ts-kopf-umlauf", {"-map",
                                                  "0:v",
                                                  "-map",
                                                  "1:a",
                                                  "-c:v",
                                                  "libx264",
                                                  "-preset",
                                                  "veryfast",
                                                  "-bf",
                                                  "3",
                                                  "-g",
                                                  "50",
                                                  "-keyint_min",
                                                  "50",
                                                  "-sc_threshold",
                                                  "0",
                                                  "-pix_fmt",
                                                  "yuv420p",
                                                  "-c:a",
                                                  "aac",
                                                  "-b:a",
                                                  "64k",
                                                  "-output_ts_offset",
                                                  std::to_string(uhrBereich - 5 - 1.4)});
  const auto erster = gelesen(test::liesDatei(ordner / "s0.ts"));
  ASSERT_TRUE(erster.erstePraesentation("vide"));
  const auto u = Umstellung::fuer(*erster.erstePraesentation("vide"), 12);
  ASSERT_TRUE(u.ab);
  for (const char* name : {"s0.ts", "s2.ts", "s3.ts"}) {
    SCOPED_TRACE(name);
    const auto roh = test::liesDatei(ordner / name);
    auto bewegt = roh;
    for (std::size_t i = 0; i + paketGroesse <= bewegt.size(); i += paketGroesse)
      stelleUm(bewegt.data() + i, *u.ab);
    const auto datei = test::frischerOrdner("ts-uhr") / name;
    test::schreibeDatei(datei, bewegt);
    const auto vorher = roheZeiten(ordner / name);
    const auto nachher = roheZeiten(datei);
    ASSERT_EQ(vorher.size(), nachher.size());
    ASSERT_GT(vorher.size(), 50u);
    const auto zurueck = [&](const std::string& zahl) {
      return std::to_string((std::stoull(zahl) + uhrTakte - *u.ab) % uhrTakte);
    };
    for (std::size_t i = 0; i < vorher.size(); ++i) {
      const auto komma = vorher[i].find(',');
      ASSERT_NE(komma, std::string::npos) << vorher[i];
      EXPECT_EQ(nachher[i], zurueck(vorher[i].substr(0, komma)) + "," + zurueck(vorher[i].substr(komma + 1)))
          << i;
    }
    // Read as FFmpeg reads them, the moved times lie a few seconds into the clock.
    const auto bilder = zeitenVonFfprobe(datei, "v", 1000);
    ASSERT_FALSE(bilder.empty());
    EXPECT_GT(*std::min_element(bilder.begin(), bilder.end()), 0);
    EXPECT_LT(*std::max_element(bilder.begin(), bilder.end()), 30);
    const auto pcrVorher = pcrs(roh), pcrNachher = pcrs(bewegt);
    ASSERT_FALSE(pcrVorher.empty());
    ASSERT_EQ(pcrVorher.size(), pcrNachher.size());
    for (std::size_t i = 0; i < pcrVorher.size(); ++i)
      EXPECT_EQ(pcrNachher[i], (pcrVorher[i] + uhrTakte - *u.ab) % uhrTakte) << i;
    for (std::size_t i = 0; i + paketGroesse <= bewegt.size(); i += paketGroesse)
      stelleUm(bewegt.data() + i, uhrTakte - *u.ab);
    EXPECT_TRUE(bewegt == roh);
  }
}

// What is no PES header or PCR stays as it is: the tables, a packet without the sync byte, a header the
// packet's end cuts, a PES packet without time stamps.
TEST(TsUhr, LaesstAnderesWieEsIst) {
  // An adaptation field of stuffing up to 12 bytes before the end, where the header begins.
  auto abgeschnitten = paket(0x101, "");
  abgeschnitten[3] = '\x30';
  abgeschnitten[4] = static_cast<char>(171);
  abgeschnitten[5] = '\0';
  abgeschnitten.replace(176, 12, pes(900000).substr(0, 12));
  auto ohneZeit = paket(0x101, pes(900000));
  ohneZeit[4 + 7] = '\x00';
  for (const auto& p : {paket(0, pat(0x100)), paket(0x100, pmt(0x1b, 0x101)), std::string(188, 'x'),
                        "\x46" + paket(0x101, pes(900000)).substr(1), abgeschnitten, ohneZeit}) {
    auto q = p;
    stelleUm(q.data(), 12345);
    EXPECT_TRUE(q == p);
  }
  auto mitZeit = paket(0x101, pes(900000));
  stelleUm(mitZeit.data(), 900000 - 1800);
  EXPECT_TRUE(mitZeit == paket(0x101, pes(1800)));
  stelleUm(mitZeit.data(), 3600);
  EXPECT_TRUE(mitZeit == paket(0x101, pes(uhrTakte - 1800)));
}

struct Unlesbar {
  const char* name;
  std::string daten;
};
void PrintTo(const Unlesbar& f, std::ostream* os) {
  *os << f.name;
}
class TsKopfUnlesbar : public ::testing::TestWithParam<Unlesbar> {};

// What is no transport stream, or one whose streams cannot be told, gives no time: the player says so.
TEST_P(TsKopfUnlesbar, OhneZeit) {
  Kopf k;
  k.genug(GetParam().daten);
  for (const char* art : {"vide", "soun"}) {
    EXPECT_FALSE(k.hat(art));
    EXPECT_EQ(k.erstePraesentation(art), std::nullopt);
    EXPECT_EQ(k.ersteDauer(art), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faelle, TsKopfUnlesbar,
    ::testing::Values(Unlesbar{"Leer", ""}, Unlesbar{"Text", std::string(400, 'x')},
                      Unlesbar{"Mp4", std::string("\0\0\0\x18"
                                                  "ftypiso6",
                                                  12) +
                                          std::string(400, '\0')},
                      Unlesbar{"OhneTabellen", paket(0x101, pes(900000)) + paket(0x101, pes(903600))},
                      Unlesbar{"UntertitelStrom", paket(0, pat(0x100)) + paket(0x100, pmt(0x06, 0x101)) +
                                                      paket(0x101, pes(900000))},
                      Unlesbar{"KaputtesPaket", paket(0, pat(0x100)) + paket(0x100, pmt(0x1b, 0x101)) +
                                                    std::string(188, 'x') + paket(0x101, pes(900000))}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mavo::plattform::ts
