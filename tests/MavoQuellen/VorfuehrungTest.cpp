// The demo library: its description file, the choice of descriptions, the source over a folder, and the
// folder that the build makes and installs.
#include <gtest/gtest.h>

#include <system_error>

#include "MavoQuellen/QuellenEintrag.hpp"
#include "MavoQuellen/URLFehler.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {

// Declared in the namespace of Eignung, where gtest finds it by argument-dependent lookup and
// prints a readable value when a comparison fails. Within the unnamed namespace below it would be
// a different function.
void PrintTo(const Eignung& e, std::ostream* os);

namespace {

namespace fs = std::filesystem;
using test::frischerOrdner;
using test::schreibeDatei;

// `extra` goes in directly before the closing brace, so it must begin with a comma. Nothing is
// escaped: a quote in `datei` would break the JSON.
std::string filmJson(const std::string& datei, const std::string& extra = "") {
  return R"({"datei":")" + datei + R"(","titel":"T )" + datei +
         R"(","jahr":2020,"genres":["Drama"],"beschreibung":{"de":"D"},"namensnennung":"CC0")" + extra + "}";
}

// Takes the length from the buffer, so zero bytes do not cut the text short.
std::string text(const remux::Bytes& b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

Vorfuehrung::Film film(std::map<std::string, std::string> beschreibung) {
  Vorfuehrung::Film f;
  f.datei = "a.mp4";
  f.beschreibung = std::move(beschreibung);
  return f;
}

TEST(Vorfuehrung, BeschreibungNachSprache) {
  struct Fall {
    std::map<std::string, std::string> karte;
    std::string sprache;
    std::optional<std::string> erwartet;
  };
  // The cases fix the order of the search: the whole tag with "_" read as "-", then the tag
  // shortened from the end, then "en", else nothing. "zh-Hant-TW" tries itself, then "zh-Hant",
  // then "zh". The search never widens a tag, so "pt" does not find "pt-BR" and ends at "EN"; case
  // counts, so "DE" does not serve "de".
  const std::vector<Fall> faelle{
      {{}, "de", std::nullopt},
      {{{"de", "DE"}}, "fr", std::nullopt},
      {{{"de", "DE"}, {"en", "EN"}}, "fr", "EN"},
      {{{"en", "EN"}, {"en-US", "US"}}, "en_US", "US"},
      {{{"en", "EN"}, {"de", "DE"}}, "de_DE", "DE"},
      {{{"de-DE", "DEDE"}, {"de", "DE"}}, "de_DE", "DEDE"},
      {{{"zh-Hant", "HANT"}, {"zh", "ZH"}}, "zh-Hant-TW", "HANT"},
      {{{"zh-Hant-TW", "TW"}, {"zh-Hant", "HANT"}}, "zh-Hant-TW", "TW"},
      {{{"zh", "ZH"}, {"en", "EN"}}, "zh-Hant-TW", "ZH"},
      {{{"", "LEER"}, {"en", "EN"}}, "", "LEER"},
      {{{"en", "EN"}}, "", "EN"},
      {{{"pt-BR", "BR"}, {"en", "EN"}}, "pt", "EN"},
      {{{"DE", "GROSS"}}, "de", std::nullopt},
      {{{"de", "DE"}}, "de--AT_", "DE"},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(Vorfuehrung::beschreibung(film(f.karte), f.sprache), f.erwartet) << "sprache " << f.sprache;
}

TEST(Vorfuehrung, FilmJsonInFeldfolgeOhneFehlendeWahlfelder) {
  // The unknown key is accepted on reading and is gone after writing. Optional fields without a
  // value are left out, not written as null.
  auto f = model::ausJsonText<Vorfuehrung::Film>(filmJson("a.mkv", R"(,"unbekannt":1)"));
  EXPECT_EQ(model::alsJsonText(f),
            R"({"datei":"a.mkv","titel":"T a.mkv","jahr":2020,"genres":["Drama"],"beschreibung":{"de":"D"},)"
            R"("namensnennung":"CC0"})");
  // Set after the others, yet written in their fixed places: "laufzeit" comes between "jahr" and
  // "genres".
  f.laufzeit = 90;
  f.regie = "R";
  f.plakat = "p.jpg";
  f.hintergrund = "h.jpg";
  const auto voll = model::alsJsonText(f);
  EXPECT_EQ(voll,
            R"({"datei":"a.mkv","titel":"T a.mkv","jahr":2020,"laufzeit":90,"genres":["Drama"],"regie":"R",)"
            R"("beschreibung":{"de":"D"},"plakat":"p.jpg","hintergrund":"h.jpg","namensnennung":"CC0"})");
  EXPECT_EQ(model::ausJsonText<Vorfuehrung::Film>(voll), f);
}

TEST(Vorfuehrung, UnbrauchbareBeschreibungsdateiGibtKeineFilme) {
  const auto ordner = frischerOrdner("vf-kaputt");
  EXPECT_TRUE(Vorfuehrung::filme(ordner).empty()) << "keine Datei";
  // One bad film voids the whole list. The third text holds a good a.mp4 next to a film without
  // "titel", the fourth has a text where "laufzeit" needs a number; both give no films at all.
  const std::vector<std::string> inhalte{
      "kein json",
      "{}",
      "[" + filmJson("a.mp4") +
          R"(,{"datei":"b.mp4","jahr":2020,"genres":[],"beschreibung":{},)"
          R"("namensnennung":"x"}])",
      "[" + filmJson("a.mp4", R"(,"laufzeit":"lang")") + "]",
  };
  for (const auto& inhalt : inhalte) {
    schreibeDatei(ordner / "vorfuehrung.json", inhalt);
    EXPECT_TRUE(Vorfuehrung::filme(ordner).empty()) << inhalt;
  }
  // The counter-check: the same film text is accepted once nothing around it is broken, and the
  // order of the file is kept.
  schreibeDatei(ordner / "vorfuehrung.json", "[" + filmJson("a.mp4") + "," + filmJson("b.mp4") + "]");
  ASSERT_EQ(Vorfuehrung::filme(ordner).size(), 2u);
  EXPECT_EQ(Vorfuehrung::filme(ordner)[1].datei, "b.mp4");
}

// Names become paths: a film whose name could leave the folder is never listed; such a picture is dropped.
TEST(Vorfuehrung, NamenMitSchraegstrichOderPunktPunktWerdenUeberallAbgewiesen) {
  const auto ordner = frischerOrdner("vf-namen");
  fs::create_directories(ordner / "sub");
  // The files with forbidden names do exist, so they are turned away for the name and not because
  // they are missing.
  for (const auto* name : {"gut.mp4", "film..mkv", "sub/b.mp4"}) schreibeDatei(ordner / name, "0123456789");
  schreibeDatei(ordner / "vorfuehrung.json",
                "[" + filmJson("film..mkv") + "," + filmJson("sub/b.mp4") + "," + filmJson("../x.mp4") + "," +
                    filmJson("gut.mp4", R"(,"plakat":"../../geheim.jpg","hintergrund":"h.jpg")") + "]");
  const auto filme = Vorfuehrung::filme(ordner);
  ASSERT_EQ(filme.size(), 1u);
  EXPECT_EQ(filme[0].datei, "gut.mp4");
  // A bad picture name costs only the picture; the film and its other picture stay.
  EXPECT_EQ(filme[0].plakat, std::nullopt);
  EXPECT_EQ(filme[0].hintergrund, "h.jpg");

  auto quelle = std::make_shared<VorfuehrQuelle>(ordner, "Demo");
  ASSERT_EQ(quelle->filme().size(), 1u);
  // daten() checks the name itself and does not rely on the caller having taken it from filme().
  // The error has to be badURL even for sub/b.mp4, which could be read.
  for (const auto* pfad : {"a/b", "sub/b.mp4", "film..mkv", "..", "/etc/passwd", ""}) {
    try {
      quelle->daten(pfad, {0, 4}, {});
      ADD_FAILURE() << pfad;
    } catch (const URLFehler& f) {
      EXPECT_EQ(f.art(), URLFehlerArt::badURL) << pfad;
    }
  }
  // Any ".." is refused, also within a longer name such as "a..", while single dots are fine, even
  // in front. The name with the zero byte needs its length given, or the string would end after
  // "a".
  const std::vector<std::pair<std::string, bool>> namen{
      {"a", true},    {"a.b.mkv", true}, {".versteckt", true}, {"a..", false},
      {"x/y", false}, {"..", false},     {"", false},          {std::string("a\0b", 3), false}};
  for (const auto& [name, gut] : namen) EXPECT_EQ(Vorfuehrung::istDateiname(name), gut) << name;
}

TEST(VorfuehrQuelle, ListetVorhandeneFilmeInDateifolge) {
  const auto ordner = frischerOrdner("vf-liste");
  schreibeDatei(ordner / "b.MKV", std::string(1234, 'x'));
  schreibeDatei(ordner / "a.mp4", "abc");
  schreibeDatei(ordner / "ohne", "12");
  // A folder with a film's name: it exists but is no regular file, so it must drop out just like
  // fehlt.mp4. Five descriptions thus give three finds.
  fs::create_directories(ordner / "ordner.mp4");
  schreibeDatei(ordner / "vorfuehrung.json", "[" + filmJson("b.MKV") + "," + filmJson("fehlt.mp4") + "," +
                                                 filmJson("ordner.mp4") + "," + filmJson("a.mp4") + "," +
                                                 filmJson("ohne") + "]");
  auto quelle = std::make_shared<VorfuehrQuelle>(ordner, "Demo");
  EXPECT_EQ(quelle->name(), "Demo");
  EXPECT_EQ(quelle->ordner(), ordner);
  quelle->oeffne({});
  const auto funde = quelle->filme();
  ASSERT_EQ(funde.size(), 3u);
  // The order is that of the description, not of the alphabet. The container is the extension in
  // lower case, while name and path keep "MKV".
  EXPECT_EQ(funde[0], Fund("b.MKV", "b.MKV", std::string("mkv"), 1234, std::nullopt, Eignung::ungeprueft()));
  EXPECT_EQ(funde[1], Fund("a.mp4", "a.mp4", std::string("mp4"), 3));
  // A file without an extension is still listed, but marked at once as having an unsuitable
  // container, with "?" in place of the name.
  EXPECT_EQ(funde[2].behaelter, "");
  EXPECT_EQ(funde[2].eignung, Eignung::behaelter("?"));
  // The path argument has no effect: the demo library is one flat list.
  EXPECT_EQ(quelle->filme("irgendwo/anders", {}), funde);
  EXPECT_TRUE(quelle->nebendateien(funde[0], {}).empty());
  quelle->schliesse();
}

TEST(VorfuehrQuelle, LiestBereicheUndAmEndeDenRest) {
  const auto ordner = frischerOrdner("vf-daten");
  schreibeDatei(ordner / "f.mkv", "0123456789");
  VorfuehrQuelle quelle(ordner, "Demo");
  // Ranges are half open: {2, 5} reads the bytes 2, 3 and 4.
  EXPECT_EQ(text(quelle.daten("f.mkv", {2, 5}, {})), "234");
  EXPECT_EQ(text(quelle.daten("f.mkv", {7, 100}, {})), "789");
  // The end is cut to the file size before reading; {0, UINT64_MAX} must yield ten bytes, not a
  // huge request or an overflow.
  EXPECT_EQ(text(quelle.daten("f.mkv", {0, UINT64_MAX}, {})), "0123456789");
  // A start at or behind the end, or an empty range, gives no bytes and is no error.
  EXPECT_EQ(quelle.daten("f.mkv", {10, 20}, {}).size(), 0u);
  EXPECT_EQ(quelle.daten("f.mkv", {50, 60}, {}).size(), 0u);
  EXPECT_EQ(quelle.daten("f.mkv", {5, 5}, {}).size(), 0u);
  // A permitted name without a file fails with system_error, unlike a forbidden name, which gives
  // a URLFehler.
  EXPECT_THROW(quelle.daten("fehlt.mkv", {0, 1}, {}), std::system_error);
}

TEST(VorfuehrQuelle, DemoEintrag) {
  // An empty name is replaced by the default one; the id stays the same whatever the name.
  const auto leer = QuellenEintrag::vorfuehrung("");
  EXPECT_EQ(leer.id, "vorfuehrung");
  EXPECT_EQ(leer.art, QuellenEintrag::Art::vorfuehrung);
  EXPECT_EQ(leer.name, "Vorführung");
  EXPECT_TRUE(leer.adresse.empty() && leer.pfad.empty() && leer.benutzer.empty() && leer.domaene.empty());
  EXPECT_TRUE(leer.istVorfuehrung());
  EXPECT_EQ(QuellenEintrag::vorfuehrung("Probe").name, "Probe");
  EXPECT_FALSE(QuellenEintrag("x", QuellenEintrag::Art::webdav, "n", "", "", "", "").istVorfuehrung());
}

// The folder the build made: found from this test program, every film and picture present, each film
// judged playable by the real readers.
TEST(VorfuehrQuelle, MitgelieferteVorfuehrung) {
  const auto ordner = Vorfuehrung::ordner();
  ASSERT_TRUE(ordner);
  EXPECT_EQ(ordner->filename(), "Vorfuehrung");
  const auto filme = Vorfuehrung::filme(*ordner);
  // Fixed to the three films of the shipped folder; adding one means changing this number and the
  // one in the installation test at the end.
  ASSERT_EQ(filme.size(), 3u);
  auto quelle = std::make_shared<VorfuehrQuelle>(*ordner, "Vorführung");
  const auto funde = quelle->filme();
  // Has to hold before the loop, which reads `funde` and `filme` with the same index and expects
  // the same order in both.
  ASSERT_EQ(funde.size(), 3u);
  for (std::size_t i = 0; i < filme.size(); ++i) {
    const auto& f = filme[i];
    EXPECT_EQ(funde[i].pfad, f.datei);
    // The optional is tested before it is dereferenced, so a film without a picture fails the
    // check instead of reading an empty value.
    EXPECT_TRUE(f.plakat && fs::is_regular_file(*ordner / *f.plakat)) << f.datei;
    EXPECT_TRUE(f.hintergrund && fs::is_regular_file(*ordner / *f.hintergrund)) << f.datei;
    EXPECT_TRUE(Vorfuehrung::beschreibung(f, "de_DE")) << f.datei;
    EXPECT_TRUE(Vorfuehrung::beschreibung(f, "fr")) << f.datei;
    EXPECT_FALSE(f.namensnennung.empty());
    // filme() leaves a find unjudged; pruefe() is what opens the film and decides.
    EXPECT_EQ(quelle->pruefe(funde[i]), Eignung::spielt()) << f.datei;
  }
}

TEST(VorfuehrQuelle, OrdnerNebenDemProgramm) {
  const auto wurzel = frischerOrdner("vf-ort");
  fs::create_directories(wurzel / "prefix/bin");
  fs::create_directories(wurzel / "prefix/share/mavo-pro/Vorfuehrung");
  // The program file "app" is never created: its path alone is enough to find the folder, here one
  // step up from "bin".
  EXPECT_EQ(Vorfuehrung::ordnerFuer(wurzel / "prefix/bin/app"), wurzel / "prefix/share/mavo-pro/Vorfuehrung");
  fs::create_directories(wurzel / "bau/app/Ordner");
  fs::create_directories(wurzel / "bau/share/mavo-pro/Vorfuehrung");
  // From bau/app/Ordner the search has to climb two levels, to "bau", before it meets a "share"
  // folder.
  EXPECT_EQ(Vorfuehrung::ordnerFuer(wurzel / "bau/app/Ordner/app"),
            wurzel / "bau/share/mavo-pro/Vorfuehrung");
  fs::create_directories(wurzel / "weit/a/b/c");
  // With no such folder on the way up the answer is nullopt, not a path that does not exist.
  EXPECT_EQ(Vorfuehrung::ordnerFuer(wurzel / "weit/a/b/c/app"), std::nullopt);
}

// After installing into a prefix, the folder is where a program in <prefix>/bin looks for it.
TEST(VorfuehrQuelle, NachDerInstallationGefunden) {
  const auto prefix = frischerOrdner("vf-installiert");
  std::string ausgabe;
  // Installs the demo component alone, by calling cmake on the build folder, so this checks the
  // install rules and not just the search.
  ASSERT_EQ(test::fuehreAus({MAVO_CMAKE_BEFEHL, "--install", MAVO_BAUORDNER, "--prefix", prefix.string(),
                             "--component", "Vorfuehrung"},
                            &ausgabe),
            0)
      << ausgabe;
  const auto ordner = Vorfuehrung::ordnerFuer(prefix / "bin" / "mavo-pro");
  ASSERT_EQ(ordner, prefix / "share/mavo-pro/Vorfuehrung");
  // Counts through the source, which drops films whose file is missing: three means that the films
  // were installed and not only their description.
  EXPECT_EQ(VorfuehrQuelle(*ordner, "V").filme().size(), 3u);
}

}  // namespace
}  // namespace mavo::quellen
