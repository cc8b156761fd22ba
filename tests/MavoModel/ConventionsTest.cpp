// JSON conventions, date forms, text rules and checked conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MavoModel/Json.hpp"
#include "MavoModel/MediaItem.hpp"
#include "MavoModel/Streams.hpp"
#include "MavoModel/Text.hpp"
#include "MavoModel/Zahlen.hpp"

using namespace mavo::model;

namespace {
// One row decodes json as ItemMetadata under the given date form. gelingt says whether that must
// return or throw a DecodingError, and name labels a failing row through SCOPED_TRACE.
struct Fall {
  const char* name;
  const char* json;
  Datumsform form;
  bool gelingt;
  const char* meldung;  // expected what() on failure, or nullptr
};
}  // namespace

TEST(Konventionen, Tabelle) {
  // The rows show that a missing required key fails, null counts as absent for an optional field,
  // the text "true" is not turned into a bool, unknown keys are ignored, and enum names must match
  // in case.
  const Fall faelle[] = {
      {"fehlender Pflichtschluessel", R"({"source":"none"})", Datumsform::sekunden2001, false, nullptr},
      {"null bei optionalem Feld", R"({"title":null,"source":"nfo","isLocked":true})", Datumsform::sekunden2001,
       true, nullptr},
      {"falscher Typ", R"({"source":"none","isLocked":"true"})", Datumsform::sekunden2001, false, nullptr},
      {"unbekannter Schluessel", R"({"source":"manual","isLocked":false,"extra":[1,2]})", Datumsform::sekunden2001,
       true, nullptr},
      {"Fallname in falscher Schreibung", R"({"source":"Remote","isLocked":false})", Datumsform::sekunden2001,
       false, nullptr},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.gelingt) {
      EXPECT_NO_THROW(ausJsonText<ItemMetadata>(f.json, f.form));
    } else {
      EXPECT_THROW(ausJsonText<ItemMetadata>(f.json, f.form), DecodingError);
    }
  }
}

TEST(Konventionen, FehlerartenUndPfad) {
  // EXPECT_THROW could not look into the exception, so each case catches it and checks its kind;
  // FAIL() is reached only if nothing was thrown.
  try {
    ausJsonText<MediaStreams>(R"({"container":"mkv","video":[{"index":0}],"audio":[],"subtitles":[]})");
    FAIL();
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.art(), DecodingError::Art::keyNotFound);
    // The path names the array index as well as the key, counted from 0, so the faulty element can
    // be found in a long list.
    EXPECT_EQ(e.pfad(), "video[0].codec");
  }
  try {
    ausJsonText<MediaStreams>(R"({"container":"mkv","video":[],"audio":{},"subtitles":[]})");
    FAIL();
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.art(), DecodingError::Art::typeMismatch);
  }
  try {
    // "MKV" is text, as expected, but not a known name. That makes it corrupted data and not a
    // type mismatch, unlike the object given for the audio array above.
    ausJsonText<MediaStreams>(R"({"container":"MKV","video":[],"audio":[],"subtitles":[]})");
    FAIL();
  } catch (const DecodingError& e) {
    EXPECT_EQ(e.art(), DecodingError::Art::dataCorrupted);
  }
  EXPECT_THROW(ausJsonText<MediaStreams>("{nicht json"), DecodingError);
}

TEST(Konventionen, AufzaehlungMitNutzlast) {
  // Only known case names are counted: the first text has two, the empty object none, and "film"
  // is unknown and so counts as none too.
  const char* mehrdeutig[] = {R"({"movie":{},"episode":{"series":"A","season":1,"episode":2}})", R"({})",
                              R"({"film":{}})"};
  for (auto j : mehrdeutig) {
    SCOPED_TRACE(j);
    try {
      ausJsonText<MediaKind>(j);
      FAIL();
    } catch (const DecodingError& e) {
      EXPECT_STREQ(e.what(), "Invalid number of keys found, expected one.");
      EXPECT_EQ(e.art(), DecodingError::Art::typeMismatch);
    }
  }
  // Unknown keys are ignored both beside the case name and inside its payload, so this still
  // counts as one key.
  EXPECT_EQ(ausJsonText<MediaKind>(R"({"movie":{"x":1},"extra":true})"), MediaKind::movie());
  EXPECT_EQ(ausJsonText<MediaKind>(R"({"episode":{"series":"Dark","season":2,"episode":3}})"),
            MediaKind::episode("Dark", 2, 3));
  EXPECT_THROW(ausJsonText<MediaKind>(R"({"episode":{"series":"Dark","episode":3}})"), DecodingError);
  // The payload must be an object even for a movie, which has no fields to read from it.
  EXPECT_THROW(ausJsonText<MediaKind>(R"({"movie":1})"), DecodingError);
  EXPECT_THROW(ausJsonText<MediaKind>(R"({"movie":null})"), DecodingError);
  EXPECT_EQ(alsJsonText(MediaKind::episode("Dark", 2, 3)), R"({"episode":{"series":"Dark","season":2,"episode":3}})");
  EXPECT_EQ(alsJsonText(MediaKind::movie()), R"({"movie":{}})");
}

