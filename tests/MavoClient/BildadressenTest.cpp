// Artwork addresses: the checks of ids and keys, the join, numbers, backdrops and the version query.
#include <gtest/gtest.h>

#include "MavoClient/Bildadressen.hpp"
#include "Testdaten.hpp"

using namespace mavo;
using namespace mavo::client;
using namespace mavo::client::Bildadressen;

namespace {
// Checks artwork addresses as exact strings, from the plain functions for films, series and
// episodes up to fuer, which picks the set for a media item. An invalid id or key, or a missing
// base, has to end in an empty address. The version is put on afterwards by mitStand or built in
// beforehand by Bildbasis, and both ways must give the same result. The id here has the accepted
// form of 64 lower-case hex digits.
const std::string id(64, 'a');
// An Adresse can be empty, which is why the tests below dereference it before joining text to it.
const Adresse basis = std::string("http://192.168.1.20:7847");
}  // namespace

TEST(Bildadressen, PfadeUnterDerBasis) {
  const auto mid = model::MediaID(id);
  EXPECT_EQ(film(mid, basis), "http://192.168.1.20:7847/artwork/movie/" + id);
  EXPECT_EQ(filmBreitbild(mid, basis), "http://192.168.1.20:7847/artwork/movie/" + id + "/backdrop");
  EXPECT_EQ(serie("beispiel", basis), "http://192.168.1.20:7847/artwork/series/beispiel");
  EXPECT_EQ(serieBreitbild("beispiel", basis), "http://192.168.1.20:7847/artwork/series/beispiel/backdrop");
  EXPECT_EQ(folge("beispiel", 3, 12, basis), "http://192.168.1.20:7847/artwork/episode/beispiel/3/12");
  EXPECT_EQ(folge("beispiel", 0, 0, basis), "http://192.168.1.20:7847/artwork/episode/beispiel/0/0");
  // Season and episode numbers are not range-checked; -1 is written into the path as it is.
  EXPECT_EQ(folge("beispiel", -1, 7, basis), "http://192.168.1.20:7847/artwork/episode/beispiel/-1/7");
  // One slash at the join, whether the base's path ends in one or not.
  for (std::string b : {"http://h:1/lib", "http://h:1/lib/"})
    EXPECT_EQ(serie("x", b), "http://h:1/lib/artwork/series/x") << b;
  EXPECT_EQ(serie("x", std::string("http://[::1]:7847/")), "http://[::1]:7847/artwork/series/x");
  // A film's id lands exactly in its place, before the backdrop's path and the query.
  const std::string gemischt = "0123456789abcdef" + std::string(47, 'e') + "9";
  // The base's own query is dropped, the version takes its place, and the fragment stays last.
  EXPECT_EQ(Bildbasis(std::string("http://h:1/lib?token=x#f"), 4).filmUndBreitbild(model::MediaID(gemischt)),
            std::pair(Adresse("http://h:1/lib/artwork/movie/" + gemischt + "?v=4#f"),
                      Adresse("http://h:1/lib/artwork/movie/" + gemischt + "/backdrop?v=4#f")));
}

TEST(Bildadressen, OhneBasisNichts) {
  const auto mid = model::MediaID(id);
  EXPECT_EQ(film(mid, std::nullopt), std::nullopt);
  EXPECT_EQ(filmBreitbild(mid, std::nullopt), std::nullopt);
  EXPECT_EQ(serie("x", std::nullopt), std::nullopt);
  EXPECT_EQ(serieBreitbild("x", std::nullopt), std::nullopt);
  EXPECT_EQ(folge("x", 1, 1, std::nullopt), std::nullopt);
  EXPECT_EQ(fuer(test::folge("X", 1, 1), std::nullopt), (Bilder{}));
}

