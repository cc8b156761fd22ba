// Subtitle options: listing names, matching an earlier choice or a language, the language table, JSON form.
#include <gtest/gtest.h>

#include "MavoModel/Subtitles.hpp"

using namespace mavo::model;
using std::nullopt;
using std::optional;
using std::string;

namespace {

// Checks subtitle options as plain values: the label shown for one, which entry of a list answers
// an earlier choice or a bare language, when two are equal, and their JSON text. The helper here
// fills in what a case leaves out, with format srt and no playlist name, so a case states only the
// fields it is about. Matching hands back an optional whose id tells which entry won, hence the
// distinct ids within a list. The language table comes last: its lookup ignores case and region,
// while matching and equality compare the stored language as a whole.
SubtitleOption option(string id, optional<string> sprache, bool erzwungen = false, bool extern_ = false,
                      optional<string> zusatz = nullopt) {
  // The members stand in another order than the parameters: the qualifier is third here but last
  // above, and the format sits between the two flags. Both flags are bool, so swapping them would
  // still compile.
  return SubtitleOption{
      std::move(id), std::move(sprache), std::move(zusatz), erzwungen, SubtitleFormat::srt, extern_, nullopt};
}

}  // namespace

TEST(SubtitleOption, DisplayName) {
  struct Fall {
    // An expected nullopt means there is no name at all, which is not the same as an empty name.
    optional<string> sprache, zusatz, erwartet;
  };
  // The table lookup ignores case, outer blanks and region, so " EN-US " gives "English"; a miss
  // shows the stored text in capitals. An empty language still counts as present: with a qualifier
  // it leaves the separator in front, whereas nullopt gives the qualifier alone.
  const Fall faelle[] = {
      {" EN-US ", nullopt, "English"},
      {" EN-US ", "SDH", "English \u00B7 SDH"},
      {"PT-BR", nullopt, "Portugu\u00EAs"},
      {"Deutsch", nullopt, "Deutsch"},
      {"tlh", nullopt, "TLH"},
      {"zh-Hans", nullopt, "ZH-HANS"},
      {" tlh ", nullopt, " TLH "},  // unknown language shown as stored, not trimmed
      {"", "Kommentar", " \u00B7 Kommentar"},
      {"", nullopt, ""},
      {nullopt, "Kommentar", "Kommentar"},
      {nullopt, nullopt, nullopt},
      {"franc\u0327ais", nullopt, "Fran\u00E7ais"},  // decomposed
      {"iw", nullopt, "\u05E2\u05D1\u05E8\u05D9\u05EA"},
  };
  for (const auto& f : faelle) {
    auto o = option("1", f.sprache, false, false, f.zusatz);
    EXPECT_EQ(o.displayName(), f.erwartet) << f.sprache.value_or("<none>");
  }
}

TEST(SubtitleOption, PassendSuchtInDreiDurchgaengen) {
  // Unforced and external. In the first list "a" differs in the external flag and "b" in the
  // forced flag, so only "c" agrees in both, although it stands last.
  auto wahl = option("x", "de", false, true);
  std::vector<SubtitleOption> liste{option("a", "de"), option("b", "de", true, true),
                                    option("c", "de", false, true)};
  EXPECT_EQ(SubtitleOption::passend(wahl, liste)->id, "c");
  // Nothing has the right forced flag, so the last pass settles for the language alone.
  EXPECT_EQ(SubtitleOption::passend(wahl, {option("b", "de", true, true)})->id, "b");
  // Pass 2: same forced flag wins over the first entry of the language.
  EXPECT_EQ(SubtitleOption::passend(wahl, {option("f", "de", true, true), option("i", "de")})->id, "i");
  // Whole-string comparison: no table lookup, no case folding.
  EXPECT_FALSE(SubtitleOption::passend(option("x", "en"), {option("a", "eng"), option("b", "EN")}));
  // Canonical equivalence counts as equal.
  EXPECT_EQ(SubtitleOption::passend(option("x", "fran\u00E7ais"), {option("a", "franc\u0327ais")})->id, "a");
  // Options without language are skipped.
  EXPECT_EQ(SubtitleOption::passend(wahl, {option("x", nullopt), option("d", "de")})->id, "d");
}

// A choice without a language is found again by id alone: "7" matches although the entry has a
// language. Two missing languages do not count as a match, so "2" is not taken.
TEST(SubtitleOption, PassendOhneSpracheNachId) {
  auto wahl = option("7", nullopt);
  EXPECT_EQ(SubtitleOption::passend(wahl, {option("1", "de"), option("7", "en")})->id, "7");
  EXPECT_FALSE(SubtitleOption::passend(wahl, {option("1", "de"), option("2", nullopt)}));
  EXPECT_FALSE(SubtitleOption::passend(nullopt, {option("1", "de")}));
}

TEST(SubtitleOption, ZurSprache) {
  // An unforced entry wins even when a forced one stands first; the forced one is taken only for
  // want of another.
  EXPECT_EQ(SubtitleOption::zurSprache("de", {option("f", "de", true), option("n", "de")})->id, "n");
  EXPECT_EQ(SubtitleOption::zurSprache("de", {option("f", "de", true)})->id, "f");
  // An empty language finds nothing, even where an entry stores the same empty text.
  EXPECT_FALSE(SubtitleOption::zurSprache("", {option("f", "")}));
  EXPECT_FALSE(SubtitleOption::zurSprache("de", {}));
  EXPECT_FALSE(SubtitleOption::zurSprache("de", {option("a", "ger"), option("b", "DE")}));
}

