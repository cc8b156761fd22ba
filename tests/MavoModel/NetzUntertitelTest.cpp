// Online subtitle hits and intro windows: JSON forms.
#include <gtest/gtest.h>

#include "MavoModel/NetzUntertitel.hpp"

using namespace mavo::model;

TEST(NetzUntertitel, Json) {
  // Holds just the required keys. The three optional ones read as empty and are left out again on
  // writing, so the text comes back unchanged.
  auto minimal = ausJsonText<NetzUntertitel>(
      R"({"id":"os-1","name":"Film.2019.srt","ladungen":12,"fuerHoergeschaedigte":false,"maschinell":true})");
  EXPECT_FALSE(minimal.sprache);
  EXPECT_FALSE(minimal.anbieter);
  EXPECT_FALSE(minimal.passtGenau);
  EXPECT_EQ(
      alsJsonText(minimal),
      R"({"id":"os-1","name":"Film.2019.srt","ladungen":12,"fuerHoergeschaedigte":false,"maschinell":true})");

  // The values follow the declaration order of the fields, so reordering the record would silently
  // shift them.
  NetzUntertitel voll{"x", "de", "n", 3, true, false, "subdl", true};
  EXPECT_EQ(
      alsJsonText(voll),
      R"({"id":"x","sprache":"de","name":"n","ladungen":3,"fuerHoergeschaedigte":true,"maschinell":false,)"
      R"("anbieter":"subdl","passtGenau":true})");
  EXPECT_EQ(ausJsonText<NetzUntertitel>(alsJsonText(voll)), voll);

  // Each text has one fault: ladungen is missing, a number stands for a bool, and an optional key
  // has the wrong type. The last shows that a bad optional value fails the record instead of
  // counting as absent.
  for (
      const char* s :
      {R"({"id":"x","name":"n","fuerHoergeschaedigte":false,"maschinell":true})",
       R"({"id":"x","name":"n","ladungen":1,"fuerHoergeschaedigte":0,"maschinell":true})",
       R"({"id":"x","name":"n","ladungen":1,"fuerHoergeschaedigte":false,"maschinell":true,"passtGenau":"ja"})"})
    EXPECT_THROW(ausJsonText<NetzUntertitel>(s), DecodingError) << s;
}

TEST(IntroFenster, Json) {
  auto f = ausJsonText<IntroFenster>(R"({"start":30,"ende":95.5})");
  EXPECT_EQ(f, (IntroFenster{30.0, 95.5}));
  // The integer 30 is accepted for a floating-point field but written back as 30.0, so this text
  // does not return byte for byte. The quoted "30" below is not converted.
  EXPECT_EQ(alsJsonText(f), R"({"start":30.0,"ende":95.5})");
  EXPECT_THROW(ausJsonText<IntroFenster>(R"({"start":30})"), DecodingError);
  EXPECT_THROW(ausJsonText<IntroFenster>(R"({"start":"30","ende":1})"), DecodingError);
}
