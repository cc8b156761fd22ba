// Catalogue detail records: round trips, required arrays, episode lookup, continue-watching arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MavoModel/Details.hpp"

using namespace mavo::model;

namespace {

// Decodes compact JSON into catalogue records, writes it back, and then runs episode lookup and
// the progress arithmetic on records built from the same texts. The round trips compare whole
// strings, so these constants must keep the writer's key order, its number form (7.0, not 7) and
// its lack of whitespace. The series text deliberately holds season 1, number 3 twice, which the
// lookup test relies on.
const std::string serieJson =
    R"({"key":"dark","name":"Dark","overview":"o","genres":["Drama"],"status":"Ended","network":"N",)"
    R"("premiered":2017,"ended":2020,"rating":8.5,"runtime":55,"cast":["A","B"],"episodes":[)"
    R"({"season":1,"number":3,"name":"erste","hasStill":true},)"
    R"({"season":1,"number":3,"name":"zweite","hasStill":false},)"
    R"({"season":2,"number":2,"overview":"x","airdate":"2019-06-21","runtime":50,"rating":7.0,"hasStill":false}],)"
    R"("provider":"tvmaze"})";

const std::string filmJson =
    R"({"mediaID":"ab12","title":"T","overview":"o","tagline":"t","genres":[],"year":1999,"runtime":120,)"
    R"("rating":6.5,"director":"D","cast":[],"certification":"FSK 12","provider":"tmdb"})";

// Used both inside larger JSON texts and as the item behind each hand-built ContinueEntry, so an
// invalid edit here breaks several tests at once.
const std::string itemJson =
    R"({"id":"abc","kind":{"episode":{"series":"Dark","season":1,"episode":3}},"volumeName":"Filme",)"
    R"("relativePath":"Dark/S01E03.mkv","fileSize":5,"modifiedAt":10.5,"metadata":{"source":"none","isLocked":false},)"
    R"("parts":1})";

// Takes position and duration as doubles instead of going through JSON, because JSON has no
// literal for NaN or infinity and the tables below need both.
ContinueEntry eintrag(double position, double dauer) {
  return ContinueEntry{ausJsonText<MediaItem>(itemJson), position, dauer};
}

}  // namespace

TEST(Details, RundreiseGenauInDerForm) {
  EXPECT_EQ(alsJsonText(ausJsonText<SeriesDetails>(serieJson)), serieJson);
  EXPECT_EQ(alsJsonText(ausJsonText<MovieDetails>(filmJson)), filmJson);
  const std::string c = R"({"item":)" + itemJson + R"(,"position":30.0,"duration":120.0})";
  EXPECT_EQ(alsJsonText(ausJsonText<ContinueEntry>(c)), c);
  const std::string m = R"({"id":"603","title":"Matrix","year":1999,"detail":"Film","provider":"tmdb"})";
  EXPECT_EQ(alsJsonText(ausJsonText<MatchCandidate>(m)), m);
  const std::string f = R"({"series":{"dark":{"title":"Dark","year":2017}},"movies":{"ab12":{"title":"T",)"
                        R"("rating":6.5,"runtime":120}}})";
  EXPECT_EQ(alsJsonText(ausJsonText<StoredFacts>(f)), f);
}

TEST(Details, OptionaleFelder) {
  EpisodeDetails e{1, 2, {}, {}, {}, {}, {}, false};
  EXPECT_EQ(alsJsonText(e), R"({"season":1,"number":2,"hasStill":false})");
  // Null and a missing key both decode to an empty optional. The distinction is lost on writing:
  // overview and rating are null here, yet their keys are absent from the output.
  auto s = ausJsonText<SeriesDetails>(R"({"key":"k","name":"n","genres":[],"cast":[],"episodes":[],)"
                                      R"("overview":null,"rating":null})");
  // One chained condition over the optional fields: a single one holding a value makes it true and
  // fails the test.
  EXPECT_FALSE(s.overview || s.status || s.network || s.premiered || s.ended || s.rating || s.runtime ||
               s.provider);
  EXPECT_EQ(alsJsonText(s), R"({"key":"k","name":"n","genres":[],"cast":[],"episodes":[]})");
  auto m = ausJsonText<MatchCandidate>(R"({"id":"1","title":"t","provider":"p"})");
  EXPECT_FALSE(m.year || m.detail);
  EXPECT_EQ(ausJsonText<TitleFacts>(R"({"title":"t"})"), (TitleFacts{"t", {}, {}, {}}));
}