TEST(SubtitleOption, GleichheitNachKanonischerAequivalenz) {
  // One side holds a single code point, the other a "c" with a combining cedilla: different bytes,
  // equal text. Case still counts, as the next check shows.
  EXPECT_EQ(option("1", "fran\u00E7ais"), option("1", "franc\u0327ais"));
  EXPECT_NE(option("1", "de"), option("1", "DE"));
  EXPECT_NE(option("1", "de"), option("1", nullopt));
  EXPECT_NE(option("1", "de", true), option("1", "de"));
}

TEST(SubtitleOption, Json) {
  auto o = ausJsonText<SubtitleOption>(R"({"id":"s1","isForced":false,"format":"ass","isExternal":true})");
  EXPECT_FALSE(o.language);
  EXPECT_FALSE(o.qualifier);
  EXPECT_FALSE(o.playlistName);
  EXPECT_EQ(o.format, SubtitleFormat::ass);
  // Absent optionals are left out, not written as null. The text is compared whole, so the order
  // of the keys is fixed too.
  EXPECT_EQ(alsJsonText(o), R"({"id":"s1","isForced":false,"format":"ass","isExternal":true})");

  SubtitleOption voll{"s2", "de", "SDH", true, SubtitleFormat::pgs, false, "Deutsch (SDH)"};
  // The second literal needs its own delimiter because the value ends in a bracket followed by a
  // quote, which would close a plain raw string.
  EXPECT_EQ(
      alsJsonText(voll),
      R"({"id":"s2","language":"de","qualifier":"SDH","isForced":true,"format":"pgs","isExternal":false,)"
      R"j("playlistName":"Deutsch (SDH)"})j");
  EXPECT_EQ(ausJsonText<SubtitleOption>(alsJsonText(voll)), voll);

  // Here isExternal is missing; below, a number does not pass for a bool and an unknown format is
  // refused.
  EXPECT_THROW(ausJsonText<SubtitleOption>(R"({"id":"s","isForced":false,"format":"ass"})"), DecodingError);
  EXPECT_THROW(ausJsonText<SubtitleOption>(R"({"id":"s","isForced":0,"format":"ass","isExternal":true})"),
               DecodingError);
  EXPECT_THROW(ausJsonText<SubtitleOption>(R"({"id":"s","isForced":false,"format":"txt","isExternal":true})"),
               DecodingError);
  // One bad element fails the whole array; the good first one is not returned alone.
  EXPECT_THROW(ausJsonText<std::vector<SubtitleOption>>(
                   R"([{"id":"a","isForced":false,"format":"srt","isExternal":true},{"id":"b"}])"),
               DecodingError);
}

TEST(SubtitleLanguage, Nachschlagen) {
  struct Fall {
    optional<string> eingabe, code, kurz, name;
  };
  // Several spellings lead to one row: "ger", "deu" and "Deutsch" all give "ger". A miss is empty
  // in all three lookups, as for "nb", though "no" is known.
  const Fall faelle[] = {
      {"english", "eng", "en", "English"},
      {"EN", "eng", "en", "English"},
      {"en-GB", "eng", "en", "English"},
      {"Englisch", "eng", "en", "English"},
      {"ger", "ger", "de", "Deutsch"},
      {"Deutsch", "ger", "de", "Deutsch"},
      {"deu", "ger", "de", "Deutsch"},
      {"iw", "heb", "he", "\u05E2\u05D1\u05E8\u05D9\u05EA"},
      {"no", "nor", "no", "Norsk"},
      {"nb", nullopt, nullopt, nullopt},
      {"-fr-", "fre", "fr", "Fran\u00E7ais"},
      {"FRANC\u0327AIS", "fre", "fr", "Fran\u00E7ais"},
      {"\u010Ce\u0161tina", "cze", "cs", "\u010Ce\u0161tina"},
      {"pt-br", "por", "pt", "Portugu\u00EAs"},
      {"(jpn)", "jpn", "ja", "\u65E5\u672C\u8A9E"},
      {"zh-Hans", nullopt, nullopt, nullopt},
      {"", nullopt, nullopt, nullopt},
      {"  ", nullopt, nullopt, nullopt},
      {nullopt, nullopt, nullopt, nullopt},
  };
  for (const auto& f : faelle) {
    const auto was = f.eingabe.value_or("<none>");
    EXPECT_EQ(SubtitleLanguage::normalize(f.eingabe), f.code) << was;
    EXPECT_EQ(SubtitleLanguage::bcp47(f.eingabe), f.kurz) << was;
    EXPECT_EQ(SubtitleLanguage::name(f.eingabe), f.name) << was;
    // isLanguage is given a plain string, so the row without input has nothing to pass and must be
    // skipped.
    if (f.eingabe) {
      EXPECT_EQ(SubtitleLanguage::isLanguage(*f.eingabe), f.code.has_value()) << was;
    }
  }
}
