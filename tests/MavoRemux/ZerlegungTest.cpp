// Every block of a file in exactly one segment: the readers' blocks against ffprobe's packets, and the blocks
// of the packager's segments, read one range at a time, against the blocks read in one go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Blitzton.hpp"
#include "MavoRemux/Behaelter.hpp"
#include "MavoRemux/Umpacker.hpp"
#include "Referenz.hpp"

namespace mavo::remux::test {
namespace {

using Spurbloecke = std::map<std::uint64_t, std::vector<MatroskaBlock>>;

Spurbloecke nachSpur(std::vector<MatroskaBlock> bloecke) {
  Spurbloecke r;
  for (auto& b : bloecke) r[b.spur].push_back(std::move(b));
  return r;
}

// Our tracks in ffprobe's stream order: video and audio in the order the container declares them.
std::vector<const Spur*> spurenWieFFprobe(const Medienbehaelter& d) {
  std::vector<const Spur*> r;
  for (const auto& s : d.spuren)
    if (s.art == Spur::Art::bild || s.art == Spur::Art::ton) r.push_back(&s);
  return r;
}

// Blocks of one track against ffprobe's packets: count, sizes, key flags, and the times where ffprobe has
// one (up to one offset between the two time lines, and within 1 ms).
void vergleiche(const std::vector<MatroskaBlock>& unsere, const std::vector<Paket>& pakete,
                const std::string& was) {
  ASSERT_EQ(unsere.size(), pakete.size()) << was;
  std::vector<double> abstaende;
  for (std::size_t i = 0; i < unsere.size(); ++i) {
    EXPECT_EQ(unsere[i].daten.size(), pakete[i].groesse) << was << " " << i;
    // Two packets with one time got the time stamp of the PES packet both came from: neither is compared.
    const bool wiederholt = (i > 0 && pakete[i].zeit == pakete[i - 1].zeit) ||
                            (i + 1 < pakete.size() && pakete[i].zeit == pakete[i + 1].zeit);
    if (pakete[i].zeit && !wiederholt)
      abstaende.push_back(static_cast<double>(*pakete[i].zeit) - static_cast<double>(unsere[i].zeit));
  }
  if (abstaende.empty()) return;
  auto sortiert = abstaende;
  std::nth_element(sortiert.begin(), sortiert.begin() + static_cast<std::ptrdiff_t>(sortiert.size() / 2),
                   sortiert.end());
  const double versatz = sortiert[sortiert.size() / 2];
  std::size_t daneben = 0;
  for (double a : abstaende) daneben += std::fabs(a - versatz) > 1e6 ? 1 : 0;
  EXPECT_EQ(daneben, 0u) << was << ": Zeiten weichen ab";
}

void pruefeZerlegung(const std::filesystem::path& pfad) {
  SCOPED_TRACE(pfad.filename().string());
  auto quelle = std::make_shared<DateiQuelle>(pfad);
  const auto endung = pfad.extension().string().substr(1);
  const auto d = Behaelter::oeffne(*quelle, endung);
  const auto probe = ffprobe(pfad);
  const auto ganz = nachSpur(d->bloecke(*quelle, *d->inhaltAnfang));

  const auto spuren = spurenWieFFprobe(*d);
  ASSERT_EQ(spuren.size(), probe.pakete.size());
  for (std::size_t i = 0; i < spuren.size(); ++i) {
    const auto it = ganz.find(spuren[i]->nummer);
    ASSERT_NE(it, ganz.end());
    vergleiche(it->second, probe.pakete[i], "Spur " + std::to_string(spuren[i]->nummer));
    if (spuren[i]->art == Spur::Art::bild)
      for (std::size_t k = 0; k < it->second.size(); ++k)
        EXPECT_EQ(it->second[k].schluesselbild, probe.pakete[i][k].schluessel) << k;
  }

  // The packager's segments, read range by range in the order 3, 0, 5, 1, then the rest.
  HLSUmpacker u(quelle, endung);
  const auto& plan = u.segmente();
  ASSERT_GE(plan.size(), 3u);
  std::vector<std::size_t> folge;
  for (std::size_t n : {3, 0, 5, 1})
    if (n < plan.size()) folge.push_back(n);
  for (std::size_t n = 0; n < plan.size(); ++n)
    if (std::find(folge.begin(), folge.end(), n) == folge.end()) folge.push_back(n);
  std::vector<Spurbloecke> je(plan.size());
  for (std::size_t n : folge) je[n] = nachSpur(d->bloecke(*quelle, plan[n].clusterVon, plan[n].clusterBis));
  for (const auto& [spur, alle] : ganz) {
    std::vector<MatroskaBlock> zusammen;
    for (auto& s : je)
      if (auto it = s.find(spur); it != s.end())
        zusammen.insert(zusammen.end(), it->second.begin(), it->second.end());
    ASSERT_EQ(zusammen.size(), alle.size()) << "Spur " << spur;
    for (std::size_t k = 0; k < alle.size(); ++k) {
      EXPECT_EQ(zusammen[k].daten, alle[k].daten) << "Spur " << spur << " Block " << k;
      EXPECT_EQ(zusammen[k].position, alle[k].position) << "Spur " << spur << " Block " << k;
      EXPECT_EQ(zusammen[k].schluesselbild, alle[k].schluesselbild) << "Spur " << spur << " Block " << k;
      EXPECT_LE(std::llabs(static_cast<long long>(zusammen[k].zeit) - static_cast<long long>(alle[k].zeit)),
                100000)
          << "Spur " << spur << " Block " << k;
    }
  }
}

class Zerlegung : public ::testing::TestWithParam<blitzton::Fixtur> {};

TEST_P(Zerlegung, JederBlockInGenauEinemSegment) {
  pruefeZerlegung(blitzton::datei(GetParam().art));
}

INSTANTIATE_TEST_SUITE_P(Blitzton, Zerlegung, ::testing::ValuesIn(blitzton::alle()), [](const auto& info) {
  std::string n = info.param.name;
  n = n.substr(0, n.find('.'));
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
});

}  // namespace
}  // namespace mavo::remux::test
