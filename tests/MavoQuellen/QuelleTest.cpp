// Found files, the film and side-file rules, the byte source of a found file, and the playability check on
// files made by ffmpeg, read through a source that records every range it serves.
#include <gtest/gtest.h>

#include <ostream>

#include "MavoQuellen/Quelle.hpp"
#include "Ordnerquelle.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {

// Compares the verdicts on films with the byte ranges that were read to reach them. Small
// generated films are linked into a folder, wrapped as found files and checked through the
// recording source, whose record is then held against the expected reads. Other tests cover the
// verdict a name alone gives, side-file matching and the passing on of ranges. The printer is
// declared in the namespace of the verdict type, where GoogleTest looks for it when a comparison
// fails.
void PrintTo(const Eignung& e, std::ostream* os);

namespace {

using namespace test;
namespace fs = std::filesystem;
// The dash takes the place of a codec name when a film has no track of the required kind at all.
const std::string strich = "\u2014";

// Two seconds of a small test picture and a tone; `codecs` picks codecs, mapping and muxer options.
fs::path fixture(const std::string& name, std::vector<std::string> codecs) {
  std::vector<std::string> a{"-f",       "lavfi",  "-i", "testsrc=size=160x120:rate=10:duration=2",
                             "-f",       "lavfi",  "-i", "sine=frequency=440:duration=2:sample_rate=48000",
                             "-pix_fmt", "yuv420p"};
  // Appended after both inputs, because ffmpeg applies options to the next file named, which is
  // then the output.
  a.insert(a.end(), codecs.begin(), codecs.end());
  return mavo::test::medienDatei(name, a);
}

fs::path h264AacEnde() {
  return fixture("quellen-h264-aac-ende.mp4", {"-c:v", "libx264", "-c:a", "aac"});
}
// faststart moves the moov box ahead of the media data, the opposite layout to the fixture above.
fs::path h264AacVorn() {
  return fixture("quellen-h264-aac-vorn.mp4", {"-c:v", "libx264", "-c:a", "aac", "-movflags", "+faststart"});
}

// The one tone is mapped twice: the first audio track cannot be delivered, the second can.
fs::path vorbisAc3() {
  return fixture("quellen-vorbis-ac3.mkv", {"-map", "0:v", "-map", "1:a", "-map", "1:a", "-c:v", "libx264",
                                            "-c:a:0", "libvorbis", "-c:a:1", "ac3"});
}

// A folder holding the named fixtures under their own names.
std::shared_ptr<Ordnerquelle> ordnerMit(const std::string& name, const std::vector<fs::path>& dateien) {
  const auto ordner = mavo::test::frischerOrdner(name);
  // Links spare copying the films, and reading through them yields the real contents.
  for (const auto& d : dateien) fs::create_symlink(d, ordner / d.filename());
  return std::make_shared<Ordnerquelle>(ordner);
}

// The bare file name serves as path too, since the films lie directly in the source's root.
Fund fundFuer(const fs::path& datei, std::optional<std::string> behaelter = std::nullopt) {
  return Fund(datei.filename().string(), datei.filename().string(), std::move(behaelter),
              fs::file_size(datei));
}

struct Kasten {
  std::string typ;
  std::uint64_t anfang, groesse;
};

// The top-level boxes of a small MP4 file with 32-bit sizes, as the test sees them.
std::vector<Kasten> kaesten(const fs::path& datei) {
  const auto d = mavo::test::liesDatei(datei);
  std::vector<Kasten> r;
  for (std::uint64_t pos = 0; pos + 8 <= d.size();) {
    std::uint64_t g = 0;
    // Box sizes are big-endian, so each byte shifts the earlier ones up: 00 00 01 02 gives 258.
    // The cast keeps bytes above 127 from turning negative.
    for (int i = 0; i < 4; ++i) g = (g << 8) | static_cast<std::uint8_t>(d[pos + i]);
    r.push_back({d.substr(pos + 4, 4), pos, g});
    pos += g;
  }
  return r;
}

TEST(Quelle, VerdikteDerFixturen) {
  // One deliverable audio track is enough, which is why Vorbis beside AC-3 plays and Vorbis alone
  // does not. A film without sound plays as MP4 but is refused as Matroska, and without a picture
  // the verdict concerns the picture even though the sound is fine.
  const std::vector<std::pair<fs::path, Eignung>> faelle{
      {h264AacEnde(), Eignung::spielt()},
      {h264AacVorn(), Eignung::spielt()},
      {fixture("quellen-mpeg4.mp4", {"-c:v", "mpeg4", "-c:a", "aac"}), Eignung::bild("mp4v")},
      {fixture("quellen-ac3.mp4", {"-c:v", "libx264", "-c:a", "ac3"}), Eignung::spielt()},
      {fixture("quellen-av1.mp4", {"-c:v", "libaom-av1", "-cpu-used", "8", "-c:a", "aac"}),
       Eignung::bild("av01")},
      {fixture("quellen-stumm.mp4", {"-map", "0:v", "-c:v", "libx264"}), Eignung::spielt()},
      {fixture("quellen-vorbis.mkv", {"-c:v", "libx264", "-c:a", "libvorbis"}), Eignung::ton("VORBIS")},
      {vorbisAc3(), Eignung::spielt()},
      {fixture("quellen-av1.mkv", {"-c:v", "libaom-av1", "-cpu-used", "8", "-c:a", "aac"}),
       Eignung::bild("AV1")},
      {fixture("quellen-nurton.mkv", {"-map", "1:a", "-c:a", "aac"}), Eignung::bild(strich)},
      {fixture("quellen-stumm.mkv", {"-map", "0:v", "-c:v", "libx264"}), Eignung::ton(strich)},
      {fixture("quellen.webm",
               {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus"}),
       Eignung::behaelter("webm")},
  };
  std::vector<fs::path> dateien;
  for (const auto& f : faelle) dateien.push_back(f.first);
  const auto quelle = ordnerMit("quellen-verdikte", dateien);
  for (const auto& [datei, eignung] : faelle) {
    // The source is shared by all cases, so the record is cleared to hold the reads of this film
    // alone.
    quelle->vergiss();
    const Fund fund = fundFuer(datei);
    EXPECT_EQ(quelle->pruefe(fund), eignung) << datei.filename();
    // A container that is refused by its extension is never read.
    if (eignung.fall() == Eignung::Fall::behaelter) {
      EXPECT_TRUE(quelle->lesungen().empty());
    }
  }
}

TEST(Quelle, MoovAmEndeEinKopfJeKastenMoovEinmalKeinMdat) {
  const auto datei = h264AacEnde();
  const auto boxen = kaesten(datei);
  ASSERT_EQ(boxen.back().typ, "moov");  // ffmpeg writes moov last unless asked otherwise
  const auto quelle = ordnerMit("quellen-moov-ende", {datei});
  ASSERT_EQ(quelle->pruefe(fundFuer(datei)), Eignung::spielt());

  std::vector<Lesung> erwartet;
  // Each header read takes 16 bytes, enough for the 8-byte header and a 64-bit size that may
  // follow it.
  for (const auto& k : boxen) erwartet.push_back({k.anfang, k.anfang + 16});
  const auto& moov = boxen.back();
  // The content starts 8 bytes into the box, so this read overlaps the header read by 8 bytes.
  erwartet.push_back({moov.anfang + 8, moov.anfang + moov.groesse});
  EXPECT_EQ(quelle->lesungen(), erwartet);
  for (const auto& k : boxen) {
    if (k.typ != "mdat") continue;
    // Every range has to end within the 16 header bytes of mdat or begin behind the box; the media
    // data itself is never fetched.
    for (const auto& l : quelle->lesungen())
      EXPECT_TRUE(l.bis <= k.anfang + 16 || l.von >= k.anfang + k.groesse) << l.von << "-" << l.bis;
  }
}

TEST(Quelle, MoovVornLiestNichtsDahinter) {
  const auto datei = h264AacVorn();
  const auto boxen = kaesten(datei);
  const auto moov = std::find_if(boxen.begin(), boxen.end(), [](const Kasten& k) { return k.typ == "moov"; });
  ASSERT_NE(moov, boxen.end());
  const auto quelle = ordnerMit("quellen-moov-vorn", {datei});
  ASSERT_EQ(quelle->pruefe(fundFuer(datei)), Eignung::spielt());
  const auto l = quelle->lesungen();
  // One header for each box before moov, then moov's own header and its content. With moov second
  // the distance is 1 and three reads are expected.
  ASSERT_EQ(l.size(), static_cast<std::size_t>(moov - boxen.begin()) + 2);
  EXPECT_EQ(l.back(), (Lesung{moov->anfang + 8, moov->anfang + moov->groesse}));
}

TEST(Quelle, FundAusName) {
  const Fund mkv("a/Film.MKV", "Film.MKV", std::nullopt, 10);
  // Without a container passed in, it is taken from the file name and lower-cased; the path keeps
  // its case.
  EXPECT_EQ(mkv.behaelter, "mkv");
  EXPECT_EQ(mkv.eignung, Eignung::ungeprueft());
  EXPECT_EQ(mkv.id(), "a/Film.MKV");
  EXPECT_FALSE(mkv.geaendert);
  // A container that cannot be played is settled by its extension on construction, while mkv stays
  // unchecked until it is read.
  EXPECT_EQ(Fund("Film.ts", "Film.ts", std::nullopt, 1).eignung, Eignung::behaelter("ts"));
  const Fund ohne("Film", "Film", std::nullopt, 1);
  EXPECT_EQ(ohne.behaelter, "");
  EXPECT_EQ(ohne.eignung, Eignung::behaelter("?"));
  // A container that is passed keeps its case; the verdict by extension still lower-cases it.
  const Fund gross("x", "Film.avi", "MKV", 1);
  EXPECT_EQ(gross.behaelter, "MKV");
  EXPECT_EQ(gross.eignung, Eignung::ungeprueft());
  // The container passed in wins over the extension in the name.
  EXPECT_EQ(Fund("x", "Film.mkv", "flv", 1).eignung, Eignung::behaelter("flv"));
  // A verdict that is passed is kept.
  EXPECT_EQ(Fund("x", "Film.webm", std::nullopt, 1, std::nullopt, Eignung::spielt()).eignung,
            Eignung::spielt());
  // Size takes part in equality, so a file that has grown is not equal to its earlier find.
  EXPECT_NE(Fund("x", "a.mkv", std::nullopt, 1), Fund("x", "a.mkv", std::nullopt, 2));
}

TEST(Quelle, Filmendungen) {
  EXPECT_EQ(filmendungen().size(), 14u);
  for (auto e : {"mkv", "ts", "m2ts", "mts", "webm", "flv", "mpeg"}) EXPECT_TRUE(filmendungen().contains(e));
  EXPECT_FALSE(filmendungen().contains("srt"));
}

TEST(Quelle, IstNebendatei) {
  // The side file has to begin with the film's name without its extension, ignoring case even for
  // umlauts. A plain prefix is enough, so "Film 2.srt" counts for "Film.mkv". An empty film name
  // matches nothing, or every subtitle would belong to it.
  const std::vector<std::tuple<std::string, std::string, bool>> faelle{
      {"Film.srt", "Film.mkv", true},    {"Film.de.srt", "Film.mkv", true},
      {"film.de.srt", "Film.mkv", true}, {"FILM.forced.ASS", "Film.mkv", true},
      {"Film 2.srt", "Film.mkv", true},  {"Film.vtt", "Film.mkv", true},
      {"Film.ssa", "Film.mkv", true},    {"Film.txt", "Film.mkv", false},
      {"Andere.srt", "Film.mkv", false}, {"Film.srt", "", false},
      {"Film.srt", ".mkv", false},       {"Über.de.srt", "ÜBER.mkv", true},
      {"Film.sub", "Film.mkv", false},   {"Film", "Film.mkv", false},
  };
  for (const auto& [name, film, ja] : faelle) EXPECT_EQ(istNebendatei(name, film), ja) << name << " " << film;
}

TEST(Quelle, FilmeUndNebendateien) {
  const auto ordner = mavo::test::frischerOrdner("quellen-liste");
  mavo::test::schreibeDatei(ordner / "b/Film.mkv", "x");
  mavo::test::schreibeDatei(ordner / "b/Film.srt", "x");
  mavo::test::schreibeDatei(ordner / "a.webm", "xy");
  auto quelle = std::make_shared<Ordnerquelle>(ordner);
  const auto alle = quelle->filme();
  EXPECT_EQ(alle, quelle->filme("", {}));
  ASSERT_EQ(alle.size(), 2u);
  // Sorted by path, a.webm comes before b/Film.mkv. It is listed although it cannot be played, and
  // the subtitle is not listed as a film.
  EXPECT_EQ(alle[0].eignung, Eignung::behaelter("webm"));
  // The interface's own answer: no side files, and the source is not asked.
  EXPECT_TRUE(quelle->nebendateien(alle[1], {}).empty());
  EXPECT_TRUE(quelle->lesungen().empty());
}

TEST(Quelle, QuellendateiReichtBereicheUnveraendertWeiter) {
  const auto ordner = mavo::test::frischerOrdner("quellen-datei");
  mavo::test::schreibeDatei(ordner / "f.mp4", "0123456789");
  auto quelle = std::make_shared<Ordnerquelle>(ordner);
  // The file holds 10 bytes, so any clipping to the stored 4 would show in the reads below.
  const Fund fund("f.mp4", "f.mp4", std::nullopt, 4);  // a size that is too small
  const Quellendatei datei = quelle->quelle(fund);
  // Building the byte source reads nothing; the first request comes with the first lies.
  EXPECT_TRUE(quelle->lesungen().empty());
  EXPECT_EQ(datei.groesse(), 4u);
  EXPECT_EQ(datei.pfad(), "f.mp4");
  EXPECT_EQ(datei.quelle(), quelle);
  EXPECT_EQ(datei.lies(2, 6).alsText(), "234567");  // past the stored size: the source's answer
  // Offset 3 plus the largest count would wrap around, so the end of the range stays at UINT64_MAX
  // and the source returns what is left of the file.
  EXPECT_EQ(datei.lies(3, UINT64_MAX).alsText(), "3456789");
  EXPECT_EQ(quelle->lesungen(), (std::vector<Lesung>{{2, 8}, {3, UINT64_MAX}}));
}

TEST(Quelle, FestesVerdiktLiestNichts) {
  auto quelle = std::make_shared<Ordnerquelle>(mavo::test::frischerOrdner("quellen-fest"));
  for (const auto& e :
       {Eignung::spielt(), Eignung::bild("x"), Eignung::ton(strich), Eignung::behaelter("ts")})
    EXPECT_EQ(quelle->pruefe(Fund("f.mp4", "f.mp4", std::nullopt, 100, std::nullopt, e)), e);
  EXPECT_TRUE(quelle->lesungen().empty());
}

TEST(Quelle, FehlerBeimPruefenGebenUngeprueft) {
  const auto mp4 = h264AacEnde();
  const auto mkv = vorbisAc3();
  auto quelle = ordnerMit("quellen-scheitern", {mp4, mkv});
  quelle->scheitere();
  EXPECT_EQ(quelle->pruefe(fundFuer(mp4)), Eignung::ungeprueft());
  EXPECT_EQ(quelle->pruefe(fundFuer(mkv)), Eignung::ungeprueft());
  // Shows that the reads were attempted and failed, and that the check did not simply skip them.
  EXPECT_FALSE(quelle->lesungen().empty());

  // Not a Matroska file, and not an MP4 file either.
  const auto ordner = mavo::test::frischerOrdner("quellen-fremd");
  mavo::test::schreibeDatei(ordner / "kaputt.mkv", std::string(4000, 'k'));
  // Read as a box size, four 'k' bytes give 1802201963, far beyond the 4000 bytes of the file.
  mavo::test::schreibeDatei(ordner / "kaputt.mp4", std::string(4000, 'k'));
  auto fremd = std::make_shared<Ordnerquelle>(ordner);
  EXPECT_EQ(fremd->pruefe(Fund("kaputt.mkv", "kaputt.mkv", std::nullopt, 4000)), Eignung::ungeprueft());
  EXPECT_EQ(fremd->pruefe(Fund("kaputt.mp4", "kaputt.mp4", std::nullopt, 4000)), Eignung::ungeprueft());
}

TEST(Quelle, GrossgeschriebenerBehaelterNimmtDenMP4Weg) {
  const auto mkv = vorbisAc3();
  auto quelle = ordnerMit("quellen-gross", {mkv});
  // Passed in upper case, the container keeps its case: the verdict by extension accepts it, but
  // the choice of reader does not take it for mkv.
  const Fund fund(mkv.filename().string(), mkv.filename().string(), "MKV", fs::file_size(mkv));
  EXPECT_EQ(fund.eignung, Eignung::ungeprueft());
  // Read as MP4, a Matroska file is foreign: one header read, and no verdict.
  EXPECT_EQ(quelle->pruefe(fund), Eignung::ungeprueft());
  EXPECT_EQ(quelle->lesungen(), (std::vector<Lesung>{{0, 16}}));
}

TEST(Quelle, PruefenOhneGeteiltenBesitz) {
  // The check borrows the source for its own reads; nothing needs to share it.
  const auto mkv = vorbisAc3();
  const auto ordner = mavo::test::frischerOrdner("quellen-stapel");
  fs::create_symlink(mkv, ordner / mkv.filename());
  // No shared_ptr owns this source, so a check that asked for shared ownership would fail here.
  Ordnerquelle quelle(ordner);
  EXPECT_EQ(quelle.pruefe(fundFuer(mkv)), Eignung::spielt());
}

}  // namespace
}  // namespace mavo::quellen