TEST(Konventionen, Datumsformen) {
  // The numeric form counts seconds from the start of 2001 in UTC, so 0.0 is that very instant.
  auto null2001 = dateAusSekunden2001(0.0);
  EXPECT_EQ(iso8601(null2001), "2001-01-01T00:00:00Z");
  EXPECT_EQ(ausIso8601("2001-01-01T00:00:00Z"), null2001);
  EXPECT_EQ(sekunden2001(*ausIso8601("2001-01-01T00:00:00Z")), 0.0);
  // The offset is subtracted: 02:00 at +02:00 is 00:00 UTC.
  EXPECT_EQ(ausIso8601("2001-01-01T02:00:00+02:00"), null2001);
  EXPECT_FALSE(ausIso8601("2026-12-13T09:41:30.5Z"));  // fractions are not in the accepted form
  // A day that does not exist is refused, not rolled over into March.
  EXPECT_FALSE(ausIso8601("2026-02-30T09:41:30Z"));
  EXPECT_FALSE(ausIso8601("2026-12-13 09:41:30Z"));

  PlaybackProgress p{MediaID("a"), 12.5, 100, dateAusSekunden2001(0.0), "Mac"};
  EXPECT_EQ(alsJsonText(p), R"({"mediaID":"a","position":12.5,"duration":100.0,"updatedAt":0.0,"deviceName":"Mac"})");
  EXPECT_EQ(alsJsonText(p, {.datum = Datumsform::iso8601}),
            R"({"mediaID":"a","position":12.5,"duration":100.0,"updatedAt":"2001-01-01T00:00:00Z","deviceName":"Mac"})");
  // The whole numbers for position and duration are accepted as doubles, so only the fraction in
  // updatedAt can cause the error.
  auto iso = R"({"mediaID":"a","position":1,"duration":2,"updatedAt":"2026-12-13T09:41:30.5Z","deviceName":"x"})";
  EXPECT_THROW(ausJsonText<PlaybackProgress>(iso, Datumsform::iso8601), DecodingError);
  // A number where text is expected (and the reverse) is a type mismatch.
  auto zahl = R"({"mediaID":"a","position":1,"duration":2,"updatedAt":5,"deviceName":"x"})";
  EXPECT_THROW(ausJsonText<PlaybackProgress>(zahl, Datumsform::iso8601), DecodingError);
  // The same text decodes here, because the date form passed in decides whether a date is a number
  // or a text.
  EXPECT_NO_THROW(ausJsonText<PlaybackProgress>(zahl, Datumsform::sekunden2001));
  // Sub-second precision survives the numeric form.
  auto d = dateAusSekunden2001(812345678.25);
  EXPECT_DOUBLE_EQ(sekunden2001(d), 812345678.25);
}

TEST(Konventionen, SortiertUndHuebsch) {
  ItemMetadata m{"T", 1999, std::nullopt, MetadataSource::nfo, false};
  // The empty optional field is left out, not written as null. Keys come in a fixed order of the
  // type's own unless sorting is asked for.
  EXPECT_EQ(alsJsonText(m), R"({"title":"T","year":1999,"source":"nfo","isLocked":false})");
  EXPECT_EQ(alsJsonText(m, {.sortiert = true}), R"({"isLocked":false,"source":"nfo","title":"T","year":1999})");
  EXPECT_NE(alsJsonText(m, {.huebsch = true}).find("\n  \"title\""), std::string::npos);
}

