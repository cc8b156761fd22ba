// The text base: placeholder formatting, catalogues with languages, case-insensitive order, numbers.
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <optional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "MavoPlattform/Formatierung.hpp"
#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoPlattform/Sprachen.hpp"
#include "MavoPlattform/Textvergleich.hpp"
#include "MavoPlattform/Zahlformat.hpp"

using namespace mavo::plattform;

namespace {

// Sets ICU's default locale for one test and puts the old one back.
class Ort {
 public:
  // The old default is copied in the initialiser list, before the body changes it. ICU's default
  // locale belongs to the whole process, so this also changes what code outside the test's own
  // objects sees.
  explicit Ort(const char* name) : alt_(icu::Locale::getDefault()) {
    UErrorCode f = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name), f);
  }
  // Runs at the end of the scope, so nested objects undo their changes in reverse order: an inner
  // de_DE inside sv_SE first puts sv_SE back, and the outer one then restores what was there
  // before the test.
  ~Ort() {
    UErrorCode f = U_ZERO_ERROR;
    icu::Locale::setDefault(alt_, f);
  }

 private:
  icu::Locale alt_;
};

// Several tests share these entries, and changing one value changes what they expect. Each key
// stands for one case of the lookup: a language that is missing, placeholders in another order
// ("tausch"), a placeholder of another kind than the German one ("falsch.englisch", and "fr" of
// "episode.count"), and plural variations in place of a plain stringUnit ("mehrzahl"). Only
// "episode.count" carries a comment.
constexpr std::string_view beispielkatalog = R"({
  "sourceLanguage": "de",
  "strings": {
    "episode.count": {"comment": "Folgenzahl", "localizations": {
      "de": {"stringUnit": {"state": "translated", "value": "%lld Folgen"}},
      "en": {"stringUnit": {"state": "translated", "value": "%lld Episodes"}},
      "fr": {"stringUnit": {"state": "translated", "value": "%@ épisodes"}},
      "pt-BR": {"stringUnit": {"state": "translated", "value": "%lld episódios"}}}},
    "nur.deutsch": {"localizations": {"de": {"stringUnit": {"value": "Nur hier"}}}},
    "nur.englisch": {"localizations": {"en": {"stringUnit": {"value": "English only"}}}},
    "tausch": {"localizations": {
      "de": {"stringUnit": {"value": "%1$@ statt %2$lld"}},
      "en": {"stringUnit": {"value": "%2$lld instead of %1$@"}}}},
    "falsch.englisch": {"localizations": {
      "de": {"stringUnit": {"value": "%lld Titel"}},
      "en": {"stringUnit": {"value": "%@ titles"}}}},
    "mehrzahl": {"localizations": {
      "de": {"stringUnit": {"value": "%lld Dinge"}},
      "en": {"variations": {"plural": {"one": {"stringUnit": {"value": "%lld thing"}}}}}}}
  },
  "version": "1.0"
})";

}  // namespace

