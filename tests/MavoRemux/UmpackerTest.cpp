// The packager: codec rules, track choice, segment plan, timing, fragments, playlists and subtitle segments.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "Fragmente.hpp"
#include "MavoPlattform/Mp4Kopf.hpp"
#include "MavoRemux/EBML.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "UmpackerHilfen.hpp"
#include "Zaehlquelle.hpp"
#include "support/DeutscheSprache.hpp"

using namespace mavo::remux;
using namespace mavo::remux::test;
using mavo::model::AudioCodec;
using mavo::model::VideoCodec;
using Segment = HLSUmpacker::Segment;

namespace {

constexpr std::uint64_t ms = 1000000ull;
constexpr std::uint64_t s = 1000000000ull;

std::string fehlerText(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "kein Fehler";
}

std::unique_ptr<HLSUmpacker> oeffne(B datei, std::optional<std::uint64_t> tonspur = std::nullopt) {
  return std::make_unique<HLSUmpacker>(speicher(std::move(datei)), "mkv", tonspur);
}

std::unique_ptr<HLSUmpacker> oeffne(const std::filesystem::path& pfad) {
  return std::make_unique<HLSUmpacker>(std::make_shared<DateiQuelle>(pfad),
                                       pfad.extension().string().substr(1));
}

// Reads the samples of one track out of a fragment: (decode start, [(duration, offset, key)]).
struct Lauf {
  std::uint64_t start = 0;
  std::vector<std::tuple<std::uint32_t, std::int32_t, bool>> werte;
};

std::uint32_t be32(const Bytes& b, std::size_t p) {
  return (std::uint32_t{b[p]} << 24) | (std::uint32_t{b[p + 1]} << 16) | (std::uint32_t{b[p + 2]} << 8) |
         b[p + 3];
}

// The n-th "traf" of a fragment (tfdt version 1, trun with duration, size, flags and offsets as FMP4 writes
// them).
Lauf lauf(const Bytes& f, int n) {
  Lauf r;
  std::string_view t(reinterpret_cast<const char*>(f.data()), f.size());
  std::size_t p = 0;
  for (int i = 0; i <= n; ++i) p = t.find("traf", p + 1);
  auto tfdt = t.find("tfdt", p);
  std::uint64_t hoch = be32(f, tfdt + 8), tief = be32(f, tfdt + 12);
  r.start = hoch << 32 | tief;
  auto trun = t.find("trun", p);
  const std::uint32_t flags = be32(f, trun + 4) & 0xFFFFFF;
  const std::uint32_t anzahl = be32(f, trun + 8);
  std::size_t q = trun + 12 + ((flags & 1) ? 4 : 0) + ((flags & 4) ? 4 : 0);
  for (std::uint32_t i = 0; i < anzahl; ++i) {
    std::uint32_t dauer = 0, fl = 0;
    std::int32_t versatz = 0;
    if (flags & 0x100) dauer = be32(f, q), q += 4;
    if (flags & 0x200) q += 4;
    if (flags & 0x400) fl = be32(f, q), q += 4;
    if (flags & 0x800) versatz = static_cast<std::int32_t>(be32(f, q)), q += 4;
    r.werte.emplace_back(dauer, versatz, (fl & 0x10000) == 0);
  }
  return r;
}

using UmpackerTest = mavo::test::DeutscheSprache;

BauBlock bild(std::int64_t t, bool key = false) {
  return BauBlock{1, t, key, {0, 0, 0, 1, 0x65}, std::nullopt};
}
BauBlock ton(std::int64_t t) {
  return BauBlock{2, t, true, {0x21, 0x10}, std::nullopt};
}

}  // namespace

// ---- Rules and estimates ----

TEST(UmpackerRegeln, VideoCodecs) {
  auto spur = [](std::string codec, Bytes privat) {
    Spur s;
    s.art = Spur::Art::bild;
    s.codecID = std::move(codec);
    s.codecPrivate = std::move(privat);
    return s;
  };
  std::vector<std::uint8_t> bih(40, 0);
  auto vfw = [&](std::string_view cc) {
    auto b = bih;
    for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<std::uint8_t>(cc[i]);
    return spur("V_MS/VFW/FOURCC", Bytes(b));
  };
  struct Fall {
    Spur spur;
    bool abspielbar;
    std::string name;
  };
  for (const auto& f : std::vector<Fall>{
           {spur("V_MPEG4/ISO/AVC", Bytes{1, 2}), true, "MPEG4/ISO/AVC"},
           {spur("V_MPEG4/ISO/AVC", {}), false, "MPEG4/ISO/AVC"},
           {spur("V_MPEGH/ISO/HEVC", Bytes{1}), true, "MPEGH/ISO/HEVC"},
           {spur("V_MPEG2", {}), true, "MPEG2"},
           {spur("V_VP9", {}), false, "VP9"},
           {spur("V_AV1", {}), false, "AV1"},
           {vfw("H264"), false, "H264"},
           {vfw("XVID"), true, "XVID"},
           {vfw("WMV2"), true, "WMV2"},
           {vfw("ABCD"), false, "ABCD"},
           {spur("V_MS/VFW/FOURCC", Bytes{1, 2, 3}), false, "VFW"},
       }) {
    EXPECT_EQ(HLSUmpacker::bildAbspielbar(f.spur), f.abspielbar) << f.spur.codecID << " " << f.name;
    EXPECT_EQ(HLSUmpacker::bildname(f.spur), f.name);
  }
  EXPECT_EQ(HLSUmpacker::abspielbar().size(), 11u);
  EXPECT_FALSE(HLSUmpacker::abspielbar().count(AudioCodec::other));
}