TEST(Textregeln, FallUndFaltung) {
  EXPECT_EQ(text::klein("ÄÖÜ İ"), "äöü i̇");  // default mapping, not Turkish
  EXPECT_EQ(text::gross("straße"), "STRASSE");
  // Only marks that can be split from their base letter are removed; ø and ß have no such
  // decomposition and stay.
  EXPECT_EQ(text::ohneDiakritika("Brücke café ø ß"), "Brucke cafe ø ß");
  // An u followed by a combining diaeresis equals the single character ü, whereas a missing mark
  // makes a difference. The literal is split because "\x88c" would be read as one longer hex
  // escape.
  EXPECT_TRUE(text::gleich("Bru\xcc\x88" "cke", "Brücke"));
  EXPECT_FALSE(text::gleich("Brucke", "Brücke"));
  // Trimming covers Unicode white space such as the ideographic space and the line separator, and
  // leaves inner blanks alone.
  EXPECT_EQ(text::getrimmt("\u3000 \t\n x y \r\u2028"), "x y");
}

TEST(Textregeln, Zahlen) {
  struct {
    const char* t;
    std::optional<std::int64_t> erwartet;
  } ganze[] = {{"42", 42}, {"+7", 7}, {"-3", -3}, {"", std::nullopt}, {"-", std::nullopt}, {" 1", std::nullopt},
               {"1 ", std::nullopt}, {"1.0", std::nullopt}, {"9223372036854775807", INT64_MAX},
               {"-9223372036854775808", INT64_MIN}, {"9223372036854775808", std::nullopt}, {"٣", std::nullopt}};
  // The whole text must be a number in ASCII digits with at most one sign. Both ends of the 64-bit
  // range are read, and one past the upper end gives no value instead of wrapping.
  for (auto& f : ganze) EXPECT_EQ(text::ganzzahl(f.t), f.erwartet) << f.t;
  EXPECT_EQ(text::kommazahl("2.5"), 2.5);
  EXPECT_EQ(text::kommazahl("1e3"), 1000.0);
  // Hexadecimal and "inf" are accepted, so a caller that needs a finite number must check for it.
  EXPECT_EQ(text::kommazahl("0x10"), 16.0);
  EXPECT_TRUE(std::isinf(*text::kommazahl("inf")));
  EXPECT_FALSE(text::kommazahl(" 2"));
  EXPECT_FALSE(text::kommazahl("2,5"));
  EXPECT_FALSE(text::kommazahl("2s"));
  EXPECT_FALSE(text::kommazahl(""));
}

TEST(Zahlen, GeprueftNachGanzzahl) {
  // The fraction is cut off towards zero, so -2.9 gives -2 and not -3.
  EXPECT_EQ(ganzzahlAus<std::int64_t>(2.9), 2);
  EXPECT_EQ(ganzzahlAus<std::int64_t>(-2.9), -2);
  EXPECT_FALSE(ganzzahlAus<std::int64_t>(std::nan("")));
  EXPECT_FALSE(ganzzahlAus<std::int64_t>(std::numeric_limits<double>::infinity()));
  // The largest 64-bit value is about 9.22e18, so this lies just above it. The lower bound is a
  // power of two, which a double holds exactly, and is still accepted.
  EXPECT_FALSE(ganzzahlAus<std::int64_t>(9.3e18));
  EXPECT_EQ(ganzzahlAus<std::int64_t>(-9223372036854775808.0), INT64_MIN);
  EXPECT_FALSE(ganzzahlAus<std::uint32_t>(-1.0));
  // This variant clamps to the nearest limit instead of giving no value. NaN has no nearest limit,
  // so the fallback argument is returned.
  EXPECT_EQ(ganzzahlBegrenzt<int>(1e300), std::numeric_limits<int>::max());
  EXPECT_EQ(ganzzahlBegrenzt<int>(std::nan(""), -1), -1);
}

TEST(Konventionen, Ganzzahlen) {
  // 2000.0 has no fraction and passes as an integer. 2000.5 is refused rather than cut to 2000,
  // and 1e30 is whole but does not fit.
  auto m = ausJsonText<ItemMetadata>(R"({"year":2000.0,"source":"none","isLocked":false})");
  EXPECT_EQ(m.year, 2000);
  EXPECT_THROW(ausJsonText<ItemMetadata>(R"({"year":2000.5,"source":"none","isLocked":false})"), DecodingError);
  EXPECT_THROW(ausJsonText<ItemMetadata>(R"({"year":1e30,"source":"none","isLocked":false})"), DecodingError);
}