TEST(Formatierung, FuelltPlatzhalterInEinemGang) {
  struct Fall {
    std::string muster;
    std::vector<Formatwert> werte;
    std::string erwartet;
  };
  // Unnumbered placeholders take the values in turn, numbered ones pick by position counted from
  // 1, so one value can be used twice and "%0$@" names nothing. In "%%lld" the pair "%%" is
  // consumed first and becomes "%", which leaves "lld" as plain text and the value 3 unused.
  const std::vector<Fall> faelle = {
      {"%lld Folgen", {std::int64_t{12}}, "12 Folgen"},
      {"S%lldE%lld · noch %lld min",
       {std::int64_t{1}, std::int64_t{5}, std::int64_t{23}},
       "S1E5 · noch 23 min"},
      {"%@ statt %@", {std::string("a"), std::string("b")}, "a statt b"},
      {"%2$@ vor %1$@", {std::string("eins"), std::string("zwei")}, "zwei vor eins"},
      {"%1$lld und %1$lld", {std::int64_t{-7}}, "-7 und -7"},
      {"100 %% sicher", {}, "100 % sicher"},
      {"%%lld", {std::int64_t{3}}, "%lld"},
      // Values are never scanned again: a "%@" inside a title stays as it came.
      {"Titel: %@ (%lld)", {std::string("50 %@ %lld"), std::int64_t{2}}, "Titel: 50 %@ %lld (2)"},
      // Other sequences are text; a placeholder without a value stays as written.
      {"%d %s %ld %", {}, "%d %s %ld %"},
      {"%lld und %@", {std::int64_t{1}}, "1 und %@"},
      {"%3$@", {std::string("a")}, "%3$@"},
      {"%0$@ %$@", {std::string("a")}, "%0$@ %$@"},
      {"", {}, ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(formatiere(f.muster, f.werte), f.erwartet) << f.muster;
}

TEST(Formatierung, PlatzhalterNachArgument) {
  using A = Platzhalterart;
  struct Fall {
    std::string muster;
    std::optional<std::vector<A>> erwartet;
  };
  // The result is ordered by argument number, not by place in the text: "%2$lld statt %1$@" names
  // the number first but gives text, then number. That makes patterns with swapped placeholders
  // comparable. An empty list means a valid pattern without placeholders, while nullopt means the
  // arguments cannot be told.
  const std::vector<Fall> faelle = {
      {"ohne", std::vector<A>{}},
      {"%% %d", std::vector<A>{}},
      {"%lld Folgen", std::vector<A>{A::zahl}},
      {"S%lldE%lld", std::vector<A>{A::zahl, A::zahl}},
      {"%2$lld statt %1$@", std::vector<A>{A::text, A::zahl}},
      {"%1$@ %1$@", std::vector<A>{A::text}},
      {"%1$@ %1$lld", std::nullopt},  // one argument asked as text and as number
      {"%2$@", std::nullopt},         // argument 1 never named
  };
  for (const auto& f : faelle) EXPECT_EQ(platzhalter(f.muster), f.erwartet) << f.muster;
}

TEST(Lokalisierung, ErsteSpracheDieDerSchluesselHatSonstDeutschSonstDerSchluessel) {
  // An instance of its own keeps the sample keys out of the process-wide catalogue.
  Lokalisierung k;
  k.trageKatalogEin(beispielkatalog);
  struct Fall {
    std::vector<std::string> sprachen;
    std::string schluessel;
    std::string erwartet;
  };
  // The wanted languages are tried in order, then German, then the key itself is returned. A
  // region falls back to its bare language, so "en-US" finds "en", but not to another region:
  // "pt-PT" does not get the "pt-BR" text and ends at German. "pt_br" shows that case and
  // separator do not matter. With only "de" wanted, "nur.englisch" returns its key, because the
  // English text was not asked for.
  const std::vector<Fall> faelle = {
      {{}, "episode.count", "%lld Folgen"},
      {{"de-DE"}, "episode.count", "%lld Folgen"},
      {{"en-US"}, "episode.count", "%lld Episodes"},
      {{"en"}, "episode.count", "%lld Episodes"},
      {{"es", "en-GB"}, "episode.count", "%lld Episodes"},
      {{"de", "en"}, "episode.count", "%lld Folgen"},
      {{"pt-BR"}, "episode.count", "%lld episódios"},
      {{"pt_br"}, "episode.count", "%lld episódios"},
      {{"pt-PT"}, "episode.count", "%lld Folgen"},
      // The French text asks for a text where German has a number: never used.
      {{"fr", "en"}, "episode.count", "%lld Episodes"},
      {{"fr"}, "episode.count", "%lld Folgen"},
      {{"en"}, "nur.deutsch", "Nur hier"},
      {{"en"}, "nur.englisch", "English only"},
      {{"de"}, "nur.englisch", "nur.englisch"},
      {{"en"}, "tausch", "%2$lld instead of %1$@"},
      {{"en"}, "falsch.englisch", "%lld Titel"},
      // Plural variations are no plain text: German.
      {{"en"}, "mehrzahl", "%lld Dinge"},
      {{"en"}, "unbekannt", "unbekannt"},
  };
  for (const auto& f : faelle) {
    // Joined only for the failure message, since several cases share a key and differ in their
    // languages alone.
    std::string sprachen;
    for (const auto& s : f.sprachen) sprachen += s + " ";
    EXPECT_EQ(k.text(f.schluessel, f.sprachen), f.erwartet) << f.schluessel << " / " << sprachen;
  }
  EXPECT_EQ(k.kommentar("episode.count"), "Folgenzahl");
  EXPECT_EQ(k.kommentar("nur.deutsch"), std::nullopt);
}

TEST(Lokalisierung, GesetzteSprachenUndFormatierteTexte) {
  Lokalisierung k;
  k.trageKatalogEin(beispielkatalog);
  // Sets the languages for the lookups below, which pass no list of their own.
  k.setzeSprachen({"en"});
  EXPECT_EQ(k.formatiert("episode.count", {std::int64_t{12}}), "12 Episodes");
  // The values are passed in the same order for each language. The English text "%2$lld instead of
  // %1$@" takes the second one first, which gives "2 instead of x".
  EXPECT_EQ(k.formatiert("tausch", {std::string("x"), std::int64_t{2}}), "2 instead of x");
  // Unlike text(), which hands back the key, finde() lets the caller see that nothing was found.
  EXPECT_EQ(k.finde("unbekannt"), std::nullopt);
  k.setzeSprachen({"de"});
  EXPECT_EQ(k.formatiert("episode.count", {std::int64_t{12}}), "12 Folgen");
  EXPECT_EQ(k.sprachen(), std::vector<std::string>{"de"});
}

TEST(Lokalisierung, SpracheAusDerUmgebung) {
  Lokalisierung k;
  k.trageKatalogEin(beispielkatalog);
  const char* alt = std::getenv("LANGUAGE");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned.
  std::string gesichert = alt ? alt : "";
  setenv("LANGUAGE", "en", 1);
  EXPECT_EQ(k.text("episode.count"), "%lld Episodes");
  // A colon separates the languages, and the first that has the key wins, so German is shown
  // although English has a text too. The changed value must take effect on the same object,
  // without a new catalogue or a call to setzeSprachen.
  setenv("LANGUAGE", "de:en", 1);
  EXPECT_EQ(k.text("episode.count"), "%lld Folgen");
  // A variable that was unset is removed again, not left behind as an empty one.
  if (alt)
    setenv("LANGUAGE", gesichert.c_str(), 1);
  else
    unsetenv("LANGUAGE");
}

TEST(Lokalisierung, DeutscherTextErsetztUndUebersetzungenNeuGeprueft) {
  Lokalisierung k;
  k.trageKatalogEin(beispielkatalog);
  // A German text that now takes a text makes the French one usable and the English one not.
  k.trageEin("episode.count", "%@ Folgen");
  // The French text was unusable while German had "%lld", yet it is found now without loading the
  // catalogue again. Unfit translations therefore have to be kept and checked against the German
  // text in force, not dropped when the catalogue is read.
  EXPECT_EQ(k.text("episode.count", {"fr"}), "%@ épisodes");
  EXPECT_EQ(k.text("episode.count", {"en"}), "%@ Folgen");
}

TEST(Lokalisierung, BeschaedigterKatalogTraegtNichtsEin) {
  // In turn: "strings" is no object, the root is an array, an entry is no object, the JSON ends
  // early, and "strings" is absent.
  for (std::string_view kaputt : {R"({"strings": 3})", R"([1])", R"({"strings": {"a": 1}})", "{", R"({})"}) {
    Lokalisierung k;
    EXPECT_THROW(k.trageKatalogEin(kaputt), std::runtime_error) << kaputt;
  }
  // The sound entry stands before the bad one, both in the text and in alphabetical order, so a
  // loader that entered keys while reading would already hold "gut" when it throws. A catalogue
  // goes in whole or not at all.
  Lokalisierung k;
  EXPECT_THROW(
      k.trageKatalogEin(R"({"strings": {"gut": {"localizations": {"de": {"stringUnit": {"value": "G"}}}},
                                                  "schlecht": 2}})"),
      std::runtime_error);
  EXPECT_EQ(k.finde("gut"), std::nullopt);
}