TEST(UmpackerRegeln, SegmentPlan) {
  auto m = [](std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> l) {
    std::vector<Sprungmarke> r;
    for (auto [z, p] : l) r.push_back({z * s, p});
    return r;
  };
  EXPECT_EQ(HLSUmpacker::plan(m({{0, 100}, {2, 200}, {4, 300}, {7, 400}, {13, 500}, {20, 600}}), 100, 25 * s),
            (std::vector<Segment>{{0, 0, 7 * s, 100, 400},
                                  {1, 7 * s, 6 * s, 400, 500},
                                  {2, 13 * s, 7 * s, 500, 600},
                                  {3, 20 * s, 5 * s, 600, std::nullopt}}));
  // Cue points before the content, or none: one segment from 0 at the content's start; 6 s without a
  // duration.
  EXPECT_EQ(HLSUmpacker::plan(m({{0, 10}}), 100, std::nullopt),
            (std::vector<Segment>{{0, 0, 6 * s, 100, std::nullopt}}));
  EXPECT_EQ(HLSUmpacker::plan({}, 100, 3 * s), (std::vector<Segment>{{0, 0, 3 * s, 100, std::nullopt}}));
  // A duration ending before the last cue point gives a last segment of length 0.
  EXPECT_EQ(HLSUmpacker::plan(m({{0, 100}, {10, 200}}), 100, 8 * s).back().dauer, 0u);
  // A cue point that goes back is passed over instead of making a segment of wrapped length.
  EXPECT_EQ(
      HLSUmpacker::plan(m({{0, 100}, {8, 200}, {3, 300}, {15, 400}}), 100, 20 * s),
      (std::vector<Segment>{
          {0, 0, 8 * s, 100, 200}, {1, 8 * s, 7 * s, 200, 400}, {2, 15 * s, 5 * s, 400, std::nullopt}}));
}

// Key frames at a fixed interval that is no whole millisecond (250 pictures at 29.97 and 245 at 23.976 fps):
// the stated lengths still add up to every segment's true start within half a millisecond over two hours.
TEST(UmpackerRegeln, AngegebeneLaengenDriftenNicht) {
  for (const std::uint64_t abstand : {250ull * 1001000000ull / 30000, 245ull * 1001000000ull / 24000}) {
    std::vector<Sprungmarke> marken;
    for (std::uint64_t i = 0; i * abstand < 2 * 3600 * s; ++i) marken.push_back({i * abstand, 100 + i});
    const auto plan = HLSUmpacker::plan(marken, 100, 2 * 3600 * s);
    const auto laengen = HLSUmpacker::angegebeneLaengenMs(plan);
    ASSERT_EQ(laengen.size(), plan.size());
    ASSERT_GT(plan.size(), 800u);
    std::uint64_t summe = 0;
    for (std::size_t i = 0; i < plan.size(); ++i) {
      EXPECT_NEAR(static_cast<double>(summe) * 1e6, static_cast<double>(plan[i].start), 0.5e6) << i;
      summe += laengen[i];
    }
    EXPECT_NEAR(static_cast<double>(summe) * 1e6, static_cast<double>(2 * 3600 * s), 0.5e6);
  }
  // A last segment of length 0 (a duration ending before the last cue point) is stated as 1 ms: a length of
  // 0 is no entry a player takes.
  EXPECT_EQ(HLSUmpacker::angegebeneLaengenMs(
                {{0, 0, 10 * s + 400 * ms, 100, 200}, {1, 10 * s + 400 * ms, 0, 200, std::nullopt}}),
            (std::vector<std::uint64_t>{10400, 1}));
}

TEST(UmpackerRegeln, TimingEstimates) {
  EXPECT_EQ(HLSUmpacker::takt({0, 40 * ms, 80 * ms, 120 * ms, 200 * ms}), 40 * ms);
  EXPECT_EQ(HLSUmpacker::takt({5, 5}), std::nullopt);
  EXPECT_EQ(HLSUmpacker::umordnungsvorlauf({0, 120 * ms, 40 * ms, 80 * ms}), 40 * ms);
  EXPECT_EQ(HLSUmpacker::umordnungsvorlauf({}), 0u);
  EXPECT_EQ(HLSUmpacker::ticks(40 * ms), 3600u);
  EXPECT_EQ(HLSUmpacker::ticks(1), 0u);
  EXPECT_EQ(HLSUmpacker::ticks(1000000ull * 3600 * s), 1000000ull * 3600 * 90000);  // no 64-bit overflow
}

