// Listed Jellyfin items to found files: episode names, containers, sizes, and answers that do not decode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MavoQuellen/JellyfinQuelle.hpp"

namespace mavo::quellen {
namespace {

using nlohmann::json;

// Feeds server listings as JSON text to JellyfinQuelle::funde and compares the Fund values that
// come back. The helper at the top wraps an item array in an object under "Items" and dumps it, so
// those tests pass through the text decoder as well; tests of broken, very long or repeated lists
// hand over the body themselves. The table holds one partial item per row, which the parameterised
// test completes before decoding. The tests share no state and need neither a server nor a
// network.
std::vector<Fund> aus(const json& items) {
  return JellyfinQuelle::funde(json{{"Items", items}}.dump());
}

struct Fall {
  // Becomes the last part of the test name, so it has to be unique in the table and limited to
  // letters, digits and underscores, as GoogleTest demands.
  const char* titel;
  json item;
  std::string name;
  std::string behaelter;
  // 0 is expected both for an item without a size and for one whose size is negative.
  std::uint64_t groesse;
};

class TitelZuFund : public ::testing::TestWithParam<Fall> {};

TEST_P(TitelZuFund, NameBehaelterGroesse) {
  const auto& f = GetParam();
  // GetParam returns a const reference, so the row's item is copied before Id and Name are filled
  // in.
  json item = f.item;
  item["Id"] = "id-1";
  // A row may bring its own Name; otherwise the title is "B", which is why "B" ends the expected
  // names.
  if (!item.contains("Name")) item["Name"] = "B";
  auto funde = aus(json::array({item}));
  ASSERT_EQ(funde.size(), 1u);
  EXPECT_EQ(funde[0], Fund("id-1", f.name, f.behaelter, f.groesse));
  // The path of a found file is the server's item id, even when the item carries a "Path" of its
  // own.
  EXPECT_EQ(funde[0].pfad, "id-1");
  EXPECT_FALSE(funde[0].geaendert);
}

// Separator expected between series, number and title: series "A", season 1, episode 2 and title
// "B" give "A · S1E2 · B".
const std::string punkt = " \u00B7 ";

// The long name needs Type spelled exactly "Episode" and a SeriesName; a missing number then
// counts as 0. Container and size come from the first media source. Of a comma list the first
// non-empty entry counts, in lower case: ",,mov,mp4" gives "mov". The ending of Path steps in when
// no container is given, but not when the container is just ",". A dot in a folder name is no
// ending, null equals a missing member, and 3.0 passes as the whole number 3.
INSTANTIATE_TEST_SUITE_P(
    Tabelle, TitelZuFund,
    ::testing::Values(
        Fall{"Film",
             {{"Type", "Movie"}, {"MediaSources", {{{"Container", "mkv"}, {"Size", 1234}}}}},
             "B",
             "mkv",
             1234},
        Fall{"Folge",
             {{"Type", "Episode"}, {"SeriesName", "A"}, {"ParentIndexNumber", 1}, {"IndexNumber", 2}},
             "A" + punkt + "S1E2" + punkt + "B",
             "",
             0},
        Fall{"FolgeOhneNummern",
             {{"Type", "Episode"}, {"SeriesName", "A"}},
             "A" + punkt + "S0E0" + punkt + "B",
             "",
             0},
        Fall{"FolgeMitGrossenNummern",
             {{"Type", "Episode"}, {"SeriesName", "A"}, {"ParentIndexNumber", 12}, {"IndexNumber", 105}},
             "A" + punkt + "S12E105" + punkt + "B",
             "",
             0},
        Fall{"FolgeOhneSerie",
             {{"Type", "Episode"}, {"ParentIndexNumber", 1}, {"IndexNumber", 2}},
             "B",
             "",
             0},
        Fall{"ArtInAndererSchreibung",
             {{"Type", "episode"}, {"SeriesName", "A"}, {"IndexNumber", 2}},
             "B",
             "",
             0},
        Fall{"OhneArt", {{"SeriesName", "A"}, {"IndexNumber", 2}}, "B", "", 0},
        Fall{"BehaelterlisteInGrossbuchstaben",
             {{"MediaSources", {{{"Container", "MKV,WebM"}}}}},
             "B",
             "mkv",
             0},
        Fall{"BehaelterlisteMitLeeremAnfang",
             {{"MediaSources", {{{"Container", ",,mov,mp4"}}}}},
             "B",
             "mov",
             0},
        Fall{"NurKommas", {{"MediaSources", {{{"Container", ","}}}}, {"Path", "/m/Film.mkv"}}, "B", "", 0},
        Fall{"LeereMedienquellen", {{"MediaSources", json::array()}, {"Path", "/m/Film.AVI"}}, "B", "avi", 0},
        Fall{"QuelleOhneBehaelter",
             {{"MediaSources", {{{"Size", 77}}}}, {"Path", "/m/Film.mp4"}},
             "B",
             "mp4",
             77},
        Fall{"ErsteQuelleZaehlt",
             {{"MediaSources", {{{"Container", "avi"}, {"Size", 5}}, {{"Container", "mkv"}, {"Size", 9}}}}},
             "B",
             "avi",
             5},
        Fall{"NurPfad", {{"Path", "/m/Serie/Folge.m2ts"}}, "B", "m2ts", 0},
        Fall{"PfadOhneEndung", {{"Path", "/m/Film"}}, "B", "", 0},
        Fall{"PfadMitPunktImOrdner", {{"Path", "/m/Film.2020/Datei"}}, "B", "", 0},
        Fall{"NichtsVonBeidem", json::object(), "B", "", 0},
        Fall{"NullWieFehlend",
             {{"Path", nullptr}, {"MediaSources", nullptr}, {"SeriesName", nullptr}},
             "B",
             "",
             0},
        Fall{"NegativeGroesse", {{"MediaSources", {{{"Container", "mp4"}, {"Size", -1}}}}}, "B", "mp4", 0},
        Fall{"GrosseDatei",
             {{"MediaSources", {{{"Container", "mkv"}, {"Size", 5'000'000'000LL}}}}},
             "B",
             "mkv",
             5'000'000'000ULL},
        Fall{"KommazahlAlsGanzzahl",
             {{"Type", "Episode"}, {"SeriesName", "A"}, {"IndexNumber", 3.0}},
             "A" + punkt + "S0E3" + punkt + "B",
             "",
             0}),
    [](const auto& info) { return std::string(info.param.titel); });

// The container decides the verdict: mkv stays unchecked, while ts is reported as a container
// verdict carrying its name.
TEST(JellyfinTitel, UrteilNachEndung) {
  auto funde = aus(json::array({
      {{"Id", "1"}, {"Name", "a"}, {"MediaSources", {{{"Container", "mkv"}}}}},
      {{"Id", "2"}, {"Name", "b"}, {"MediaSources", {{{"Container", "ts"}}}}},
      {{"Id", "3"}, {"Name", "c"}},
  }));
  ASSERT_EQ(funde.size(), 3u);
  EXPECT_EQ(funde[0].eignung, Eignung::ungeprueft());
  EXPECT_EQ(funde[1].eignung, Eignung::behaelter("ts"));
  // With neither media source nor path the container is unknown, and the verdict carries "?" in
  // place of a name.
  EXPECT_EQ(funde[2].eignung, Eignung::behaelter("?"));
}

// "z" is listed before "a", so sorting by id or name would show. The nested Id 5, Name 7 and Size
// "x" have types that would empty the list if they were taken for the item's own members. The dump
// writes keys alphabetically, so the inner Size "x" arrives before the source's real Size 10.
TEST(JellyfinTitel, ReihenfolgeDesServersUndFremdeMitglieder) {
  // Everything a real listing carries besides the members read here is ignored, nested or not.
  auto funde = aus(json::array({
      {{"Id", "z"},
       {"Name", "Zulu"},
       {"UserData", {{"Played", true}, {"Id", 5}}},
       {"People", {{{"Name", 7}}}},
       {"MediaSources",
        {{{"Container", "mp4"}, {"MediaStreams", {{{"Codec", "h264"}, {"Size", "x"}}}}, {"Size", 10}}}}},
      {{"Id", "a"}, {"Name", "Alpha"}, {"ImageTags", {{"Primary", "abc"}}}},
  }));
  ASSERT_EQ(funde.size(), 2u);
  EXPECT_EQ(funde[0], Fund("z", "Zulu", "mp4", 10));
  EXPECT_EQ(funde[1].pfad, "a");
}

// One item that does not decode empties the whole result, even when a complete item stands before
// it. ParentIndexNumber 1.5 is refused here, whereas the table above accepts 3.0, because only the
// latter is a whole number.
TEST(JellyfinTitel, UnlesbareAntwortGibtLeereListe) {
  for (const std::string& koerper : std::vector<std::string>{
           json{{"Items", {{{"Id", "1"}, {"Name", "a"}}, {{"Id", "2"}}}}}.dump(),         // one without Name
           json{{"Items", {{{"Id", "1"}, {"Name", "a"}, {"IndexNumber", "2"}}}}}.dump(),  // wrong type
           json{{"Items", {{{"Id", 1}, {"Name", "a"}}}}}.dump(),                          // numeric id
           json{{"Items", {{{"Id", nullptr}, {"Name", "a"}}}}}.dump(),                    // null id
           json{{"Items", {{{"Id", "1"}, {"Name", "a"}, {"MediaSources", {{{"Size", "9"}}}}}}}}.dump(),
           json{{"Items", {{{"Id", "1"}, {"Name", "a"}, {"ParentIndexNumber", 1.5}}}}}.dump(),
           json{{"Items", json::object()}}.dump(),
           json{{"TotalRecordCount", 0}}.dump(),
           std::string("[]"),
           std::string("{\"Items\": [ {\"Id\": \"1\", \"Name\": \"a\"}"),
           std::string(),
       }) {
    EXPECT_TRUE(JellyfinQuelle::funde(koerper).empty()) << koerper;
  }
  // A valid listing without items gives the same empty list, so the result alone does not tell it
  // from an unreadable answer.
  EXPECT_TRUE(JellyfinQuelle::funde(json{{"Items", json::array()}}.dump()).empty());
}

// A listing of a large library is read item by item in one pass: 200,000 items come out whole and in order
// (a reader that searched the list built so far at every item would take hours here).
TEST(JellyfinTitel, GrosseListeInEinemDurchgang) {
  constexpr int anzahl = 200'000;
  std::string koerper = R"({"TotalRecordCount":200000,"Items":[)";
  for (int i = 0; i < anzahl; ++i) {
    // The comma goes before each item but the first, since JSON allows none after the last.
    if (i > 0) koerper += ',';
    koerper += R"({"Id":")" + std::to_string(i) + R"(","Name":"Film )" + std::to_string(i) +
               R"(.mkv","Type":"Movie","MediaSources":[{"Container":"mkv","Size":)" + std::to_string(i) +
               R"(,"MediaStreams":[{"Codec":"h264"},{"Codec":"aac"}]}],"People":[{"Name":"x"}]})";
  }
  koerper += "]}";
  const auto funde = JellyfinQuelle::funde(koerper);
  ASSERT_EQ(funde.size(), static_cast<std::size_t>(anzahl));
  // Id, name and size all carry the running number, so the first and last entry together with the
  // count reveal a shifted or shortened list.
  EXPECT_EQ(funde.front(), Fund("0", "Film 0.mkv", "mkv", 0));
  EXPECT_EQ(funde.back(), Fund("199999", "Film 199999.mkv", "mkv", 199999));
}

// A repeated "Items" counts as the last one, as in a tree.
TEST(JellyfinTitel, WiederholteListeGiltZuletzt) {
  // Written as raw text because a json object cannot hold the same key twice.
  const auto funde = JellyfinQuelle::funde(
      R"({"Items":[{"Id":"a","Name":"A"}],"Items":[{"Id":"b","Name":"B"},{"Id":"c","Name":"C"}]})");
  ASSERT_EQ(funde.size(), 2u);
  EXPECT_EQ(funde[0].pfad, "b");
  EXPECT_EQ(funde[1].pfad, "c");
  // A later null also replaces the earlier list, so item "a" must not survive.
  EXPECT_TRUE(JellyfinQuelle::funde(R"({"Items":[{"Id":"a","Name":"A"}],"Items":null})").empty());
}

}  // namespace
}  // namespace mavo::quellen