TEST(Lokalisierung, ModulkatalogWirdBeimErstenNachschlagenEingetragen) {
  // The process-wide catalogue keeps what it was given, so every run of this test (--gtest_repeat) brings a
  // catalogue with a key of its own; catalogues and their bytes live as long as the process, as compiled-in
  // ones do.
  static std::vector<std::unique_ptr<std::string>> texte;
  // The unique_ptrs keep each catalogue and its text at a fixed address when the vectors grow in a
  // later run.
  static std::vector<std::unique_ptr<Modulkatalog>> kataloge;
  // The count before this run's catalogue is added: the first run uses "modultest.hallo.0", a
  // repeat "modultest.hallo.1".
  const std::string schluessel = "modultest.hallo." + std::to_string(kataloge.size());
  // The first raw string ends with the quote that opens the key, and the second begins with the
  // one that closes it.
  texte.push_back(std::make_unique<std::string>(R"({"strings": {")" + schluessel + R"(": {"localizations": {
      "de": {"stringUnit": {"value": "Hallo %@"}}, "en": {"stringUnit": {"value": "Hello %@"}}}}}})"));
  kataloge.push_back(std::make_unique<Modulkatalog>(*texte.back()));
  const Modulkatalog& m = *kataloge.back();
  // Has to come before any lookup through m: constructing the module catalogue alone enters
  // nothing, so the key still comes back as its own text. The next line's lookup is what enters
  // it.
  EXPECT_EQ(lokalisiert(schluessel), schluessel);
  EXPECT_EQ(m.finde(schluessel).has_value(), true);
  // The module catalogue follows the languages set on the process-wide one, so these calls steer m
  // as well.
  katalog().setzeSprachen({"en"});
  EXPECT_EQ(m.formatiert(schluessel, {std::string("Welt")}), "Hello Welt");
  katalog().setzeSprachen({"de"});
  EXPECT_EQ(m.text(schluessel), "Hallo %@");
  // Ends the fixed language choice, which would otherwise carry over into later tests in the same
  // process.
  katalog().folgeUmgebung();
}

