// The row settings' list: the model's full order with titles and hidden marks, each change handed to the
// model as a whole copy and stored, moves by drop offset, nothing written on show, and the stored order
// read back by `jq` and by a model started afresh over the same file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Testdaten.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Zeilenordnung.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

using Kind = client::Shelf::Kind;

// Runs Zeilenordnung against a real AppModel whose settings live in a file in a fresh folder. The
// tests change the list and then compare its rows with the model's shelfPreferences, and the last
// one also with the stored file. The fixture's starte() builds settings and model anew over the
// same file, which is how a restart is played. The model holds a plain pointer to the settings, so
// it is always destroyed before them.
class ZeilenordnungTest : public mavo::test::Sprachumgebung {
 protected:
  void SetUp() override {
    Sprachumgebung::SetUp();
    ordner_ = mavo::test::frischerOrdner("zeilenordnung");
    starte();
  }
  void TearDown() override {
    modell_.reset();
    voreinstellungen_.reset();
    // Lets work still queued for the main thread run before the next test sets up.
    QCoreApplication::processEvents();
    Sprachumgebung::TearDown();
  }
  // A model over the settings file, as the program makes it at start.
  void starte() {
    // The next line destroys the old settings by assigning new ones, and the old model still
    // points to them, so the model has to go first.
    modell_.reset();
    voreinstellungen_ = std::make_unique<plattform::Voreinstellungen>(datei());
    // A copy for the lambda below, which then does not depend on the fixture. It answers every
    // variable asked for with the test's folder, so paths taken from the environment stay inside
    // it.
    const auto ordner = ordner_;
    modell_ = std::make_unique<client::AppModel>(client::AppModel::Anschluesse{
        .ausfuehrer = hauptausfuehrer(),
        .voreinstellungen = voreinstellungen_.get(),
        .umgebung = [ordner](const std::string&) -> std::optional<std::string> { return ordner.string(); }});
  }
  std::filesystem::path datei() const { return ordner_ / "defaults.json"; }
  static std::vector<Kind> arten(const Zeilenordnung& o) {
    std::vector<Kind> aus;
    for (const auto& z : o.zeilen()) aus.push_back(z.art);
    return aus;
  }

  std::filesystem::path ordner_;
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen_;
  std::unique_ptr<client::AppModel> modell_;
};

TEST_F(ZeilenordnungTest, OhneGespeichertesAlleElfInStandardfolgeSichtbarMitBuehne) {
  Zeilenordnung o(*modell_);
  EXPECT_EQ(arten(o), Kind::defaultOrder());
  ASSERT_EQ(o.count(), 11);
  for (const auto& z : o.zeilen()) {
    EXPECT_FALSE(z.versteckt);
    EXPECT_EQ(z.titel.toStdString(), z.art.title());
  }
  EXPECT_EQ(o.data(o.index(10), Zeilenordnung::ArtRolle).toString().toStdString(), "genres");
  EXPECT_TRUE(o.buehne());
  // Showing the list writes nothing.
  EXPECT_FALSE(std::filesystem::exists(datei()));
}

TEST_F(ZeilenordnungTest, AugeVerstecktUndZeigtDieArtAnIhremPlatz) {
  Zeilenordnung o(*modell_);
  // The two spies tell the cases apart: hiding has to arrive as a change of the row in place, not
  // as a move.
  QSignalSpy geaendert(&o, &QAbstractItemModel::dataChanged);
  QSignalSpy verschoben(&o, &QAbstractItemModel::rowsMoved);
  // Row 10 is the last of eleven and holds genres in the default order. Calling it a second time
  // takes the mark off again.
  o.schalteUm(10);
  EXPECT_TRUE(modell_->shelfPreferences.get().isHidden(Kind::genres));
  EXPECT_TRUE(o.zeilen()[10].versteckt);
  EXPECT_EQ(o.zeilen()[10].art, Kind::genres);
  EXPECT_EQ(geaendert.count(), 1);
  EXPECT_EQ(verschoben.count(), 0);
  o.schalteUm(10);
  EXPECT_FALSE(modell_->shelfPreferences.get().isHidden(Kind::genres));
  EXPECT_FALSE(o.zeilen()[10].versteckt);
}

