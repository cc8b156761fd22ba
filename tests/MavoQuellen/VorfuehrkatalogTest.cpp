// The demo library's catalogue, built from a demo folder made by the test: items, details, facts, genres,
// artwork copies, and two catalogues in a row that differ only in their time stamps.
#include <gtest/gtest.h>

#include "MavoQuellen/Geraetekatalog.hpp"
#include "MavoQuellen/Vorfuehrung.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

// Gives each test a folder of its own, named after the test, that holds the demo folder as well as
// the cache and data folders. A test describes its films with film() and beschreibe(), puts the
// files in place with datei(), and then lets a Geraetekatalog record a VorfuehrQuelle over `demo`.
class Vorfuehrkatalog : public ::testing::Test {
 protected:
  std::filesystem::path wurzel = mavo::test::frischerOrdner(
      std::string("vorfuehrkatalog-") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Built from `wurzel`, so it must stay declared after it: members are initialised in order of
  // declaration.
  std::filesystem::path demo = wurzel / "Vorfuehrung";

  static QuellenEintrag eintrag() {
    return QuellenEintrag("vorfuehrung", QuellenEintrag::Art::vorfuehrung, "Vorführung", "", "", "", "");
  }
  // The lambda holds its own copy of the root and can outlive the fixture. Names it does not know
  // give nullopt, so the real environment never shows through.
  plattform::Umgebung umgebung() {
    auto w = wurzel;
    return [w](const std::string& name) -> std::optional<std::string> {
      if (name == "XDG_CACHE_HOME") return (w / "cache").string();
      if (name == "XDG_DATA_HOME") return (w / "daten").string();
      if (name == "HOME") return w.string();
      return std::nullopt;
    };
  }
  // Writes the films in the given order, which is also the order the tests expect of the
  // catalogue's items.
  void beschreibe(const std::vector<Vorfuehrung::Film>& filme) {
    model::Json j = model::Json::array();
    for (const auto& f : filme) j.push_back(f.alsJson());
    std::filesystem::create_directories(demo);
    mavo::test::schreibeDatei(demo / "vorfuehrung.json", j.dump());
  }
  Vorfuehrung::Film film(std::string datei, std::string titel) {
    Vorfuehrung::Film f;
    f.datei = std::move(datei);
    f.titel = std::move(titel);
    f.jahr = 2026;
    f.namensnennung = "Frei verwendbar.";
    return f;
  }
  // The length of `inhalt` matters for films, since the file size is part of the identity that
  // kennung() forms.
  void datei(const std::string& name, const std::string& inhalt) {
    std::filesystem::create_directories(demo);
    mavo::test::schreibeDatei(demo / name, inhalt);
  }
};

TEST_F(Vorfuehrkatalog, BautKatalogAusDerBeschreibung) {
  auto a = film("a.mp4", "Testbild");
  a.laufzeit = 1;
  a.regie = "Niemand";
  // The genre is doubled on purpose; the member list below shows what becomes of it.
  a.genres = {"Testbild", "Animation", "Testbild"};
  a.beschreibung = {{"de", "Ein Testbild."}, {"en", "A test pattern."}};
  a.plakat = "a-plakat.jpg";
  a.hintergrund = "a-hg.jpg";
  auto b = film("b.mkv", "Farbbalken");
  b.genres = {"Testbild"};
  // Neither the wanted language nor the English fallback is there, and the picture named next does
  // not exist: `b` must still be listed, with less detail.
  b.beschreibung = {{"fr", "Des barres."}};
  b.plakat = "fehlt.jpg";
  // Described, but its file is never written, so it must not become an item: three descriptions
  // give two items.
  auto c = film("c.avi", "Ohne Datei");
  beschreibe({a, b, c});
  datei("a.mp4", "0123456789");
  datei("b.mkv", "01234");
  datei("a-plakat.jpg", "plakat");
  datei("a-hg.jpg", "hintergrund");

  Geraetekatalog k(eintrag(), umgebung());
  VorfuehrQuelle q(demo, "Quelle");
  // "de-DE" has no description of its own and falls back to "de".
  k.erfasseVorfuehrung(q, "de-DE");
  auto i = k.inhalt();

  ASSERT_EQ(i.items.size(), 2u);
  // The sizes are those of the contents written above: ten digits for a.mp4, five for b.mkv.
  const auto idA = Geraetekatalog::kennung("vorfuehrung", "a.mp4", 10).rawValue;
  const auto idB = Geraetekatalog::kennung("vorfuehrung", "b.mkv", 5).rawValue;
  EXPECT_EQ(i.items[0].id.rawValue, idA);
  EXPECT_FALSE(i.items[0].kind.isEpisode());
  EXPECT_EQ(i.items[0].volumeName, "Vorführung");
  EXPECT_EQ(i.items[0].relativePath, "a.mp4");
  EXPECT_EQ(i.items[0].fileSize, 10);
  EXPECT_EQ(i.items[0].metadata.title, "Testbild");
  EXPECT_EQ(i.items[0].metadata.year, 2026);
  EXPECT_EQ(i.items[0].metadata.source, model::MetadataSource::filename);
  EXPECT_EQ(i.items[0].parts, 1);

  // The overview is the description, an empty line and the attribution; without a description the
  // attribution stands alone.
  EXPECT_EQ(i.filme[idA].overview, "Ein Testbild.\n\nFrei verwendbar.");
  EXPECT_EQ(i.filme[idB].overview, "Frei verwendbar.");  // no German, no English description
  EXPECT_EQ(i.filme[idA].director, "Niemand");
  EXPECT_EQ(i.filme[idA].runtime, 1);
  EXPECT_TRUE(i.filme[idA].provider);
  EXPECT_EQ(i.filme[idA].provider, i.filme[idB].provider);
  EXPECT_EQ(i.facts.movies[idA], (model::TitleFacts{"Testbild", 2026, std::nullopt, 1}));
  // Genres are not freed of duplicates: film `a` names "Testbild" twice and so appears twice,
  // before `b`.
  EXPECT_EQ(i.genreMitglieder["Testbild"].movies, (std::vector<std::string>{idA, idA, idB}));
  EXPECT_EQ(i.genreMitglieder["Animation"].movies, std::vector<std::string>{idA});
  EXPECT_TRUE(i.serien.empty());
  EXPECT_TRUE(i.quellenPfade.empty());
  EXPECT_TRUE(k.istErfasst());

  EXPECT_EQ(mavo::test::liesDatei(k.artworkOrdner() / ("film-" + idA + ".jpg")), "plakat");
  EXPECT_EQ(mavo::test::liesDatei(k.artworkOrdner() / ("film-" + idA + "-hg.jpg")), "hintergrund");
  // A picture that is named but missing leaves no file behind and does not stop the recording.
  EXPECT_FALSE(std::filesystem::exists(k.artworkOrdner() / ("film-" + idB + ".jpg")));
  // Saved complete (dates only to the file's precision).
  auto geladen = Geraetekatalog("vorfuehrung", umgebung()).inhalt();
  // This second catalogue is made from the id alone and has recorded nothing, so what it holds was
  // read from disk.
  EXPECT_TRUE(geladen.erfasstAm);
  EXPECT_EQ(geladen.filme, i.filme);
  EXPECT_EQ(geladen.facts, i.facts);
  EXPECT_EQ(geladen.genreMitglieder, i.genreMitglieder);
}

TEST_F(Vorfuehrkatalog, ZweiKatalogeNacheinanderGleichBisAufZeitstempel) {
  auto a = film("a.mp4", "Testbild");
  a.genres = {"Testbild"};
  a.beschreibung = {{"de", "Ein Testbild."}};
  a.plakat = "a-plakat.jpg";
  beschreibe({a, film("b.mkv", "Farbbalken")});
  datei("a.mp4", "0123456789");
  datei("b.mkv", "01234");
  datei("a-plakat.jpg", "plakat");

  Geraetekatalog k(eintrag(), umgebung());
  VorfuehrQuelle q(demo, "Quelle");
  // The watch state is set before the first recording, so it has to survive two of them. It is
  // tied to source id, file name and size; a file of another length would have another identity.
  k.merke(Geraetekatalog::kennung("vorfuehrung", "a.mp4", 10), 30, 60);
  k.erfasseVorfuehrung(q, "de");
  auto erster = k.inhalt();
  k.erfasseVorfuehrung(q, "de");
  auto zweiter = k.inhalt();

  ASSERT_TRUE(erster.erfasstAm && zweiter.erfasstAm);
  EXPECT_LE(*erster.erfasstAm, *zweiter.erfasstAm);
  // Levels the recording time, and the loop below each item's modifiedAt, so that the comparison
  // of the whole contents covers everything else.
  zweiter.erfasstAm = erster.erfasstAm;
  // Must be an ASSERT: the loop indexes both lists with the same n.
  ASSERT_EQ(zweiter.items.size(), erster.items.size());
  for (std::size_t n = 0; n < zweiter.items.size(); ++n)
    zweiter.items[n].modifiedAt = erster.items[n].modifiedAt;
  EXPECT_EQ(zweiter, erster);
  // The watch state stays attached to the same identity.
  EXPECT_EQ(k.stand(Geraetekatalog::kennung("vorfuehrung", "a.mp4", 10))->position, 30);
}

// A demo folder without vorfuehrung.json is no error: the catalogue counts as recorded and is
// saved, though it has no items.
TEST_F(Vorfuehrkatalog, OhneBeschreibungLeererKatalogMitStempel) {
  std::filesystem::create_directories(demo);
  Geraetekatalog k(eintrag(), umgebung());
  VorfuehrQuelle q(demo, "Quelle");
  k.erfasseVorfuehrung(q, "de");
  EXPECT_TRUE(k.inhalt().items.empty());
  EXPECT_TRUE(k.istErfasst());
  EXPECT_TRUE(std::filesystem::exists(k.ordner() / "katalog.json"));
}

}  // namespace
}  // namespace mavo::quellen
