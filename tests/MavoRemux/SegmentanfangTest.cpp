// Where segments begin: each at its key frame, whatever the container's clusters or chunks do. ffmpeg cuts
// Matroska clusters every 5 s whatever the groups, so with long groups many clusters begin a few pictures
// before the key frame their cue point names; those pictures end the group before and belong to the segment
// before. Films with B-frames stored in decode order (AVI, ASF, MPEG-PS) are converted: their segments begin
// with a key frame of their own. Every segment holds every picture once and begins where the playlist says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include "Fragmente.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "Referenz.hpp"
#include "UmpackerHilfen.hpp"
#include "Zaehlquelle.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux::test {
namespace {

using Segment = HLSUmpacker::Segment;

// ---- Matroska built by hand ----

// 40-ms pictures from 0 to 18 s, each followed by an audio block of its time; key frames where `schluessel`
// says. Clusters begin with the picture at `anfaenge` (ms); each has the time in `marken` (ms), which its cue
// point names too.
B film(const std::vector<std::uint64_t>& anfaenge, const std::vector<std::uint64_t>& marken,
       const std::function<bool(std::uint64_t)>& schluessel) {
  std::vector<BauCluster> cluster;
  for (std::size_t i = 0; i < anfaenge.size(); ++i) {
    BauCluster c{marken[i], {}, true};
    const std::uint64_t bis = i + 1 < anfaenge.size() ? anfaenge[i + 1] : 18000;
    for (std::uint64_t t = anfaenge[i]; t < bis; t += 40) {
      c.bloecke.push_back({1, static_cast<std::int64_t>(t), schluessel(t), B(20, 0x11), std::nullopt});
      c.bloecke.push_back({2, static_cast<std::int64_t>(t), true, B(8, 0x22), std::nullopt});
    }
    cluster.push_back(std::move(c));
  }
  return mkv(verbinde({bildSpur(1, 40000000), tonSpur(2)}), cluster, 18000.0);
}

struct Handfall {
  std::string name;
  std::vector<std::uint64_t> anfaenge, marken;
  std::function<bool(std::uint64_t)> schluessel;
  std::vector<std::size_t> bilder;        // pictures (and audio blocks) per segment
  std::vector<bool> beginntMitSchluessel;  // per segment
};

void PrintTo(const Handfall& f, std::ostream* os) {
  *os << f.name;
}

const auto alleSechsSekunden = [](std::uint64_t t) { return t % 6000 == 0; };

class Handgebaut : public ::testing::TestWithParam<Handfall> {};

TEST_P(Handgebaut, SegmentBeginntAmSchluesselbild) {
  const auto& f = GetParam();
  HLSUmpacker u(speicher(film(f.anfaenge, f.marken, f.schluessel)), "mkv");
  ASSERT_EQ(u.segmente().size(), f.bilder.size());
  std::size_t alle = 0;
  std::uint64_t zeit = 0;
  for (std::size_t n = 0; n < f.bilder.size(); ++n) {
    SCOPED_TRACE("Segment " + std::to_string(n));
    auto a = abtastungen(u.segment(static_cast<std::int64_t>(n)));
    ASSERT_EQ(a[1].size(), f.bilder[n]);
    EXPECT_EQ(a[2].size(), f.bilder[n]) << "Ton";
    EXPECT_EQ(a[1].front().schluessel, f.beginntMitSchluessel[n]);
    // Decode times run on from the segment before.
    if (n > 0) EXPECT_EQ(a[1].front().dekodierzeit, zeit);
    zeit = a[1].back().dekodierzeit + a[1].back().dauer;
    alle += a[1].size();
  }
  EXPECT_EQ(alle, 450u);
}

INSTANTIATE_TEST_SUITE_P(
    Umpacker, Handgebaut,
    ::testing::Values(
        // Two pictures of the group before at each cluster's head: they end the segment before.
        Handfall{"ClusterVorDemSchluesselbild",
                 {0, 5920, 11920},
                 {0, 6000, 12000},
                 alleSechsSekunden,
                 {150, 150, 150},
                 {true, true, true}},
        Handfall{"ClusterAmSchluesselbild", {0, 6000, 12000}, {0, 6000, 12000}, alleSechsSekunden,
                 {150, 150, 150}, {true, true, true}},
        // An earlier key frame in the range opens a group of the segment before; the one at the cue opens it.
        Handfall{"FruehereSchluesselbilderImCluster",
                 {0, 5000, 11000},
                 {0, 6000, 12000},
                 [](std::uint64_t t) { return t % 1000 == 0; },
                 {150, 150, 150},
                 {true, true, true}},
        // No key frame from the cue on within the range: the range stays as it is.
        Handfall{"OhneSchluesselbildAbDerMarke",
                 {0, 5920, 11920},
                 {0, 6000, 12000},
                 [](std::uint64_t t) { return t == 0 || t == 12000; },
                 {148, 152, 150},
                 {true, false, true}}),
    [](const auto& info) { return info.param.name; });

// ---- ffmpeg-made films ----

// Each picture's number as bars: pictures of a few hundred bytes, so that ffmpeg's Matroska muxer cuts a
// cluster by time rather than at the key frame.
std::vector<std::string> nummern(const std::string& rate, int sekunden) {
  return {"-f",
          "lavfi",
          "-i",
          "nullsrc=s=320x240:r=" + rate +
              ",geq=lum='if(mod(floor(N/pow(2,floor(X/26))),2),220,30)':cb=128:cr=128",
          "-f",
          "lavfi",
          "-i",
          "sine=frequency=440:sample_rate=48000",
          "-t",
          std::to_string(sekunden)};
}

std::vector<std::string> und(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> h264(const std::string& gruppe) {
  return {"-c:v", "libx264", "-preset", "veryfast", "-g", gruppe, "-sc_threshold", "0", "-pix_fmt", "yuv420p"};
}

struct Film {
  std::string name;
  std::function<std::filesystem::path()> datei;
  bool clusterVorSchluessel = false;  // its clusters begin before their key frames: checked
};

void PrintTo(const Film& f, std::ostream* os) {
  *os << f.name;
}

const std::vector<Film>& filme() {
  static const std::vector<Film> r{
      {"h264-5994-g300.mkv",
       [] {
         return mavo::test::medienDatei("anfang-h264-5994-g300.mkv",
                                        und(nummern("60000/1001", 60), und(h264("300"), {"-c:a", "aac"})));
       },
       true},
      {"h264-23976-g239.mkv",
       [] {
         return mavo::test::medienDatei("anfang-h264-23976-g239.mkv",
                                        und(nummern("24000/1001", 75), und(h264("239"), {"-c:a", "aac"})));
       },
       true},
      // Converted sound beside video that passes through.
      {"h264-5994-g300-mp3.mkv",
       [] {
         return mavo::test::medienDatei(
             "anfang-h264-5994-g300-mp3.mkv",
             und(nummern("60000/1001", 40), und(h264("300"), {"-c:a", "libmp3lame", "-ar", "44100"})));
       },
       true},
      {"mpeg4-b.avi",
       [] {
         return mavo::test::medienDatei("anfang-mpeg4-b.avi",
                                        und(nummern("25", 30), {"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g",
                                                                "50", "-c:a", "libmp3lame", "-ar", "44100"}));
       }},
      {"mpeg4-b.wmv",
       [] {
         return mavo::test::medienDatei(
             "anfang-mpeg4-b.wmv",
             und(nummern("25", 30), {"-c:v", "mpeg4", "-bf", "2", "-g", "50", "-c:a", "wmav2", "-ar", "44100"}));
       }},
      {"mpeg2-b.mpg",
       [] {
         return mavo::test::medienDatei(
             "anfang-mpeg2-b.mpg",
             und(nummern("25", 30), {"-c:v", "mpeg2video", "-bf", "2", "-g", "15", "-c:a", "mp2", "-f", "mpeg"}));
       }},
  };
  return r;
}

std::size_t stromVon(const Probe& p, const std::string& art) {
  return static_cast<std::size_t>(std::find(p.arten.begin(), p.arten.end(), art) - p.arten.begin());
}

struct Segmentinhalt {
  std::vector<Abtastung> bild, ton;
};

std::vector<Segmentinhalt> segmente(HLSUmpacker& u, const std::vector<std::size_t>& folge) {
  std::vector<Segmentinhalt> r(u.segmente().size());
  for (std::size_t n : folge) {
    auto a = abtastungen(u.segment(static_cast<std::int64_t>(n)));
    r[n] = {std::move(a[1]), std::move(a[2])};
  }
  return r;
}

// The earliest presentation of a segment's pictures, in 90 kHz ticks.
std::int64_t fruehesteDarstellung(const std::vector<Abtastung>& bild) {
  std::int64_t r = INT64_MAX;
  for (const auto& b : bild) r = std::min(r, static_cast<std::int64_t>(b.dekodierzeit) + b.versatz);
  return r;
}

class Segmentanfang : public ::testing::TestWithParam<Film> {};

TEST_P(Segmentanfang, JedesSegmentBeginntAmSchluesselbildUndHaeltJedesBildEinmal) {
  const auto pfad = GetParam().datei();
  const auto endung = pfad.extension().string().substr(1);
  const auto probe = ffprobe(pfad);
  const auto& quellbilder = probe.pakete[stromVon(probe, "video")];
  const auto& quellton = probe.pakete[stromVon(probe, "audio")];
  HLSUmpacker u(std::make_shared<DateiQuelle>(pfad), endung);
  const auto& plan = u.segmente();
  ASSERT_GE(plan.size(), 4u);

  if (GetParam().clusterVorSchluessel) {
    // The film is what it is made to be: ranges that begin with pictures of the group before.
    std::size_t frueh = 0;
    for (std::size_t n = 1; n < plan.size(); ++n) {
      const auto b = u.datei().bloecke(*u.quelle(), plan[n].clusterVon, plan[n].clusterBis,
                                       Spurnummern{u.bildspur().nummer});
      frueh += !b.empty() && !b.front().schluesselbild;
    }
    EXPECT_GE(frueh, 2u) << "keine Cluster, die vor ihrem Schlüsselbild beginnen";
  }

  std::vector<std::size_t> folge(plan.size());
  std::iota(folge.begin(), folge.end(), 0);
  const auto inhalt = segmente(u, folge);
  const auto laengen = HLSUmpacker::angegebeneLaengenMs(plan);
  const std::int64_t anfang0 = fruehesteDarstellung(inhalt[0].bild);
  std::uint64_t angegeben = 0;  // ms, the stated start
  std::size_t bilder = 0;
  std::vector<Abtastung> ton;
  for (std::size_t n = 0; n < plan.size(); ++n) {
    SCOPED_TRACE("Segment " + std::to_string(n));
    const auto& bild = inhalt[n].bild;
    ASSERT_FALSE(bild.empty());
    EXPECT_TRUE(bild.front().schluessel);
    if (!u.wandeltBild()) {
      // The same pictures in the same order, the first of each segment the key frame of its cue point.
      ASSERT_LE(bilder + bild.size(), quellbilder.size());
      for (std::size_t i = 0; i < bild.size(); ++i)
        ASSERT_EQ(bild[i].groesse, quellbilder[bilder + i].groesse) << "Bild " << bilder + i;
      EXPECT_TRUE(quellbilder[bilder].schluessel) << "Bild " << bilder;
      if (n > 0) {
        ASSERT_TRUE(quellbilder[bilder].zeit);
        EXPECT_NEAR(static_cast<double>(*quellbilder[bilder].zeit), static_cast<double>(plan[n].start), 1e6);
      }
    }
    bilder += bild.size();
    // Where the playlist says: its lengths add up to the segment's first picture, within a millisecond.
    const double ist = static_cast<double>(fruehesteDarstellung(bild) - anfang0) / 90.0;
    EXPECT_NEAR(ist, static_cast<double>(angegeben), 1.0);
    angegeben += laengen[n];
    // Decode times run on from the segment before, for pictures and sound (within the millisecond that
    // container times are rounded to).
    if (n > 0) {
      const auto& vor = inhalt[n - 1];
      EXPECT_NEAR(static_cast<double>(bild.front().dekodierzeit),
                  static_cast<double>(vor.bild.back().dekodierzeit + vor.bild.back().dauer), 90);
      if (!vor.ton.empty() && !inhalt[n].ton.empty())
        EXPECT_NEAR(static_cast<double>(inhalt[n].ton.front().dekodierzeit),
                    static_cast<double>(vor.ton.back().dekodierzeit + vor.ton.back().dauer),
                    u.fmp4Spuren()[1].zeitskala / 1000.0);
    }
    ton.insert(ton.end(), inhalt[n].ton.begin(), inhalt[n].ton.end());
  }
  EXPECT_EQ(bilder, quellbilder.size());
  if (!u.wandeltTon()) {
    ASSERT_EQ(ton.size(), quellton.size());
    for (std::size_t i = 0; i < ton.size(); ++i) ASSERT_EQ(ton[i].groesse, quellton[i].groesse) << "Ton " << i;
  }

  // Asked for out of order, each segment holds the same pictures.
  HLSUmpacker gesprungen(std::make_shared<DateiQuelle>(pfad), endung);
  std::vector<std::size_t> sprunge{plan.size() - 1, 2, 0, plan.size() / 2, 1};
  for (std::size_t n = 3; n < plan.size(); ++n) sprunge.push_back(n);
  const auto nachSpruengen = segmente(gesprungen, sprunge);
  for (std::size_t n = 0; n < plan.size(); ++n) {
    SCOPED_TRACE("nach Sprüngen, Segment " + std::to_string(n));
    ASSERT_EQ(nachSpruengen[n].bild.size(), inhalt[n].bild.size());
    EXPECT_TRUE(nachSpruengen[n].bild.front().schluessel);
    EXPECT_EQ(fruehesteDarstellung(nachSpruengen[n].bild), fruehesteDarstellung(inhalt[n].bild));
    if (!u.wandeltBild())
      for (std::size_t i = 0; i < inhalt[n].bild.size(); ++i)
        ASSERT_EQ(nachSpruengen[n].bild[i].groesse, inhalt[n].bild[i].groesse);
  }
}

INSTANTIATE_TEST_SUITE_P(Umpacker, Segmentanfang, ::testing::ValuesIn(filme()), [](const auto& info) {
  std::string n = info.param.name;
  for (auto& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// The end of a segment's last group is read from the next range's start, not the next range whole: a segment
// reads its own range and a little more.
TEST(Segmentanfang, LiestVomNaechstenBereichNurDenAnfang) {
  const auto pfad = mavo::test::medienDatei(
      "anfang-h264-5994-g300-4m.mkv",
      {"-f", "lavfi", "-i", "testsrc2=s=640x360:r=60000/1001", "-f", "lavfi", "-i",
       "sine=frequency=440:sample_rate=48000", "-t", "40", "-c:v", "libx264", "-preset", "veryfast", "-g", "300",
       "-sc_threshold", "0", "-b:v", "4M", "-pix_fmt", "yuv420p", "-c:a", "aac"});
  auto quelle = std::make_shared<Zaehlquelle>(Bytes::aus(mavo::test::liesDatei(pfad)));
  HLSUmpacker u(quelle, "mkv");
  const auto& plan = u.segmente();
  ASSERT_GE(plan.size(), 4u);
  const std::uint64_t naechster = *plan[2].clusterBis - plan[2].clusterVon;
  ASSERT_GT(naechster, 4ull << 20) << "zu wenig Daten je Segment für diese Prüfung";
  const auto vorher = quelle->gelesen();
  u.segment(1);
  const std::uint64_t gelesen = quelle->gelesen() - vorher;
  // The reader's pieces may reach half a MiB past each of the two ranges.
  EXPECT_LE(gelesen, *plan[1].clusterBis - plan[1].clusterVon + (3ull << 19));
}

}  // namespace
}  // namespace mavo::remux::test