TEST(Konventionen, DatumAmRandDesBereichs) {
  // Far outside the clock's range: no date instead of an overflow.
  EXPECT_FALSE(ausIso8601("9999-12-31T23:59:59Z"));
  EXPECT_FALSE(ausIso8601("1000-01-01T00:00:00Z"));
  EXPECT_TRUE(ausIso8601("2200-01-01T00:00:00Z"));
  EXPECT_THROW(ausJsonText<Date>(R"("9999-12-31T23:59:59Z")", Datumsform::iso8601), DecodingError);
  // A huge negative number clamps to the earliest date, which must still convert back.
  Date fern = dateAusSekunden2001(-1e300);
  // 9e9 seconds are about 285 years, so the clamped date must lie before roughly 1716. A
  // conversion that wrapped round to a later date would fail here.
  EXPECT_LT(sekunden2001(fern), -9e9);
}

TEST(Konventionen, ParseBehaeltReihenfolgeUndLetzterWiederholterSchluesselGilt) {
  // A repeated key keeps the place of its first occurrence and the value of its last, in small objects and
  // in large ones alike.
  std::string gross = "{";
  // The loop writes k0 to k99; the two repeats appended after it must change values only, so the
  // size stays 100.
  for (int i = 0; i < 100; ++i) gross += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  gross += "\"k5\":-5,\"k99\":-99}";
  for (const auto& text : {std::string(R"({"b":1,"a":[{"x":1,"x":2}],"b":3})"), gross}) {
    auto j = parse(text);
    ASSERT_TRUE(j.is_object());
    // Only the short text has two distinct keys, so the size tells which expectations apply.
    const bool klein = j.size() == 2;
    if (klein) {
      // b keeps its first place with its last value, 3, and the rule holds for the nested x as
      // well.
      EXPECT_EQ(alsText(j), R"({"b":3,"a":[{"x":2}]})");
    } else {
      EXPECT_EQ(j.size(), 100u);
      EXPECT_EQ(j.begin().key(), "k0");
      EXPECT_EQ(j["k5"], -5);
      EXPECT_EQ(j["k99"], -99);
      EXPECT_EQ(std::prev(j.end()).key(), "k99");
    }
  }
  EXPECT_THROW(parse(R"({"a":1,})"), DecodingError);
  EXPECT_THROW(parse("[1,2"), DecodingError);
  // A map of many keys comes back whole and in key order.
  std::map<std::string, double> viele;
  // Most sevenths have no short decimal form, so the maps are equal only if doubles are written
  // with enough digits to read back exactly.
  for (int i = 0; i < 40'000; ++i) viele["id" + std::to_string(i)] = i / 7.0;
  EXPECT_EQ(ausJsonText<decltype(viele)>(alsJsonText(viele)), viele);
}

TEST(Konventionen, ParseStromGibtElementeEinzelnAus) {
  std::vector<std::string> gesehen;
  // Records index and element as text, for example "1=3", so order, numbering and content are
  // checked together.
  auto merke = [&](Json&& e, std::size_t i) { gesehen.push_back(std::to_string(i) + "=" + alsText(e)); };
  auto rest = parseStrom(R"({"vor":[1],"items":[{"a":[1,{"b":2}]},3,[4]],"innen":{"items":[5]},"nach":true})",
                         "items", merke);
  EXPECT_EQ(gesehen, (std::vector<std::string>{R"(0={"a":[1,{"b":2}]})", "1=3", "2=[4]"}));
  // The streamed array stays, empty; everything else is kept, a nested key of the same name too.
  EXPECT_EQ(alsText(rest), R"({"vor":[1],"items":[],"innen":{"items":[5]},"nach":true})");

  gesehen.clear();
  parseStrom(R"({"items":[1,2],"items":[3]})", "items", merke);
  // A repeated key is streamed again with the index starting over at 0. The receiver thus sees the
  // elements of both arrays, unlike with parse(), where the last value replaces the first.
  EXPECT_EQ(gesehen, (std::vector<std::string>{"0=1", "1=2", "0=3"}));

  // What the receiver throws ends the parse; invalid text fails as parse() does.
  EXPECT_THROW(
      parseStrom(R"({"items":[1,2]})", "items", [](Json&&, std::size_t) { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_THROW(parseStrom(R"({"items":[1,)", "items", merke), DecodingError);
}
