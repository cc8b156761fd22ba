// Repackaged playback as a player sees it, on the flash-and-beep fixtures: every frame of the source in
// exactly one segment (passed through or converted), each output picture showing the source picture of its
// place, and every flash's beep within 20 ms of it, for a fresh offer and for one that was asked for segments
// 3, 0, 5 and 1 first; and WMA sound from its first sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <ostream>

#include "Blitzton.hpp"
#include "Fragmente.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "OrtsdienstHilfen.hpp"
#include "Referenz.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux::test {
namespace {

struct Ausgabe {
  std::vector<Abtastung> bild, ton;
  std::vector<double> bildAnfaenge;  // per segment: the earliest presentation time of its pictures (s)
  double bildEnde = 0;               // end of the last picture (s)
};

// All segments of the offer, read through its routes, in playing order.
Ausgabe allesegmente(UmpackAngebot& a) {
  Ausgabe r;
  const auto n = a.umpacker()->segmente().size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto antwort = a.antwort("seg" + std::to_string(i) + ".m4s", std::nullopt);
    EXPECT_EQ(antwort.status, 200) << i;
    auto s = abtastungen(ortstest::koerper(antwort));
    double frueheste = 1e18;
    for (const auto& b : s[1]) {
      const double p = static_cast<double>(static_cast<std::int64_t>(b.dekodierzeit) + b.versatz) / 90000.0;
      frueheste = std::min(frueheste, p);
      r.bildEnde = std::max(r.bildEnde, p + b.dauer / 90000.0);
    }
    r.bildAnfaenge.push_back(frueheste);
    r.bild.insert(r.bild.end(), s[1].begin(), s[1].end());
    r.ton.insert(r.ton.end(), s[2].begin(), s[2].end());
  }
  return r;
}

// The media playlist's segment durations.
std::vector<double> extinf(UmpackAngebot& a) {
  std::vector<double> r;
  const auto liste = ortstest::koerper(a.antwort("media.m3u8", std::nullopt)).alsText();
  for (std::size_t p = 0; (p = liste.find("#EXTINF:", p)) != std::string::npos; p += 8)
    r.push_back(std::stod(liste.substr(p + 8)));
  return r;
}

std::size_t stromVon(const Probe& p, const std::string& art) {
  return static_cast<std::size_t>(std::find(p.arten.begin(), p.arten.end(), art) - p.arten.begin());
}

void pruefeAusgabe(const Ausgabe& aus, const HLSUmpacker& u, const Probe& p, double laenge,
                   const std::string& was) {
  SCOPED_TRACE(was);
  const auto& bild = p.pakete[stromVon(p, "video")];
  const auto& ton = p.pakete[stromVon(p, "audio")];
  // Video: every source frame once; passed through it is the same bytes.
  ASSERT_EQ(aus.bild.size(), bild.size());
  if (!u.wandeltBild())
    for (std::size_t i = 0; i < bild.size(); ++i) EXPECT_EQ(aus.bild[i].groesse, bild[i].groesse) << i;
  // Decode times run on without gap or overlap from segment to segment.
  for (std::size_t i = 1; i < aus.bild.size(); ++i)
    EXPECT_EQ(aus.bild[i].dekodierzeit, aus.bild[i - 1].dekodierzeit + aus.bild[i - 1].dauer) << i;
  // Audio: passed through, the same packets; converted, AAC covering the source's length (give or take the
  // source codec's priming, which its time stamps place before the first picture, and the last AAC frame).
  if (!u.wandeltTon()) {
    ASSERT_EQ(aus.ton.size(), ton.size());
    for (std::size_t i = 0; i < ton.size(); ++i) EXPECT_EQ(aus.ton[i].groesse, ton[i].groesse) << i;
  } else {
    const double rate = u.fmp4Spuren()[1].zeitskala;
    EXPECT_NEAR(static_cast<double>(aus.ton.size()) * 1024.0 / rate, laenge, 0.15);
  }
  for (std::size_t i = 1; i < aus.ton.size(); ++i)
    EXPECT_EQ(aus.ton[i].dekodierzeit, aus.ton[i - 1].dekodierzeit + aus.ton[i - 1].dauer) << i;
}