TEST(UmpackerRegeln, FlacAndOpusConfiguration) {
  std::vector<std::uint8_t> flac{'f', 'L', 'a', 'C', 0x04, 0, 0, 2, 9, 9};  // a comment block first
  std::vector<std::uint8_t> info(34, 7);
  flac.insert(flac.end(), {0x80, 0, 0, 34});
  flac.insert(flac.end(), info.begin(), info.end());
  EXPECT_EQ(HLSUmpacker::streaminfo(Bytes(flac)), Bytes(info));
  std::vector<std::uint8_t> nurKommentar{'f', 'L', 'a', 'C', 0x84, 0, 0, 34};
  nurKommentar.resize(50, 0);
  EXPECT_EQ(HLSUmpacker::streaminfo(Bytes(nurKommentar)), std::nullopt);

  const Bytes kopf{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01, 0x80, 0xBB, 0, 0, 0, 0, 0};
  EXPECT_EQ(HLSUmpacker::dOps(kopf), (Bytes{0, 2, 0x01, 0x38, 0, 0, 0xBB, 0x80, 0, 0, 0}));
  EXPECT_EQ(HLSUmpacker::dOps(Bytes{1, 2, 3}), std::nullopt);

  struct Fall {
    Bytes paket;
    std::optional<AudioCodec> codec;
    std::uint32_t werte;
  };
  for (const auto& f : std::vector<Fall>{{Bytes{0xFF, 0xF8, 0x10, 0, 0}, AudioCodec::flac, 192},
                                         {Bytes{0xFF, 0xF8, 0xC0, 0, 0}, AudioCodec::flac, 4096},
                                         {Bytes{0xFF, 0xF8, 0x30, 0, 0}, AudioCodec::flac, 1152},
                                         {Bytes{0xFF, 0xF8, 0x60, 0, 0, 0x3F}, AudioCodec::flac, 64},
                                         {Bytes{0xFF, 0xF8, 0x70, 0, 0, 0x01, 0x00}, AudioCodec::flac, 257},
                                         {Bytes{0xFF, 0xF8, 0x70, 0, 0}, AudioCodec::flac, 4096},
                                         {Bytes{}, AudioCodec::opus, 960},
                                         {Bytes{0xFC}, AudioCodec::opus, 960},
                                         {Bytes{0x10}, AudioCodec::opus, 1920},
                                         {Bytes{0x0B, 0}, AudioCodec::opus, 0},
                                         {Bytes{0x03, 0x05}, AudioCodec::opus, 5 * 480},
                                         {Bytes{0x01}, AudioCodec::aac, 1024}})
    EXPECT_EQ(HLSUmpacker::dauer(f.paket, f.codec), f.werte);
}

// ---- Built files: choice, timing, fragments ----

TEST_F(UmpackerTest, ReorderedVideoTiming) {
  // Stored 0, 120, 40, 80 ms: one reordered frame; the video has no default duration.
  std::vector<BauCluster> c{{0, {bild(0, true), ton(0), bild(120), bild(40), bild(80), ton(21)}}};
  auto u = oeffne(mkv(verbinde({bildSpur(1, std::nullopt), tonSpur()}), c, 1000.0));
  EXPECT_EQ(u->nullpunkt(), 0u);
  EXPECT_EQ(u->bildtakt(), 40 * ms);
  EXPECT_EQ(u->vorlauf(), 160 * ms);
  auto v = lauf(u->segment(0), 0);
  EXPECT_EQ(v.start, 0u);
  ASSERT_EQ(v.werte.size(), 4u);
  const std::vector<std::tuple<std::uint32_t, std::int32_t, bool>> erwartet{
      {3600, 14400, true}, {3600, 21600, false}, {3600, 10800, false}, {3600, 10800, false}};
  EXPECT_EQ(v.werte, erwartet);
  auto a = lauf(u->segment(0), 1);
  EXPECT_EQ(a.start, 160u * 48);  // vorlauf in samples at 48 kHz
  EXPECT_EQ(a.werte.size(), 2u);
  EXPECT_EQ(std::get<0>(a.werte[0]), 1024u);
}

TEST_F(UmpackerTest, TimesBeforeTheZeroPointAreClamped) {
  // An open GOP: two frames stored before the key frame's time; a vorlauf of 160 ms does not cover 300 ms.
  std::vector<BauCluster> c{{0, {bild(400, true), bild(100), bild(200), ton(0), bild(440)}}};
  auto u = oeffne(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 1000.0));
  EXPECT_EQ(u->nullpunkt(), 400 * ms);
  const auto f = u->segment(0);
  auto v = lauf(f, 0);
  EXPECT_EQ(v.start, 0u);
  for (const auto& [dauer, versatz, key] : v.werte) {
    EXPECT_LT(dauer, 90000u);  // no wrapped huge durations
    EXPECT_GE(versatz, 0);
  }
  EXPECT_EQ(lauf(f, 1).start, 0u);
}