TEST(Textvergleich, OhneFallMitAkzentenNachOrt) {
  Ort de("de_DE");
  // Created after the locale is set; the tests here make a new comparer for each locale.
  Textvergleich v;
  EXPECT_EQ(v.vergleiche("Alien", "alien"), 0);
  // Keys must agree with vergleiche(), so that sorting by stored keys gives the same order as
  // comparing the texts.
  EXPECT_EQ(v.schluessel("Alien"), v.schluessel("alien"));
  // Plain byte order would say the opposite, as "Z" (0x5A) comes before "a" (0x61).
  EXPECT_LT(v.vergleiche("alien", "Zorro"), 0);
  EXPECT_LT(v.schluessel("alien"), v.schluessel("Zorro"));
  // Here and in the next line "Ä" sorts beside "A" and before "B". By bytes it would follow
  // "Birne", since its UTF-8 form starts with 0xC3.
  EXPECT_LT(v.vergleiche("Apfel", "Äpfel"), 0);
  EXPECT_LT(v.vergleiche("Äpfel", "Birne"), 0);
  // Composed and decomposed accents are one text.
  EXPECT_EQ(v.schluessel("Caf\u00e9"), v.schluessel("Cafe\u0301"));
  // Case is ignored but accents are not: the two words are different texts.
  EXPECT_NE(v.schluessel("Cafe"), v.schluessel("Café"));
  // Numbers are not read as numbers: "10" before "9".
  EXPECT_LT(v.vergleiche("Folge 10", "Folge 9"), 0);
  // Invalid UTF-8 still gets a key.
  EXPECT_FALSE(v.schluessel("\xff\xfe").empty());
}

TEST(Textvergleich, SchwedischesAeNachZ) {
  Ort sv("sv_SE");
  Textvergleich v;
  // Swedish treats "Ä" as a letter of its own after "Z", German as a variant of "A", so the same
  // pair changes its order below.
  EXPECT_GT(v.vergleiche("Äpple", "Zebra"), 0);
  Ort de("de_DE");
  Textvergleich w;
  EXPECT_LT(w.vergleiche("Äpple", "Zebra"), 0);
}

