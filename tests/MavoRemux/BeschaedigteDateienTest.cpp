// Files whose audio time stamps are damaged: one flipped bit in the time stamp of a single audio packet, and
// a jump of ten hours forward or back in the middle. Packing the whole file in a child hls_pack makes or
// refuses every segment with a German text, what it makes holds the pictures, and its peak memory stays
// bounded whatever the stamps say.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "Blitzton.hpp"
#include "HlsPackHilfen.hpp"
#include "MavoRemux/ASF.hpp"
#include "support/Hilfen.hpp"

#ifdef MAVO_HLS_PACK

namespace mavo::remux::test {
namespace {

using Daten = std::string;
// Changes one 33-bit time stamp (90 kHz) or one 32-bit presentation time (ms).
using Aenderung = std::function<std::uint64_t(std::uint64_t)>;

constexpr std::uint64_t zehnStunden = 10ull * 3600;

// The PTS fields of the audio packets of a program stream (MPEG-1 and MPEG-2 packet headers), in file order.
std::vector<std::size_t> tonzeitstempel(const Daten& d) {
  std::vector<std::size_t> r;
  auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(d[i]); };
  std::size_t i = 0;
  while ((i = d.find(std::string("\0\0\1", 3), i)) != std::string::npos && i + 14 <= d.size()) {
    const std::uint8_t c = b(i + 3);
    if (c == 0xBA) {
      i += (b(i + 4) >> 6) == 1 ? 14 + (b(i + 13) & 7) : 12;
      continue;
    }
    if (c < 0xBB) {
      ++i;
      continue;
    }
    const std::size_t laenge = (std::size_t{b(i + 4)} << 8) | b(i + 5);
    if ((c >= 0xC0 && c <= 0xDF) || c == 0xBD) {
      if ((b(i + 6) >> 6) == 2) {
        if (b(i + 7) & 0x80) r.push_back(i + 9);
      } else {
        std::size_t j = i + 6;
        while (j < d.size() && b(j) == 0xFF) ++j;
        if (j < d.size() && (b(j) >> 6) == 1) j += 2;
        if (j < d.size() && ((b(j) >> 4) == 2 || (b(j) >> 4) == 3)) r.push_back(j);
      }
    }
    i += 6 + laenge;
  }
  return r;
}

void aenderePts(Daten& d, std::size_t o, const Aenderung& f) {
  auto b = [&](std::size_t k) { return static_cast<std::uint64_t>(static_cast<std::uint8_t>(d[o + k])); };
  const std::uint64_t alt = ((b(0) >> 1) & 7) << 30 | b(1) << 22 | (b(2) >> 1) << 15 | b(3) << 7 | b(4) >> 1;
  const std::uint64_t neu = f(alt) & ((1ull << 33) - 1);
  d[o] = static_cast<char>((b(0) & 0xF0) | ((neu >> 29) & 0x0E) | 1);
  d[o + 1] = static_cast<char>(neu >> 22);
  d[o + 2] = static_cast<char>(((neu >> 14) & 0xFE) | 1);
  d[o + 3] = static_cast<char>(neu >> 7);
  d[o + 4] = static_cast<char>(((neu << 1) & 0xFE) | 1);
}

// The presentation time fields of the audio objects of an ASF file, in file order: the replicated data in
// front of each object's first payload holds its size and then its time.
std::vector<std::size_t> tonzeiten(const Daten& d) {
  const SpeicherQuelle q(Bytes::aus(d));
  const auto a = ASFDatei::lies(q);
  const auto ton = a.tonspuren().front().nummer;
  const Bytes alles = Bytes::aus(d);
  std::vector<std::size_t> r;
  for (std::uint64_t p = *a.inhaltAnfang; p + a.paketgroesse <= a.inhaltEnde; p += a.paketgroesse)
    for (const auto& n : ASFPaket::nutzlasten(alles, p, a.paketgroesse)) {
      if (n.spur != ton || n.versatz != 0) continue;
      const auto daten = static_cast<std::size_t>(n.daten.data() - alles.data());
      for (const std::size_t feld : {std::size_t{0}, std::size_t{1}, std::size_t{2},
                                     std::size_t{4}}) {  // the payload length field between them, if any
        const std::size_t zeit = daten - feld - 4;
        if (lsb::u32(alles, zeit) == n.zeitMs &&
            lsb::u32(alles, zeit - 4) == static_cast<std::uint32_t>(n.objektGroesse)) {
          r.push_back(zeit);
          break;
        }
      }
    }
  return r;
}

void aendereZeit(Daten& d, std::size_t o, const Aenderung& f) {
  const std::uint64_t alt = lsb::u32(Bytes::aus(d.substr(o, 4)), 0);
  const std::uint64_t neu = f(alt);
  for (int i = 0; i < 4; ++i) d[o + static_cast<std::size_t>(i)] = static_cast<char>(neu >> (8 * i));
}

enum class Schaden { bit31, vorwaerts, rueckwaerts };

struct Fall {
  const char* name;
  blitzton::Art quelle;
  Schaden schaden;
};

void PrintTo(const Fall& f, std::ostream* os) {
  *os << f.name;
}

// The fixture with its audio time stamps damaged; made once per build folder.
std::filesystem::path beschaedigt(const Fall& f) {
  const auto quelle = blitzton::datei(f.quelle);
  const auto ziel = mavo::test::arbeitsordner() / "medien" /
                    (std::string("schaden-") + f.name + quelle.extension().string());
  if (std::filesystem::exists(ziel)) return ziel;
  Daten d = mavo::test::liesDatei(quelle);
  const bool asf = quelle.extension() == ".wmv";
  const auto felder = asf ? tonzeiten(d) : tonzeitstempel(d);
  if (felder.size() < 10) throw std::runtime_error("zu wenige Tonpakete in " + quelle.string());
  const std::uint64_t zehn = zehnStunden * (asf ? 1000 : 90000);
  const std::size_t mitte = felder.size() / 2;
  for (std::size_t i = 0; i < felder.size(); ++i) {
    Aenderung a;
    if (f.schaden == Schaden::bit31 && i == mitte) a = [](std::uint64_t t) { return t ^ (1ull << 31); };
    if (f.schaden == Schaden::vorwaerts && i >= mitte) a = [&](std::uint64_t t) { return t + zehn; };
    // Ten hours ahead up to the middle: the stamps jump ten hours back there.
    if (f.schaden == Schaden::rueckwaerts && i < mitte) a = [&](std::uint64_t t) { return t + zehn; };
    if (!a) continue;
    if (asf)
      aendereZeit(d, felder[i], a);
    else
      aenderePts(d, felder[i], a);
  }
  mavo::test::schreibeDatei(ziel, d);
  return ziel;
}

class BeschaedigteDateien : public ::testing::TestWithParam<Fall> {};

TEST_P(BeschaedigteDateien, JedesSegmentGemachtOderAbgelehntMitBegrenztemSpeicher) {
  const auto datei = beschaedigt(GetParam());
  const auto ordner = mavo::test::frischerOrdner("schaden");
  const auto lauf = mavo::test::fuehreAusGemessen({MAVO_HLS_PACK, datei.string(), ordner.string()});
  ASSERT_NE(lauf.code, 128) << "hls_pack wurde beendet:\n" << lauf.fehler;
  // Every planned segment is there, or named with the offer's German text.
  const auto liste = mavo::test::liesDatei(ordner / "media.m3u8");
  ASSERT_FALSE(liste.empty()) << lauf.fehler;
  std::size_t geplant = 0;
  for (std::size_t p = 0; (p = liste.find("#EXTINF:", p)) != std::string::npos; p += 8) ++geplant;
  std::istringstream zeilen(lauf.fehler);
  std::vector<std::string> abgelehnt;
  for (std::string z; std::getline(zeilen, z);)
    if (z.rfind("hls_pack: seg", 0) == 0) abgelehnt.push_back(z);
  for (std::size_t n = 0; n < geplant; ++n) {
    const std::string name = "seg" + std::to_string(n) + ".m4s";
    if (std::filesystem::exists(ordner / name)) continue;
    const auto z = std::find_if(abgelehnt.begin(), abgelehnt.end(), [&](const std::string& a) {
      return a.rfind("hls_pack: " + name + ": ", 0) == 0;
    });
    ASSERT_NE(z, abgelehnt.end()) << name << " fehlt ohne Text:\n" << lauf.fehler;
    EXPECT_EQ(z->find("std::"), std::string::npos) << *z;
  }
  EXPECT_EQ(lauf.code == 0, abgelehnt.empty()) << lauf.fehler;
  // What was made holds the film: only the sound's stamps are damaged, so every picture of the segments made
  // is there. A run that packs nothing fails here.
  const auto g = hlspack::fuegeZusammen(ordner);
  EXPECT_TRUE(g.leer.empty()) << g.leer.front();
  ASSERT_GT(g.geschrieben, 0u) << "nichts gepackt:\n" << lauf.fehler;
  const auto gepackt = hlspack::rahmen(g.zusammen);
  if (abgelehnt.empty())
    EXPECT_EQ(gepackt.bilder, hlspack::rahmen(datei).bilder);
  else
    EXPECT_GT(gepackt.bilder, 0);
  // The sanitizer's shadow memory and quarantine make the figure meaningless there.
  if (!mavo::test::mitSanitizer()) EXPECT_LT(lauf.spitzeKiB, 200 * 1024) << "Spitze des Speichers in KiB";
  std::filesystem::remove_all(ordner);
}

INSTANTIATE_TEST_SUITE_P(Umpacker, BeschaedigteDateien,
                         ::testing::Values(Fall{"vob_bit31", blitzton::Art::vobMitB, Schaden::bit31},
                                           Fall{"mpg_bit31", blitzton::Art::mpg, Schaden::bit31},
                                           Fall{"wmv_bit31", blitzton::Art::wmv, Schaden::bit31},
                                           Fall{"mpg_vorwaerts", blitzton::Art::mpg, Schaden::vorwaerts},
                                           Fall{"mpg_rueckwaerts", blitzton::Art::mpg, Schaden::rueckwaerts},
                                           Fall{"wmv_vorwaerts", blitzton::Art::wmv, Schaden::vorwaerts},
                                           Fall{"wmv_rueckwaerts", blitzton::Art::wmv, Schaden::rueckwaerts}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mavo::remux::test

#endif