TEST_F(UmpackerTest, SizesTheConvertersCannotTakeAreCodecErrors) {
  std::vector<BauCluster> c{{0, {bild(0, true), ton(0)}}};
  const B riesig = spurEintrag(1, 1, "V_MPEG4/ISO/ASP",
                               el(0xE0, verbinde({test::uint(0xB0, 40000), test::uint(0xBA, 240)})));
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({riesig, tonSpur()}), c, 1000.0));
            }),
            "Bildcodec MPEG4/ISO/ASP kann das Gerät nicht dekodieren.");
  const B vieleKanaele =
      spurEintrag(2, 2, "A_MPEG/L3", el(0xE1, verbinde({test::dbl(0xB5, 48000.0), test::uint(0x9F, 64)})));
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(), vieleKanaele}), c, 1000.0));
            }),
            "Toncodec A_MPEG/L3 kann das Gerät nicht dekodieren.");
}

TEST_F(UmpackerTest, TrackChoiceAndErrors) {
  std::vector<BauCluster> c{{0, {bild(0, true), ton(0), BauBlock{3, 0, true, {0x0B, 0x77}, std::nullopt}}}};
  // Of two usable tracks the default one; a requested number wins over the flag.
  auto zwei = mkv(verbinde({bildSpur(), tonSpur(2, "A_AAC", {0x11, 0x90}, false),
                            tonSpur(3, "A_AAC", {0x11, 0x90}, true)}),
                  c, 1000.0);
  EXPECT_EQ(oeffne(zwei)->tonspur().nummer, 3u);
  EXPECT_EQ(oeffne(zwei, 2)->tonspur().nummer, 2u);
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(), tonSpur(2, "A_VORBIS", {1})}), c, 1000.0));
            }),
            "Toncodec A_VORBIS kann das Gerät nicht dekodieren.");
  EXPECT_EQ(fehlerText([&] { oeffne(mkv(bildSpur(), c, 1000.0)); }),
            "Die Datei hat keine Tonspur, die das Gerät kennt.");
  EXPECT_EQ(fehlerText([&] { oeffne(mkv(tonSpur(), c, 1000.0)); }), "Die Datei hat keine Bildspur.");
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(1, std::nullopt, "V_MPEG4/ISO/AVC", {}), tonSpur()}), c, 1000.0));
            }),
            "Bildcodec MPEG4/ISO/AVC kann das Gerät nicht dekodieren.");
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(1, std::nullopt, "V_VP9", {}), tonSpur()}), c, 1000.0));
            }),
            "Bildcodec VP9 kann das Gerät nicht dekodieren.");
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(), tonSpur(2, "A_AAC", {})}), c, 1000.0));
            }),
            "Toncodec A_AAC kann das Gerät nicht dekodieren.");
  // A damaged codec id is named with its bytes escaped, printable as a whole.
  EXPECT_EQ(fehlerText([&] {
              const std::string kaputt = std::string("A_\xC3\x01") + "AC";
              oeffne(mkv(verbinde({bildSpur(), tonSpur(2, kaputt, {0x11, 0x90})}), c, 1000.0));
            }),
            "Toncodec A_\\xEF\\xBF\\xBD\\x01AC kann das Gerät nicht dekodieren.");
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(1, std::nullopt, "V_\x7FP9", {}), tonSpur()}), c, 1000.0));
            }),
            "Bildcodec \\x7FP9 kann das Gerät nicht dekodieren.");
  // AC-3 needs a readable first frame.
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(), tonSpur(2, "A_AC3", {})}), c, 1000.0));
            }),
            "Toncodec A_AC3 kann das Gerät nicht dekodieren.");
  // No video block in the first segment.
  EXPECT_EQ(fehlerText([&] {
              oeffne(mkv(verbinde({bildSpur(), tonSpur()}), {{0, {ton(0)}}}, 1000.0));
            }),
            "Die Datei hat keine Bildspur.");
}

// Real bytes followed by zeros up to a size, without holding the zeros.
class Nullenquelle : public Datenquelle {
 public:
  Nullenquelle(B vorn, std::uint64_t groesse) : vorn_(std::move(vorn)), groesse_(groesse) {}
  std::uint64_t groesse() const override { return groesse_; }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    const std::uint64_t bis = std::min(groesse_, von + laenge);
    B r;
    for (std::uint64_t i = von; i < bis; ++i) r.push_back(i < vorn_.size() ? vorn_[i] : 0);
    return Bytes(std::move(r));
  }

 private:
  B vorn_;
  std::uint64_t groesse_;
};

