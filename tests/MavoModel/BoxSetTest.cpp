// Box sets: identity, equality, JSON forms.
#include <gtest/gtest.h>

#include <unordered_set>

#include "MavoModel/BoxSet.hpp"

using namespace mavo::model;

// The id joins the kind and the name with a colon and leaves out the count, while equality does
// compare the count.
TEST(BoxSet, IdUndGleichheit) {
  BoxSet a{BoxSet::Kind::network, "HBO", 3};
  EXPECT_EQ(a.id(), "network:HBO");
  EXPECT_EQ((BoxSet{BoxSet::Kind::director, "Nolan", 1}).id(), "director:Nolan");
  EXPECT_NE(a, (BoxSet{BoxSet::Kind::network, "HBO", 4}));
  // The repeated element collapses, but the same name under another kind stays separate, which
  // leaves two.
  std::unordered_set<BoxSet> menge{a, a, BoxSet{BoxSet::Kind::collection, "HBO", 3}};
  EXPECT_EQ(menge.size(), 2u);
}

TEST(BoxSet, Json) {
  const std::string text = R"({"kind":"collection","name":"Alien","count":4})";
  auto b = ausJsonText<BoxSet>(text);
  EXPECT_EQ(b, (BoxSet{BoxSet::Kind::collection, "Alien", 4}));
  EXPECT_EQ(alsJsonText(b), text);
  // Kind names are case-sensitive and limited to known ones; the last two texts each lack one
  // required key.
  for (const char* s :
       {R"({"kind":"Collection","name":"A","count":1})", R"({"kind":"studio","name":"A","count":1})",
        R"({"kind":"network","name":"A"})", R"({"kind":"network","count":1})"})
    EXPECT_THROW(ausJsonText<BoxSet>(s), DecodingError) << s;

  // An empty list is written as [], since reading demands both keys.
  BoxSetMembers m{{"dark"}, {}};
  EXPECT_EQ(alsJsonText(m), R"({"series":["dark"],"movies":[]})");
  EXPECT_EQ(ausJsonText<BoxSetMembers>(alsJsonText(m)), m);
  EXPECT_THROW(ausJsonText<BoxSetMembers>(R"({"series":[]})"), DecodingError);
}
