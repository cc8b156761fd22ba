// Library settings JSON, appearance and accent colour enumerations, and the watch state rule.
#include <gtest/gtest.h>

#include <cmath>

#include "MavoModel/Settings.hpp"

using namespace mavo::model;

namespace {
// Has no braces and lacks the required tmdbTravelCopy, so each case can complete it, and wrapping
// it in braces alone already makes an invalid text.
const std::string basis =
    R"("folders":[{"name":"Serien","role":"series","isSet":true,"items":4}],"metadataLanguage":"de-DE",)"
    R"("hasTMDbToken":true,"tmdbTokenLocation":"keychain")";
}

TEST(LibrarySettings, Json) {
  auto s = ausJsonText<LibrarySettings>("{" + basis + R"(,"tmdbTravelCopy":false})");
  // Tests whether the optionals are present, not their values: a stored false would also make this
  // condition true.
  EXPECT_FALSE(s.fundorte || s.hasOpenSubtitlesKey || s.hasSubDLKey);
  EXPECT_EQ(s.folders.at(0), (FolderSetting{"Serien", "series", true, 4}));
  EXPECT_EQ(s.folders[0].id(), "Serien");
  EXPECT_EQ(alsJsonText(s), "{" + basis + R"(,"tmdbTravelCopy":false})");

  const std::string voll =
      "{" + basis +
      R"(,"tmdbTravelCopy":true,"fundorte":[{"name":"NAS","pfad":"/Volumes/NAS","vorhanden":false,)"
      R"("items":0}],"hasOpenSubtitlesKey":true,"hasSubDLKey":false})";
  auto v = ausJsonText<LibrarySettings>(voll);
  EXPECT_EQ(v.fundorte->at(0).id(), "NAS");
  // hasSubDLKey is false here and must still be written. An explicit false is not the same as a
  // missing key, which stays out of the text.
  EXPECT_EQ(alsJsonText(v), voll);

  // In order: tmdbTravelCopy missing, a string in its place, folders missing, and an incomplete
  // entry in fundorte. The last shows that an optional list, once present, must be valid
  // throughout, or the whole record fails.
  for (const std::string& s2 : std::vector<std::string>{
           "{" + basis + "}", "{" + basis + R"(,"tmdbTravelCopy":"nein"})",
           R"({"metadataLanguage":"de","hasTMDbToken":true,"tmdbTokenLocation":"k","tmdbTravelCopy":true})",
           "{" + basis + R"(,"tmdbTravelCopy":true,"fundorte":[{"name":"N"}]})"})
    EXPECT_THROW(ausJsonText<LibrarySettings>(s2), DecodingError) << s2;

  FreigabeInfo f{"NAS", "/Volumes/NAS", true};
  // Identified by its path, unlike the folders and fundorte above, which use their name. Two
  // shares with the same name therefore stay distinct.
  EXPECT_EQ(f.id(), "/Volumes/NAS");
  EXPECT_EQ(alsJsonText(f), R"({"name":"NAS","pfad":"/Volumes/NAS","istNetzfreigabe":true})");
  EXPECT_EQ(ausJsonText<FreigabeInfo>(alsJsonText(f)), f);
  EXPECT_THROW(ausJsonText<FreigabeInfo>(R"({"name":"NAS","pfad":"/x"})"), DecodingError);
}

TEST(Darstellung, Aufzaehlungen) {
  EXPECT_EQ(alsJsonText(Appearance::black), R"("black")");
  EXPECT_EQ(ausJsonText<Appearance>(R"("system")"), Appearance::system);
  EXPECT_THROW(ausJsonText<Appearance>(R"("hell")"), DecodingError);
  EXPECT_EQ(alleFaelle<Appearance>().size(), 4u);

  EXPECT_EQ(ausRawValue<AccentColor>("weiss"), AccentColor::weiss);
  EXPECT_EQ(rgb(AccentColor::weiss), (RGB{1.0, 1.0, 1.0}));
  EXPECT_FALSE(ausRawValue<AccentColor>("white"));
  EXPECT_EQ(rgb(AccentColor::bernstein), (RGB{1.0, 0.76, 0.24}));
  EXPECT_EQ(rgb(AccentColor::schwarz), (RGB{0, 0, 0}));
  const auto alle = alleFaelle<AccentColor>();
  // ASSERT rather than EXPECT, because the index 9 below would run past the end of a shorter list.
  // The order is checked as well: weiss comes first and schwarz last.
  ASSERT_EQ(alle.size(), 10u);
  EXPECT_EQ(alle[0], AccentColor::weiss);
  EXPECT_EQ(alle[9], AccentColor::schwarz);
  EXPECT_EQ(rawValue(AccentColor::tuerkis), "tuerkis");

  EXPECT_EQ(alsJsonText(Charakter::modern), R"("modern")");
  EXPECT_THROW(ausJsonText<Charakter>(R"("Modern")"), DecodingError);
}

TEST(WatchState, AusAnteil) {
  using F = WatchState::Fall;
  // The limit 0.97 is inclusive, so 0.969 is still partial and keeps its exact fraction. Values
  // beyond the ends are pulled in: 1.2 and infinity become 1.0, -0.5 becomes 0.0. A missing share
  // and NaN count as unwatched, while the smallest positive share is already partial.
  struct Fall {
    std::optional<double> anteil;
    F fall;
    double fraction;
  } faelle[] = {
      {0.97, F::watched, 1.0},           {1.2, F::watched, 1.0},      {0.969, F::partial, 0.969},
      {0.0, F::unwatched, 0.0},          {-0.5, F::unwatched, 0.0},   {std::nullopt, F::unwatched, 0.0},
      {std::nan(""), F::unwatched, 0.0}, {HUGE_VAL, F::watched, 1.0}, {1e-9, F::partial, 1e-9},
  };
  for (const auto& f : faelle) {
    WatchState w(f.anteil);
    // The -99 only stands in for a missing share in the failure message and has no effect on the
    // check.
    EXPECT_EQ(w.fall(), f.fall) << f.anteil.value_or(-99);
    EXPECT_EQ(w.fraction(), f.fraction) << f.anteil.value_or(-99);
    EXPECT_EQ(w.isWatched(), f.fall == F::watched);
    EXPECT_EQ(w.isUnwatched(), f.fall == F::unwatched);
  }
  EXPECT_EQ(WatchState::schwelle, 0.97);
  // Two partial states are equal only if their fractions match, so a change in progress makes the
  // state unequal.
  EXPECT_EQ(WatchState::partial(0.5), WatchState::partial(0.5));
  EXPECT_NE(WatchState::partial(0.5), WatchState::partial(0.6));
  EXPECT_NE(WatchState::partial(0.5), WatchState::unwatched());
  // From the limit upwards the exact share is dropped: 0.99 becomes the same state as watched,
  // whose fraction is 1.0.
  EXPECT_EQ(WatchState(0.99), WatchState::watched());
  EXPECT_EQ(WatchState::watched().fraction(), 1.0);
}