TEST_F(UmpackerTest, SegmentsAreLimitedByWhatTheyHoldNotByTheirStretch) {
  // A segment of unknown size without Cues: the plan falls back to one segment over the whole content.
  B inhalt = verbinde(
      {el(0x1549A966, test::uint(0x2AD7B1, 1000000)),
       el(0x1654AE6B, verbinde({bildSpur(1, 40 * ms), tonSpur()})),
       el(0x1F43B675, verbinde({test::uint(0xE7, 0), el(0xA3, blockInhalt(1, 0, 0x80, {0, 0, 0, 1, 0x65})),
                                el(0xA3, blockInhalt(2, 0, 0x80, {0x21, 0x10}))}))});
  B datei =
      verbinde({kopfEBML(), kennung(0x18538067), B{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, inhalt});
  const auto klein = datei.size();
  HLSUmpacker ok(std::make_shared<Nullenquelle>(datei, klein), "mkv");
  EXPECT_EQ(ok.segmente().size(), 1u);
  // Followed by 256 MiB of padding, the one segment still holds two frames: served, reading only a little.
  B mitFuellung = verbinde({datei, kennung(0xEC), B{0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}});
  const auto gross = mitFuellung.size() + HLSUmpacker::hoechsteSegmentgroesse;
  auto weit = std::make_shared<Nullenquelle>(std::move(mitFuellung), gross);
  HLSUmpacker u(weit, "mkv");
  ASSERT_EQ(u.segmente().size(), 1u);
  EXPECT_EQ(lauf(u.segment(0), 0).werte.size(), 1u);

  // What a segment holds is limited: a first segment over the limit refuses the file, a later one the
  // request.
  std::vector<BauCluster> c;
  for (int i = 0; i < 3; ++i)
    c.push_back({static_cast<std::uint64_t>(i) * 6400,
                 {BauBlock{1, i * 6400, true, B(i == 1 ? 3000 : 100, 1), std::nullopt}, ton(i * 6400)}});
  const B drei = mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 20000.0);
  EXPECT_EQ(fehlerText([&] { HLSUmpacker(speicher(drei), "mkv", std::nullopt, 50); }),
            "Die Datei hat keine Sprungmarken.");
  HLSUmpacker begrenzt(speicher(drei), "mkv", std::nullopt, 1000);
  ASSERT_EQ(begrenzt.segmente().size(), 3u);
  EXPECT_EQ(fehlerText([&] { begrenzt.segment(1); }), "Segment 1 ist zu groß");
  EXPECT_NO_THROW(begrenzt.segment(2));
}

TEST_F(UmpackerTest, PlaylistsAndSegmentErrors) {
  std::vector<BauCluster> c;
  for (int i = 0; i < 4; ++i)
    c.push_back({static_cast<std::uint64_t>(i) * 6400, {bild(i * 6400, true), ton(i * 6400)}});
  auto u = oeffne(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), c, 20000.0));
  ASSERT_EQ(u->segmente().size(), 4u);
  EXPECT_EQ(
      u->wiedergabeliste([](std::int64_t n) { return "seg" + std::to_string(n) + ".m4s"; }, "init.mp4"),
      "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:7\n#EXT-X-PLAYLIST-TYPE:VOD\n"
      "#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:6.400,\nseg0.m4s\n#EXTINF:6.400,\n"
      "seg1.m4s\n#EXTINF:6.400,\nseg2.m4s\n#EXTINF:0.800,\nseg3.m4s\n#EXT-X-ENDLIST\n");
  EXPECT_EQ(fehlerText([&] { u->segment(-1); }), "Segment -1 gibt es nicht");
  EXPECT_EQ(fehlerText([&] { u->segment(4); }), "Segment 4 gibt es nicht");
  EXPECT_THROW(u->segment(999), EBML::Fehler);
  EXPECT_DOUBLE_EQ(u->dauer(), 20.0);
  EXPECT_EQ(u->hauptliste({}, "media.m3u8"),
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n#EXT-X-STREAM-INF:BANDWIDTH=25000000,"
            "RESOLUTION=320x240\nmedia.m3u8\n");
  // Segment numbers are the fragments' sequence numbers + 1; every segment starts with a key frame.
  for (int n = 0; n < 4; ++n) EXPECT_EQ(lauf(u->segment(n), 0).start, HLSUmpacker::ticks(n * 6400 * ms));
}