// Honest plans: each segment lasts as its playlist line says (within a frame), none over 10 s.
void pruefeDauern(const Ausgabe& aus, const std::vector<double>& dauern) {
  ASSERT_EQ(dauern.size(), aus.bildAnfaenge.size());
  for (std::size_t i = 0; i < dauern.size(); ++i) {
    const double echt =
        (i + 1 < dauern.size() ? aus.bildAnfaenge[i + 1] : aus.bildEnde) - aus.bildAnfaenge[i];
    EXPECT_NEAR(dauern[i], echt, 0.041) << "Segment " << i;
    EXPECT_LE(dauern[i], 10.0) << "Segment " << i;
  }
}

void pruefeGleichlauf(const blitzton::Messung& m, double laenge, const std::string& was) {
  SCOPED_TRACE(was);
  EXPECT_EQ(m.bilder, std::lround(laenge * blitzton::bildrate));
  ASSERT_EQ(m.blitze.size(), static_cast<std::size_t>((laenge - 0.5) / blitzton::abstand));
  for (std::size_t i = 0; i < m.blitze.size(); ++i) EXPECT_NEAR(m.blitze[i] - m.blitze[0], 5.0 * i, 0.001);
  for (double v : blitzton::versaetze(m)) EXPECT_LE(std::fabs(v), 0.020) << "Ton gegen Bild: " << v;
}

// Each picture the player shows is the source picture of its place: the one it is closest to among the
// source pictures around it that differ from each other, none repeated, skipped or swapped; and shown one
// frame after the one before, counted from the second picture (libxvid leaves empty frame slots after the
// first). The source's own times are no reference: its decoder guesses where a program stream leaves time
// stamps out.
void pruefeBildfolge(const blitzton::Messung& quelle, const blitzton::Messung& aus, const std::string& was) {
  SCOPED_TRACE(was);
  const auto& q = quelle.kleinbilder;
  const auto& a = aus.kleinbilder;
  ASSERT_EQ(a.size(), q.size()) << "Bilder der Ausgabe gegen die der Quelle";
  int fehler = 0;
  for (std::size_t i = 0; i < a.size() && fehler < 10; ++i) {
    const double eigenes = blitzton::bildabstand(a[i], q[i]);
    for (std::size_t j = i > 3 ? i - 3 : 0; j < std::min(q.size(), i + 4); ++j) {
      if (j == i || blitzton::bildabstand(q[j], q[i]) < 1.0)
        continue;  // the same picture twice in the source
      const double anderes = blitzton::bildabstand(a[i], q[j]);
      if (anderes <= eigenes) {
        ADD_FAILURE() << "Bild " << i << " zeigt Quellbild " << j << " (Abstand " << anderes << " gegen "
                      << eigenes << ")";
        ++fehler;
        break;
      }
    }
  }
  for (std::size_t i = 2; i < a.size() && fehler < 10; ++i) {
    const double soll = static_cast<double>(i - 1) / blitzton::bildrate;
    const double ist = aus.bildzeiten[i] - aus.bildzeiten[1];
    if (std::fabs(soll - ist) > 0.001) {
      ADD_FAILURE() << "Bild " << i << " bei " << ist << " s statt " << soll << " s nach dem zweiten";
      ++fehler;
    }
  }
}

class Gleichlauf : public ::testing::TestWithParam<blitzton::Fixtur> {
 protected:
  static void SetUpTestSuite() {
    dienst_ = new Ortsdienst();
    dienst_->starte();
  }
  static void TearDownTestSuite() {
    delete dienst_;
    dienst_ = nullptr;
  }
  static Ortsdienst* dienst_;
};
Ortsdienst* Gleichlauf::dienst_ = nullptr;