TEST_F(ZeilenordnungTest, SchalterSetztNurDieBuehne) {
  Zeilenordnung o(*modell_);
  QSignalSpy buehne(&o, &Zeilenordnung::buehneChanged);
  o.setzeBuehne(false);
  EXPECT_FALSE(modell_->shelfPreferences.get().buehne);
  EXPECT_FALSE(o.buehne());
  EXPECT_EQ(buehne.count(), 1);
  EXPECT_EQ(arten(o), Kind::defaultOrder());
  EXPECT_TRUE(modell_->shelfPreferences.get().hidden.empty());
}

// The target is a gap between rows, counted before the row is taken out, and runs from 0 to 11.
// Moving 2 to 4 drops the row between the old rows 3 and 4 and gives 0, 1, 3, 2, 4. Hence both its
// own index and the one after it leave the order as it is, and a source of 11, past the last row,
// is ignored.
TEST_F(ZeilenordnungTest, VerschiebenNachAblagestelle) {
  struct Fall {
    const char* name;
    int von;
    int nach;
    std::vector<int> folge;  // places in the default order
  };
  const std::vector<Fall> faelle{
      {"letzte nach oben", 10, 0, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"erste ans Ende", 0, 11, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
      {"eine nach unten", 2, 4, {0, 1, 3, 2, 4, 5, 6, 7, 8, 9, 10}},
      {"an den eigenen Platz", 3, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"hinter sich selbst", 3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"ausserhalb", 11, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    // The model is shared by all rows of the table, so each case starts again from the default
    // order.
    modell_->setShelfPreferences({});
    Zeilenordnung o(*modell_);
    o.verschiebe(f.von, f.nach);
    std::vector<Kind> erwartet;
    for (int i : f.folge) erwartet.push_back(Kind::defaultOrder()[static_cast<std::size_t>(i)]);
    EXPECT_EQ(arten(o), erwartet);
    EXPECT_EQ(modell_->shelfPreferences.get().fullOrder(), erwartet);
  }
}

TEST_F(ZeilenordnungTest, FehlendeArtenErscheinenUndDerErsteZugSpeichertSie) {
  client::ShelfPreferences teilweise;
  // Only two kinds are stored, yet the list shows all eleven. The stored order stays short until
  // the first move, which writes the complete order as shown.
  teilweise.order = {Kind::movies, Kind::series};
  modell_->setShelfPreferences(teilweise);
  Zeilenordnung o(*modell_);
  EXPECT_EQ(o.count(), 11);
  EXPECT_EQ(arten(o), teilweise.fullOrder());
  o.verschiebe(10, 0);
  EXPECT_EQ(modell_->shelfPreferences.get().order.size(), 11u);
  EXPECT_EQ(modell_->shelfPreferences.get().order, arten(o));
}

TEST_F(ZeilenordnungTest, GespeicherteFolgeLiestJqUndEinNeuerStartZeigtSie) {
  {
    // The inner block ends this list before starte() destroys the model it refers to.
    Zeilenordnung o(*modell_);
    o.verschiebe(10, 0);
    // After the move genres stands at row 0, so this hides genres and not the former first row.
    o.schalteUm(0);
  }
  const std::string erwartet =
      "{\"order\":[\"genres\",\"continueWatching\",\"upNext\",\"recentSeries\",\"recentMovies\","
      "\"unwatchedSeries\","
      "\"unwatchedMovies\",\"series\",\"movies\",\"boxsets\",\"epochs\"],\"hidden\":[\"genres\"],"
      "\"buehne\":true}\n";
  // The file is written by a worker, not by the call that changed the order.
  std::string ausgabe;
  // The preferences are stored as base64 text holding JSON, which jq unpacks. Until the worker has
  // written the file jq fails or prints an older state, so the command is repeated; clearing the
  // text first keeps one try's output out of the next.
  EXPECT_TRUE(mavo::test::bisGiltMitEreignissen([&] {
    ausgabe.clear();
    return mavo::test::fuehreAus({"jq", "-c", ".shelfPreferences.daten | @base64d | fromjson", datei().string()},
                                 &ausgabe) == 0 &&
           ausgabe == erwartet;
  }));
  // Compared once more so that a timeout shows the text last read and not just a false condition.
  EXPECT_EQ(ausgabe, erwartet);

  // The new model knows the order only from the file, so the checks below prove that it was read
  // back and not kept in memory.
  starte();
  Zeilenordnung neu(*modell_);
  ASSERT_EQ(neu.count(), 11);
  EXPECT_EQ(neu.zeilen()[0].art, Kind::genres);
  EXPECT_TRUE(neu.zeilen()[0].versteckt);
  EXPECT_EQ(neu.zeilen()[1].art, Kind::continueWatching);
}

}  // namespace
}  // namespace mavo::ui