TEST_F(UmpackerTest, SubtitleRenditionsAndSegments) {
  const B spuren = verbinde({bildSpur(1, 40 * ms), tonSpur(), textSpur(3, "S_TEXT/UTF8", "de", "Forced"),
                             textSpur(4), textSpur(5), textSpur(6, "S_TEXT/UTF8", std::nullopt, "Deu\"tsch"),
                             textSpur(7, "S_TEXT/UTF8", std::nullopt, "Deutsch"),
                             textSpur(8, "S_TEXT/ASS", "und"), textSpur(9, "S_VOBSUB", "de")});
  auto t = [](std::uint8_t spur, std::int64_t z, std::string text,
              std::optional<std::uint64_t> d = std::nullopt) {
    return BauBlock{spur, z, true, B(text.begin(), text.end()), d};
  };
  std::vector<BauCluster> c{
      {0,
       {bild(0, true), ton(0), t(3, 10000, "R&B <i>x</i>\r\nzwei"), t(3, 11000, "danach"),
        t(8, 2000, "0,0,Default,,0,0,0,,{\\i1}Hallo{\\i0}, Welt"), t(4, 500, "mit Dauer", 700)}},
      {12000, {bild(12000, true), ton(12000), t(3, 12500, "zweites Segment")}}};
  auto u = oeffne(mkv(spuren, c, 14000.0));
  ASSERT_EQ(u->textspuren().size(), 6u);  // VobSub is not text
  auto angebote =
      u->eingebetteteUntertitel([](std::uint64_t n) { return "ut" + std::to_string(n) + ".m3u8"; });
  std::vector<std::string> namen;
  for (const auto& a : angebote) namen.push_back(a.name);
  EXPECT_EQ(namen, (std::vector<std::string>{"Deutsch (Forced)", "Untertitel 4", "Untertitel 5", "Deu\"tsch",
                                             "Deutsch", "Untertitel 8"}));
  EXPECT_TRUE(angebote[0].erzwungen);
  EXPECT_EQ(angebote[0].sprache, "de");
  EXPECT_EQ(angebote[5].sprache, "und");  // named after its number, but its tag stays
  EXPECT_EQ(angebote[1].sprache, std::nullopt);

  // Quotes removed before names are made unique: "Deu"tsch" and "Deutsch" stay apart.
  const auto master = u->hauptliste(angebote, "media.m3u8");
  EXPECT_NE(master.find("NAME=\"Deutsch\",AUTOSELECT=YES,DEFAULT=NO,FORCED=NO,URI=\"ut6.m3u8\""),
            std::string::npos)
      << master;
  EXPECT_NE(master.find("NAME=\"Deutsch 2\",AUTOSELECT=YES,DEFAULT=NO,FORCED=NO,URI=\"ut7.m3u8\""),
            std::string::npos)
      << master;
  EXPECT_NE(
      master.find(
          "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"ut\",NAME=\"Deutsch (Forced)\",AUTOSELECT=YES,DEFAULT=NO,"
          "FORCED=YES,LANGUAGE=\"de\",URI=\"ut3.m3u8\"\n"),
      std::string::npos);
  EXPECT_NE(
      master.find(
          "NAME=\"Untertitel 8\",AUTOSELECT=YES,DEFAULT=NO,FORCED=NO,LANGUAGE=\"und\",URI=\"ut8.m3u8\""),
      std::string::npos)
      << master;
  EXPECT_NE(
      master.find("#EXT-X-STREAM-INF:BANDWIDTH=25000000,RESOLUTION=320x240,SUBTITLES=\"ut\"\nmedia.m3u8\n"),
      std::string::npos);

  const std::string kopf = "WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n";
  // Cues move by vorlauf (160 ms); without durations they last up to the next block, at most 3 s.
  EXPECT_EQ(u->untertitelSegment(3, 0), kopf +
                                            "00:00:10.160 --> 00:00:11.160\nR&amp;B <i>x</i>\nzwei\n\n"
                                            "00:00:11.160 --> 00:00:14.160\ndanach\n\n");
  EXPECT_EQ(u->untertitelSegment(8, 0), kopf + "00:00:02.160 --> 00:00:05.160\nHallo, Welt\n\n");
  EXPECT_EQ(u->untertitelSegment(4, 0), kopf + "00:00:00.660 --> 00:00:01.360\nmit Dauer\n\n");
  EXPECT_EQ(u->untertitelSegment(3, 1), kopf + "00:00:12.660 --> 00:00:15.660\nzweites Segment\n\n");
  EXPECT_EQ(u->untertitelSegment(5, 1), kopf);
  EXPECT_EQ(fehlerText([&] { u->untertitelSegment(9, 0); }), "Untertitelspur 9, Segment 0 gibt es nicht");
  EXPECT_EQ(fehlerText([&] { u->untertitelSegment(3, 2); }), "Untertitelspur 3, Segment 2 gibt es nicht");
  EXPECT_EQ(u->untertitelListe(3, [](std::int64_t n) { return "ut3-" + std::to_string(n) + ".vtt"; }),
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:12\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:12.000,\n"
            "ut3-0.vtt\n#EXTINF:2.000,\nut3-1.vtt\n#EXT-X-ENDLIST\n");
}

// ---- Files made by ffmpeg ----

TEST_F(UmpackerTest, KeyFramesMakeTheSegmentPlan) {
  auto u = oeffne(mkvH264Ac3MitUntertiteln());
  ASSERT_EQ(u->segmente().size(), 4u);
  const std::vector<double> starts{0, 7, 13, 20};
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_NEAR(static_cast<double>(u->segmente()[i].start) / 1e9, starts[i], 0.05);
  EXPECT_NEAR(static_cast<double>(u->segmente()[3].start + u->segmente()[3].dauer) / 1e9, 25.0, 0.1);
  EXPECT_EQ(u->fmp4Spuren()[1].inhalt.art, FMP4Spur::Inhalt::Art::ac3);
  EXPECT_FALSE(u->wandeltBild());
  EXPECT_FALSE(u->wandeltTon());
}