TEST_P(Gleichlauf, JedesBildEinmalUndTonZumBild) {
  const auto pfad = blitzton::datei(GetParam().art);
  const double laenge = GetParam().laenge;
  const auto endung = pfad.extension().string().substr(1);
  const auto probe = ffprobe(pfad);
  auto neu = [&] {
    auto u = std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(pfad), endung);
    return std::make_shared<UmpackAngebot>(u, std::vector<UmpackAngebot::Nebendatei>{});
  };

  const auto quelle = blitzton::miss(pfad.string());

  auto frisch = neu();
  const auto aus = allesegmente(*frisch);
  pruefeAusgabe(aus, *frisch->umpacker(), probe, laenge, "frisch");
  pruefeDauern(aus, extinf(*frisch));
  const auto gemessen = blitzton::miss(dienst_->biete(neu(), Ortsdienst::neuerSchluessel()) + "media.m3u8");
  pruefeGleichlauf(gemessen, laenge, "frisch");
  pruefeBildfolge(quelle, gemessen, "frisch");

  // After a history of jumps the same segments come out, and they play in sync.
  auto gesprungen = neu();
  for (int n : {3, 0, 5, 1})
    if (static_cast<std::size_t>(n) < gesprungen->umpacker()->segmente().size())
      gesprungen->antwort("seg" + std::to_string(n) + ".m4s", std::nullopt);
  pruefeAusgabe(allesegmente(*gesprungen), *gesprungen->umpacker(), probe, laenge, "nach Sprüngen");
  auto gespielt = neu();
  for (int n : {3, 0, 5, 1})
    if (static_cast<std::size_t>(n) < gespielt->umpacker()->segmente().size())
      gespielt->antwort("seg" + std::to_string(n) + ".m4s", std::nullopt);
  const auto nachSpruengen =
      blitzton::miss(dienst_->biete(gespielt, Ortsdienst::neuerSchluessel()) + "media.m3u8");
  pruefeGleichlauf(nachSpruengen, laenge, "nach Sprüngen");
  pruefeBildfolge(quelle, nachSpruengen, "nach Sprüngen");
}

