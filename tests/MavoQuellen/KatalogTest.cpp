// The catalogue store: folders under temporary XDG folders, the two files' forms, loading what does and does
// not decode, saves that create no folders, artwork copies, and files that survive a process killed mid-save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "MavoQuellen/Geraetekatalog.hpp"
#include "support/Hilfen.hpp"

namespace mavo::quellen {
namespace {

namespace fs = std::filesystem;
using model::Date;

// Runs Geraetekatalog against real files in a folder made for each test and checks both what it
// holds in memory and what it leaves on disk. Orte supplies the environment function that steers
// the store into that folder, and gives the paths where the two files are expected. Tests
// typically save through one store, then inspect the file with jq or open a second store on the
// same folders to see what loads. Content lies under the cache folder and watch state under the
// data folder, so either can be damaged or removed separately.
struct Orte {
  fs::path wurzel, cache, daten;

  explicit Orte(const std::string& name) : wurzel(test::frischerOrdner(name)) {
    cache = wurzel / "cache";
    daten = wurzel / "daten";
  }
  plattform::Umgebung umgebung() const {
    // The paths are captured as copies, so the returned function does not depend on this Orte
    // staying alive.
    return [c = cache.string(), d = daten.string(),
            h = wurzel.string()](const std::string& n) -> std::optional<std::string> {
      if (n == "XDG_CACHE_HOME") return c;
      if (n == "XDG_DATA_HOME") return d;
      if (n == "HOME") return h;
      // Variables not listed here count as unset, so the real environment of the test run does not
      // leak in.
      return std::nullopt;
    };
  }
  fs::path katalog(const std::string& id) const { return cache / "mavo-katalog" / id / "katalog.json"; }
  fs::path stand(const std::string& id) const { return daten / "mavo-katalog" / id / "stand.json"; }
};

// Runs jq with the given arguments and returns its output without trailing newlines, so that
// results compare directly with literals. The exit code is dropped unless the caller passes rc.
std::string jq(const std::vector<std::string>& argumente, int* rc = nullptr) {
  std::vector<std::string> a{"jq"};
  a.insert(a.end(), argumente.begin(), argumente.end());
  std::string aus;
  int r = test::fuehreAus(a, &aus);
  if (rc) *rc = r;
  while (!aus.empty() && aus.back() == '\n') aus.pop_back();
  return aus;
}

model::MediaItem item(const std::string& id, const std::string& pfad) {
  model::MediaItem i;
  i.id = model::MediaID(id);
  i.kind = model::MediaKind::movie();
  i.relativePath = pfad;
  i.fileSize = 1000;
  // Dates are counted from the start of 2001, so this is 100 seconds into that year.
  i.modifiedAt = model::dateAusSekunden2001(100);
  i.metadata.title = "Titel " + id;
  i.metadata.source = model::MetadataSource::filename;
  return i;
}

Geraetekatalog::Inhalt beispielInhalt() {
  Geraetekatalog::Inhalt inhalt;
  inhalt.items = {item("a1", "Film A.mkv"), item("b2", "Serie/Season 1/Serie S01E01.mkv")};
  inhalt.facts.movies["a1"] = model::TitleFacts{"Film A", 2001, 7.5, 101};
  // Members are series first, then items: one series and two items make the 3 that the genre test
  // expects for "Drama".
  inhalt.genreMitglieder["Drama"] = model::GenreMembers{{"serie"}, {"a1", "b2"}};
  inhalt.genreMitglieder["Komödie"] = model::GenreMembers{{}, {"a1"}};
  // Zero seconds since 2001 is a real capture date, not a missing one, and is written to the file
  // as 0.
  inhalt.erfasstAm = model::dateAusSekunden2001(0);
  inhalt.serienKennungen["serie"] = "42";
  inhalt.filmKennungen["a1"] = "603";
  // Only b2 gets a source path of its own; a1 has none, which lets the lookup test cover the
  // fallback.
  inhalt.quellenPfade["b2"] = "item-b2";
  return inhalt;
}

// The constructor creates the artwork and state folders itself; nothing has to be saved first.
TEST(Katalog, NeuerEintragLegtOrdnerAnUndIstLeer) {
  Orte orte("katalog-neu");
  Geraetekatalog k("eintrag-1", orte.umgebung());
  EXPECT_EQ(k.eintragId(), "eintrag-1");
  EXPECT_EQ(k.ordner(), orte.cache / "mavo-katalog" / "eintrag-1");
  EXPECT_EQ(k.artworkOrdner(), orte.cache / "mavo-katalog" / "eintrag-1" / "artwork");
  EXPECT_EQ(k.standOrdner(), orte.daten / "mavo-katalog" / "eintrag-1");
  EXPECT_TRUE(fs::is_directory(k.artworkOrdner()));
  EXPECT_TRUE(fs::is_directory(k.standOrdner()));
  EXPECT_EQ(k.inhalt(), Geraetekatalog::Inhalt());
  EXPECT_TRUE(k.staende().empty());
  EXPECT_FALSE(k.istErfasst());
  // Without an entry in quellenPfade the item's relative path is returned.
  EXPECT_EQ(k.quellenpfad(item("x", "Ordner/Film.mkv")), "Ordner/Film.mkv");
}

TEST(Katalog, AusEinemQuelleneintrag) {
  Orte orte("katalog-eintrag");
  Geraetekatalog k(QuellenEintrag::vorfuehrung(""), orte.umgebung());
  EXPECT_EQ(k.eintrag().name, "Vorführung");
  EXPECT_EQ(k.eintragId(), "vorfuehrung");
  EXPECT_EQ(k.ordner(), orte.cache / "mavo-katalog" / "vorfuehrung");
  EXPECT_EQ(k.standOrdner(), orte.daten / "mavo-katalog" / "vorfuehrung");
  EXPECT_TRUE(fs::is_directory(k.artworkOrdner()));
}

TEST(Katalog, DateienAnIhrenOrtenUndDatumAlsSekundenSeit2001) {
  Orte orte("katalog-dateien");
  {
    // The inner scope ends this store before the files are read, so what the second store knows
    // can only come from disk.
    Geraetekatalog k("vorfuehrung", orte.umgebung());
    k.setzeInhalt(beispielInhalt());
    k.merke(model::MediaID("a1"), 30, 3600);
  }
  ASSERT_TRUE(fs::is_regular_file(orte.katalog("vorfuehrung")));
  ASSERT_TRUE(fs::is_regular_file(orte.stand("vorfuehrung")));
  EXPECT_EQ(jq({".erfasstAm", orte.katalog("vorfuehrung").string()}), "0");
  // keys_unsorted keeps the order in the file, so this pins the order of the keys as well as their
  // names.
  EXPECT_EQ(
      jq({"-c", "keys_unsorted", orte.katalog("vorfuehrung").string()}),
      R"(["items","facts","filme","serien","genreMitglieder","erfasstAm","serienKennungen","filmKennungen","quellenPfade"])");
  EXPECT_EQ(jq({"-c", ".a1 | keys_unsorted", orte.stand("vorfuehrung").string()}),
            R"(["position","duration","aktualisiert"])");
  // Compact, as the default encoder writes.
  EXPECT_EQ(test::liesDatei(orte.katalog("vorfuehrung")).find('\n'), std::string::npos);

  Geraetekatalog wieder("vorfuehrung", orte.umgebung());
  EXPECT_EQ(wieder.inhalt(), beispielInhalt());
  EXPECT_TRUE(wieder.istErfasst());
  ASSERT_TRUE(wieder.stand(model::MediaID("a1")));
  EXPECT_EQ(wieder.stand(model::MediaID("a1"))->position, 30);
}

TEST(Katalog, Datum1970IstMinus978307200) {
  Orte orte("katalog-1970");
  Geraetekatalog k("e", orte.umgebung());
  auto inhalt = beispielInhalt();
  // A default Date is the start of 1970. From there to 2001 are 31 years with 8 leap days, 11,323
  // days of 86,400 seconds, hence -978307200.
  inhalt.erfasstAm = Date{};
  k.setzeInhalt(inhalt);
  EXPECT_EQ(jq({".erfasstAm", orte.katalog("e").string()}), "-978307200");
}

// An unset capture date is left out of the file rather than written as null. The items still load,
// but the catalogue does not count as captured.
TEST(Katalog, OhneErfasstAmLaedtAberIstNichtErfasst) {
  Orte orte("katalog-ohne-erfasst");
  {
    Geraetekatalog k("e", orte.umgebung());
    auto inhalt = beispielInhalt();
    inhalt.erfasstAm.reset();
    k.setzeInhalt(inhalt);
  }
  EXPECT_EQ(jq({"has(\"erfasstAm\")", orte.katalog("e").string()}), "false");
  Geraetekatalog k("e", orte.umgebung());
  EXPECT_EQ(k.inhalt().items.size(), 2u);
  EXPECT_FALSE(k.istErfasst());
}

// Removes one required key per round from otherwise valid content. Nothing is filled in with
// defaults: the whole content is refused. Only erfasstAm is optional, which is why it is not in
// this list.
TEST(Katalog, FehlenderPflichtschluesselLaedtNichts) {
  for (std::string schluessel : {"items", "facts", "filme", "serien", "genreMitglieder", "serienKennungen",
                                 "filmKennungen", "quellenPfade"}) {
    SCOPED_TRACE(schluessel);
    Orte orte("katalog-pflicht");
    // The store that creates these folders is built further down, so the test makes them in order
    // to place a file first.
    fs::create_directories(orte.katalog("e").parent_path());
    auto j = model::alsJsonWert(beispielInhalt());
    j.erase(schluessel);
    test::schreibeDatei(orte.katalog("e"), model::alsText(j));
    Geraetekatalog k("e", orte.umgebung());
    EXPECT_EQ(k.inhalt(), Geraetekatalog::Inhalt());
  }
}

TEST(Katalog, UnlesbareDateienGebenLeerenStandUndWerdenErsetzt) {
  Orte orte("katalog-unlesbar");
  fs::create_directories(orte.katalog("e").parent_path());
  fs::create_directories(orte.stand("e").parent_path());
  test::schreibeDatei(orte.katalog("e"), "kein JSON");
  // Entry "a" is complete and "b" lacks aktualisiert; the one bad entry discards both.
  test::schreibeDatei(
      orte.stand("e"),
      R"({"a":{"position":1,"duration":2,"aktualisiert":3},"b":{"position":1,"duration":2}})");
  Geraetekatalog k("e", orte.umgebung());
  EXPECT_EQ(k.inhalt(), Geraetekatalog::Inhalt());
  EXPECT_TRUE(k.staende().empty());

  k.merke(model::MediaID("c"), 5, 10);
  // The save writes what is in memory, so the unreadable file is replaced and "a" does not come
  // back.
  EXPECT_EQ(jq({"-c", "keys", orte.stand("e").string()}), R"(["c"])");
  k.setzeInhalt(beispielInhalt());
  EXPECT_EQ(jq({".items | length", orte.katalog("e").string()}), "2");
}

TEST(Katalog, StandOhneEndlicheZahlLaedtNicht) {
  Orte orte("katalog-unendlich");
  fs::create_directories(orte.stand("e").parent_path());
  // 1e400 lies beyond the largest double, about 1.8e308, so it has no finite value.
  test::schreibeDatei(orte.stand("e"), R"({"a":{"position":1e400,"duration":2,"aktualisiert":3}})");
  Geraetekatalog k("e", orte.umgebung());
  EXPECT_TRUE(k.staende().empty());
}

// Folders are created at construction only. If they vanish later, a save writes nothing and does
// not bring them back, while the values set stay available in memory.
TEST(Katalog, SichernLegtKeineOrdnerAnUndBehaeltDenSpeicherstand) {
  Orte orte("katalog-ohne-ordner");
  Geraetekatalog k("e", orte.umgebung());
  fs::remove_all(orte.cache);
  fs::remove_all(orte.daten);
  k.setzeInhalt(beispielInhalt());
  k.merke(model::MediaID("a1"), 1, 2);
  EXPECT_FALSE(fs::exists(orte.cache));
  EXPECT_FALSE(fs::exists(orte.daten));
  EXPECT_EQ(k.inhalt(), beispielInhalt());
  EXPECT_EQ(k.staende().size(), 1u);
}

TEST(Katalog, NichtKodierbarerInhaltLaesstDieDateiStehen) {
  Orte orte("katalog-nan");
  Geraetekatalog k("e", orte.umgebung());
  k.setzeInhalt(beispielInhalt());
  const auto vorher = test::liesDatei(orte.katalog("e"));
  auto kaputt = beispielInhalt();
  // JSON has no form for NaN, so this content cannot be encoded.
  kaputt.facts.movies["a1"].rating = std::nan("");
  kaputt.items.pop_back();
  k.setzeInhalt(kaputt);
  EXPECT_EQ(test::liesDatei(orte.katalog("e")), vorher);
  // Memory and file differ from here on: the store holds the new content with one item, the file
  // still the old one with two.
  EXPECT_EQ(k.inhalt().items.size(), 1u);
}

TEST(Katalog, AendereInhaltSichertDenGanzenInhalt) {
  Orte orte("katalog-aendere");
  Geraetekatalog k("e", orte.umgebung());
  k.setzeInhalt(beispielInhalt());
  // The callback touches the items alone; the reopened store must show the other parts unchanged.
  k.aendereInhalt([](Geraetekatalog::Inhalt& i) { i.items = {item("z9", "Z.mkv")}; });
  Geraetekatalog wieder("e", orte.umgebung());
  auto erwartet = beispielInhalt();
  erwartet.items = {item("z9", "Z.mkv")};
  EXPECT_EQ(wieder.inhalt(), erwartet);
}

TEST(Katalog, GenresNachAnzahl) {
  auto genres = beispielInhalt().genres();
  ASSERT_EQ(genres.size(), 2u);
  // Sorted by falling count, where series and items both count: 1 + 2 for "Drama", 0 + 1 for
  // "Komödie".
  EXPECT_EQ(genres[0], (model::GenreSummary{"Drama", 3}));
  EXPECT_EQ(genres[1], (model::GenreSummary{"Komödie", 1}));
}

TEST(Katalog, QuellenpfadAusQuellenPfaden) {
  Orte orte("katalog-quellenpfad");
  Geraetekatalog k("e", orte.umgebung());
  k.setzeInhalt(beispielInhalt());
  EXPECT_EQ(k.quellenpfad(item("b2", "Serie/Season 1/Serie S01E01.mkv")), "item-b2");
  EXPECT_EQ(k.quellenpfad(item("a1", "Film A.mkv")), "Film A.mkv");
}

TEST(Katalog, Kopiere) {
  Orte orte("katalog-kopiere");
  Geraetekatalog k("e", orte.umgebung());
  const auto quelle = orte.wurzel / "demo";
  fs::create_directories(quelle);
  test::schreibeDatei(quelle / "plakat.jpg", "neu");
  const auto ziel = k.artworkOrdner() / "film-x.jpg";
  test::schreibeDatei(ziel, "alt");

  // No source name means there is nothing to copy, and an existing target stays as it is.
  k.kopiere(std::nullopt, quelle, "film-x.jpg");
  EXPECT_EQ(test::liesDatei(ziel), "alt");
  k.kopiere("plakat.jpg", quelle, "film-x.jpg");
  EXPECT_EQ(test::liesDatei(ziel), "neu");
  // A named source that does not exist still costs the old target: afterwards there is no file
  // rather than an outdated one.
  k.kopiere("fehlt.jpg", quelle, "film-x.jpg");
  EXPECT_FALSE(fs::exists(ziel));
}

TEST(Katalog, ArtworkNamen) {
  EXPECT_EQ(Geraetekatalog::filmplakat("abc"), "film-abc.jpg");
  EXPECT_EQ(Geraetekatalog::filmhintergrund("abc"), "film-abc-hg.jpg");
  EXPECT_EQ(Geraetekatalog::serienplakat("k"), "serie-k.jpg");
  EXPECT_EQ(Geraetekatalog::serienhintergrund("k"), "serie-k-hg.jpg");
  EXPECT_EQ(Geraetekatalog::folgenbild("k", 1, 2), "folge-k-s01e02.jpg");
  // Season and episode are padded to at least two digits and never cut, so 1 becomes 01 and 103
  // stays 103.
  EXPECT_EQ(Geraetekatalog::folgenbild("k", 12, 103), "folge-k-s12e103.jpg");
}

// The id becomes a single folder name. Slashes are escaped, which makes the dots in "../../boese"
// harmless text; an id of just ".." has its dots escaped instead, since it would otherwise name
// the parent folder.
TEST(Katalog, EintragsIdAlsOrdnername) {
  Orte orte("katalog-kennung");
  Geraetekatalog k("../../boese", orte.umgebung());
  Geraetekatalog punkte("..", orte.umgebung());
  EXPECT_EQ(punkte.ordner(), orte.cache / "mavo-katalog" / "%2E%2E");
  EXPECT_EQ(k.eintragId(), "..%2F..%2Fboese");
  EXPECT_EQ(k.ordner(), orte.cache / "mavo-katalog" / "..%2F..%2Fboese");
  EXPECT_EQ(k.standOrdner(), orte.daten / "mavo-katalog" / "..%2F..%2Fboese");
  EXPECT_TRUE(fs::is_directory(k.artworkOrdner()));
  EXPECT_FALSE(fs::exists(orte.wurzel / "boese"));
}

// The child saves both files in a loop until it is killed; whatever moment the kill hits, each file is whole.
// The pauses before the kill span several saves, so some kills land inside a write. What each kill left is
// kept and checked by one jq at the end.
TEST(Katalog, SigkillWaehrendDesSicherns) {
  Orte orte("katalog-sigkill");
  Geraetekatalog k("e", orte.umgebung());
  auto gross = beispielInhalt();
  // With 302 items a save takes longer, which raises the chance that a kill lands inside a write.
  for (int i = 0; i < 300; ++i)
    gross.items.push_back(item("m" + std::to_string(i), "Ordner/Film " + std::to_string(i) + ".mkv"));
  const auto reste = orte.wurzel / "reste";
  fs::create_directories(reste);
  // Expects 100 objects, two files from each of 50 rounds. With -e the exit code follows the
  // result, so a wrong count fails, as does a file that does not parse.
  std::vector<std::string> argumente{"-e", "-n", "[inputs | type == \"object\"] | length == 100"};
  // The fixed seed repeats the same sequence of pauses on each run.
  std::mt19937 zufall(7);
  for (int runde = 0; runde < 50; ++runde) {
    pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      // The child never leaves this loop, so it cannot run on into the parent's part of the test.
      for (std::int64_t n = 0;; ++n) {
        gross.items[0].fileSize = n;
        k.setzeInhalt(gross);
        // The ids repeat after 50 saves, which keeps the state file from growing without end.
        k.merke(model::MediaID("m" + std::to_string(n % 50)), static_cast<double>(n), 3600);
      }
    }
    // Only the first round has to wait for both files to appear, because later rounds find those
    // of the round before; copying a missing file would throw.
    while (runde == 0 && !(fs::exists(orte.katalog("e")) && fs::exists(orte.stand("e"))))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Pauses between 0 and 49,999 microseconds.
    std::this_thread::sleep_for(std::chrono::microseconds(zufall() % 50000));
    ::kill(kind, SIGKILL);
    // Waiting for the child's end makes sure that nothing writes to the files any more when they
    // are copied.
    int status = 0;
    ::waitpid(kind, &status, 0);
    for (const auto& datei : {orte.katalog("e"), orte.stand("e")}) {
      const auto rest = reste / (std::to_string(runde) + "-" + datei.filename().string());
      // Copied at once, since the next child saves over the same two files.
      fs::copy_file(datei, rest);
      argumente.push_back(rest.string());
    }
  }
  int rc = -1;
  jq(argumente, &rc);
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace mavo::quellen