TEST(Details, PflichtfelderFehlen) {
  // Each text breaks one rule, in order: cast missing, genres missing, episodes missing, an
  // episode without hasStill, genres as a string, premiered as a string. The arrays may be empty
  // but not absent.
  const char* serien[] = {
      R"({"key":"k","name":"n","genres":[],"episodes":[]})",
      R"({"key":"k","name":"n","cast":[],"episodes":[]})",
      R"({"key":"k","name":"n","genres":[],"cast":[]})",
      R"({"key":"k","name":"n","genres":[],"cast":[],"episodes":[{"season":1,"number":1}]})",
      R"({"key":"k","name":"n","genres":"Drama","cast":[],"episodes":[]})",
      R"({"key":"k","name":"n","genres":[],"cast":[],"episodes":[],"premiered":"2017"})",
  };
  for (const char* s : serien) EXPECT_THROW(ausJsonText<SeriesDetails>(s), DecodingError) << s;
  EXPECT_THROW(ausJsonText<MovieDetails>(R"({"mediaID":"a","title":"t","genres":[]})"), DecodingError);
  EXPECT_THROW(ausJsonText<MovieDetails>(R"({"mediaID":"a","title":"t","cast":[]})"), DecodingError);
  EXPECT_THROW(ausJsonText<StoredFacts>(R"({"series":{}})"), DecodingError);
  // The movies map is present, but its entry has no title, so the error has to come up from the
  // nested record.
  EXPECT_THROW(ausJsonText<StoredFacts>(R"({"series":{},"movies":{"a":{}}})"), DecodingError);
  EXPECT_THROW(ausJsonText<MatchCandidate>(R"({"id":"1","title":"t"})"), DecodingError);
  EXPECT_THROW(ausJsonText<ContinueEntry>(R"({"item":{},"position":1,"duration":2})"), DecodingError);
  EXPECT_THROW(ausJsonText<ContinueEntry>(R"({"item":)" + itemJson + R"(,"position":1})"), DecodingError);
}

TEST(Details, Episode) {
  auto s = ausJsonText<SeriesDetails>(serieJson);
  // Two episodes carry season 1, number 3; the earlier one in the list wins.
  EXPECT_EQ(s.episode(1, 3)->name, "erste");
  EXPECT_EQ(s.episode(2, 2)->airdate, "2019-06-21");
  // Lookup goes by the stored number, not by position: the sole episode of season 2 is number 2,
  // so asking for number 1 finds nothing.
  EXPECT_FALSE(s.episode(2, 1));
  s.episodes.clear();
  EXPECT_FALSE(s.episode(1, 3));
}

TEST(Details, StoredFactsLeer) {
  StoredFacts f;
  // Empty means that both maps are empty; the checks below fill one map at a time, and either is
  // enough to change the answer.
  EXPECT_TRUE(f.isEmpty());
  f.movies["a"] = TitleFacts{"t", {}, {}, {}};
  EXPECT_FALSE(f.isEmpty());
  StoredFacts g;
  g.series["k"] = TitleFacts{"t", {}, {}, {}};
  EXPECT_FALSE(g.isEmpty());
}

TEST(ContinueEntry, Fraction) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // The result stays within 0 to 1: 30 of 120 gives 0.25, 200 of 100 is cut to 1, and -10 is
  // raised to 0. A duration that is zero, negative, NaN or infinite gives 0 whatever the position.
  // An infinite position against a finite duration counts as finished, giving 1.
  struct Fall {
    double position, dauer, erwartet;
  } faelle[] = {
      {30, 120, 0.25}, {50, 0, 0},   {50, -5, 0},   {200, 100, 1}, {-10, 100, 0}, {0, 100, 0},
      {nan, 100, 0},   {10, nan, 0}, {inf, 100, 1}, {10, inf, 0},  {inf, inf, 0}, {-inf, 100, 0},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(eintrag(f.position, f.dauer).fraction(), f.erwartet) << f.position << " / " << f.dauer;
}

TEST(ContinueEntry, RemainingMinutes) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  // Whole minutes, rounded down: 179.9 seconds give 2, and 1059 - 1000 = 59 seconds give 0. An
  // overrun gives 0, and so does any NaN or infinite input. With -1e300 and 1e300 the difference
  // is still finite but far beyond 64 bits, so the result is held at the largest int64; converting
  // such a double directly is undefined behaviour in C++.
  struct Fall {
    double position, dauer;
    std::int64_t erwartet;
  } faelle[] = {
      {0, 59, 0},
      {0, 61, 1},
      {0, 179.9, 2},
      {1000, 1059, 0},
      {200, 100, 0},
      {0, 7200, 120},
      {nan, 100, 0},
      {0, nan, 0},
      {0, inf, 0},
      {inf, 100, 0},
      {-inf, 100, 0},
      {inf, inf, 0},
      {-1e300, 1e300, std::numeric_limits<std::int64_t>::max()},
      {1e300, -1e300, 0},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(eintrag(f.position, f.dauer).remainingMinutes(), f.erwartet) << f.position << " / " << f.dauer;
}
