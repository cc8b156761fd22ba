// Byte sources and the buffering rules of the sequential reader: what it asks of the source, and that a walk
// through a file, made up or made by ffmpeg, reads each byte once.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "MavoRemux/Datenquelle.hpp"
#include "MavoRemux/Matroska.hpp"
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

  // A look-ahead larger than the chunk: one read of what the buffer does not hold, up to its end.
  auto c = l.schau(600000);
  EXPECT_EQ(c, muster(700000).teil(8, 600008));
  EXPECT_EQ(l.position(), 8u);
  EXPECT_EQ(q.lesungen().size(), 2u);
  EXPECT_EQ(q.lesungen()[1], Lesung(524288, 600008 - 524288));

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

TEST(Pufferleser, UeberlappendeAnfrageLiestNurWasFehlt) {
  Zaehlquelle q(muster(100));
  Pufferleser l(q, 0, 10);
  EXPECT_EQ(l.lies(8), muster(100).teil(0, 8));
  // 8..12 starts inside the buffer 0..10 but ends beyond it: the rest of a chunk from 8 is read, from 10 on.
  EXPECT_EQ(l.lies(4), muster(100).teil(8, 12));
  EXPECT_EQ(q.lesungen(), (std::vector<Lesung>{{0, 10}, {10, 8}}));
  // 8..18 is held now; the same look again, and one inside, cost nothing.
  l.springe(8);
  EXPECT_EQ(l.schau(10), muster(100).teil(8, 18));
  l.springe(12);
  EXPECT_EQ(l.lies(6), muster(100).teil(12, 18));
  EXPECT_EQ(q.lesungen().size(), 2u);
  // A request larger than a chunk reads up to its own end.
  l.springe(15);
  EXPECT_EQ(l.lies(30), muster(100).teil(15, 45));
  EXPECT_EQ(q.lesungen().back(), Lesung(18, 27));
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

// A walk through a whole source as the readers make one: a look at a header of up to 12 bytes, the header
// stepped over, its content read. However the requests fall across the ends of what is held, the source is
// asked for each byte once, and the bytes are the source's.
struct Gangfall {
  const char* name;
  std::uint64_t groesse;
  std::uint64_t stueck;
  std::uint64_t hoechstensInhalt;
};
void PrintTo(const Gangfall& f, std::ostream* os) {
  *os << f.name;
}
class Gang : public ::testing::TestWithParam<Gangfall> {};

TEST_P(Gang, LiestJedesByteEinmal) {
  const auto& f = GetParam();
  const Bytes inhalt = muster(f.groesse);
  Zaehlquelle q(inhalt);
  Pufferleser l(q, 0, f.stueck);
  std::uint64_t zufall = 4711;
  const auto naechste = [&zufall](std::uint64_t bis) {
    zufall = zufall * 6364136223846793005u + 1442695040888963407u;
    return (zufall >> 33) % bis;
  };
  std::uint64_t schritte = 0;
  while (!l.amEnde()) {
    const std::uint64_t p = l.position();
    ASSERT_EQ(l.schau(12), inhalt.teil(p, p + 12)) << p;
    l.ueberspringe(2 + naechste(11));
    const std::uint64_t ab = l.position();
    const auto n = static_cast<std::int64_t>(1 + naechste(f.hoechstensInhalt));
    ASSERT_EQ(l.lies(n), inhalt.teil(ab, ab + static_cast<std::uint64_t>(n))) << ab;
    ++schritte;
  }
  EXPECT_EQ(q.gelesen(), f.groesse) << q.lesungen().size() << " reads in " << schritte << " steps";
}

INSTANTIATE_TEST_SUITE_P(Faelle, Gang,
                         ::testing::Values(Gangfall{"KleineElemente", 3'000'000, Pufferleser::standardStueck,
                                                    200},
                                           Gangfall{"BloeckeBisDreihundertKilobyte", 12'000'000,
                                                    Pufferleser::standardStueck, 300'000},
                                           Gangfall{"BloeckeGroesserAlsEinStueck", 12'000'000,
                                                    Pufferleser::standardStueck, 1'500'000},
                                           Gangfall{"KleinesStueck", 200'000, 64, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

// A counting source over a file.
class Dateizaehler : public Datenquelle {
 public:
  explicit Dateizaehler(const std::filesystem::path& p) : datei_(p) {}
  std::uint64_t groesse() const override { return datei_.groesse(); }
  Bytes lies(std::uint64_t von, std::uint64_t laenge) const override {
    Bytes b = datei_.lies(von, laenge);
    gelesen += b.size();
    return b;
  }
  mutable std::atomic<std::uint64_t> gelesen{0};

 private:
  DateiQuelle datei_;
};

// Every block of a Matroska film with pictures of about 170 kB, read in one walk from its first cluster:
// the file is read once, not a fifth more for the pictures that cross the end of a chunk.
TEST(Pufferleser, EinFilmGanzGelesenKostetSeineGroesse) {
  const auto film = mavo::test::medienDatei(
      "rauschen-mjpeg.mkv",
      {"-f", "lavfi", "-i", "nullsrc=size=640x360:rate=25:duration=2,geq=lum='random(1)*255':cb=128:cr=128",
       "-c:v", "mjpeg", "-q:v", "2", "-g", "25"});
  Dateizaehler kopf(film);
  const auto d = MatroskaDatei::lies(kopf);
  ASSERT_TRUE(d.ersterCluster());
  Dateizaehler q(film);
  const auto bloecke = d.bloecke(q, *d.ersterCluster());
  ASSERT_EQ(bloecke.size(), 50u);
  std::uint64_t bilder = 0;
  for (const auto& b : bloecke) bilder += b.daten.size();
  EXPECT_GT(bilder, 50u * 150'000);
  const std::uint64_t rest = q.groesse() - *d.ersterCluster();
  EXPECT_LE(q.gelesen.load(), rest) << "of " << rest;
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