TEST_F(UmpackerTest, FilesThatAreRefusedOrChosenFrom) {
  EXPECT_EQ(fehlerText([] { oeffne(aviH264()); }), "Bildcodec H264 kann das Gerät nicht dekodieren.");
  EXPECT_EQ(fehlerText([] { oeffne(mkvVorbis()); }), "Toncodec A_VORBIS kann das Gerät nicht dekodieren.");
  EXPECT_EQ(oeffne(mkvVorbisAc3())->tonspur().codecID, "A_AC3");
  auto zwei = oeffne(mkvZweiAac());
  EXPECT_EQ(zwei->tonspur().nummer, zwei->datei().tonspuren()[1].nummer);
}

TEST_F(UmpackerTest, ConvertedAudioRunsOnAcrossSegmentsAndRestartsAfterAJump) {
  auto u = oeffne(aviMpeg4Mp3());
  ASSERT_TRUE(u->wandeltTon());
  ASSERT_TRUE(u->wandeltBild());
  const auto n = static_cast<std::int64_t>(u->segmente().size());
  std::uint64_t ende = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    auto a = lauf(u->segment(i), 1);
    if (i > 0) {
      EXPECT_EQ(a.start, ende) << i;
    }
    ende = a.start;
    for (const auto& w : a.werte) ende += std::get<0>(w);
  }
}

namespace {

// One moof of a segment: its sequence number, and per track the decode time of its first sample and the
// durations of its samples.
struct Moof {
  std::uint32_t folge = 0;
  std::map<std::uint32_t, std::pair<std::uint64_t, std::vector<std::uint32_t>>> spuren;
};

// The moofs of a segment read with the player's box reader.
std::vector<Moof> moofs(const Bytes& f) {
  namespace mp4 = mavo::plattform::mp4;
  std::vector<Moof> r;
  for (const auto& k : mp4::kaesten(std::string_view(reinterpret_cast<const char*>(f.data()), f.size()))) {
    if (k.typ != "moof") continue;
    Moof m;
    if (const auto mfhd = mp4::kind(k.inhalt, "mfhd"); mfhd && mfhd->size() >= 8)
      m.folge = static_cast<std::uint32_t>(mp4::be(*mfhd, 4, 4));  // after the version and flags
    // The reader takes a moof box whole, with its header.
    const std::string_view moof(k.inhalt.data() - 8, k.inhalt.size() + 8);
    for (const auto& l : mp4::laeufe(moof)) {
      auto& [start, dauern] = m.spuren[l.spur];
      start = l.dekodierzeit;
      for (const auto& p : l.proben) dauern.push_back(p.dauer);
    }
    r.push_back(std::move(m));
  }
  return r;
}

// 12 s of 720p at 25 Mbit/s with a key frame every 10 s: two segments, the first about 31 MB.
std::filesystem::path hoheRate720p() {
  return mavo::test::medienDatei("hohe-rate-720p-12s.mkv", {"-f",
                                                            "lavfi",
                                                            "-i",
                                                            "testsrc2=size=1280x720:rate=25",
                                                            "-f",
                                                            "lavfi",
                                                            "-i",
                                                            "sine=frequency=440:sample_rate=48000",
                                                            "-t",
                                                            "12",
                                                            "-c:v",
                                                            "libx264",
                                                            "-preset",
                                                            "ultrafast",
                                                            "-b:v",
                                                            "25M",
                                                            "-g",
                                                            "250",
                                                            "-keyint_min",
                                                            "250",
                                                            "-sc_threshold",
                                                            "0",
                                                            "-c:a",
                                                            "aac"});
}

}  // namespace