INSTANTIATE_TEST_SUITE_P(Blitzton, Gleichlauf, ::testing::ValuesIn(blitzton::alle()), [](const auto& info) {
  std::string n = info.param.name;
  n = n.substr(0, n.find('.'));
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

// A minute of MPEG-2 in MPEG-PS and VOB, I and P pictures only and with B-pictures: many segment boundaries,
// at each of which the frame the decoder still held went missing. Slow to make and convert, and the
// sanitizers add nothing: only with MAVO_GROSSE_DATEIEN (ctest -L gross).
class LangesMpeg2 : public ::testing::TestWithParam<blitzton::Art> {};

TEST_P(LangesMpeg2, JedesBildEinmalUndEhrlicheDauern) {
  if (!std::getenv("MAVO_GROSSE_DATEIEN")) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  constexpr double laenge = 60;
  const auto pfad = blitzton::datei(GetParam(), laenge);
  auto u =
      std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(pfad), pfad.extension().string().substr(1));
  auto angebot = std::make_shared<UmpackAngebot>(u, std::vector<UmpackAngebot::Nebendatei>{});
  const auto aus = allesegmente(*angebot);
  pruefeAusgabe(aus, *u, ffprobe(pfad), laenge, "60 s");
  EXPECT_GE(u->segmente().size(), 6u);
  pruefeDauern(aus, extinf(*angebot));
}

std::string langName(const ::testing::TestParamInfo<blitzton::Art>& info) {
  std::string n = blitzton::fixtur(info.param).name;
  n = n.substr(0, n.find('.'));
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}

INSTANTIATE_TEST_SUITE_P(Blitzton, LangesMpeg2,
                         ::testing::Values(blitzton::Art::mpgOhneB, blitzton::Art::vobOhneB,
                                           blitzton::Art::mpgMitB, blitzton::Art::vobMitB),
                         langName);

// Files made the way other encoders and settings make them, where segment boundaries lost, repeated or
// shifted pictures: MPEG-4 Part 2 in AVI with B-frames stored in decode order (two four-character codes) and
// as libxvid's packed bitstream, and in ASF, whose objects carry decode times, with WMA sound; the I/P-only
// program stream whose flashes put key frames a few pictures after the regular ones; and key frames forced
// 1, 2, 4 and 11 pictures after one that opens a segment.
struct Bildfolgefall {
  std::string name;
  double laenge;  // seconds
  std::function<std::filesystem::path()> datei;
  bool mitXvid = false;      // needs ffmpeg's libxvid encoder
  bool blitzAbNull = false;  // flashes from 0 s on with a 0.2 s beep at an eighth of full scale
  bool mitSpruengen = true;  // also checked after a history of jumps
  double tonVerzug = 0;      // seconds of silence the sound begins with
};

void PrintTo(const Bildfolgefall& f, std::ostream* os) {
  *os << f.name;
}

const std::vector<std::string> mp3{"-af", "atrim=start_sample=1105,asetpts=PTS-STARTPTS", "-c:a",
                                   "libmp3lame"};

std::vector<std::string> und(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The flash program stream: black pictures, a white one and a beep every 5 s.
std::filesystem::path blitzMpg(double laenge) {
  const std::string l = std::to_string(static_cast<int>(laenge));
  return mavo::test::medienDatei(
      "blitz-mpeg2-ip-" + l + "s.mpg",
      {"-f", "lavfi", "-i",
       "color=black:s=320x240:r=25:d=" + l + "[b];color=white:s=320x240:r=25:d=" + l +
           "[w];[b][w]overlay=enable='lt(mod(t\\,5)\\,0.039)'",
       "-f", "lavfi", "-i",
       "sine=f=1000:sample_rate=48000:d=" + l + ",volume=enable='gte(mod(t\\,5)\\,0.2)':volume=0", "-c:v",
       "mpeg2video", "-g", "12", "-c:a", "mp2", "-f", "mpeg"});
}

std::vector<Bildfolgefall> aviFaelle(double laenge) {
  const std::string l = std::to_string(static_cast<int>(laenge)) + "s";
  std::vector<Bildfolgefall> r;
  for (std::string fourcc : {"XVID", "DX50"})
    r.push_back({"mpeg4-" + fourcc + "-b-" + l + ".avi", laenge, [=] {
                   return blitzton::datei(
                       "bildfolge-mpeg4-" + fourcc + "-b-" + l + ".avi", laenge, 44100,
                       und({"-c:v", "mpeg4", "-vtag", fourcc, "-bf", "2", "-g", "25"}, mp3));
                 }});
  // libxvid leaves three empty frame slots after the first picture: the sound waits as long, so that the
  // file itself plays in sync. Closed groups: its open ones pack a B-frame into the key frame's unit, which
  // FFmpeg's own decoder shows out of order.
  r.push_back({"xvid-gepackt-" + l + ".avi", laenge,
               [=] {
                 return blitzton::datei(
                     "bildfolge-xvid-gepackt-" + l + ".avi", laenge, 44100,
                     {"-c:v", "libxvid", "-bf", "2", "-g", "25", "-flags", "+cgop", "-af",
                      "atrim=start_sample=1105,asetpts=PTS-STARTPTS,adelay=120:all=1", "-c:a", "libmp3lame"});
               },
               true, false, true, 0.12});
  return r;
}

const std::vector<std::string> mpeg4MitB{"-c:v", "mpeg4", "-bf", "2", "-g", "25"};

std::vector<Bildfolgefall> asfFaelle(double laenge) {
  const std::string l = std::to_string(static_cast<int>(laenge)) + "s";
  return {{"mpeg4-b-wma-" + l + ".wmv", laenge, [=] {
             return blitzton::datei("bildfolge-mpeg4-b-wma-" + l + ".wmv", laenge, 44100,
                                    und(mpeg4MitB, {"-c:a", "wmav2"}));
           }}};
}

std::vector<Bildfolgefall> bildfolgefaelle() {
  std::vector<Bildfolgefall> r = aviFaelle(20);
  for (auto& f : asfFaelle(20)) r.push_back(std::move(f));
  r.push_back({"blitz-mpeg2-ip-30s.mpg", 30, [] { return blitzMpg(30); }, false, true});
  for (int k : {1, 2, 4, 11}) {
    const std::string erzwungen = "expr:eq(n,150)+eq(n," + std::to_string(150 + k) + ")+eq(n,300)+eq(n," +
                                  std::to_string(300 + k) + ")";
    const std::string n = std::to_string(k);
    r.push_back({"schluessel-" + n + "-mpeg2-ip.mpg", 14,
                 [=] {
                   return blitzton::datei("bildfolge-schluessel-" + n + "-mpeg2-ip.mpg", 14, 48000,
                                          {"-c:v", "mpeg2video", "-g", "12", "-force_key_frames", erzwungen,
                                           "-c:a", "mp2", "-f", "mpeg"});
                 },
                 false, false, false});
    r.push_back({"schluessel-" + n + "-mpeg4-b.avi", 14,
                 [=] {
                   return blitzton::datei("bildfolge-schluessel-" + n + "-mpeg4-b.avi", 14, 44100,
                                          und({"-c:v", "mpeg4", "-vtag", "XVID", "-bf", "2", "-g", "25",
                                               "-force_key_frames", erzwungen},
                                              mp3));
                 },
                 false, false, false});
    r.push_back({"schluessel-" + n + "-mpeg4-b.wmv", 14,
                 [=] {
                   return blitzton::datei("bildfolge-schluessel-" + n + "-mpeg4-b.wmv", 14, 44100,
                                          und(mpeg4MitB, {"-force_key_frames", erzwungen, "-c:a", "wmav2"}));
                 },
                 false, false, false});
  }
  return r;
}

bool hatXvid() {
  std::string ausgabe;
  return mavo::test::fuehreAus({"ffmpeg", "-hide_banner", "-encoders"}, &ausgabe) == 0 &&
         ausgabe.find("libxvid") != std::string::npos;
}

// Sound against pictures as the player measures them: as many pictures as the source decodes to, each flash
// with its beep within 20 ms.
void pruefeTonZumBild(const blitzton::Messung& m, const blitzton::Messung& quelle, std::size_t blitze,
                      const std::string& was) {
  SCOPED_TRACE(was);
  EXPECT_EQ(m.bilder, quelle.bilder);
  EXPECT_EQ(m.blitze.size(), blitze);
  for (double v : blitzton::versaetze(m)) EXPECT_LE(std::fabs(v), 0.020) << "Ton gegen Bild: " << v;
}

void pruefeBildfolgefall(Ortsdienst& dienst, const Bildfolgefall& f) {
  if (f.mitXvid && !hatXvid()) MAVO_OHNE_VORAUSSETZUNG("ffmpeg ohne libxvid");
  const auto pfad = f.datei();
  const auto endung = pfad.extension().string().substr(1);
  const double schwelle = f.blitzAbNull ? 0.05 : 0.2;
  const std::size_t blitze = static_cast<std::size_t>(f.blitzAbNull ? f.laenge / blitzton::abstand
                                                                    : (f.laenge - 0.5) / blitzton::abstand);
  const auto probe = ffprobe(pfad);
  const auto quelle = blitzton::miss(pfad.string(), schwelle);
  // The source as the reference: as many pictures as ffprobe counts, its flashes with their beeps.
  ASSERT_EQ(static_cast<std::size_t>(quelle.bilder), probe.pakete[stromVon(probe, "video")].size());
  auto neu = [&] {
    auto u = std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(pfad), endung);
    return std::make_shared<UmpackAngebot>(u, std::vector<UmpackAngebot::Nebendatei>{});
  };

  auto frisch = neu();
  const auto aus = allesegmente(*frisch);
  pruefeAusgabe(aus, *frisch->umpacker(), probe, f.laenge + f.tonVerzug, "frisch");
  pruefeDauern(aus, extinf(*frisch));
  const auto gemessen =
      blitzton::miss(dienst.biete(neu(), Ortsdienst::neuerSchluessel()) + "media.m3u8", schwelle);
  pruefeBildfolge(quelle, gemessen, "frisch");
  pruefeTonZumBild(gemessen, quelle, blitze, "frisch");
  if (!f.mitSpruengen) return;

  auto gespielt = neu();
  for (int n : {3, 0, 5, 1})
    if (static_cast<std::size_t>(n) < gespielt->umpacker()->segmente().size())
      gespielt->antwort("seg" + std::to_string(n) + ".m4s", std::nullopt);
  const auto nachSpruengen =
      blitzton::miss(dienst.biete(gespielt, Ortsdienst::neuerSchluessel()) + "media.m3u8", schwelle);
  pruefeBildfolge(quelle, nachSpruengen, "nach Sprüngen");
  pruefeTonZumBild(nachSpruengen, quelle, blitze, "nach Sprüngen");
}

class Bildfolge : public ::testing::TestWithParam<Bildfolgefall> {
 protected:
  static void SetUpTestSuite() {
    dienst_ = new Ortsdienst();
    dienst_->starte();
  }
  static void TearDownTestSuite() {
    delete dienst_;
    dienst_ = nullptr;
  }
  static Ortsdienst* dienst_;
};
Ortsdienst* Bildfolge::dienst_ = nullptr;

TEST_P(Bildfolge, JedesBildAnSeinerStelle) {
  pruefeBildfolgefall(*dienst_, GetParam());
}

std::string fallName(const ::testing::TestParamInfo<Bildfolgefall>& info) {
  std::string n = info.param.name;
  for (auto& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

INSTANTIATE_TEST_SUITE_P(Umpacker, Bildfolge, ::testing::ValuesIn(bildfolgefaelle()), fallName);

// The same a minute long: many segment boundaries, slow to make and convert; only with MAVO_GROSSE_DATEIEN
// (ctest -L gross).
class LangeBildfolge : public Bildfolge {};

TEST_P(LangeBildfolge, JedesBildAnSeinerStelle) {
  if (!std::getenv("MAVO_GROSSE_DATEIEN")) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  pruefeBildfolgefall(*dienst_, GetParam());
}

std::vector<Bildfolgefall> langeFaelle() {
  auto r = aviFaelle(60);
  for (auto& f : asfFaelle(60)) r.push_back(std::move(f));
  r.push_back({"blitz-mpeg2-ip-60s.mpg", 60, [] { return blitzMpg(60); }, false, true});
  return r;
}

INSTANTIATE_TEST_SUITE_P(Umpacker, LangeBildfolge, ::testing::ValuesIn(langeFaelle()), fallName);

// WMA in ASF: a tone from the first sample on, with the first picture, sounds from the first picture on (its
// first frame went missing: the tone began 46 ms late).
TEST(WmaAnfang, TonVomErstenBildAn) {
  Ortsdienst dienst;
  dienst.starte();
  for (const auto& [name, bild] :
       {std::pair<std::string, std::vector<std::string>>{"wmv2", {"-c:v", "wmv2"}},
        std::pair<std::string, std::vector<std::string>>{"mpeg4-b", {"-c:v", "mpeg4", "-bf", "2"}}}) {
    SCOPED_TRACE(name);
    const auto pfad = mavo::test::medienDatei(
        "wma-anfang-" + name + ".wmv",
        und({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-f", "lavfi", "-i",
             "aevalsrc='if(lt(t\\,0.2)\\,0.8*sin(2*PI*1000*t)\\,0)':s=44100:d=8"},
            und(bild, {"-g", "25", "-c:a", "wmav2"})));
    auto u = std::make_shared<HLSUmpacker>(std::make_shared<DateiQuelle>(pfad), "wmv");
    auto angebot = std::make_shared<UmpackAngebot>(u, std::vector<UmpackAngebot::Nebendatei>{});
    const auto m = blitzton::miss(dienst.biete(angebot, Ortsdienst::neuerSchluessel()) + "media.m3u8");
    ASSERT_FALSE(m.bildzeiten.empty());
    ASSERT_EQ(m.toene.size(), 1u);
    EXPECT_NEAR(m.toene[0], m.bildzeiten[0], 0.002);
  }
}

}  // namespace
}  // namespace mavo::remux::test
