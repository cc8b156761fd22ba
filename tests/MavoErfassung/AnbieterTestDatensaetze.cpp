// Provider records and shared helpers: equality field by field, the film interface's default texts, years of
// date texts, identifiers, absolute addresses and which image addresses may be fetched.
#include <gtest/gtest.h>

#include "MavoErfassung/Anbieterhilfen.hpp"
#include "MavoErfassung/MetadataProvider.hpp"

namespace mavo::erfassung {
namespace {

// Lists compare in order, not as sets, and each case starts from a fresh copy of a, so a single
// field differs at every EXPECT_NE.
TEST(AnbieterDatensaetze, SerienGleichheit) {
  // The initialiser is positional: a field inserted in the middle of SeriesMetadata shifts these
  // values. The year 2000 stands between the overview and the two image addresses.
  SeriesMetadata a{"1",          "TVmaze",           "S",          std::nullopt, 2000,         std::nullopt,
                   std::nullopt, {"Drama", "Krimi"}, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                   std::nullopt, {"A", "B"}};
  auto b = a;
  EXPECT_EQ(a, b);
  b.cast = {"B", "A"};
  EXPECT_NE(a, b);
  b = a;
  b.genres = {"Krimi", "Drama"};
  EXPECT_NE(a, b);
  b = a;
  // A missing text and an empty text are different values, so equality must not merge nullopt and
  // "".
  b.overview = "";
  EXPECT_NE(a, b);

  EpisodeMetadata e{
      1, 2, "T", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "https://b.test/1.jpg"};
  auto f = e;
  f.stillURL = "https://b.test/2.jpg";
  EXPECT_NE(e, f);
}

TEST(AnbieterDatensaetze, FilmGleichheit) {
  MovieMetadata a;
  a.title = "F";
  a.cast = {"A", "B"};
  a.genres = {"X", "Y"};
  auto b = a;
  EXPECT_EQ(a, b);
  b.cast = {"B", "A"};
  EXPECT_NE(a, b);
  b = a;
  b.genres = {"Y", "X"};
  EXPECT_NE(a, b);
  // The outer parentheses keep the commas inside the braces from being read as separators of macro
  // arguments.
  EXPECT_NE((MovieText{"T", std::nullopt, std::nullopt}), (MovieText{"T", "", std::nullopt}));
}

// Overrides what the interface needs to be instantiated and leaves text() to the base class, so
// the test below reaches the default.
class OhneTexte : public MovieMetadataProvider {
 public:
  std::string name() const override { return "Ohne"; }
  std::string attribution() const override { return ""; }
  std::optional<MovieMetadata> lookup(const std::string&, std::optional<std::int64_t>,
                                      std::stop_token) const override {
    return {};
  }
  std::vector<model::MatchCandidate> candidates(const std::string&, std::stop_token) const override {
    return {};
  }
  std::optional<MovieMetadata> metadata(const std::string&, std::stop_token) const override { return {}; }
  std::string fetchImage(const std::string&, std::stop_token) const override { return {}; }
};

TEST(AnbieterDatensaetze, FilmanbieterOhneTexteGibtNichts) {
  OhneTexte p;
  const MovieMetadataProvider& s = p;
  EXPECT_EQ(s.text("603", "de-DE"), std::nullopt);
  EXPECT_EQ(s.text("", ""), std::nullopt);
}

// The results fit reading the first four characters as one whole signed number. "-123-03" yields
// "-123" and passes, while "-12-03" yields "-12-" and fails. Shorter texts such as "199" still
// count, fullwidth digits do not.
TEST(Anbieterhilfen, JahrEinesDatums) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::int64_t>>> faelle{
      {"2014-05-01", 2014},
      {"1999", 1999},
      {"199", 199},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
      {"Mai 2014", std::nullopt},
      {"+201-01", 201},
      {"-123-03", -123},
      {"-12-03", std::nullopt},
      {"20x4-01", std::nullopt},
      {"２０１４", std::nullopt},
  };
  for (const auto& [datum, jahr] : faelle)
    EXPECT_EQ(anbieter::jahr(datum), jahr) << datum.value_or("<fehlt>");
}

TEST(Anbieterhilfen, DezimaleKennung) {
  EXPECT_EQ(anbieter::dezimalID("82"), 82);
  EXPECT_EQ(anbieter::dezimalID("+82"), 82);
  EXPECT_EQ(anbieter::dezimalID("-7"), -7);
  // The whole text has to be a number, without blanks around it. Twenty nines exceed the 64-bit
  // range and must give no value instead of a wrapped one.
  for (std::string_view t : {"", "+", "abc", " 82", "82 ", "8.2", "99999999999999999999"})
    EXPECT_EQ(anbieter::dezimalID(t), std::nullopt) << t;
}

// This checks form only, so file and mailto addresses pass. Whether an address may be fetched is
// decided by erlaubt().
TEST(Anbieterhilfen, AbsoluteAdresse) {
  for (std::string_view gut : {"https://static.tvmaze.test/a/b.jpg", "http://127.0.0.1:8080/x?y=1#z",
                               "https://b.test/%C3%A4.jpg", "file:///etc/passwd", "mailto:a@b.test"})
    EXPECT_TRUE(anbieter::istAbsoluteUrl(gut)) << gut;
  // Characters outside ASCII must be percent-encoded, each % needs two hex digits, a scheme cannot
  // begin with a digit, and a second # is invalid.
  for (std::string_view schlecht :
       {"", "kein url", "/relativ.jpg", "https://b.test/ä.jpg", "https://b.test/a b", "https://b.test/%zz",
        "https://b.test/%4", "1http://x", "://x", "https://b.test/a#b#c"})
    EXPECT_FALSE(anbieter::istAbsoluteUrl(schlecht)) << schlecht;
}

TEST(Anbieterhilfen, ErlaubteBildadressen) {
  anbieter::Bildregeln regeln;
  EXPECT_TRUE(anbieter::erlaubt("https://image.tmdb.test/t/p/w500/a.jpg", regeln));
  EXPECT_TRUE(anbieter::erlaubt("HTTPS://Image.TMDB.test/a.jpg", regeln));
  EXPECT_FALSE(anbieter::erlaubt("http://image.tmdb.test/a.jpg", regeln));
  EXPECT_FALSE(anbieter::erlaubt("http://127.0.0.1:9/a.jpg", regeln));
  // Opens plain http for this one host. The name is compared as text, so localhost stays refused.
  regeln.httpHost = "127.0.0.1";
  EXPECT_TRUE(anbieter::erlaubt("http://127.0.0.1:9/a.jpg", regeln));
  EXPECT_FALSE(anbieter::erlaubt("http://localhost:9/a.jpg", regeln));
  // The host must match as a whole. Here the allowed name is only a prefix, and in the next line
  // it is user information before the @, with evil.test as the real host.
  EXPECT_FALSE(anbieter::erlaubt("http://127.0.0.1.evil.test/a.jpg", regeln));
  EXPECT_FALSE(anbieter::erlaubt("http://127.0.0.1@evil.test/a.jpg", regeln));
  for (std::string_view u :
       {"file:///etc/passwd", "ftp://127.0.0.1/a.jpg", "gopher://127.0.0.1/", "data:image/png,x"})
    EXPECT_FALSE(anbieter::erlaubt(u, regeln)) << u;
}

TEST(Anbieterhilfen, Verbinde) {
  // Exactly one slash ends up at the seam, whether the base, the path, both or neither bring one.
  EXPECT_EQ(anbieter::verbinde("https://api.test", "/3/movie/1"), "https://api.test/3/movie/1");
  EXPECT_EQ(anbieter::verbinde("https://api.test/", "/3/movie/1"), "https://api.test/3/movie/1");
  EXPECT_EQ(anbieter::verbinde("https://api.test/v", "x"), "https://api.test/v/x");
}

}  // namespace
}  // namespace mavo::erfassung
