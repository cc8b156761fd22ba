// Byte sources and the buffering rules of the sequential reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "MavoRemux/Datenquelle.hpp"
#include "Zaehlquelle.hpp"
#include "support/Hilfen.hpp"

namespace mavo::remux {
namespace {

using test::muster;
using test::Zaehlquelle;
using Lesung = std::pair<std::uint64_t, std::uint64_t>;

TEST(Pufferleser, ZweiKleineLesungenKostenEinStueck) {
  Zaehlquelle q(muster(700000));
  Pufferleser l(q);
  auto a = l.lies(4);
  auto b = l.lies(4);
  EXPECT_EQ(a, muster(700000).teil(0, 4));
  EXPECT_EQ(b, muster(700000).teil(4, 8));
  EXPECT_EQ(q.lesungen(), (std::vector<Lesung>{{0, 524288}}));
  EXPECT_EQ(l.position(), 8u);

  // A look-ahead larger than the chunk: one read of exactly that size from its own start.
  auto c = l.schau(600000);
  EXPECT_EQ(c.size(), 600000u);
  EXPECT_EQ(l.position(), 8u);
  EXPECT_EQ(q.lesungen().size(), 2u);
  EXPECT_EQ(q.lesungen()[1], Lesung(8, 600000));

  // Then a small read inside that buffer is served from it.
  l.springe(100);
  EXPECT_EQ(l.lies(4), muster(700000).teil(100, 104));
  EXPECT_EQ(q.lesungen().size(), 2u);
}

TEST(Pufferleser, KleineQuelleWirdGanzGelesen) {
  Zaehlquelle q(muster(1000));
  Pufferleser l(q);
  l.lies(4);
  l.lies(4);
  EXPECT_EQ(q.lesungen(), (std::vector<Lesung>{{0, 1000}}));
}

TEST(Pufferleser, UeberlappendeAnfrageLiestNeuAbIhremAnfang) {
  Zaehlquelle q(muster(100));
  Pufferleser l(q, 0, 10);
  l.lies(8);
  l.lies(4);  // 8..12 starts inside the buffer 0..10 but ends beyond it
  EXPECT_EQ(q.lesungen(), (std::vector<Lesung>{{0, 10}, {8, 10}}));
  l.springe(2);  // before the buffer's start
  l.lies(1);
  EXPECT_EQ(q.lesungen().back(), Lesung(2, 10));
}

TEST(Pufferleser, KurzeLesungRuecktNurUmDasGeliefertevor) {
  Zaehlquelle q(muster(100), 6);
  Pufferleser l(q, 0, 10);
  auto a = l.lies(8);
  EXPECT_EQ(a, muster(100).teil(0, 6));
  EXPECT_EQ(l.position(), 6u);
  auto b = l.lies(2);  // beyond the 6 bytes held: a fresh read from 6
  EXPECT_EQ(b, muster(100).teil(6, 8));
  EXPECT_EQ(q.lesungen().back(), Lesung(6, 10));
}

TEST(Pufferleser, RaenderUndLeereAnfragen) {
  Zaehlquelle q(muster(100));
  Pufferleser l(q);
  EXPECT_TRUE(l.lies(0).empty());
  EXPECT_TRUE(l.lies(-3).empty());
  EXPECT_TRUE(l.schau(0).empty());
  EXPECT_EQ(l.position(), 0u);
  EXPECT_TRUE(q.lesungen().empty());

  l.springe(60);
  EXPECT_EQ(l.lies(100).size(), 40u);
  EXPECT_EQ(l.position(), 100u);
  EXPECT_TRUE(l.amEnde());
  EXPECT_TRUE(l.lies(10).empty());

  l.springe(1000);
  EXPECT_EQ(l.position(), 100u);
  l.springe(10);
  l.ueberspringe(UINT64_MAX);
  EXPECT_EQ(l.position(), 100u);

  Pufferleser weit(q, 500);
  EXPECT_EQ(weit.position(), 500u);
  EXPECT_TRUE(weit.amEnde());
  EXPECT_TRUE(weit.lies(10).empty());
  EXPECT_EQ(weit.position(), 500u);
}

class Kaputt : public Datenquelle {
 public:
  std::uint64_t groesse() const override { return 100; }
  Bytes lies(std::uint64_t, std::uint64_t) const override { throw std::runtime_error("weg"); }
};

TEST(Pufferleser, QuellfehlerLaesstZustandUnveraendert) {
  Kaputt q;
  Pufferleser l(q, 5);
  EXPECT_THROW(l.lies(4), std::runtime_error);
  EXPECT_THROW(l.schau(4), std::runtime_error);
  EXPECT_EQ(l.position(), 5u);
}

TEST(SpeicherQuelle, KlemmtAnDenRaendern) {
  SpeicherQuelle q(muster(10));
  EXPECT_EQ(q.groesse(), 10u);
  EXPECT_EQ(q.lies(8, 12), muster(10).teil(8, 10));
  EXPECT_TRUE(q.lies(12, 8).empty());
  EXPECT_EQ(q.lies(2, UINT64_MAX).size(), 8u);
}

TEST(DateiQuelle, LiestBereicheUndMeldetFehler) {
  auto ordner = mavo::test::frischerOrdner("dateiquelle");
  auto pfad = ordner / "d.bin";
  mavo::test::schreibeDatei(pfad, "0123456789");
  DateiQuelle q(pfad);
  EXPECT_EQ(q.groesse(), 10u);
  EXPECT_EQ(q.lies(3, 4).alsText(), "3456");
  EXPECT_EQ(q.lies(8, 100).alsText(), "89");
  EXPECT_TRUE(q.lies(20, 5).empty());
  EXPECT_TRUE(q.lies(0, 0).empty());
  // The file stays open: renamed or removed, it reads on.
  std::filesystem::rename(pfad, ordner / "neu.bin");
  EXPECT_EQ(q.lies(0, 4).alsText(), "0123");
  std::filesystem::remove(ordner / "neu.bin");
  EXPECT_EQ(q.lies(6, 4).alsText(), "6789");
  EXPECT_THROW(DateiQuelle(ordner / "fehlt.bin"), std::system_error);
}

TEST(DateiQuelle, SofortGibtDasselbeOderNichts) {
  auto ordner = mavo::test::frischerOrdner("dateiquelle-sofort");
  auto pfad = ordner / "d.bin";
  mavo::test::schreibeDatei(pfad, "0123456789");
  DateiQuelle q(pfad);
  q.lies(0, 10);  // now in the page cache, where the medium allows reading without waiting at all
  struct Fall {
    std::uint64_t von, laenge;
    std::string erwartet;
  };
  for (const auto& f : std::vector<Fall>{{3, 4, "3456"}, {8, 100, "89"}, {20, 5, ""}, {0, 0, ""}}) {
    auto sofort = q.liesSofort(f.von, f.laenge);
    if (sofort) EXPECT_EQ(sofort->alsText(), f.erwartet) << f.von;
  }
  SpeicherQuelle s(Bytes::aus("0123456789"));
  EXPECT_EQ(s.liesSofort(8, 100).value_or(Bytes()).alsText(), "89");
}

}  // namespace
}  // namespace mavo::remux