TEST(Textvergleich, WiederholteSchluesselFolgenDemOrt) {
  // A key asked for again, after a change of locale and back, is the key of the locale in force.
  Ort sv("sv_SE");
  Textvergleich v;
  const auto schwedisch = v.schluessel("Äpple");
  // Asks for the same text twice, so that a key that is remembered must equal the one computed
  // first.
  EXPECT_EQ(v.schluessel("Äpple"), schwedisch);
  EXPECT_GT(v.schluessel("Äpple"), v.schluessel("Zebra"));
  {
    Ort de("de_DE");
    Textvergleich w;
    // If keys were remembered by text alone, this would return the Swedish key, and the order
    // against "Zebra" would be wrong too.
    EXPECT_NE(w.schluessel("Äpple"), schwedisch);
    EXPECT_LT(w.schluessel("Äpple"), w.schluessel("Zebra"));
  }
  Textvergleich x;
  EXPECT_EQ(x.schluessel("Äpple"), schwedisch);
  // Texts that differ only after a shared start keep keys of their own.
  EXPECT_LT(x.schluessel("Folge 1"), x.schluessel("Folge 2"));
  EXPECT_EQ(x.schluessel("Folge 2"), x.schluessel("folge 2"));
}

TEST(Textvergleich, OhneSpracheDieWurzelordnung) {
  Ort c("en_US_POSIX");
  // ICU reports a C or POSIX environment as en_US_POSIX. That counts as no locale here, and the
  // root locale, whose name is empty, takes its place.
  EXPECT_STREQ(anzeigeort().getName(), "");
  Textvergleich v;
  // The POSIX order goes by code point and would put "B" (0x42) before "a" (0x61); the root order
  // goes by letter.
  EXPECT_LT(v.vergleiche("a", "B"), 0);
}

TEST(Zahlformat, EineNachkommastelleNachOrt) {
  {
    Ort de("de_DE");
    EXPECT_EQ(dezimalzahl(7.0, 1), "7,0");
    // 7.25 is exact in binary and so a true tie, which goes to the even digit: 7,2 and not 7,3.
    EXPECT_EQ(dezimalzahl(7.25, 1), "7,2");
    EXPECT_EQ(dezimalzahl(12345.67, 1), "12.345,7");
  }
  {
    Ort en("en_US");
    EXPECT_EQ(dezimalzahl(7.0, 1), "7.0");
  }
}

TEST(Zahlformat, AnzahlenUndProzenteNachOrt) {
  struct Fall {
    const char* ort;
    std::int64_t anzahl;
    std::string anzahlText;
    double anteil;
    std::string prozentText;
  };
  const Fall faelle[] = {
      {"de_DE", 0, "0", 1.0, "100\u00a0%"},
      {"de_DE", 999, "999", 1.25, "125\u00a0%"},
      {"de_DE", 3334, "3.334", 1.5, "150\u00a0%"},
      {"de_DE", 50000, "50.000", 2.0, "200\u00a0%"},
      // Half to even, as ICU rounds.
      {"de_DE", -1234567, "-1.234.567", 1.125, "112\u00a0%"},
      {"de_AT", 50000, "50\u00a0000", 1.75, "175\u00a0%"},
      {"de_CH", 50000, "50\u2019000", 1.75, "175%"},
      {"en_US", 50000, "50,000", 1.25, "125%"},
      {"fr_FR", 50000, "50\u202f000", 1.25, "125\u00a0%"},
  };
  for (const auto& f : faelle) {
    Ort ort(f.ort);
    EXPECT_EQ(ganzzahl(f.anzahl), f.anzahlText) << f.ort << " " << f.anzahl;
    EXPECT_EQ(prozent(f.anteil), f.prozentText) << f.ort << " " << f.anteil;
  }
  // A locale passed in decides by itself: both calls run under the same default and still differ
  // in the space before the sign.
  EXPECT_EQ(prozent(1.25, icu::Locale("en_US")), "125%");
  EXPECT_EQ(prozent(1.25, icu::Locale("de_DE")), "125\u00a0%");
}

