// Big and hostile files at full size, under their own CTest entry (label "gross", which sets
// MAVO_GROSSE_DATEIEN): sparse 3 GiB files whose real start is a short fixture are served segment by segment
// in little memory, and a hostile AVI with millions of chunk heads or index records stays cheap.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "Blitzton.hpp"
#include "MavoRemux/AVI.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "RIFFBau.hpp"
#include "Zaehlquelle.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux::test {
namespace {

constexpr std::uint64_t dreiGiB = 3ull << 30;

bool grosseDateien() {
  return std::getenv("MAVO_GROSSE_DATEIEN") != nullptr;
}

// A field of /proc/self/status in MiB ("VmRSS", "VmHWM").
double statusMiB(const std::string& feld) {
  std::ifstream status("/proc/self/status");
  std::string zeile;
  while (std::getline(status, zeile))
    if (zeile.rfind(feld + ":", 0) == 0) return std::stod(zeile.substr(feld.size() + 1)) / 1024.0;
  return 0;
}

// Starts a new peak of resident memory from what is resident now.
void spitzeZuruecksetzen() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// The fixture copied and grown to 3 GiB with a hole (zeros that take no disk space).
std::filesystem::path duenn(blitzton::Art art, const std::filesystem::path& ordner) {
  const auto quelle = blitzton::datei(art);
  const auto ziel = ordner / quelle.filename();
  std::filesystem::copy_file(quelle, ziel);
  std::filesystem::resize_file(ziel, dreiGiB);
  return ziel;
}

// An ASF Data Object that claims everything up to the end of the file, as a file cut off while it was
// written.
void asfDatenBisZumEnde(const std::filesystem::path& pfad) {
  std::string kopf(1 << 20, '\0');
  {
    std::ifstream ein(pfad, std::ios::binary);
    ein.read(kopf.data(), static_cast<std::streamsize>(kopf.size()));
  }
  static constexpr std::array<std::uint8_t, 16> datenObjekt{0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                                            0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  const auto p = kopf.find(std::string(datenObjekt.begin(), datenObjekt.end()));
  ASSERT_NE(p, std::string::npos);
  std::fstream f(pfad, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(p + 16));
  const std::uint64_t groesse = dreiGiB - p;
  for (int i = 0; i < 8; ++i) f.put(static_cast<char>(groesse >> (8 * i)));
}

TEST(DuenneDateien, JedesSegmentMitWenigSpeicher) {
  if (!grosseDateien()) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  const auto ordner = mavo::test::frischerOrdner("duenn");
  struct Aufraeumen {
    std::filesystem::path o;
    ~Aufraeumen() { std::filesystem::remove_all(o); }
  } aufraeumen{ordner};
  for (auto art : {blitzton::Art::wmv, blitzton::Art::vob}) {
    const auto pfad = duenn(art, ordner);
    SCOPED_TRACE(pfad.filename().string());
    if (art == blitzton::Art::wmv) asfDatenBisZumEnde(pfad);
    // What opening and serving add to this process (libraries and fixtures are resident already).
    spitzeZuruecksetzen();
    const double vorher = statusMiB("VmRSS");
    {
      HLSUmpacker u(std::make_shared<DateiQuelle>(pfad), pfad.extension().string().substr(1));
      EXPECT_GE(u.segmente().size(), 4u);
      EXPECT_LT(u.dauer(), 40.0);
      for (const auto& s : u.segmente()) EXPECT_FALSE(u.segment(s.nummer).empty()) << s.nummer;
      for (const auto& s : u.segmente()) EXPECT_LE(s.dauer, 10000000000ull) << s.nummer;
    }
    // The sanitizer keeps freed memory in quarantine: the figure only means something without it.
    if (!mavo::test::mitSanitizer()) EXPECT_LT(statusMiB("VmHWM") - vorher, 100.0);
  }
}

TEST(DuenneDateien, AVIMitMillionenKoepfenUndIndexeintraegen) {
  if (!grosseDateien()) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  using namespace riff;
  // Two million empty JUNK chunks before movi: the walk over their heads reads in pieces.
  B kopf = hdrl({liste("strl", {strh("vids", 1, 25, 0, 2), bih(320, 240, "XVID")})});
  B leer = stueck("JUNK", {});
  kopf.reserve(kopf.size() + 2000000 * leer.size());
  for (int i = 0; i < 2000000; ++i) an(kopf, leer);
  B vop{0, 0, 1, 0xB6, 0};
  vop.resize(16, 0x55);
  std::vector<std::uint64_t> pos;
  const B datei = avi(kopf, {{"00dc", vop}, {"00dc", vop, 0}}, Index::keiner, &pos);
  {
    B inhalt(datei.begin() + 8, datei.end());
    // A 64 MiB idx1: four million records, all naming the first chunk as a key frame.
    B rec = verbinde({text("00dc"), le(0x10, 4), le(4, 4), le(16, 4)});
    B idx;
    idx.reserve(rec.size() * 4000000);
    for (int i = 0; i < 4000000; ++i) an(idx, rec);
    an(inhalt, stueck("idx1", idx));
    Zaehlquelle q(Bytes(stueck("RIFF", inhalt)));
    const auto d = AVIDatei::lies(q);
    EXPECT_LT(q.lesungen().size(), 200u);
    EXPECT_EQ(d.eintraege.size(), 1u);
    EXPECT_EQ(d.sprungmarken.size(), 1u);
  }
}

// Two hours of a low-rate program stream: the key-frame scan must reach the end, so that no segment of the
// plan runs past a few seconds (a scan that stopped halfway left one segment of over an hour that could
// not be made).
TEST(DuenneDateien, LangerProgrammstromBisZumEndeGeplant) {
  if (!grosseDateien()) GTEST_SKIP() << "nur mit MAVO_GROSSE_DATEIEN (ctest -L gross)";
  const auto kurz = mavo::test::medienDatei(
      "plan-1min.mpg", {"-f", "lavfi", "-i", "testsrc2=size=352x288:rate=25:duration=60", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000:duration=60", "-c:v", "mpeg2video", "-g", "12",
                        "-bf", "2", "-b:v", "500k", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg"});
  const auto lang = mavo::test::medienDatei(
      "plan-120min.mpg", {"-stream_loop", "119", "-i", kurz.string(), "-c", "copy", "-f", "mpeg"});
  HLSUmpacker u(std::make_shared<DateiQuelle>(lang), "mpg");
  const auto& plan = u.segmente();
  ASSERT_GE(plan.size(), 700u);
  double summe = 0;
  for (const auto& seg : plan) {
    EXPECT_LE(static_cast<double>(seg.dauer), 10e9) << seg.nummer;
    summe += static_cast<double>(seg.dauer);
  }
  EXPECT_NEAR(summe / 1e9, 7200, 5);
  // The last segment can be made.
  EXPECT_FALSE(u.segment(plan.back().nummer).empty());
}

}  // namespace
}  // namespace mavo::remux::test