// Ids fail on length (63, 65, 0), on an upper-case letter and on characters outside hex. Series
// keys have their own rule: neither empty nor over 120 bytes, and no capitals, spaces, accented
// letters or path parts such as "../x".
TEST(Bildadressen, UngueltigeKennungenGebenKeineAdresse) {
  for (std::string falsch : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "A",
                             std::string(63, 'a') + "g", std::string(63, 'a') + "-", std::string()}) {
    EXPECT_EQ(film(model::MediaID(falsch), basis), std::nullopt) << falsch;
    EXPECT_EQ(filmBreitbild(model::MediaID(falsch), basis), std::nullopt) << falsch;
  }
  for (std::string falsch : {std::string(), std::string(121, 'a'), std::string("Abc"), std::string("a b"),
                             std::string("caf\xc3\xa9"), std::string("../x")}) {
    EXPECT_EQ(serie(falsch, basis), std::nullopt) << falsch;
    EXPECT_EQ(serieBreitbild(falsch, basis), std::nullopt) << falsch;
    EXPECT_EQ(folge(falsch, 1, 2, basis), std::nullopt) << falsch;
  }
  // The longest key that is still accepted, next to the rejected 121.
  EXPECT_TRUE(serie(std::string(120, 'a'), basis));
}

// A film has its own picture and backdrop and no substitute. An episode has its own picture, with
// the series picture as substitute and the series backdrop, all under the key made from the name:
// "Bei Spiel!" becomes "beispiel".
TEST(Bildadressen, FuerFilmUndFolge) {
  auto f = test::film("a.mkv");
  auto bilder = fuer(f, basis);
  EXPECT_EQ(bilder.bild, film(f.id, basis));
  EXPECT_EQ(bilder.ersatz, std::nullopt);
  EXPECT_EQ(bilder.breitbild, filmBreitbild(f.id, basis));

  auto e = test::folge("Bei Spiel!", 3, 12);
  EXPECT_EQ(fuer(e, basis),
            (Bilder{*basis + "/artwork/episode/beispiel/3/12", *basis + "/artwork/series/beispiel",
                    *basis + "/artwork/series/beispiel/backdrop"}));
  // A name whose key is a hash is safe; a blank one gives an empty key and nothing.
  EXPECT_TRUE(fuer(test::folge("進撃", 1, 1), basis).bild);
  EXPECT_EQ(fuer(test::folge("  ", 1, 1), basis), (Bilder{}));
}

TEST(Bildadressen, StandAlsEinzigeAbfrage) {
  const auto mid = model::MediaID(id);
  EXPECT_EQ(mitStand(filmBreitbild(mid, basis), 3), *basis + "/artwork/movie/" + id + "/backdrop?v=3");
  // Versions of zero or below mean no version, and the address stays untouched.
  EXPECT_EQ(mitStand(serie("x", basis), 0), serie("x", basis));
  EXPECT_EQ(mitStand(serie("x", basis), -2), serie("x", basis));
  EXPECT_EQ(mitStand(std::nullopt, 3), std::nullopt);
  // The whole old query goes, not just a former v, and the new one is placed before the fragment.
  EXPECT_EQ(mitStand(std::string("http://h/a?alt=1&b=2#f"), 7), "http://h/a?v=7#f");
  // The prepared base gives the same addresses as building and then setting the version.
  for (std::string b : {"http://h:1", "http://h:1/lib/", "http://h:1/lib?token=x", "http://h:1/lib#frag"}) {
    // Zero belongs in the list because there the base's own query must survive in both ways of
    // building, while 1 and 12 replace it.
    for (std::int64_t v : {0, 1, 12}) {
      Bildbasis bb(b, v);
      EXPECT_EQ(bb.film(mid), mitStand(film(mid, b), v)) << b;
      EXPECT_EQ(bb.filmBreitbild(mid), mitStand(filmBreitbild(mid, b), v)) << b;
      EXPECT_EQ(bb.serie("k"), mitStand(serie("k", b), v)) << b;
      EXPECT_EQ(bb.serieBreitbild("k"), mitStand(serieBreitbild("k", b), v)) << b;
      EXPECT_EQ(bb.folge("k", 2, 5), mitStand(folge("k", 2, 5, b), v)) << b;
    }
  }
}
