// Epochs: the fixed list, containment and JSON form.
#include <gtest/gtest.h>

#include "MavoModel/Epoch.hpp"

using namespace mavo::model;

// Looks up years on both sides of the epoch borders, then checks the fixed list itself and its
// JSON form. Both ends of an epoch belong to it, so 1959 is still classics and 1960 is not. Years
// outside 1900 to 2099, and an absent year, belong to none.
TEST(Epoch, Containing) {
  struct Fall {
    std::optional<std::int64_t> jahr;
    std::optional<std::string> id;
  } faelle[] = {
      {1899, std::nullopt},      {1900, "classics"},
      {1959, "classics"},        {1960, "1960s"},
      {1999, "1990s"},           {2019, "2010s"},
      {2020, "2020s"},           {2099, "2020s"},
      {2100, std::nullopt},      {std::nullopt, std::nullopt},
      {INT64_MIN, std::nullopt}, {INT64_MAX, std::nullopt},
  };
  for (const auto& f : faelle) {
    auto e = Epoch::containing(f.jahr);
    EXPECT_EQ(e ? std::optional(e->id) : std::nullopt, f.id) << f.jahr.value_or(-1);
  }
}

TEST(Epoch, ListeUndJson) {
  const auto& alle = Epoch::all();
  ASSERT_EQ(alle.size(), 8u);
  EXPECT_EQ(alle.front(), (Epoch{"classics", 1900, 1959}));
  EXPECT_EQ(alle.back(), (Epoch{"2020s", 2020, 2099}));
  // Each epoch starts the year after the previous one ends, so no year falls into a gap or into
  // two epochs.
  for (std::size_t i = 1; i < alle.size(); ++i) EXPECT_EQ(alle[i].from, alle[i - 1].to + 1);
  EXPECT_TRUE(alle[1].contains(1965));
  EXPECT_FALSE(alle[1].contains(1970));
  EXPECT_EQ(alsJsonText(alle[2]), R"({"id":"1970s","from":1970,"to":1979})");
  EXPECT_EQ(ausJsonText<Epoch>(alsJsonText(alle[2])), alle[2]);
  EXPECT_THROW(ausJsonText<Epoch>(R"({"id":"x","from":1})"), DecodingError);
}
