// Opening by extension, the repackaged extensions, and the container model's guarantees over a file of every
// container kind.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "BehaelterFixturen.hpp"
#include "MavoRemux/ASF.hpp"
#include "MavoRemux/AVI.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/MPEGPS.hpp"
#include "MavoRemux/Matroska.hpp"
#include "Referenz.hpp"

namespace mavo::remux {
namespace {

namespace fx = test::fixturen;

// Names the concrete reader a table row expects, so the result of oeffne can be compared as a
// plain value.
enum class Leser { avi, asf, mpegps, matroska };

// Tries the concrete classes in turn, since a pointer dynamic_cast gives null on a mismatch.
// Matroska is the last resort: it is returned even when its own cast fails, but the EXPECT then
// marks the test as failed. An ASSERT would not compile here because the function returns a value.
Leser leserVon(const Medienbehaelter& b) {
  if (dynamic_cast<const AVIDatei*>(&b)) return Leser::avi;
  if (dynamic_cast<const ASFDatei*>(&b)) return Leser::asf;
  if (dynamic_cast<const MPEGPSDatei*>(&b)) return Leser::mpegps;
  EXPECT_NE(dynamic_cast<const MatroskaDatei*>(&b), nullptr);
  return Leser::matroska;
}

// Case does not matter ("DivX", "VOB"), and an extension without a reader of its own, such as
// "mp4", "ts" or an empty one, goes to Matroska. So does ".avi": the extension is expected without
// its dot.
TEST(Behaelter, LeserNachKleingeschriebenerEndung) {
  struct Fall {
    std::function<std::filesystem::path()> datei;
    std::string endung;
    Leser leser;
  };
  const std::vector<Fall> faelle{
      {fx::aviXvidMp3, "avi", Leser::avi},        {fx::aviXvidMp3, "AVI", Leser::avi},
      {fx::aviXvidMp3, "DIVX", Leser::avi},       {fx::aviDiv3Ac3, "DivX", Leser::avi},
      {fx::wmvWmv2Wma2, "wmv", Leser::asf},       {fx::wmvWmv2Wma2, "ASF", Leser::asf},
      {fx::wmvWmv2Wma2, "WMA", Leser::asf},       {fx::mpgMpeg1Mp2, "mpg", Leser::mpegps},
      {fx::mpgMpeg1Mp2, "MPEG", Leser::mpegps},   {fx::vobMpeg2Ac3, "VOB", Leser::mpegps},
      {fx::mpgMpeg1Mp2, "m2p", Leser::mpegps},    {fx::mkvH264Ac3, "mkv", Leser::matroska},
      {fx::webmVp9Opus, "webm", Leser::matroska}, {fx::mkvH264Ac3, "mp4", Leser::matroska},
      {fx::mkvH264Ac3, "ts", Leser::matroska},    {fx::mkvH264Ac3, "", Leser::matroska},
      {fx::mkvH264Ac3, ".avi", Leser::matroska},
  };
  for (const auto& f : faelle) {
    DateiQuelle q(f.datei());
    const auto b = Behaelter::oeffne(q, f.endung);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(leserVon(*b), f.leser) << "Endung \"" << f.endung << "\"";
  }
}

// The extension alone picks the reader. Content that does not fit gives that reader's own error,
// with no second try by another one.
TEST(Behaelter, FehlerDesGewaehltenLesers) {
  DateiQuelle mkv(fx::mkvH264Ac3());
  // Gives "" when opening succeeds, so a file that opens unexpectedly fails the comparison.
  // Exceptions of other types pass through and fail the test.
  auto fehler = [&](const Datenquelle& q, const std::string& endung) -> std::string {
    try {
      Behaelter::oeffne(q, endung);
    } catch (const EBML::Fehler& f) {
      return f.what();
    }
    return "";
  };
  EXPECT_EQ(fehler(mkv, "avi"), "Keine AVI-Datei");
  EXPECT_EQ(fehler(mkv, "wmv"), "Keine ASF-Datei");
  EXPECT_EQ(fehler(mkv, "vob"), "Kein MPEG-Programmstrom");
  DateiQuelle avi(fx::aviXvidMp3());
  EXPECT_EQ(fehler(avi, "mkv"), "Keine Matroska-Datei");
}

TEST(Behaelter, Umpackbar) {
  const auto& u = Behaelter::umpackbar();
  EXPECT_EQ(u, (std::set<std::string>{"mkv", "avi", "divx", "wmv", "asf", "mpg", "mpeg"}));
  // The five names here all open in the reader table above, yet none counts as repackable.
  for (const char* nicht : {"webm", "wma", "vob", "m2p", "mp4"}) EXPECT_FALSE(u.contains(nicht)) << nicht;
}

// Whether `teil` occurs in `ganz` in the same order (by data), possibly with gaps.
bool teilfolge(const std::vector<MatroskaBlock>& teil, const std::vector<MatroskaBlock>& ganz) {
  // One forward pass: j never goes back, and taking the earliest match is enough. For B, D in A,
  // B, C, D it stops at 1, then at 3. An empty `teil` is accepted.
  std::size_t j = 0;
  for (const auto& b : teil) {
    while (j < ganz.size() && !(ganz[j].daten == b.daten)) ++j;
    if (j == ganz.size()) return false;
    // Uses up the match, so two equal blocks in `teil` need two in `ganz`.
    ++j;
  }
  return true;
}

// Holds the function, not its path, so a media file is only asked for when its test runs, not when
// the parameters are listed.
struct Fixtur {
  std::string name;
  std::function<std::filesystem::path()> datei;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in place of the raw bytes
// of the struct.
void PrintTo(const Fixtur& f, std::ostream* os) {
  *os << f.name;
}

class Modellgarantien : public ::testing::TestWithParam<Fixtur> {};

TEST_P(Modellgarantien, SprungmarkenReihenfolgeUndDauer) {
  const auto pfad = GetParam().datei();
  DateiQuelle q(pfad);
  // extension() keeps the dot. Left in, it would send every file to the Matroska reader.
  std::string endung = pfad.extension().string().substr(1);
  const auto b = Behaelter::oeffne(q, endung);
  // These stop the test early because the optionals are dereferenced below.
  ASSERT_TRUE(b->inhaltAnfang);
  ASSERT_TRUE(b->dauer);
  ASSERT_FALSE(b->sprungmarken.empty());
  // Cue points never go back in time and lie inside the content.
  for (std::size_t i = 0; i < b->sprungmarken.size(); ++i) {
    const auto& m = b->sprungmarken[i];
    EXPECT_GE(m.clusterPosition, *b->inhaltAnfang);
    // The content range is half open: a cue point exactly at inhaltEnde is already outside.
    EXPECT_LT(m.clusterPosition, b->inhaltEnde);
    if (i > 0) {
      EXPECT_GE(m.zeit, b->sprungmarken[i - 1].zeit);
    }
  }
  // Read segment by segment, each track keeps its stored order: its blocks come in the order of one whole
  // read.
  std::map<std::uint64_t, std::vector<MatroskaBlock>> ganz;
  for (auto& blk : b->bloecke(q, *b->inhaltAnfang)) ganz[blk.spur].push_back(std::move(blk));
  const auto segmente = test::alleBloecke(*b, q);
  for (const auto& s : b->spuren) {
    // Other kinds of track may have no blocks at all.
    if (s.art != Spur::Art::bild && s.art != Spur::Art::ton) continue;
    // The index operator creates an empty list for a track without blocks, so this check reports
    // it by number.
    ASSERT_FALSE(ganz[s.nummer].empty()) << s.nummer;
    // Reading by segments may leave blocks out, but must not reorder, repeat or invent them.
    EXPECT_TRUE(teilfolge(segmente.at(s.nummer), ganz[s.nummer])) << s.nummer;
  }
  // No block lies beyond the duration.
  for (const auto& [spur, bloecke] : ganz)
    for (const auto& blk : bloecke) EXPECT_LE(blk.zeit, *b->dauer) << "Spur " << spur;
}

// The names become part of the test names, so they must be unique and free of hyphens and spaces.
INSTANTIATE_TEST_SUITE_P(JederBehaelter, Modellgarantien,
                         ::testing::Values(Fixtur{"mkv", fx::mkvH264Ac3}, Fixtur{"webm", fx::webmVp9Opus},
                                           Fixtur{"aviXvid", fx::aviXvidMp3},
                                           Fixtur{"aviDiv3", fx::aviDiv3Ac3}, Fixtur{"wmv", fx::wmvWmv2Wma2},
                                           Fixtur{"mpg", fx::mpgMpeg1Mp2}, Fixtur{"vob", fx::vobMpeg2Ac3}),
                         [](const ::testing::TestParamInfo<Fixtur>& i) { return i.param.name; });

#ifdef MAVO_CONTAINER_DUMP
TEST(Behaelter, ContainerDumpOeffnetNachEndung) {
  for (const auto& [datei, codec] :
       {std::pair{fx::aviXvidMp3(), "A_MPEG/L3"}, std::pair{fx::wmvWmv2Wma2(), "A_MS/ACM"},
        std::pair{fx::vobMpeg2Ac3(), "A_AC3"}}) {
    std::string ausgabe;
    ASSERT_EQ(mavo::test::fuehreAus({MAVO_CONTAINER_DUMP, datei.string()}, &ausgabe), 0) << datei;
    // The first line of output is parsed as a JSON object of its own. Without a line break, find
    // gives npos and the whole output is taken.
    const auto kopf = nlohmann::json::parse(ausgabe.substr(0, ausgabe.find('\n')));
    ASSERT_EQ(kopf["tracks"].size(), 2u);
    EXPECT_EQ(kopf["tracks"][0]["codec"], "V_MS/VFW/FOURCC");
    EXPECT_EQ(kopf["tracks"][1]["codec"], codec);
    EXPECT_FALSE(kopf["cues"].empty());
  }
}
#endif

}  // namespace
}  // namespace mavo::remux