// Without a locale from the environment the numbers are written as in the language the texts are shown in:
// German unless the user's languages say otherwise.
TEST(Zahlformat, OhneOrtWieDieSpracheDerTexte) {
  Ort c("en_US_POSIX");
  struct Fall {
    std::vector<std::string> sprachen;
    std::string anzahl, prozentText, dezimal;
  };
  const Fall faelle[] = {
      {{}, "50.000", "100\u00a0%", "7,2"},
      {{"de-DE"}, "50.000", "100\u00a0%", "7,2"},
      {{"en"}, "50,000", "100%", "7.2"},
  };
  for (const auto& f : faelle) {
    // An empty list means no wish of the user, which leads to German, as in the lookup of texts.
    katalog().setzeSprachen(f.sprachen);
    EXPECT_EQ(ganzzahl(50000), f.anzahl);
    EXPECT_EQ(prozent(1.0), f.prozentText);
    EXPECT_EQ(dezimalzahl(7.25, 1), f.dezimal);
  }
  katalog().folgeUmgebung();
}

TEST(Sprachen, NameEinesCodesNachOrt) {
  struct Fall {
    const char* ort;
    std::string code;
    std::optional<std::string> name;
  };
  // Two-letter and three-letter codes are accepted, including both three-letter forms for German
  // ("deu" and "ger"), in either case, with surrounding blanks and with a region or script after
  // "-" or "_". The name is in the language of the locale. "xx" has the form of a code but no
  // name, and words such as "German" or an ICU keyword suffix are not taken for codes.
  const Fall faelle[] = {
      {"de_DE", "de", "Deutsch"},
      {"de_DE", "deu", "Deutsch"},
      {"de_DE", "ger", "Deutsch"},
      {"de_DE", "GER", "Deutsch"},
      {"de_DE", " en\t", "Englisch"},
      {"de_DE", "eng", "Englisch"},
      {"de_DE", "fre", "Französisch"},
      {"de_DE", "jpn", "Japanisch"},
      {"de_DE", "pt-BR", "Portugiesisch (Brasilien)"},
      {"de_DE", "pt_BR", "Portugiesisch (Brasilien)"},
      {"de_DE", "zh-Hant", "Chinesisch (traditionell)"},
      {"en_US", "de", "German"},
      {"en_US", "ger", "German"},
      {"fr_FR", "de", "allemand"},
      // No language: the caller shows the text as it is, or nothing for "und".
      {"de_DE", "und", std::nullopt},
      {"de_DE", "", std::nullopt},
      {"de_DE", "xx", std::nullopt},
      {"de_DE", "qaa", std::nullopt},
      {"de_DE", "German", std::nullopt},
      {"de_DE", "Deutsch (erzwungen)", std::nullopt},
      {"de_DE", "de@collation=phonebook", std::nullopt},
  };
  for (const auto& f : faelle) {
    Ort ort(f.ort);
    EXPECT_EQ(sprachname(f.code), f.name) << f.ort << " „" << f.code << "“";
  }
  // With neither a locale nor a chosen language the name comes out in German, like the texts, and
  // not in the English that en_US_POSIX would suggest.
  Ort c("en_US_POSIX");
  katalog().setzeSprachen({});
  EXPECT_EQ(sprachname("de"), "Deutsch");
  katalog().folgeUmgebung();
}

TEST(Gebietsschema, SetztOrtUndSprache) {
  // Saved by hand because setzeGebietsschema changes two process-wide settings, ICU's default and
  // the catalogue's languages; both are put back at the end.
  icu::Locale alt = icu::Locale::getDefault();
  // The encoding suffix is dropped. ICU's name keeps the underscore ("en_US"), while the catalogue
  // gets the language tag with a hyphen ("en-US").
  setzeGebietsschema("en_US.UTF-8");
  EXPECT_STREQ(icu::Locale::getDefault().getName(), "en_US");
  EXPECT_EQ(katalog().sprachen(), std::vector<std::string>{"en-US"});
  setzeGebietsschema("de_DE");
  EXPECT_EQ(dezimalzahl(7.0, 1), "7,0");
  EXPECT_EQ(katalog().sprachen(), std::vector<std::string>{"de-DE"});
  katalog().folgeUmgebung();
  UErrorCode f = U_ZERO_ERROR;
  icu::Locale::setDefault(alt, f);
}