// A film of high rate with a key frame every 10 s (720p at 25 Mbit/s): its first segment is many runs of at
// most a second of video, each with the audio of about the same time beside it, numbered on and with decode
// times that go on from run to run; an MP4 reader takes its samples in the order they lie in the file.
TEST_F(UmpackerTest, SegmentsOfAFilmOfHighRateInterleaveVideoAndAudioWithinASecond) {
  const auto film = hoheRate720p();
  auto u = oeffne(film);
  ASSERT_EQ(u->segmente().size(), 2u);
  const auto segment = u->segment(0);
  const auto laeufe = moofs(segment);
  ASSERT_GE(laeufe.size(), 10u);
  std::map<std::uint32_t, std::uint64_t> weiter;  // decode time after the last sample, per track
  for (std::size_t i = 0; i < laeufe.size(); ++i) {
    const auto& m = laeufe[i];
    EXPECT_EQ(m.folge, u->ersteFolgenummer(0) + i) << i;
    ASSERT_EQ(m.spuren.size(), 2u) << i;
    std::map<std::uint32_t, std::pair<double, double>> spanne;  // seconds of decode time
    for (const auto& [spur, lauf] : m.spuren) {
      const auto& [start, dauern] = lauf;
      if (weiter.count(spur)) EXPECT_EQ(start, weiter[spur]) << i << " " << spur;
      std::uint64_t ende = start;
      for (const auto d : dauern) ende += d;
      weiter[spur] = ende;
      const double skala = spur == 1 ? 90000.0 : 48000.0;
      if (!dauern.empty())
        spanne[spur] = {static_cast<double>(start) / skala, static_cast<double>(ende) / skala};
    }
    ASSERT_TRUE(spanne.count(1)) << i;
    EXPECT_LE(spanne[1].second - spanne[1].first, 1.05) << i;
    if (spanne.count(2)) {
      EXPECT_LE(std::abs(spanne[2].first - spanne[1].first), 1.0) << i;
      EXPECT_LE(std::abs(spanne[2].second - spanne[1].second), 1.0) << i;
    }
  }
  // As ffprobe's MP4 reader takes them, the packets lie in the file one after the other.
  const auto ordner = mavo::test::frischerOrdner("hohe-rate");
  const auto datei = ordner / "segment0.mp4";
  {
    std::ofstream aus(datei, std::ios::binary);
    const auto kopf = u->kopf();
    aus.write(reinterpret_cast<const char*>(kopf.data()), static_cast<std::streamsize>(kopf.size()));
    aus.write(reinterpret_cast<const char*>(segment.data()), static_cast<std::streamsize>(segment.size()));
  }
  std::string pakete;
  ASSERT_EQ(mavo::test::fuehreAus(
                {"ffprobe", "-v", "error", "-show_entries", "packet=pos", "-of", "csv=p=0", datei.string()},
                &pakete),
            0);
  std::istringstream zeilen(pakete);
  std::int64_t vorige = -1;
  std::size_t anzahl = 0, rueckwaerts = 0;
  for (std::string z; std::getline(zeilen, z);) {
    if (z.empty()) continue;
    const auto pos = std::stoll(z);
    if (pos < vorige) ++rueckwaerts;
    vorige = pos;
    ++anzahl;
  }
  EXPECT_GE(anzahl, 250u + 400u);
  EXPECT_EQ(rueckwaerts, 0u);
}

// A segment that converts nothing goes out run by run while its range is read: the first run is handed over
// before the reading has come near the range's end, and all of them together are what the whole segment is.
TEST_F(UmpackerTest, ARepackagedSegmentGoesOutWhileItsRangeIsRead) {
  const auto quelle = std::make_shared<Zaehlquelle>(Bytes::aus(mavo::test::liesDatei(hoheRate720p())));
  HLSUmpacker u(quelle, "mkv");
  ASSERT_FALSE(u.wandeltBild() || u.wandeltTon());
  const auto& seg = u.segmente().front();
  ASSERT_TRUE(seg.clusterBis.has_value());
  std::vector<std::uint64_t> gelesenBeiLauf;  // how far the segment had been read when each run came
  Bytefolge ganz;
  const auto vorher = quelle->lesungen().size();
  u.segmentlaeufe(0, [&](Bytefolge&& lauf) {
    std::uint64_t bis = 0;
    const auto lesungen = quelle->lesungen();
    for (auto i = vorher; i < lesungen.size(); ++i)
      bis = std::max(bis, lesungen[i].first + lesungen[i].second);
    gelesenBeiLauf.push_back(bis);
    for (const auto& t : lauf.teile()) ganz.haenge(t);
  });
  ASSERT_GE(gelesenBeiLauf.size(), 10u);
  EXPECT_LT(gelesenBeiLauf.front() - seg.clusterVon, (*seg.clusterBis - seg.clusterVon) / 4);
  EXPECT_EQ(ganz.zusammen(), HLSUmpacker(std::make_shared<DateiQuelle>(hoheRate720p()), "mkv").segment(0));
}

// A picture stamped far from where it is stored (further than a decoder reorders) does not make the decode
// times go back: every picture is kept, none with a wrapped duration or a negative offset.
TEST_F(UmpackerTest, APictureStampedFarFromItsPlaceKeepsTheDecodeTimesInOrder) {
  std::vector<BauBlock> bloecke{bild(0, true), ton(0)};
  for (std::int64_t i = 2; i < 40; ++i) {
    bloecke.push_back(bild(i * 40));
    if (i == 30) bloecke.push_back(bild(40));  // 29 places after its turn
    if (i % 2 == 0) bloecke.push_back(ton(i * 40));
  }
  auto u = oeffne(mkv(verbinde({bildSpur(1, 40 * ms), tonSpur()}), {{0, bloecke}}, 2000.0));
  const auto v = abtastungen(u->segment(0))[1];
  ASSERT_EQ(v.size(), 40u);
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_GE(v[i].dauer, 1u) << i;
    EXPECT_LT(v[i].dauer, 90000u) << i;
    EXPECT_GE(v[i].versatz, 0) << i;
    if (i > 0) EXPECT_EQ(v[i].dekodierzeit, v[i - 1].dekodierzeit + v[i - 1].dauer) << i;
  }
}
