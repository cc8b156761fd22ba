// Repackaged playback as a player sees it, on the flash-and-beep fixtures: every frame of the source in
// exactly one segment (passed through or converted), and every flash's beep within 20 ms of it, for a fresh
// offer and for one that was asked for segments 3, 0, 5 and 1 first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "Blitzton.hpp"
#include "Fragmente.hpp"
#include "MavoRemux/Ortsdienst.hpp"
#include "MavoRemux/UmpackAngebot.hpp"
#include "OrtsdienstHilfen.hpp"
#include "Referenz.hpp"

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
  const auto liste = a.antwort("media.m3u8", std::nullopt).daten.alsText();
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

  auto frisch = neu();
  const auto aus = allesegmente(*frisch);
  pruefeAusgabe(aus, *frisch->umpacker(), probe, laenge, "frisch");
  pruefeDauern(aus, extinf(*frisch));
  pruefeGleichlauf(blitzton::miss(dienst_->biete(neu(), Ortsdienst::neuerSchluessel()) + "media.m3u8"),
                   laenge, "frisch");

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
  pruefeGleichlauf(blitzton::miss(dienst_->biete(gespielt, Ortsdienst::neuerSchluessel()) + "media.m3u8"),
                   laenge, "nach Sprüngen");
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

}  // namespace
}  // namespace mavo::remux::test
