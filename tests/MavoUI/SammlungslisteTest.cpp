// A collection page's list: year and descending at first, a new criterion resets the direction to its start
// direction, the same criterion again changes nothing, one sort per change, and loading through the model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoClient/Testdaten.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Sammlungsliste.hpp"
#include "support/Hilfen.hpp"
#include "support/qt/Warten.hpp"

namespace mavo::ui {
namespace {

using mavo::test::film;

std::vector<model::MediaItem> bibliothek() {
  // Delta has no year and so belongs to no epoch.
  return {film("b.mkv", "Beta", 1999), film("a.mkv", "alpha", 2004), film("c.mkv", "Gamma", 1985),
          film("d.mkv", "Delta")};
}

class SammlungslisteTest : public mavo::test::Sprachumgebung {
 protected:
  void SetUp() override {
    Sprachumgebung::SetUp();
    ordner_ = mavo::test::frischerOrdner("sammlungsliste");
    voreinstellungen_ = std::make_unique<plattform::Voreinstellungen>(ordner_ / "defaults.json");
    modell_ = std::make_unique<client::AppModel>(client::AppModel::Anschluesse{
        .ausfuehrer = hauptausfuehrer(), .voreinstellungen = voreinstellungen_.get()});
    modell_->items.set(client::Geteilt(bibliothek()));
    modell_->artworkBase.set("http://127.0.0.1:1");
  }
  void TearDown() override {
    // The model goes before the settings it points to, and the loop then runs out what it had
    // queued.
    modell_.reset();
    QCoreApplication::processEvents();
    Sprachumgebung::TearDown();
  }
  // Reads the titles in tile order, so one comparison checks both the selection and the sorting.
  static std::vector<std::string> titel(const Sammlungsliste& l) {
    std::vector<std::string> aus;
    for (const auto& e : l.kacheln()->eintraege()) aus.push_back(e.title);
    return aus;
  }

  std::filesystem::path ordner_;
  std::unique_ptr<plattform::Voreinstellungen> voreinstellungen_;
  std::unique_ptr<client::AppModel> modell_;
};

TEST_F(SammlungslisteTest, EpocheLaedtSofortNachJahrAbsteigend) {
  Sammlungsliste l(modell_.get(), nullptr);
  // A new list counts as loading before laden is called, so a page does not appear empty for a
  // moment.
  EXPECT_TRUE(l.laeuft());
  EXPECT_EQ(l.merkmal(), "year");
  EXPECT_FALSE(l.aufsteigend());
  l.setzeZiel(ZielWert(client::Ziel::epoche({"alle", 1900, 2099})));
  l.laden();
  // The rows over all titles come from a worker.
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return !l.laeuft(); }));
  // Newest first: 2004, 1999, 1985. Delta is missing although the range spans every year in the
  // library.
  EXPECT_EQ(titel(l), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  EXPECT_EQ(l.ladevorgaenge(), 1);
  // A list that is here is not asked for again.
  l.laden();
  EXPECT_EQ(l.ladevorgaenge(), 1);
}

TEST_F(SammlungslisteTest, LeereListeWirdErneutErfragt) {
  Sammlungsliste l(modell_.get(), nullptr);
  // No title lies between 1920 and 1929, so loading succeeds with nothing in it.
  l.setzeZiel(ZielWert(client::Ziel::epoche({"1920s", 1920, 1929})));
  l.laden();
  ASSERT_TRUE(mavo::test::bisGiltMitEreignissen([&] { return !l.laeuft(); }));
  EXPECT_TRUE(l.leer());
  l.laden();
  // Only a list with tiles counts as here, so the second call loads again; compare the unchanged
  // count of 1 in the test above.
  EXPECT_EQ(l.ladevorgaenge(), 2);
}

TEST_F(SammlungslisteTest, MerkmalSetztRichtungZurueckUndSortiertEinmal) {
  Sammlungsliste l(nullptr, nullptr);
  // Handing over entries directly needs no model and no waiting. It sorts once by the starting
  // criterion, which is why the steps below begin at 2.
  l.uebernimm(modell_->entries(model::Epoch{"alle", 0, 9999}));
  // The counts are running totals. Title to rating goes from 2 to 3 and turns the direction to
  // descending; rating again stays at 3. The unknown criterion at the end is ignored and leaves
  // title, ascending and 6.
  const struct {
    const char* merkmal;
    bool aufsteigend;
    int sortierungen;
  } schritte[] = {{"title", true, 2}, {"rating", false, 3},  {"rating", false, 3}, {"year", false, 4},
                  {"year", false, 4}, {"runtime", false, 5}, {"title", true, 6},   {"unbekannt", true, 6}};
  for (const auto& s : schritte) {
    l.setzeMerkmal(QString::fromLatin1(s.merkmal));
    EXPECT_EQ(l.aufsteigend(), s.aufsteigend) << s.merkmal;
    EXPECT_EQ(l.sortierungen(), s.sortierungen) << s.merkmal;
  }
  EXPECT_EQ(l.merkmal(), "title");
  // The lower-case alpha comes before Beta, so the order ignores case; by character codes it would
  // be last.
  EXPECT_EQ(titel(l), (std::vector<std::string>{"alpha", "Beta", "Gamma"}));
  // The direction alone flips the order and keeps the criterion.
  l.setzeAufsteigend(false);
  EXPECT_EQ(l.merkmal(), "title");
  EXPECT_EQ(l.sortierungen(), 7);
  EXPECT_EQ(titel(l), (std::vector<std::string>{"Gamma", "Beta", "alpha"}));
  l.setzeAufsteigend(false);
  // Setting the direction the list already has does not sort again.
  EXPECT_EQ(l.sortierungen(), 7);
}

TEST_F(SammlungslisteTest, OhneModellLeer) {
  Sammlungsliste l(nullptr, nullptr);
  l.setzeZiel(ZielWert(client::Ziel::genre("Drama")));
  l.laden();
  // Without a model there is nothing to wait for: laden ends the loading state within the call, so
  // the page shows as empty and not as loading for ever.
  EXPECT_FALSE(l.laeuft());
  EXPECT_TRUE(l.leer());
}

TEST(Sammlungsliste, MerkmaleInIhrerReihenfolge) {
  const auto m = Sammlungsliste::merkmale();
  ASSERT_EQ(m.size(), 4);
  QStringList werte;
  for (const auto& v : m) werte << v.toMap().value("wert").toString();
  // The order is part of the check, since it is the order in which the criteria are offered; year,
  // the starting one, comes first.
  EXPECT_EQ(werte, (QStringList{"year", "title", "rating", "runtime"}));
}

}  // namespace
}  // namespace mavo::ui
