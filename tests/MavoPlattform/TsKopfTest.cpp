// Reading the head of an MPEG-TS segment as the player does: its tables, the kinds of its streams and where
// their first PES packets are presented, compared with what FFmpeg's reader presents of segments that ffmpeg
// wrote (pictures and sound, B-frames, sound alone), read in pieces as they come; and what is no transport
// stream.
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
